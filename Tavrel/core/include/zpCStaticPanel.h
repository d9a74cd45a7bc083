#pragma once
// A panel that only shows things, such as a dialog's coloured header band or the texts of a
// status bar: it takes no keys, so Tab passes it. The toolkit's panel makes itself a Tab stop
// whenever none of its children takes the focus, one that draws nothing when it has it.
//
// The resources make one with `<object class="wxPanel" subclass="zpCStaticPanel">`.

#include <wx/panel.h>

class zpCStaticPanel : public wxPanel
{
public:
    zpCStaticPanel() = default;
    zpCStaticPanel(wxWindow* parent, wxWindowID id, const wxString& name);

    bool AcceptsFocus() const override { return false; }
    void AddChild(wxWindowBase* child) override;

private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(zpCStaticPanel);
};
