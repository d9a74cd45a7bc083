/*
 * Holds one device kind per slot in a process-wide array guarded by a mutex. Setting a slot
 * replaces its content, and readers receive copies, so a later change does not affect kinds
 * already handed out.
 */
#include "zpDeviceKinds.h"

#include "zpCTavrelImpl.h"

#include <array>
#include <mutex>

namespace
{

struct Kinds
{
    std::mutex mutex;
    std::array<zpTDeviceKind, ZP_DEVICE_KIND_SLOTS> slots;
};

Kinds& TheKinds()
{
    static Kinds kinds;
    return kinds;
}

} // namespace

void zpSetDeviceKind(zpEDeviceKindSlot slot, zpTDeviceKind kind)
{
    Kinds& kinds = TheKinds();
    std::lock_guard lock(kinds.mutex);
    // A kind without a create function empties the slot. The slot number indexes the array
    // directly, so it must be below ZP_DEVICE_KIND_SLOTS.
    kinds.slots[static_cast<size_t>(slot)] = kind.create ? std::move(kind) : zpTDeviceKind{};
}

std::vector<zpTDeviceKind> zpGetDeviceKinds()
{
    Kinds& kinds = TheKinds();
    std::lock_guard lock(kinds.mutex);
    std::vector<zpTDeviceKind> installed;
    for (const zpTDeviceKind& kind : kinds.slots)
    {
        // Empty slots are skipped, so positions in the result need not equal slot numbers.
        if (kind.create)
        {
            installed.push_back(kind);
        }
    }
    return installed;
}

zpTDeviceKind zpGetDeviceKind(zpEDeviceKindSlot slot)
{
    Kinds& kinds = TheKinds();
    std::lock_guard lock(kinds.mutex);
    return kinds.slots[static_cast<size_t>(slot)];
}
