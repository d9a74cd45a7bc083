/*
 * Keeps a process-wide list of devices registered at run time, along with optional replacements
 * for some of their information fields. zpAddCustomDevice fills both lists, zpBuildProbeTable
 * joins suitable rows to a built-in product table, and zpApplyCustomDeviceOverrides patches a
 * device record by product ID. Every access to the lists takes the registry mutex, and rows leave
 * as copies, so callers hold no reference into the shared vectors.
 */
#include "zpCustomDevices.h"

#include "zpCTavrel.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{

// Written at start-up only, but a mutex keeps a late registration from tearing a lookup that
// runs on a manager thread.
struct Registry
{
    std::mutex mutex;
    std::vector<zpTProductEntry> devices;
    std::vector<zpTDeviceInfoOverride> overrides;
};

Registry& TheRegistry()
{
    // Built on first use, so a registration made from another file's static initialiser still
    // finds a constructed registry.
    static Registry registry;
    return registry;
}

bool IsValidName(const char (&name)[ZP_MAX_PRODUCT_NAME_LENGTH])
{
    // A name that fills the whole array has no terminator; strnlen then returns the full capacity
    // and the name is refused.
    const size_t length = strnlen(name, ZP_MAX_PRODUCT_NAME_LENGTH);
    return length > 0 && length < ZP_MAX_PRODUCT_NAME_LENGTH;
}

bool HasBaseIn(const zpTProductEntry& row, std::span<const zpTProductEntry> builtIn)
{
    return std::any_of(builtIn.begin(), builtIn.end(),
                       [&](const zpTProductEntry& entry)
                       { return entry.match.productID == row.match.productBaseID; });
}

} // namespace

int32_t zpAddCustomDevice(const zpTDeviceMatchInfo& match, const zpTDeviceInfo* overrides)
{
    if (!IsValidName(match.productName))
    {
        return zpCTavrelTypes::InvalidParameter;
    }
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.devices.push_back({match, ZP_PRODUCT_ENTRY_CUSTOM});
    if (overrides != nullptr)
    {
        registry.overrides.push_back({static_cast<uint32_t>(match.productID), overrides->flashSystem,
                                      overrides->flashFPGA, overrides->isPLL22150Supported,
                                      overrides->isPLL22393Supported});
    }
    return zpCTavrelTypes::NoError;
}

void zpClearCustomDevices()
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.devices.clear();
    registry.overrides.clear();
}

std::vector<zpTProductEntry> zpGetCustomDeviceRows()
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.devices;
}

std::vector<zpTProductEntry> zpBuildProbeTable(std::span<const zpTProductEntry> builtIn, zpEProbeBus bus)
{
    std::vector<zpTProductEntry> table(builtIn.begin(), builtIn.end());
    // The loop runs over a copy, so the mutex is already free while rows are filtered.
    for (const zpTProductEntry& row : zpGetCustomDeviceRows())
    {
        // A USB row needs a vendor ID and a base product in this very table: base 5 joins the
        // table holding product 5 and stays out of the others. A PCI row needs only a non-zero
        // device ID.
        const bool belongs = bus == zpEProbeBus::Usb ? row.match.usbVID != 0 && HasBaseIn(row, builtIn)
                                                     : row.match.pciDID != 0;
        if (belongs)
        {
            table.push_back(row);
        }
    }
    return table;
}

void zpApplyCustomDeviceOverrides(zpTDeviceInfo& info)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // The earliest record for a product ID wins, because the search returns at the first match;
    // without a match, info stays unchanged.
    for (const zpTDeviceInfoOverride& record : registry.overrides)
    {
        if (record.productID == static_cast<uint32_t>(info.productID))
        {
            info.flashSystem = record.flashSystem;
            info.flashFPGA = record.flashFPGA;
            info.isPLL22150Supported = record.isPLL22150Supported;
            info.isPLL22393Supported = record.isPLL22393Supported;
            return;
        }
    }
}

int32_t zpCTavrel::AddCustomDevice(const zpTDeviceMatchInfo& match, const zpTDeviceInfo* overrides)
{
    return zpAddCustomDevice(match, overrides);
}

void zpCTavrel::ApplyCustomDeviceOverrides(zpTDeviceInfo& info)
{
    zpApplyCustomDeviceOverrides(info);
}
