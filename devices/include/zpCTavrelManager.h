#pragma once
// The device manager: the application's one entry to the devices of a realm.
//
// The remote-device library is built separately against the two classes below, so the order of
// their virtual operations is fixed: add new operations only after the existing ones.

#include <cstdint>
#include <memory>
#include <string>

class zpCTavrel;
class zpCTavrelImpl;
class zpCTavrelManager;

// One realm: where devices come from, how their arrival and removal is watched, how one is opened.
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

// The entry point of the remote-device library: a new realm that reports to `callbacks`.
// Raises std::runtime_error when the realm text cannot be used.
// The library exports it with C linkage under the name "zpCreateManagerImpl"; the manager owns the
// result.
using zpCreateManagerImplFunction = zpCTavrelManagerImpl* (*)(zpCTavrelManager* callbacks, const char* realm);

// The manager of one realm, chosen at construction:
//   "" -> the environment variable zpTR_REALM, else "local";
//   "local", "test", and any text beginning with "troip" (the remote-device library).
// The application derives from it to receive the reports, which may arrive on any thread.
class zpCTavrelManager
{
public:
    // Raises std::runtime_error "Unknown device realm." or the remote-device library's failures.
    explicit zpCTavrelManager(const std::string& realm);
    zpCTavrelManager(const zpCTavrelManager&) = delete;
    zpCTavrelManager& operator=(const zpCTavrelManager&) = delete;

    virtual void OnDeviceAdded(const std::string& serial) = 0;
    virtual void OnDeviceRemoved(const std::string& serial) = 0;
    // Destroys the realm, which stops its monitoring. Defined here so the class has no key
    // function and the separately built library needs nothing of the program to name its type.
    virtual ~zpCTavrelManager() = default;

    void StartMonitoring();
    // A new open device object, or nullptr when the realm has no device of that serial number.
    std::unique_ptr<zpCTavrel> Open(const std::string& serial);

    // The realm text a manager constructed with `realm` uses.
    static std::string NormalizeRealm(const std::string& realm);

    // Where the remote-device library is looked for: the program's own directory unless a
    // directory was set here ("" restores the program's directory). The next remote realm loads
    // it from there even when a library was loaded before. For tests.
    static void SetRemoteLibraryDirectory(const std::string& directory);

protected:
    // Destroys the realm now. A class that receives the reports calls this first in its own
    // destructor: a realm that reports from a thread of its own may otherwise call
    // OnDeviceAdded or OnDeviceRemoved on an object whose derived part is already gone.
    void StopRealm();

private:
    std::unique_ptr<zpCTavrelManagerImpl> m_impl;
};
