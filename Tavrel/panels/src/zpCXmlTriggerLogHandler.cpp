/*
 * Creates a trigger log from a "zpTriggerLog" element, gives it the panel's device and adds one
 * message per trigger entry. The component is registered without an address, because each entry
 * brings its own endpoint and bit.
 */
#include "zpCXmlTriggerLogHandler.h"

#include "zpCControlCreation.h"
#include "zpCPanel.h"
#include "zpCPanelTriggerLog.h"
#include "zpCXmlHandlers.h"

wxObject* zpCXmlTriggerLogHandler::DoCreateResource()
{
    auto* log = new zpCPanelTriggerLog;
    const wxString label = GetText("label");
    // No style names are registered: any name given is reported, and the list ignores the style.
    const long style = GetStyle("style", 0);
    CreateTriggerLogControl(*this, log, style);
    log->SetToolTip(GetText("tooltip"));
    zpCPanel* panel = GetPanel();
    // Outside a panel the log gets a default-constructed device.
    log->SetDevice(panel ? panel->GetDevice() : zpCTavrelMT());
    RegisterComponent(zpCOMPONENT_TRIGGERLOG, log, label, zpCOMPONENT_NO_ADDRESS, zpCOMPONENT_NO_ADDRESS);

    ForEachTriggerEntry(*this, [&](uint8_t endpoint, uint8_t bit)
                        { log->AddTrigger(endpoint, bit, GetText("message")); });
    return log;
}

bool zpCXmlTriggerLogHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpTriggerLog");
}
