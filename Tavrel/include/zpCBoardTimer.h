#pragma once

#include <wx/timer.h>

#include <chrono>

// A timer of a device window: the update cycle, the sensors and the host-interface check. With a
// window per board, twenty boards' timers running each at its own phase woke the program about
// fifty times a second to poll, and every wake-up is a round of the toolkit's event loop and of its
// idle processing besides the board's own transfers. This timer fires on the program's beat of its
// interval instead: every firing lands on a multiple of the interval on the monotonic clock, the
// clock the toolkit's timers run on, so all windows polling at one interval wake the program
// together and the sensors' second falls on an update's beat.
//
// The interval and the one-shot mode it shows are the ones it was started with. A one-shot
// timer armed again at the end of a cycle fires one interval after the last beat, so the period
// stays the interval; armed at any other moment it fires on the beat nearest to an interval from
// then, never sooner than half an interval. A cycle longer than half the interval is followed by
// the beat after next, so cycles never overlap and a slow device stretches the period.
class zpCBoardTimer
{
public:
    // Sends its timer events to the owner with the id, as the toolkit's timer does.
    zpCBoardTimer(wxEvtHandler* owner, int id);

    bool Start(int milliseconds = -1, bool oneShot = wxTIMER_CONTINUOUS);
    bool StartOnce(int milliseconds = -1) { return Start(milliseconds, wxTIMER_ONE_SHOT); }
    void Stop() { m_timer.Stop(); }
    bool IsRunning() const { return m_timer.IsRunning(); }
    int GetInterval() const { return m_interval; }
    bool IsOneShot() const { return m_oneShot; }

    // How long from `now` to the beat an interval of `interval` milliseconds later lands on.
    static int DelayToBeat(std::chrono::steady_clock::time_point now, int interval);

private:
    // Each firing is armed as a one-shot of the toolkit's: a repeating timer of the toolkit counts
    // its next firing from when the last one was served and so drifts off the beat.
    class Firing : public wxTimer
    {
    public:
        Firing(zpCBoardTimer& timer, wxEvtHandler* owner, int id) : wxTimer(owner, id), m_timer(timer) {}

    protected:
        void Notify() override;

    private:
        zpCBoardTimer& m_timer;
    };

    bool StartToBeat();

    Firing m_timer;
    int m_interval = -1;
    bool m_oneShot = false;
};
