#pragma once
// A button that pulses one trigger-in bit when the left mouse button goes down on it.

#include "zpCPanelElement.h"

#include <wx/button.h>

class zpCPanelTriggerButton : public wxButton, public zpCPanelElement
{
public:
    zpCPanelTriggerButton() = default;

    void OnLeftDown(wxMouseEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
