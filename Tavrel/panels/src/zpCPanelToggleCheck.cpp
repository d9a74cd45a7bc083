#include "zpCPanelToggleCheck.h"

#include "zpCInputAction.h"
#include "zpCTavrel.h"

void zpCPanelToggleCheck::OnCheck(wxCommandEvent& event)
{
    RunInputAction(*this, this, "zpCPanelToggleCheck *",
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
wxBEGIN_EVENT_TABLE(zpCPanelToggleCheck, wxCheckBox)
    EVT_CHECKBOX(wxID_ANY, zpCPanelToggleCheck::OnCheck)
wxEND_EVENT_TABLE()
