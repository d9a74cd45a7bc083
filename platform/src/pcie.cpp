/*
 * Gives access to PCIe devices through a replaceable backend. GetPresentDeviceInterfaces stores
 * the backend's device paths as a numbered set, GetDeviceInterfacePath reads them by index, and
 * DestroyDeviceInfoSet frees the set. Opening, closing and control requests go straight to the
 * current backend.
 */
#include "platform/pcie.h"

#include "platform/faults.h"
#include "platform/lasterror.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace zpPlatform
{

namespace
{

// Not owned: the backend must outlive its use here. The release store and acquire load let a
// thread that sees the pointer also see the object set up behind it.
std::atomic<PcieDriverBackend*> g_backend{nullptr};

struct InfoSets
{
    std::mutex mutex;
    std::map<uint64_t, std::vector<std::string>> sets;
    uint64_t next = 1;
};

InfoSets& TheSets()
{
    static InfoSets sets;
    return sets;
}

} // namespace

void SetPcieDriverBackend(PcieDriverBackend* backend)
{
    g_backend.store(backend, std::memory_order_release);
}

PcieDriverBackend* GetPcieDriverBackend()
{
    return g_backend.load(std::memory_order_acquire);
}

// Takes a snapshot, so devices that come or go later do not change the set. With no backend the
// result is a valid empty set, not a failure.
DeviceInfoSet GetPresentDeviceInterfaces()
{
    if (ConsumeCallFailure(PlatformCall::GetPresentDeviceInterfaces))
        return {};
    std::vector<std::string> paths;
    if (PcieDriverBackend* backend = GetPcieDriverBackend(); backend && !backend->EnumerateInterfaces(paths))
        return {};
    InfoSets& sets = TheSets();
    std::lock_guard lock(sets.mutex);
    const uint64_t id = sets.next++;
    sets.sets.emplace(id, std::move(paths));
    return DeviceInfoSet{id};
}

bool DestroyDeviceInfoSet(DeviceInfoSet set)
{
    InfoSets& sets = TheSets();
    std::lock_guard lock(sets.mutex);
    if (sets.sets.erase(set.value) == 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

bool GetDeviceInterfacePath(DeviceInfoSet set, const Guid& classGuid, uint32_t index, char* path,
                            uint32_t size, uint32_t& required)
{
    // Cleared first, so a nonzero value after a failure means that the buffer was missing or too
    // small.
    required = 0;
    if (ConsumeCallFailure(PlatformCall::GetDeviceInterfacePath))
        return false;
    InfoSets& sets = TheSets();
    std::lock_guard lock(sets.mutex);
    const auto it = sets.sets.find(set.value);
    if (it == sets.sets.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // The set holds the driver's interfaces only.
    if (classGuid != PCIE_DRIVER_INTERFACE_CLASS || index >= it->second.size())
    {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return false;
    }
    const std::string& found = it->second[index];
    // Counts the terminator: a path of 10 characters needs 11 bytes, and a buffer of 10 fails.
    // Callers can pass null to learn the size, then call again.
    required = static_cast<uint32_t>(found.size() + 1);
    if (!path || size < required)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(path, found.c_str(), required);
    return true;
}

// Without a backend no device can exist, so this reports the path as not found.
PcieDeviceHandle OpenPcieDevice(const std::string& path)
{
    PcieDriverBackend* backend = GetPcieDriverBackend();
    if (!backend)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return {};
    }
    return backend->Open(path);
}

bool ClosePcieDevice(PcieDeviceHandle device)
{
    PcieDriverBackend* backend = GetPcieDriverBackend();
    if (!backend)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return backend->Close(device);
}

bool PcieDeviceIoControl(PcieDeviceHandle device, uint32_t request, uint8_t* buffer, uint32_t length,
                         uint32_t* returned)
{
    uint32_t given = 0;
    PcieDriverBackend* backend = GetPcieDriverBackend();
    bool ok = false;
    if (!backend)
        SetLastError(ERROR_INVALID_HANDLE);
    else
        ok = backend->DeviceIoControl(device, request, buffer, length, given);
    // The caller may pass null. A failed request reports 0 bytes, whatever count the backend
    // wrote.
    if (returned)
        *returned = ok ? given : 0;
    return ok;
}

} // namespace zpPlatform
