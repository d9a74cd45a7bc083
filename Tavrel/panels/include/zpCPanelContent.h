#pragma once
// The window that holds a panel's components. A panel file gives it a thousand children and
// more, and the toolkit's own addition of a child first walks the whole list of children to make
// sure it is not there yet, which makes filling a panel quadratic in its components. Every child
// comes here exactly once, as it is created, so the walk finds nothing and is left out. Its
// destruction of the children likewise leaves out the toolkit's check, after each child, that the
// child is no longer in the list, which walks all the children left.

#include <wx/panel.h>

class zpCPanelContent : public wxPanel
{
public:
    zpCPanelContent(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                    const wxString& name);

    ~zpCPanelContent() override;

    void AddChild(wxWindowBase* child) override;
};
