#pragma once
// Manual-reset events: a flag that one side sets and another waits for, as a driver signals a
// finished transfer. Waiting goes through the platform clock, so a virtual clock runs time-outs
// without real waiting. Handles are numbers; a closed or unknown handle fails with
// ERROR_INVALID_HANDLE.

#include <cstddef>
#include <cstdint>

namespace zpPlatform
{

struct EventHandle
{
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const EventHandle&) const = default;
};

enum class WaitResult
{
    Signalled,
    TimedOut,
    Failed, // the handle is not an event (last error set)
};

// A new event, not signalled.
EventHandle CreateManualResetEvent();
bool CloseEvent(EventHandle event);
bool SetEvent(EventHandle event);
bool ResetEvent(EventHandle event);
// Signals the event once the platform clock reaches `atMilliseconds` (as a driver finishing
// later would); a later SetEvent or ResetEvent takes precedence.
bool SetEventAt(EventHandle event, uint64_t atMilliseconds);
// Waits until the event is signalled or `timeoutMs` have passed on the platform clock.
WaitResult WaitForEvent(EventHandle event, uint32_t timeoutMs);
// Events created and not yet closed, for tests that check nothing is leaked.
size_t OpenEventCount();

} // namespace zpPlatform
