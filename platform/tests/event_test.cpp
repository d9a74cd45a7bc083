// Events wait on the platform clock: a virtual clock runs their time-outs and scheduled signals
// without real waiting.
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/lasterror.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using namespace zpPlatform;

TEST(EventTest, WaitsUntilTheSignalOrTheTimeOutOnTheVirtualClock)
{
    VirtualClock clock;
    ScopedClock useClock(clock);
    const EventHandle event = CreateManualResetEvent();
    // Nothing signals the event, so the wait itself moves the virtual clock from 0 to 250.
    EXPECT_EQ(WaitForEvent(event, 250), WaitResult::TimedOut);
    EXPECT_EQ(clock.NowMilliseconds(), 250u);

    // The signal is due at 250 + 30 = 280, well before the time-out at 1250, so the clock must
    // stop at 280.
    ASSERT_TRUE(SetEventAt(event, clock.NowMilliseconds() + 30));
    EXPECT_EQ(WaitForEvent(event, 1000), WaitResult::Signalled);
    EXPECT_EQ(clock.NowMilliseconds(), 280u) << "woken at the scheduled signal, not the time-out";
    EXPECT_EQ(WaitForEvent(event, 1000), WaitResult::Signalled) << "a manual-reset event stays set";

    ASSERT_TRUE(ResetEvent(event));
    // The signal is due at 280 + 500 = 780, but the wait gives up at 380. SetEvent then signals at
    // once, and a wait of 0 sees it without any time passing.
    ASSERT_TRUE(SetEventAt(event, clock.NowMilliseconds() + 500));
    EXPECT_EQ(WaitForEvent(event, 100), WaitResult::TimedOut) << "a signal after the time-out is too late";
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForEvent(event, 0), WaitResult::Signalled);
    ASSERT_TRUE(CloseEvent(event));
}

TEST(EventTest, AnUnknownHandleFails)
{
    const EventHandle event = CreateManualResetEvent();
    ASSERT_TRUE(CloseEvent(event));
    // The handle was valid once; closing it makes each later use fail.
    EXPECT_EQ(WaitForEvent(event, 10), WaitResult::Failed);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(event));
    EXPECT_FALSE(CloseEvent(event));
    EXPECT_FALSE(SetEventAt(EventHandle{}, 0));
}

TEST(EventTest, ASignalFromAnotherThreadWakesTheWaiter)
{
    const EventHandle event = CreateManualResetEvent();
    std::thread signaller([&] { SetEvent(event); });
    // No virtual clock is installed here, so 60000 is only an upper bound. The signal may come
    // before the wait starts, which works because the event stays set.
    EXPECT_EQ(WaitForEvent(event, 60000), WaitResult::Signalled);
    // Joined before the close, so that SetEvent cannot meet a closed handle.
    signaller.join();
    CloseEvent(event);
}

} // namespace
