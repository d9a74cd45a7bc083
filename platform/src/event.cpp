/*
 * Keeps a process-wide table of manual-reset events that threads can set, reset, schedule for a
 * later time and wait on. Callers hold numeric handles, which are looked up in the table under one
 * mutex. Changes go through ChangeEvent, which wakes the waiters on a shared condition variable,
 * and each waiter then checks its own event again.
 */
#include "platform/event.h"

#include "platform/clock.h"
#include "platform/lasterror.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace zpPlatform
{

namespace
{

struct Event
{
    bool signalled = false;
    // A time in clock milliseconds from which the event counts as signalled. Nothing fires at that
    // moment; the state is worked out when a waiter looks.
    std::optional<uint64_t> signalAt;

    bool IsSignalled(uint64_t now) const { return signalled || (signalAt && now >= *signalAt); }
};

struct Events
{
    std::mutex mutex;
    std::condition_variable changed;
    std::map<uint64_t, std::shared_ptr<Event>> events;
    uint64_t next = 1;
};

Events& TheEvents()
{
    static Events events;
    return events;
}

std::shared_ptr<Event> FindLocked(Events& events, EventHandle handle)
{
    const auto it = events.events.find(handle.value);
    if (it == events.events.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

// Applies the change under the lock and notifies after releasing it. One condition variable serves
// all events, so waiters on other events wake too and go back to sleep.
template <typename Change> bool ChangeEvent(EventHandle handle, Change change)
{
    Events& events = TheEvents();
    {
        std::lock_guard lock(events.mutex);
        const std::shared_ptr<Event> event = FindLocked(events, handle);
        if (!event)
            return false;
        change(*event);
    }
    events.changed.notify_all();
    return true;
}

} // namespace

EventHandle CreateManualResetEvent()
{
    Events& events = TheEvents();
    std::lock_guard lock(events.mutex);
    const uint64_t id = events.next++;
    events.events.emplace(id, std::make_shared<Event>());
    return EventHandle{id};
}

// A thread already waiting holds its own shared pointer, so erasing the entry does not free the
// event under it.
bool CloseEvent(EventHandle handle)
{
    Events& events = TheEvents();
    {
        std::lock_guard lock(events.mutex);
        if (events.events.erase(handle.value) == 0)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
    }
    events.changed.notify_all();
    return true;
}

bool SetEvent(EventHandle handle)
{
    return ChangeEvent(handle, [](Event& event) { event.signalled = true; });
}

// The schedule has to go as well, since a time already past would make the event read as signalled
// again.
bool ResetEvent(EventHandle handle)
{
    return ChangeEvent(handle,
                       [](Event& event)
                       {
                           event.signalled = false;
                           event.signalAt.reset();
                       });
}

bool SetEventAt(EventHandle handle, uint64_t atMilliseconds)
{
    return ChangeEvent(handle, [&](Event& event) { event.signalAt = atMilliseconds; });
}

WaitResult WaitForEvent(EventHandle handle, uint32_t timeoutMs)
{
    Events& events = TheEvents();
    Clock& clock = GetClock();
    std::unique_lock lock(events.mutex);
    const std::shared_ptr<Event> event = FindLocked(events, handle);
    if (!event)
        return WaitResult::Failed;
    // With a timeout of 0 the deadline is already reached on the first pass, but the signal is
    // tested first, so the call works as a poll.
    const uint64_t deadline = clock.NowMilliseconds() + timeoutMs;
    for (;;)
    {
        const uint64_t now = clock.NowMilliseconds();
        if (event->IsSignalled(now))
            return WaitResult::Signalled;
        if (now >= deadline)
            return WaitResult::TimedOut;
        // Wake for a scheduled signal as well as for the deadline, and when the schedule changes.
        const std::optional<uint64_t> scheduled = event->signalAt;
        // With now 100, deadline 150 and a signal scheduled for 120, the wait ends at 120 and the
        // next pass finds the event signalled.
        const uint64_t until = scheduled ? std::min(deadline, std::max(*scheduled, now)) : deadline;
        clock.WaitUntil(events.changed, lock, until,
                        [&] { return event->signalled || event->signalAt != scheduled; });
    }
}

size_t OpenEventCount()
{
    Events& events = TheEvents();
    std::lock_guard lock(events.mutex);
    return events.events.size();
}

} // namespace zpPlatform
