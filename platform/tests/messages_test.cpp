/*
 * Exercises window classes, message-only windows, per-thread message queues, timers and quit
 * messages. The window tests share a fixture that registers one class around each test, and its
 * procedure records what it receives in a Seen that the test owns. The queue tests use no window:
 * they post to a thread and read with GetMessage, PeekMessage or DispatchPendingMessages. Those
 * running on the test thread share its queue, so a message left behind by one would be met by the
 * next.
 */
#include "platform/clock.h"
#include "platform/faults.h"
#include "platform/lasterror.h"
#include "platform/messages.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zpPlatform;

namespace
{

// What the test window saw, reached through the creation parameter.
struct Seen
{
    std::vector<uint32_t> codes;
    std::vector<uint32_t> threads;
    WindowHandle created;
    // Either flag makes the procedure leave before it stores the Seen, so a failed creation
    // records no codes.
    bool refuseCreation = false;
    bool throwOnCreation = false;
};

// MESSAGE_CREATE brings the Seen in its creation data. The procedure stores it as the window's
// user data, and later messages find it there.
intptr_t RecordingProcedure(WindowHandle window, const Message& message)
{
    if (message.code == MESSAGE_CREATE)
    {
        // A window of this class has to be created with a Seen as its parameter, as the pointer is
        // used right away.
        auto* seen = static_cast<Seen*>(dynamic_cast<const WindowCreation&>(*message.data).parameter);
        if (seen->throwOnCreation)
            throw std::logic_error("no");
        // Returning -1 refuses the creation, and CreateMessageWindow then gives back an empty
        // handle.
        if (seen->refuseCreation)
            return -1;
        seen->created = window;
        SetWindowUserData(window, seen);
    }
    // The creation message is recorded too, because the user data was set just above. Without user
    // data, nothing is recorded.
    if (auto* seen = static_cast<Seen*>(GetWindowUserData(window)))
    {
        seen->codes.push_back(message.code);
        seen->threads.push_back(CurrentThreadId());
    }
    return DefaultWindowProcedure(window, message);
}

class MessageWindowTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(RegisterWindowClass({"TestWindow", RecordingProcedure, module})); }
    void TearDown() override { UnregisterWindowClass("TestWindow", module); }

    // The module is found from the procedure's own address. A class is removed by name and module
    // together, so both calls in the fixture use this one handle.
    ModuleHandle module = GetModuleHandleFromAddress(reinterpret_cast<const void*>(&RecordingProcedure));
    ScopedCallFailures failures;
};

} // namespace

TEST_F(MessageWindowTest, CreationHandsTheParameterToTheProcedureBeforeTheWindowIsReturned)
{
    ASSERT_TRUE(module);
    Seen seen;
    const WindowHandle window = CreateMessageWindow("TestWindow", &seen);
    ASSERT_TRUE(window);
    EXPECT_EQ(seen.created, window);
    EXPECT_EQ(GetWindowUserData(window), &seen);

    // A class with a living window cannot be removed; the window has to be destroyed first.
    EXPECT_FALSE(UnregisterWindowClass("TestWindow", module));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    // MESSAGE_DESTROY is in the list, so the user data can still be read while the window is being
    // destroyed.
    EXPECT_EQ(seen.codes, (std::vector<uint32_t>{MESSAGE_CREATE, MESSAGE_DESTROY}));
}

TEST_F(MessageWindowTest, RefusedOrFailedCreationLeavesNoWindow)
{
    Seen refusing;
    refusing.refuseCreation = true;
    EXPECT_FALSE(CreateMessageWindow("TestWindow", &refusing));

    Seen throwing;
    throwing.throwOnCreation = true;
    // The exception passes through CreateMessageWindow to the caller.
    EXPECT_THROW(CreateMessageWindow("TestWindow", &throwing), std::logic_error);

    // Nothing is left that would keep the class in use.
    EXPECT_TRUE(UnregisterWindowClass("TestWindow", module));
    // A name that is still registered would be refused, so success shows that the removal took
    // effect.
    EXPECT_TRUE(RegisterWindowClass({"TestWindow", RecordingProcedure, module}));
}

TEST_F(MessageWindowTest, ClassAndWindowErrorsSetTheirCodes)
{
    EXPECT_FALSE(RegisterWindowClass({"TestWindow", RecordingProcedure, module}));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_FALSE(CreateMessageWindow("NoSuchClass", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    EXPECT_FALSE(UnregisterWindowClass("NoSuchClass", module));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
    EXPECT_FALSE(PostMessage(WindowHandle{999999}, MESSAGE_USER));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // The same code is expected several times in a row. Clearing it in between keeps one call from
    // passing on the code left by the call before.
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(WindowHandle{999999}));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    SetLastError(0);
    int data = 0;
    EXPECT_EQ(SetWindowUserData(WindowHandle{999999}, &data), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    SetLastError(0);
    EXPECT_EQ(GetWindowUserData(WindowHandle{999999}), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    InjectCallFailure(PlatformCall::CreateWindow, ERROR_NOT_ENOUGH_MEMORY);
    Seen seen;
    EXPECT_FALSE(CreateMessageWindow("TestWindow", &seen));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    // The injected failure comes before the procedure is called, so not even MESSAGE_CREATE was
    // seen.
    EXPECT_TRUE(seen.codes.empty());
}

TEST_F(MessageWindowTest, MessagesPostedFromAnotherThreadAreDispatchedByTheOwningThread)
{
    Seen seen;
    const WindowHandle window = CreateMessageWindow("TestWindow", &seen);
    std::atomic<int> wakes{0};
    SetWakeHook([&] { ++wakes; });

    uint32_t poster = 0;
    std::thread(
        [&]
        {
            poster = CurrentThreadId();
            EXPECT_TRUE(PostMessage(window, MESSAGE_USER + 1, 11, 22));
            EXPECT_TRUE(PostMessage(window, MESSAGE_USER + 2));
            // Only the owner may destroy it.
            EXPECT_FALSE(DestroyWindow(window));
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        })
        .join();

    // One wake for each successful post; the refused DestroyWindow adds none. The thread has been
    // joined, so the count is final.
    EXPECT_EQ(wakes, 2);
    EXPECT_TRUE(DispatchPendingMessages());
    // The hook refers to the local counter, so it is removed before the counter goes away.
    SetWakeHook({});
    // Compared before the window is destroyed, so MESSAGE_DESTROY is not in the list yet.
    ASSERT_EQ(seen.codes, (std::vector<uint32_t>{MESSAGE_CREATE, MESSAGE_USER + 1, MESSAGE_USER + 2}));
    for (uint32_t thread : seen.threads)
        EXPECT_EQ(thread, CurrentThreadId());
    EXPECT_NE(poster, CurrentThreadId());
    DestroyWindow(window);
}

TEST(MessageQueueTest, AQuitPostedFromAnotherThreadEndsAWaitingLoopWithItsCode)
{
    std::atomic<uint32_t> loopThread{0};
    int32_t exitCode = 0;
    int received = 0;
    std::thread loop(
        [&]
        {
            // The queue must exist before the thread id is published, because the other thread
            // posts as soon as it sees an id other than 0.
            EnsureMessageQueue();
            loopThread = CurrentThreadId();
            Message message;
            while (GetMessage(message))
                ++received;
            exitCode = QuitCode(message);
        });
    while (!loopThread)
        std::this_thread::yield();
    EXPECT_TRUE(PostThreadMessage(loopThread, MESSAGE_USER));
    // The code travels as an unsigned value: -7 becomes 4294967289, and QuitCode turns it back
    // into -7.
    EXPECT_TRUE(PostThreadMessage(loopThread, MESSAGE_QUIT, static_cast<uint32_t>(-7)));
    loop.join();
    // GetMessage returns false for the quit message, so only MESSAGE_USER is counted.
    EXPECT_EQ(received, 1);
    EXPECT_EQ(exitCode, -7);

    // The thread is gone, and its queue with it.
    EXPECT_FALSE(PostThreadMessage(loopThread, MESSAGE_USER));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(MessageQueueTest, OneShotTimersFireOnceOnTheVirtualClockAfterPostedMessages)
{
    VirtualClock clock;
    ScopedClock use(clock);
    const uint64_t start = NowMilliseconds();
    // The later timer is set first, so the order of firing must come from the due times and not
    // from the order of the calls.
    const uint64_t late = SetThreadTimer(500);
    const uint64_t early = SetThreadTimer(200);
    const uint64_t killed = SetThreadTimer(100);
    EXPECT_TRUE(KillThreadTimer(killed));
    PostThreadMessage(CurrentThreadId(), MESSAGE_USER);

    Message message;
    // The posted message comes first, before any timer. With nothing else queued, the next two
    // calls move the virtual clock to 200 and then to 500; the timer killed at 100 never shows up.
    ASSERT_TRUE(GetMessage(message));
    EXPECT_EQ(message.code, MESSAGE_USER);
    ASSERT_TRUE(GetMessage(message));
    EXPECT_EQ(message.code, MESSAGE_TIMER);
    EXPECT_EQ(message.wParam, early);
    EXPECT_EQ(NowMilliseconds() - start, 200u);
    ASSERT_TRUE(GetMessage(message));
    EXPECT_EQ(message.wParam, late);
    EXPECT_EQ(NowMilliseconds() - start, 500u);

    EXPECT_FALSE(PeekMessage(message));
    // The timer has already fired, and a one-shot timer is gone after that, so there is nothing
    // left to kill.
    EXPECT_FALSE(KillThreadTimer(late));
    PostQuitMessage(3);
    EXPECT_FALSE(GetMessage(message));
    EXPECT_EQ(QuitCode(message), 3);
}

TEST(MessageQueueTest, DispatchingPendingMessagesStopsAtAQuit)
{
    PostThreadMessage(CurrentThreadId(), MESSAGE_USER);
    PostQuitMessage(0);
    PostThreadMessage(CurrentThreadId(), MESSAGE_USER + 1);
    // False reports the quit. Dispatching ends there and leaves the message posted after it in the
    // queue.
    EXPECT_FALSE(DispatchPendingMessages());
    Message message;
    ASSERT_TRUE(PeekMessage(message));
    // The quit was used up by the dispatch, so the next message found is the one behind it.
    EXPECT_EQ(message.code, MESSAGE_USER + 1);
}
