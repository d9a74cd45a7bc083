/*
 * Posts user messages from a worker thread to a message-only window made on the test's own thread,
 * then pumps the toolkit's loop until the window procedure has counted them. The procedure is a
 * plain function without captures, so it reports its count and the serving thread through two
 * atomics.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TavrelApp.h"
#include "WindowTest.h"
#include "platform/messages.h"
#include "platform/system.h"

namespace
{

std::atomic<uint32_t> g_servedOnThread{0};
std::atomic<int> g_served{0};

intptr_t CountingProcedure(zpPlatform::WindowHandle window, const zpPlatform::Message& message)
{
    if (message.code == zpPlatform::MESSAGE_USER)
    {
        // Stored before the count rises, so whoever sees the final count also sees the thread that
        // served it.
        g_servedOnThread = zpPlatform::CurrentThreadId();
        ++g_served;
        return 0;
    }
    return zpPlatform::DefaultWindowProcedure(window, message);
}

// Device notifications are posted from whatever thread the bus reports on; the GUI thread's
// message-only windows must still see them, from the toolkit's own loop.
TEST(PlatformMessagesTest, MessagesPostedFromAnotherThreadAreServedByTheEventLoop)
{
    auto& app = static_cast<TavrelApp&>(*wxTheApp);
    app.ConnectPlatformMessages();
    ASSERT_TRUE(zpPlatform::RegisterWindowClass({"PlatformMessagesTest", &CountingProcedure, {}}));
    const zpPlatform::WindowHandle window = zpPlatform::CreateMessageWindow("PlatformMessagesTest", nullptr);
    ASSERT_TRUE(window);

    // The join ends the worker before pumping starts, so the three posts are already made when the
    // loop first runs.
    std::thread(
        [window]
        {
            for (int i = 0; i < 3; ++i)
                zpPlatform::PostMessage(window, zpPlatform::MESSAGE_USER);
        })
        .join();

    EXPECT_TRUE(WindowTest::PumpUntil([] { return g_served == 3; }));
    EXPECT_EQ(g_servedOnThread, zpPlatform::CurrentThreadId());

    zpPlatform::DestroyWindow(window);
    zpPlatform::SetWakeHook({});
}

} // namespace
