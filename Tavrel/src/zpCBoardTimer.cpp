/*
 * A timer that aims at multiples of its interval on the steady clock, so timers of equal interval
 * fire together. Start arms one shot, and Notify arms the next unless a single shot was asked for.
 */
#include "zpCBoardTimer.h"

zpCBoardTimer::zpCBoardTimer(wxEvtHandler* owner, int id) : m_timer(*this, owner, id) {}

bool zpCBoardTimer::Start(int milliseconds, bool oneShot)
{
    if (milliseconds > 0)
        m_interval = milliseconds;
    if (m_interval <= 0)
        return false;
    m_oneShot = oneShot;
    return StartToBeat();
}

int zpCBoardTimer::DelayToBeat(std::chrono::steady_clock::time_point now, int interval)
{
    using std::chrono::milliseconds;
    const auto sinceBeat =
        std::chrono::duration_cast<milliseconds>(now.time_since_epoch()).count() % interval;
    // With an interval of 1000, a time of 12300 gives 700; 12700 gives 300, less than half, so it
    // becomes 1300.
    int delay = interval - static_cast<int>(sinceBeat);
    if (delay < (interval + 1) / 2)
        delay += interval;
    return delay;
}

bool zpCBoardTimer::StartToBeat()
{
    return m_timer.StartOnce(DelayToBeat(std::chrono::steady_clock::now(), m_interval));
}

void zpCBoardTimer::Firing::Notify()
{
    // Armed before the owner is told, so a handler that stops the timer has the last word.
    if (!m_timer.m_oneShot)
        m_timer.StartToBeat();
    wxTimer::Notify();
}
