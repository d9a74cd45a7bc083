#pragma once
// The window that holds a panel's components. A panel file gives it a thousand components and
// more; the loader creates them in groups of a bounded size (zpCComponentGroup.h), which keeps
// the toolkit's walks over the children of one window short, so that a panel loads and closes in
// time linear in its components.

#include "zpCComponentGroup.h"
#include "zpTAppendedChildren.h"

#include <wx/panel.h>

#include <vector>

class zpCPanelContent : public zpTAppendedChildren<wxPanel>
{
public:
    zpCPanelContent(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                    const wxString& name);

    void AddChild(wxWindowBase* child) override;

    // The window a new component is created in: the last group, or a new one once it is full.
    wxWindow* GroupForNextComponent();

    // Every component, in the order they lie on each other (the order they were created in).
    std::vector<wxWindow*> GetComponents() const;

private:
    void OnSize(wxSizeEvent& event);

    zpCComponentGroup* m_lastGroup = nullptr;
};
