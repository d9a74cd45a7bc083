#pragma once
// The "PLL Configuration" page for boards with a 22393 clock chip: the three PLLs and five
// outputs of the chip's configuration with the frequencies they give, and the buttons of the
// 22150 page. Every operation finds the controls it needs by name.

#include "zpCPLL22393.h"
#include "zpCTavrelMT.h"

#include <wx/panel.h>

#include <memory>

class zpCPLL22393Window : public wxPanel
{
public:
    // Resources::Exception when the panel is missing. No device traffic.
    zpCPLL22393Window(wxWindow* parent, const zpCTavrelMT& device);
    ~zpCPLL22393Window() override;

    // Reads the chip's configuration and shows it; true in every case.
    bool TransferDataToWindow() override;

    const zpCPLL22393& GetModel() const { return *m_pll; }

    // Choice item of a model clock source and back: items 1 to 6 are codes 2 to 7, item 0 the
    // reference (also for code 1 and any unknown code or item).
    static int ItemOfSource(int code);
    static zpCPLL22393::ClockSource SourceOfItem(int item);

private:
    void FitFrequencyFields();
    void UpdatePLLFromControls();
    void UpdateControlsFromPLL();
    void OnRecalculate(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnEepromRead(wxCommandEvent& event);
    void OnEepromWrite(wxCommandEvent& event);

    zpCTavrelMT m_device;
    std::unique_ptr<zpCPLL22393> m_pll;

    wxDECLARE_EVENT_TABLE();
};
