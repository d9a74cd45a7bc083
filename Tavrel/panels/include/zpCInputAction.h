#pragma once
// The one step every input component takes on a user action: under the device lock, the script
// callback first, then the component's own device call unless the script prevented it.

#include "zpCPanelElement.h"
#include "zpCScriptEvents.h"

#include <cstdint>

class zpCTavrel;

// Without a device holder nothing happens. Otherwise the lock is held around the callback and
// `action(device)`, which runs only for an element bound to an endpoint whose script did not call
// PreventDefault. An exception from the script passes through; the lock is released on the way.
template <class Action>
void RunInputAction(zpCPanelElement& element, void* component, const char* componentType, Action&& action)
{
    if (!element.GetElementDevice().HasDevice())
        return;
    zpCTavrelMT::LockedDevice locked = element.GetElementDevice().Lock();
    zpCCallbackEvent event;
    event.device = locked.get();
    element.RunScriptCallback(component, componentType, &event, "zpCCallbackEvent *");
    if (element.HasEndpoint() && !event.preventDefault)
        action(*locked);
}

// A value placed in a wire-in field: (value << bit) kept to 32 bits. Bits shifted past bit 31
// are lost, and a bit of 32 or more leaves nothing.
inline uint32_t ShiftIntoField(uint32_t value, uint32_t bit)
{
    return bit < 32 ? static_cast<uint32_t>(static_cast<uint64_t>(value) << bit) : 0;
}

// The smallest run of ones 2^k - 1 (k >= 1) that is not below `largest`, shifted to the field's
// bit: the bits a multi-bit field (slider, combo box) owns.
inline uint32_t FieldMaskFor(int64_t largest, uint32_t bit)
{
    uint64_t ones = 1;
    while (static_cast<int64_t>(ones) < largest)
        ones = ones * 2 + 1;
    return ShiftIntoField(static_cast<uint32_t>(ones), bit);
}
