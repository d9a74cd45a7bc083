/*
 * Runs device actions from elements of an XML resource while a panel is loading: one fires a
 * trigger, the other sets a wire-in value. Both return null because they create no object, and
 * both do nothing without a panel that has a device. Errors reported by the device are logged and
 * do not stop the load.
 */
#include "zpCXmlActionHandlers.h"

#include "zpCPanel.h"
#include "zpCTavrel.h"
#include "zpCXmlHandlers.h"

#include <wx/log.h>

namespace
{
wxString ErrorText(int32_t code)
{
    return wxString::FromUTF8(zpCTavrel::GetErrorString(code));
}
} // namespace

wxObject* zpCXmlActivateTriggerInHandler::DoCreateResource()
{
    zpCPanel* panel = GetPanel();
    if (!panel || !panel->GetDevice().HasDevice())
        return nullptr;
    const uint8_t endpoint = GetHexChar(*this, "endpoint");
    const uint8_t bit = GetUChar(*this, "bit");
    // The device judges the address.
    const int32_t result = panel->GetDevice().Lock()->ActivateTriggerIn(endpoint, bit);
    // The lock was a temporary of the previous statement, so it is already released while the
    // error is logged.
    if (result != 0)
        wxLogError(_("Activating bit %d of trigger %#x failed: error %s"), bit, endpoint, ErrorText(result));
    return nullptr;
}

bool zpCXmlActivateTriggerInHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpActivateTriggerIn");
}

wxObject* zpCXmlSetWireInHandler::DoCreateResource()
{
    zpCPanel* panel = GetPanel();
    if (!panel || !panel->GetDevice().HasDevice())
        return nullptr;
    const uint8_t endpoint = GetHexChar(*this, "endpoint");
    const uint32_t value = GetUINT32(*this, "value", 0);
    // Without a mask all 32 bits are written.
    const uint32_t mask = GetUINT32(*this, "mask", 0xFFFFFFFF);
    // Held until the words are sent, so nobody sees the cache changed but not yet sent.
    zpCTavrelMT::LockedDevice device = panel->GetDevice().Lock();
    int32_t result = device->SetWireInValue(endpoint, value, mask);
    if (result != 0)
    {
        wxLogError(_("Setting the value of the wire %#x failed: error %s"), endpoint, ErrorText(result));
        return nullptr;
    }
    // With update set to false the value stays in the cache, so several wires can be set and then
    // sent by one later update.
    if (!GetToolkitBool(*this, "update", true))
        return nullptr;
    result = device->UpdateWireIns();
    if (result != 0)
        wxLogError(_("Updating wires after setting the wire %#x failed: error %s"), endpoint,
                   ErrorText(result));
    return nullptr;
}

bool zpCXmlSetWireInHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpSetWireIn");
}
