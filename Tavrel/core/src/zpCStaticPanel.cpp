#include "zpCStaticPanel.h"

wxIMPLEMENT_DYNAMIC_CLASS(zpCStaticPanel, wxPanel);

zpCStaticPanel::zpCStaticPanel(wxWindow* parent, const wxString& name)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, name)
{
}

void zpCStaticPanel::AddChild(wxWindowBase* child)
{
    wxPanel::AddChild(child);
    // The toolkit's panel takes the native focus itself each time its children change and none of
    // them takes it; told that it never takes it, it stays out of the way from then on.
    m_container.DisableSelfFocus();
}
