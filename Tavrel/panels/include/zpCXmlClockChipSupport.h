#pragma once
// What the two clock-chip elements share: whether the panel's board carries the chip.

#include "zpCTavrelMT.h"
#include "zpTavrelTypes.h"

#include <optional>

class zpXmlResourceHandler;

// The panel's device holder when the device's information says the chip is there; nothing for
// a panel without a device, a device without the chip, or information that cannot be read.
std::optional<zpCTavrelMT> DeviceWithClockChip(zpXmlResourceHandler& handler, bool zpTDeviceInfo::*supported);
