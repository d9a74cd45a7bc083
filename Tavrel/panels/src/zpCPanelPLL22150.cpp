/*
 * A button that owns one PLL configuration and writes it to the device on every click, with a
 * helper that formats such a configuration as text.
 */
#include "zpCPanelPLL22150.h"

#include "zpCTavrel.h"

wxBEGIN_EVENT_TABLE(zpCPanelPLL22150, wxButton) EVT_BUTTON(wxID_ANY, zpCPanelPLL22150::OnButton)
    wxEND_EVENT_TABLE()

        zpCPanelPLL22150::zpCPanelPLL22150(const zpCTavrelMT& holder, std::unique_ptr<zpCPLL22150> setting)
    : device(holder), model(std::move(setting))
{
}

zpCPanelPLL22150::~zpCPanelPLL22150() = default;

void zpCPanelPLL22150::OnButton(wxCommandEvent& event)
{
    // The temporary lock lasts until the call returns. The model is dereferenced unchecked, so the
    // constructor must be given a non-null configuration.
    device.Lock()->SetPLL22150Configuration(*model);
    event.Skip();
}

wxString zpCPanelPLL22150::Describe(const zpCPLL22150& pll)
{
    wxString text = wxString::Format("P=%d  Q=%d  VCO Frequency=%7.3f MHz", pll.GetVCOP(), pll.GetVCOQ(),
                                     pll.GetVCOFrequency());
    // Outputs are indexed from 0 but shown from 1.
    for (int output = 0; output < zpCPLL22150::OUTPUT_COUNT; ++output)
        text += wxString::Format("\nOutput %d: %7.3f MHz (%s)", output + 1, pll.GetOutputFrequency(output),
                                 pll.IsOutputEnabled(output) ? "on" : "off");
    return text;
}
