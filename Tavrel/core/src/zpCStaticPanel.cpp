#include "zpCStaticPanel.h"

wxIMPLEMENT_DYNAMIC_CLASS(zpCStaticPanel, wxPanel);

zpCStaticPanel::zpCStaticPanel(wxWindow* parent, wxWindowID id, const wxString& name)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL, name)
{
}

void zpCStaticPanel::AddChild(wxWindowBase* child)
{
    wxPanel::AddChild(child);
    // The toolkit's panel takes the native focus itself each time its children change and none of
    // them takes it; told that it never takes it, it stays out of the way from then on.
    m_container.DisableSelfFocus();
}
