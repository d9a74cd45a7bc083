#include "zpCPanelTriggerButton.h"

#include "zpCInputAction.h"
#include "zpCTavrel.h"

void zpCPanelTriggerButton::OnLeftDown(wxMouseEvent& event)
{
    RunInputAction(*this, this, "zpCPanelTriggerButton *",
                   [&](zpCTavrel& device)
                   {
                       // The bit number, not the mask.
                       device.ActivateTriggerIn(static_cast<int32_t>(address), static_cast<int32_t>(bit));
                   });
    event.Skip();
}

// The handlers, at the end so the formatter leaves the table alone.
// clang-format off
wxBEGIN_EVENT_TABLE(zpCPanelTriggerButton, wxButton)
    EVT_LEFT_DOWN(zpCPanelTriggerButton::OnLeftDown)
wxEND_EVENT_TABLE()
