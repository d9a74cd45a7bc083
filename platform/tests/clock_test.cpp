/*
 * Checks three facilities that keep state outside the caller: the installed clock, the last-error
 * code and the debug sink. The clock tests install a VirtualClock through ScopedClock, so sleeping
 * moves time on without waiting. Each test reads the state back through the free functions.
 */
#include "platform/clock.h"
#include "platform/debugout.h"
#include "platform/lasterror.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace zpPlatform;

TEST(VirtualClockTest, SleepAdvancesTimeAndRunsTheHook)
{
    VirtualClock clock;
    ScopedClock use(clock);
    uint32_t hooked = 0;
    clock.SetSleepHook([&](uint32_t ms) { hooked += ms; });

    const uint64_t start = NowMilliseconds();
    SleepMilliseconds(250);
    SleepMilliseconds(5000);
    clock.Advance(10);

    // 250 + 5000 slept plus 10 advanced gives 5260. Advance is not a sleep, so the total slept and
    // the hook's sum stay at 5250.
    EXPECT_EQ(NowMilliseconds() - start, 5260u);
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 5250u);
    EXPECT_EQ(hooked, 5250u);
}

TEST(VirtualClockTest, TheSystemClockReturnsWhenTheScopeEnds)
{
    {
        VirtualClock clock;
        ScopedClock use(clock);
        EXPECT_EQ(&GetClock(), &clock);
    }
    EXPECT_NE(dynamic_cast<SystemClock*>(&GetClock()), nullptr);
}

TEST(LastErrorTest, IsKeptPerThread)
{
    SetLastError(ERROR_SEM_TIMEOUT);
    uint32_t other = 1;
    std::thread([&] { other = GetLastError(); }).join();
    // The variable starts at 1, so the 0 must come from the new thread's own code.
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(GetLastError(), 121u);
    EXPECT_EQ(GetErrorText(121), "The semaphore timeout period has expired.");
    EXPECT_EQ(GetErrorText(0xDEAD), "");
}

TEST(DebugOutputTest, GoesToTheInstalledSink)
{
    std::string seen;
    DebugSink previous = SetDebugSink([&](std::string_view text) { seen += text; });
    OutputDebugText("one\r\n");
    OutputDebugText("two\r\n");
    // The sink holds a reference to the local string, so it is replaced before the string goes
    // away.
    SetDebugSink(previous);
    EXPECT_EQ(seen, "one\r\ntwo\r\n");
}
