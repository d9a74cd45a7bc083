#pragma once
// A check box that sets one wire-in bit to its state each time the user clicks it.

#include "zpCPanelElement.h"

#include <wx/checkbox.h>

class zpCPanelToggleCheck : public wxCheckBox, public zpCPanelElement
{
public:
    zpCPanelToggleCheck() = default;

    // The toolkit's value; setting it only changes what is shown.
    using wxCheckBox::GetValue;
    using wxCheckBox::SetValue;

    void OnCheck(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
