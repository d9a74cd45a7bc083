#pragma once
// The hardware kinds the device object can open and enumerate, each plugged in by the code that
// implements it. The slots fix the order in which kinds are tried: USB 2.0, USB 3.0, TRX, then
// PCI Express. An empty slot is skipped.

#include "zpTavrelTypes.h"

#include <functional>
#include <memory>
#include <vector>

class zpCTavrelImpl;

enum class zpEDeviceKindSlot
{
    Usb2,
    Usb3,
    TRX,
    PciExpress,
};
constexpr int ZP_DEVICE_KIND_SLOTS = 4;

struct zpTDeviceKind
{
    // A new, closed implementation of the kind.
    std::function<std::unique_ptr<zpCTavrelImpl>()> create;
    // The rows that name the kind's models for the model lookups (for TRX its probe table).
    std::function<std::vector<zpTProductEntry>()> products;
};

// Installs a kind in its slot; an empty kind (no create function) clears the slot.
void zpSetDeviceKind(zpEDeviceKindSlot slot, zpTDeviceKind kind);
// The installed kinds, in slot order.
std::vector<zpTDeviceKind> zpGetDeviceKinds();
// The kind in a slot (empty when none is installed).
zpTDeviceKind zpGetDeviceKind(zpEDeviceKindSlot slot);
