#pragma once
// A panel button that programs the board's 22393 clock chip with a setting fixed at load time.

#include "zpCPLL22393.h"
#include "zpCTavrelMT.h"

#include <wx/button.h>

#include <memory>

class zpCPanelPLL22393 : public wxButton
{
public:
    zpCPanelPLL22393(const zpCTavrelMT& device, std::unique_ptr<zpCPLL22393> model);
    ~zpCPanelPLL22393() override;

    const zpCPLL22393& GetModel() const { return *model; }
    // Sends the setting under the device lock; the device's answer is not shown.
    void OnButton(wxCommandEvent& event);

    // The tool tip: every PLL's P, Q and frequency, then every output's frequency and state.
    static wxString Describe(const zpCPLL22393& model);

private:
    zpCTavrelMT device;
    std::unique_ptr<zpCPLL22393> model;

    wxDECLARE_EVENT_TABLE();
};
