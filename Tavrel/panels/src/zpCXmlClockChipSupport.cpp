/*
 * Returns the device of the handler's panel only when one is present, its information query
 * succeeds and the capability flag selected by the member pointer is set; otherwise returns
 * nothing.
 */
#include "zpCXmlClockChipSupport.h"

#include "zpCPanel.h"
#include "zpCTavrel.h"
#include "zpXmlResourceHandler.h"

std::optional<zpCTavrelMT> DeviceWithClockChip(zpXmlResourceHandler& handler, bool zpTDeviceInfo::*supported)
{
    zpCPanel* panel = handler.GetPanel();
    if (!panel || !panel->GetDevice().HasDevice())
        return std::nullopt;
    zpCTavrelMT device = panel->GetDevice();
    zpTDeviceInfo info{};
    if (device.Lock()->GetDeviceInfo(&info) != zpCTavrelTypes::NoError || !(info.*supported))
        return std::nullopt;
    return device;
}
