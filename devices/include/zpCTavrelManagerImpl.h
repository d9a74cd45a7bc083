#pragma once
// One realm: where devices come from, how their arrival and removal is watched, how one is opened,
// and whom it tells. The realms implement it; the device manager (devices/manager) chooses one and
// owns it.
//
// The remote-device library is built separately against the two classes below, so the order of
// their virtual operations is fixed: add new operations only after the existing ones.

#include <cstdint>
#include <memory>
#include <string>

class zpCTavrelImpl;

// What a realm reports to: the device manager, which derives from it, so that a realm needs
// nothing of the manager above it. Reports may arrive on any thread.
class zpCRealmReports
{
public:
    virtual void OnDeviceAdded(const std::string& serial) = 0;
    virtual void OnDeviceRemoved(const std::string& serial) = 0;
    virtual ~zpCRealmReports() = default;
};

class zpCTavrelManagerImpl
{
public:
    // Begins watching and reports every device present now through OnDeviceAdded.
    virtual void StartMonitoring() = 0;
    virtual void StopMonitoring() = 0;
    // Runs the realm's event loop on the calling thread until ExitMonitoringLoop or the time-out
    // (milliseconds, 0 = none) and returns the exit code. `reserved` is not used by the realms
    // of the program itself.
    virtual int32_t RunMonitoringLoop(void* reserved, int32_t timeoutMs) = 0;
    virtual void ExitMonitoringLoop(int32_t exitCode) = 0;
    // A device of the realm, or nullptr when the realm has no device of that serial number.
    virtual std::unique_ptr<zpCTavrelImpl> Open(const std::string& serial) = 0;
    virtual ~zpCTavrelManagerImpl() = default;
};

// The entry point of the remote-device library: a new realm that reports to `callbacks` (the
// manager). Raises std::runtime_error when the realm text cannot be used.
// The library exports it with C linkage under the name "zpCreateManagerImpl"; the manager owns the
// result.
using zpCreateManagerImplFunction = zpCTavrelManagerImpl* (*)(zpCRealmReports* callbacks, const char* realm);
