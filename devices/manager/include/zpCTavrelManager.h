#pragma once
// The device manager: the application's one entry to the devices of a realm. The realms it
// chooses from are below it (zpCTavrelManagerImpl.h); they report to it as their zpCRealmReports,
// whose virtual operations come first and in the order the remote-device library was built with.

#include "zpCTavrelManagerImpl.h"

#include <memory>
#include <string>

class zpCTavrel;

// The manager of one realm, chosen at construction:
//   "" -> the environment variable zpTR_REALM, else "local";
//   "local", "test", and any text beginning with "troip" (the remote-device library).
// The application derives from it to receive the reports, which may arrive on any thread.
class zpCTavrelManager : public zpCRealmReports
{
public:
    // Raises std::runtime_error "Unknown device realm." or the remote-device library's failures.
    explicit zpCTavrelManager(const std::string& realm);
    zpCTavrelManager(const zpCTavrelManager&) = delete;
    zpCTavrelManager& operator=(const zpCTavrelManager&) = delete;

    // Destroys the realm, which stops its monitoring. Defined here so the class has no key
    // function and the separately built library needs nothing of the program to name its type.
    ~zpCTavrelManager() override = default;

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
