#include "zpCPanelContent.h"

#include <wx/app.h>

zpCPanelContent::zpCPanelContent(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                 long style, const wxString& name)
    : wxPanel(parent, id, position, size, style, name)
{
}

zpCPanelContent::~zpCPanelContent()
{
    // First to last, as the toolkit destroys children: each one is at the head of the list when
    // it takes itself out.
    while (!GetChildren().empty())
        GetChildren().GetFirst()->GetData()->wxWindowBase::Destroy();
}

void zpCPanelContent::AddChild(wxWindowBase* child)
{
    // What the toolkit's panel does when a child is added, without the search for a duplicate.
    GetChildren().Append(static_cast<wxWindow*>(child));
    child->SetParent(this);
    // A child added while the panel is frozen must be frozen too, or thawing the panel fails.
    if (IsFrozen() && !child->IsTopLevel())
        child->Freeze();
    // The native focus chain follows the list of children once it is rebuilt, on the next idle.
    m_dirtyTabOrder = true;
    wxTheApp->WakeUpIdle();
    if (m_container.UpdateCanFocusChildren() && !HasFlag(wxTAB_TRAVERSAL))
        ToggleWindowStyle(wxTAB_TRAVERSAL);
}
