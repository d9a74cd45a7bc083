#include "zpCPanelToggleButton.h"

#include "zpCInputAction.h"
#include "zpCTavrel.h"

void zpCPanelToggleButton::OnToggle(wxCommandEvent& event)
{
    RunInputAction(*this, this, "zpCPanelToggleButton *",
                   [&](zpCTavrel& device)
                   {
                       // The script may have changed the state.
                       device.SetWireInValue(static_cast<int32_t>(address), GetValue() ? 0xFFFFFFFF : 0,
                                             mask);
                       device.UpdateWireIns();
                   });
    event.Skip();
}

// The handlers, at the end so the formatter leaves the table alone.
// clang-format off
wxBEGIN_EVENT_TABLE(zpCPanelToggleButton, wxToggleButton)
    EVT_TOGGLEBUTTON(wxID_ANY, zpCPanelToggleButton::OnToggle)
wxEND_EVENT_TABLE()
