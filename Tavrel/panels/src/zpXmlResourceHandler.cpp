/*
 * Shared steps for the XML handlers of panel components: the panel around the element being read
 * is looked up, the control is named and bound to an endpoint bit and a script callback, and the
 * component is listed with the profile window. Panel, device and profile window may each be
 * absent; the control is then still named, and the calls that need them get an empty value or are
 * left out.
 */
#include "zpXmlResourceHandler.h"

#include "zpCPanel.h"
#include "zpCPanelElement.h"
#include "zpCProfileHost.h"
#include "zpCXmlHandlers.h"

#include <wx/xml/xml.h>

#include <algorithm>

zpXmlResourceHandler::zpXmlResourceHandler(zpCProfileHost* window) : WithProfileWindow(window) {}

wxSize zpXmlResourceHandler::GetSize(const wxString& param, wxWindow* windowToUse)
{
    const wxSize size = wxXmlResourceHandler::GetSize(param, windowToUse);
    // A side of -1, the wxWidgets default, passes this test. When one side is too large, only that
    // side is cut and the other is kept.
    if (size.x <= kLargestSide && size.y <= kLargestSide)
        return size;
    ReportParamError(param, wxString::Format("size %d,%d is larger than %d pixels a side, and is held to it",
                                             size.x, size.y, kLargestSide));
    return wxSize(std::min(size.x, kLargestSide), std::min(size.y, kLargestSide));
}

zpCPanel* zpXmlResourceHandler::GetPanel() const
{
    wxWindow* content = GetParentAsWindow();
    if (!content)
        return nullptr;
    // Children are created in the panel's content window, so the panel is one level further up.
    // The second test turns down a window that merely sits elsewhere in a panel.
    auto* panel = dynamic_cast<zpCPanel*>(content->GetParent());
    if (!panel || panel->GetContentWindow() != content)
        return nullptr;
    return panel;
}

wxString zpXmlResourceHandler::GetNameAttribute() const
{
    return GetNode() ? GetNode()->GetAttribute("name", wxString()) : wxString();
}

void zpXmlResourceHandler::SetupElement(const ElementBinding& binding, zpCPanelElement& element,
                                        wxWindow* control)
{
    // Scripts find components by this name.
    control->SetName(binding.name);
    zpCPanel* panel = GetPanel();
    const zpCTavrelMT device = panel ? panel->GetDevice() : zpCTavrelMT();
    if (binding.hasEndpoint)
        element.SetEndpoint(device, binding.endpoint, binding.bit);
    if (!binding.functionName.empty())
    {
        // A function without an endpoint still gets the holder, so the component can take the
        // lock around its script.
        zpCScriptEngine* engine = profileWindow ? profileWindow->GetScriptEngine() : nullptr;
        element.SetScriptCallback(device, engine, binding.functionName.utf8_string(), profileWindow);
    }
}

void zpXmlResourceHandler::ReadChildProperties(wxXmlNode* child, const std::function<void()>& read)
{
    struct Restore
    {
        wxXmlNode*& node;
        wxXmlNode* saved;
        // Runs on every way out, so m_node is put back even when read throws.
        ~Restore() { node = saved; }
    } restore{m_node, m_node};
    // The inherited getters look properties up under m_node, so inside read they see the child's
    // properties.
    m_node = child;
    read();
}

void zpXmlResourceHandler::RegisterComponent(zpEComponentKind kind, wxWindow* component,
                                             const wxString& label, uint32_t address, uint32_t bit,
                                             const wxString& extra)
{
    if (profileWindow)
        profileWindow->RegisterComponent(kind, component, label, address, bit, extra);
}
