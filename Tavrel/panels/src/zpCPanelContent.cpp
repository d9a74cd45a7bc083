#include "zpCPanelContent.h"

zpCPanelContent::zpCPanelContent(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                 long style, const wxString& name)
    : zpTAppendedChildren<wxPanel>(parent, id, position, size, style, name)
{
    Bind(wxEVT_SIZE, &zpCPanelContent::OnSize, this);
    // The toolkit asks the first group for the tooltip under the pointer unless one of that
    // group's own components lies there, and then asks that component alone, even where a later
    // group's component lies over it. An empty first group is asked everywhere and answers for
    // the topmost component of all the groups.
    new zpCComponentGroup(this);
}

void zpCPanelContent::AddChild(wxWindowBase* child)
{
    // The toolkit places the child and realizes it right after.
    if (auto* group = dynamic_cast<zpCComponentGroup*>(child))
        group->ShareTheContentWindow();
    AppendChild(child);
}

std::vector<wxWindow*> zpCPanelContent::GetComponents() const
{
    std::vector<wxWindow*> components;
    for (wxWindow* child : GetChildren())
    {
        if (child->IsTopLevel())
            continue;
        if (!dynamic_cast<zpCComponentGroup*>(child))
            components.push_back(child);
        else
            for (wxWindow* component : child->GetChildren())
                components.push_back(component);
    }
    return components;
}

wxWindow* zpCPanelContent::GroupForNextComponent()
{
    if (!m_lastGroup || m_lastGroup->IsFull())
        m_lastGroup = new zpCComponentGroup(this);
    return m_lastGroup;
}

void zpCPanelContent::OnSize(wxSizeEvent& event)
{
    // The groups cover the whole content, so every component shows where the content shows.
    for (wxWindow* child : GetChildren())
        if (dynamic_cast<zpCComponentGroup*>(child))
            child->SetSize(GetClientSize());
    event.Skip();
}
