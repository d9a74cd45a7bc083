#pragma once
// Failures of the window and notification calls on demand, so tests can reach the error paths of
// code that sets up message windows and notifications. A real system fails these rarely and never
// on request; nothing outside tests arms them.

#include <cstdint>

namespace zpPlatform
{

enum class PlatformCall
{
    GetModuleHandle,
    RegisterWindowClass,
    CreateWindow,
    DestroyWindow,
    UnregisterWindowClass,
    RegisterDeviceNotification,
    UnregisterDeviceNotification,
    GetPresentDeviceInterfaces,
    GetDeviceInterfacePath,
};

// The call fails with `errorCode` as its last error, once, after `passFirst` calls have succeeded.
void InjectCallFailure(PlatformCall call, uint32_t errorCode, int passFirst = 0);
void ClearCallFailures();

// Used by the calls themselves: true when this call is to fail (its last error is then set).
bool ConsumeCallFailure(PlatformCall call);

// Disarms every injected failure when the scope ends.
class ScopedCallFailures
{
public:
    ScopedCallFailures() = default;
    ~ScopedCallFailures() { ClearCallFailures(); }
    ScopedCallFailures(const ScopedCallFailures&) = delete;
    ScopedCallFailures& operator=(const ScopedCallFailures&) = delete;
};

} // namespace zpPlatform
