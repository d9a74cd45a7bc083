/*
 * Builds a key panel that ties keyboard keys to device endpoints and bits. The window is created
 * first, then given its device, colour and optional script callback, and registered. After that
 * AddKeys walks the "keys" node and adds one entry for each recognised child, making that child
 * the current node while its properties are read.
 */
#include "zpCXmlKeyPanelHandler.h"

#include "zpCControlCreation.h"
#include "zpCKeyPanel.h"
#include "zpCPanel.h"
#include "zpCProfileHost.h"
#include "zpCXmlHandlers.h"
#include "zpKeyNames.h"

#include <wx/xml/xml.h>

wxObject* zpCXmlKeyPanelHandler::DoCreateResource()
{
    auto* keyPanel = new zpCKeyPanel;
    const long style = GetStyle("style", 0);
    CreateKeyPanelControl(*this, keyPanel, style);
    const wxString label = GetText("label");
    keyPanel->SetLabel(label);
    zpCPanel* panel = GetPanel();
    const zpCTavrelMT device = panel ? panel->GetDevice() : zpCTavrelMT();
    keyPanel->SetDevice(device);
    if (HasParam("color"))
        keyPanel->SetColor(GetColour("color"));
    // Without a profile window both the script engine and the window are passed as null.
    if (HasParam("functionname"))
        keyPanel->SetScriptCallback(device,
                                    GetProfileWindow() ? GetProfileWindow()->GetScriptEngine() : nullptr,
                                    GetText("functionname").utf8_string(), GetProfileWindow());
    // No address is registered, since each key carries its own endpoint and bit.
    RegisterComponent(zpCOMPONENT_KEYPANEL, nullptr, label, zpCOMPONENT_NO_ADDRESS, zpCOMPONENT_NO_ADDRESS);
    if (wxXmlNode* keys = GetParamNode("keys"))
        AddKeys(keyPanel, keys);
    // The panel stays a child of the content window.
    return nullptr;
}

void zpCXmlKeyPanelHandler::AddKeys(zpCKeyPanel* keyPanel, wxXmlNode* keys)
{
    // The property readers read from the node being handled: each key element in turn.
    wxXmlNode* const element = m_node;
    // Puts the handler's node back on every way out, an exception included; later property reads
    // would otherwise look in a key element.
    struct Restore
    {
        wxXmlNode*& node;
        wxXmlNode* saved;
        ~Restore() { node = saved; }
    } restore{m_node, element};
    for (wxXmlNode* key = keys->GetChildren(); key; key = key->GetNext())
    {
        if (key->GetType() != wxXML_ELEMENT_NODE)
            continue;
        const wxString kind = key->GetName();
        if (kind != "KeyButton" && kind != "KeyToggle" && kind != "KeyTrigger")
            continue;
        m_node = key;
        // The key code is an attribute of the key element, whereas endpoint and bit are child
        // properties found through m_node.
        const int keyCode = FindKeyCode(key->GetAttribute("keycode", "0").utf8_string());
        const uint8_t endpoint = GetHexChar(*this, "endpoint");
        const uint8_t bit = GetUChar(*this, "bit");
        // For a trigger key the mere presence of "up" sets the flag; its text is not read.
        if (kind == "KeyButton")
            keyPanel->AddKeyButton(keyCode, endpoint, bit);
        else if (kind == "KeyToggle")
            keyPanel->AddKeyToggle(keyCode, endpoint, bit);
        else
            keyPanel->AddKeyTrigger(keyCode, HasParam("up"), endpoint, bit);
    }
}

bool zpCXmlKeyPanelHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpKeyPanel");
}
