/*
 * Creates a message field from a "zpTriggerMessage" element and fills it with one entry per
 * trigger, each with its own text, delay and colours. The control is created first, then gets its
 * timer, tooltip and device, and is registered before the entries are added. Registration carries
 * no address, since the endpoints and bits belong to the entries.
 */
#include "zpCXmlTriggerMessageHandler.h"

#include "zpCControlCreation.h"
#include "zpCPanel.h"
#include "zpCPanelTriggerMessage.h"
#include "zpCXmlHandlers.h"

// GetStyle can combine only the names registered here. ALIGN_LEFT is 0 and so adds no bit: it
// states the default and doesn't cancel another alignment given beside it.
zpCXmlTriggerMessageHandler::zpCXmlTriggerMessageHandler(zpCProfileHost* window)
    : zpXmlResourceHandler(window)
{
    AddStyle("SIMPLE_BORDER", 0x2000000);
    AddStyle("DOUBLE_BORDER", 0x10000000);
    AddStyle("RAISED_BORDER", 0x4000000);
    AddStyle("SUNKEN_BORDER", 0x8000000);
    AddStyle("ALIGN_LEFT", 0);
    AddStyle("ALIGN_RIGHT", 0x200);
    AddStyle("ALIGN_CENTER", 0x900);
}

wxObject* zpCXmlTriggerMessageHandler::DoCreateResource()
{
    auto* message = new zpCPanelTriggerMessage;
    const wxString label = GetText("label");
    const long style = GetStyle("style", 0);
    CreateTriggerMessageControl(*this, message, style);
    message->CreateTimer();
    message->SetToolTip(GetText("tooltip"));
    zpCPanel* panel = GetPanel();
    // Without a panel the field gets a default-constructed device, so SetDevice is called in
    // either case.
    message->SetDevice(panel ? panel->GetDevice() : zpCTavrelMT());
    RegisterComponent(zpCOMPONENT_TRIGGERMESSAGE, message, label, zpCOMPONENT_NO_ADDRESS,
                      zpCOMPONENT_NO_ADDRESS);

    ForEachTriggerEntry(*this,
                        [&](uint8_t endpoint, uint8_t bit)
                        {
                            // Read as the other texts are; the field shows the result as it
                            // stands, so a "&" is no mnemonic.
                            const wxString text = GetText("message");
                            // Read inside the callback, so the lookup is repeated for each entry;
                            // a missing delay counts as 0.
                            const float delay = GetFloat("delay", 0);
                            // Without a colour the message takes the system's when it shows.
                            const wxColour background =
                                HasParam("background") ? GetColour("background") : wxColour();
                            const wxColour foreground =
                                HasParam("foreground") ? GetColour("foreground") : wxColour();
                            message->AddTrigger(endpoint, bit, text, delay, background, foreground);
                        });
    return message;
}

bool zpCXmlTriggerMessageHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpTriggerMessage");
}
