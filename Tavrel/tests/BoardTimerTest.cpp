// The device window's timers: every firing lands on the beat of its interval, so that the windows
// of many boards wake the program together; each shows the interval and mode it was started with,
// a repeating one keeps firing and a one-shot stops.

#include "WindowTest.h"
#include "zpCBoardTimer.h"

#include <gtest/gtest.h>

#include <wx/event.h>

#include <chrono>
#include <vector>

namespace
{

using std::chrono::milliseconds;
using std::chrono::steady_clock;

steady_clock::time_point At(long long ms)
{
    return steady_clock::time_point(milliseconds(ms));
}

struct BeatCase
{
    int interval;
    long long now;
    int delay;
};

// On a beat, a whole interval; just past one, the rest of the interval; at half an interval or
// less before a beat, the beat after it, so that no firing comes sooner than half an interval.
TEST(BoardTimerBeat, AnIntervalFromNowLandsOnTheNearestBeatNeverSoonerThanHalfAnInterval)
{
    const std::vector<BeatCase> cases = {
        {200, 1000, 200},  {200, 1005, 195},   {200, 1100, 100},    {200, 1101, 299},
        {200, 1199, 201},  {25, 1012, 13},     {25, 1013, 37},      {25, 1000, 25},
        {1000, 4250, 750}, {1000, 4501, 1499}, {2000, 10000, 2000}, {250, 333, 167},
    };
    for (const BeatCase& c : cases)
        EXPECT_EQ(zpCBoardTimer::DelayToBeat(At(c.now), c.interval), c.delay)
            << "interval " << c.interval << " at " << c.now;

    // Whatever the phase, the firing is on a beat, and between half an interval and one and a
    // half away.
    for (int interval : {25, 100, 200, 250, 1000, 2000})
        for (long long now = 7000; now < 7000 + 2 * interval; ++now)
        {
            const int delay = zpCBoardTimer::DelayToBeat(At(now), interval);
            EXPECT_EQ((now + delay) % interval, 0) << "interval " << interval << " at " << now;
            EXPECT_GE(delay, (interval + 1) / 2) << "interval " << interval << " at " << now;
            EXPECT_LT(delay, (interval + 1) / 2 + interval) << "interval " << interval << " at " << now;
        }
}

// A handler that counts the timer events of one id.
class TimerEvents : public wxEvtHandler
{
public:
    explicit TimerEvents(int id)
    {
        Bind(
            wxEVT_TIMER, [this](wxTimerEvent&) { ++count; }, id);
    }
    int count = 0;
};

TEST(BoardTimer, ShowsTheIntervalAndTheModeItWasStartedWith)
{
    TimerEvents events(7);
    zpCBoardTimer timer(&events, 7);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_FALSE(timer.Start()) << "no interval yet";

    ASSERT_TRUE(timer.Start(200, wxTIMER_CONTINUOUS));
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.GetInterval(), 200);
    EXPECT_FALSE(timer.IsOneShot());

    ASSERT_TRUE(timer.StartOnce(25));
    EXPECT_EQ(timer.GetInterval(), 25);
    EXPECT_TRUE(timer.IsOneShot());

    ASSERT_TRUE(timer.Start(-1, wxTIMER_CONTINUOUS)) << "the interval it had";
    EXPECT_EQ(timer.GetInterval(), 25);
    EXPECT_FALSE(timer.IsOneShot());

    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(timer.GetInterval(), 25) << "a stopped timer keeps its interval for the next start";
}

TEST(BoardTimer, ARepeatingTimerKeepsFiringAndAOneShotFiresOnce)
{
    TimerEvents events(3);
    zpCBoardTimer timer(&events, 3);

    timer.Start(25, wxTIMER_CONTINUOUS);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return events.count >= 3; }, 20000));
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_FALSE(timer.IsOneShot());
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());

    events.count = 0;
    timer.StartOnce(25);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return events.count >= 1; }, 20000));
    EXPECT_EQ(events.count, 1);
    EXPECT_FALSE(timer.IsRunning()) << "nothing is armed after a one-shot's firing";
}

// Stopped from its own handler, a repeating timer stays stopped, although its next firing was
// armed before the handler ran.
TEST(BoardTimer, ARepeatingTimerStoppedByItsHandlerStaysStopped)
{
    wxEvtHandler owner;
    zpCBoardTimer timer(&owner, 5);
    int fired = 0;
    owner.Bind(
        wxEVT_TIMER,
        [&](wxTimerEvent&)
        {
            ++fired;
            timer.Stop();
        },
        5);
    timer.Start(25, wxTIMER_CONTINUOUS);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return fired >= 1; }, 20000));
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(fired, 1);
}

} // namespace
