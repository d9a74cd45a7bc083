#include "zpCXmlStructuralHandlers.h"

#include "zpCControlCreation.h"
#include "zpCPanel.h"
#include "zpCProfileHost.h"

#include <wx/xml/xml.h>

wxObject* zpCXmlProfileHandler::DoCreateResource()
{
    // A profile object nested in a panel (possible only in a file without a top-level one, whose
    // script handlers then stay registered) would create components outside any panel.
    if (GetParent())
    {
        ReportError(_("\"zpProfile\" is only allowed at the top level of a profile."));
        return nullptr;
    }
    CreateChildren(nullptr);
    return nullptr;
}

bool zpCXmlProfileHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpProfile");
}

wxObject* zpCXmlPanelHandler::DoCreateResource()
{
    zpCProfileHost* window = GetProfileWindow();
    if (!window)
        return nullptr;
    // The device window is the reference for dialog units and the display resolution.
    const wxString name = GetName();
    const wxSize size = GetSize("size", GetParentAsWindow());
    const wxPoint position = GetPosition("position");
    const wxString title = GetText("title");
    zpCPanel* panel = window->CreatePanel(GetParentAsWindow(), GetID(), title, position, size, name);
    panel->CreateContents();
    SetupWindow(panel);
    CreateChildren(panel->GetContentWindow());
    return panel;
}

bool zpCXmlPanelHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpPanel");
}

wxObject* zpCXmlStaticTextHandler::DoCreateResource()
{
    long alignment = 0;
    if (const wxXmlNode* label = GetParamNode("label"))
    {
        const wxString align = label->GetAttribute("align", "left");
        if (align == "right")
            alignment = wxALIGN_RIGHT;
        else if (align == "center")
            alignment = wxALIGN_CENTER;
    }
    auto* text = new wxStaticText;
    CreateStaticTextControl(*this, text, GetText("label"), alignment);
    return text;
}

bool zpCXmlStaticTextHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpStaticText");
}

wxObject* zpCXmlStaticBoxHandler::DoCreateResource()
{
    const wxString label = GetText("label");
    // No style names are registered, so any name given is reported and the style stays 0.
    const long style = GetStyle("style", 0);
    auto* box = new wxStaticBox;
    CreateStaticBoxControl(*this, box, label, style);
    return box;
}

bool zpCXmlStaticBoxHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpStaticBox");
}
