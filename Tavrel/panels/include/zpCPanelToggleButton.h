#pragma once
// A toggle button that sets one wire-in bit to its state each time the user toggles it.

#include "zpCPanelElement.h"

#include <wx/tglbtn.h>

class zpCPanelToggleButton : public wxToggleButton, public zpCPanelElement
{
public:
    zpCPanelToggleButton() = default;

    void OnToggle(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
