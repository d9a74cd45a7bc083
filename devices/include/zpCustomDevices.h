#pragma once
// The process-wide registry of custom devices: models defined at run time that behave like a
// built-in base product but carry their own name, product ID and bus identifiers, optionally
// with their own flash layouts and clock-chip flags. Registration happens at start-up on the GUI
// thread, before any device is enumerated; afterwards the registry is only read.

#include "zpTavrelTypes.h"

#include <optional>
#include <span>
#include <vector>

// What a custom device replaces in the information of an opened device.
struct zpTDeviceInfoOverride
{
    uint32_t productID;
    zpTFlashLayout flashSystem;
    zpTFlashLayout flashFPGA;
    bool isPLL22150Supported;
    bool isPLL22393Supported;
};

// Registers a custom device (the implementation behind zpCTavrel::AddCustomDevice): 0, or -20
// for an empty name or one without a terminator among its 128 bytes.
int32_t zpAddCustomDevice(const zpTDeviceMatchInfo& match, const zpTDeviceInfo* overrides);

// Forgets every registered custom device (the reset seam for tests in one process).
void zpClearCustomDevices();

// The registered rows (kind 2), in registration order.
std::vector<zpTProductEntry> zpGetCustomDeviceRows();

// A probe table: the built-in rows of a kind, then the custom rows that belong to it. A USB kind
// takes the custom rows with a USB vendor ID whose base product is one of its built-in rows; the
// PCI Express kind takes every custom row with a PCI device ID.
enum class zpEProbeBus
{
    Usb,
    PciExpress,
};
std::vector<zpTProductEntry> zpBuildProbeTable(std::span<const zpTProductEntry> builtIn, zpEProbeBus bus);

// Replaces flash layouts and clock-chip flags by the first override of info.productID, if any.
void zpApplyCustomDeviceOverrides(zpTDeviceInfo& info);
