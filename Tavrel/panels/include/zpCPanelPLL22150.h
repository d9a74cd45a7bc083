#pragma once
// A panel button that programs the board's 22150 clock chip with a setting fixed at load time.

#include "zpCPLL22150.h"
#include "zpCTavrelMT.h"

#include <wx/button.h>

#include <memory>

class zpCPanelPLL22150 : public wxButton
{
public:
    zpCPanelPLL22150(const zpCTavrelMT& device, std::unique_ptr<zpCPLL22150> model);
    ~zpCPanelPLL22150() override;

    const zpCPLL22150& GetModel() const { return *model; }
    // Sends the setting under the device lock; the device's answer is not shown.
    void OnButton(wxCommandEvent& event);

    // The tool tip: P, Q and the VCO, then every output's frequency and state.
    static wxString Describe(const zpCPLL22150& model);

private:
    zpCTavrelMT device;
    std::unique_ptr<zpCPLL22150> model;

    wxDECLARE_EVENT_TABLE();
};
