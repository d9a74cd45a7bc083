/*
 * A button that owns one configuration with several PLLs and sends it to the device on every
 * click, with a helper that lists the PLLs and clock outputs as text.
 */
#include "zpCPanelPLL22393.h"

#include "zpCTavrel.h"

wxBEGIN_EVENT_TABLE(zpCPanelPLL22393, wxButton) EVT_BUTTON(wxID_ANY, zpCPanelPLL22393::OnButton)
    wxEND_EVENT_TABLE()

        zpCPanelPLL22393::zpCPanelPLL22393(const zpCTavrelMT& holder, std::unique_ptr<zpCPLL22393> setting)
    : device(holder), model(std::move(setting))
{
}

zpCPanelPLL22393::~zpCPanelPLL22393() = default;

void zpCPanelPLL22393::OnButton(wxCommandEvent& event)
{
    device.Lock()->SetPLL22393Configuration(*model);
    event.Skip();
}

wxString zpCPanelPLL22393::Describe(const zpCPLL22393& pll)
{
    wxString text;
    // Each PLL line ends with a newline, so the first output needs none before it.
    for (int i = 0; i < zpCPLL22393::PLL_COUNT; ++i)
        text += wxString::Format("PLL%d P=%d  Q=%d  Frequency=%7.3f MHz\n", i, pll.GetPLLP(i), pll.GetPLLQ(i),
                                 pll.GetPLLFrequency(i));
    // Later outputs put the newline in front, which leaves none at the end. The letter counts up
    // from A, so output 2 is CLKC.
    for (int output = 0; output < zpCPLL22393::OUTPUT_COUNT; ++output)
        text += wxString::Format("%sCLK%c: %7.3f MHz (%s)", output ? "\n" : "", 'A' + output,
                                 pll.GetOutputFrequency(output), pll.IsOutputEnabled(output) ? "on" : "off");
    return text;
}
