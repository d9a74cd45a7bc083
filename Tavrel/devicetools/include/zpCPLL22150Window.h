#pragma once
// The "PLL Configuration" page for boards with a 22150 clock chip: the VCO, the two dividers and
// the six outputs of the chip's configuration with the frequencies they give, and buttons that
// program the chip or store the configuration in the board's EEPROM (or read it from there).

#include "zpCPLL22150.h"
#include "zpCTavrelMT.h"

#include <wx/panel.h>

#include <array>
#include <memory>

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

class zpCPLL22150Window : public wxPanel
{
public:
    // Resources::Exception when the panel or one of its controls is missing. No device traffic.
    zpCPLL22150Window(wxWindow* parent, const zpCTavrelMT& device);
    ~zpCPLL22150Window() override;

    // Reads the chip's configuration and shows it; true in every case.
    bool TransferDataToWindow() override;

    const zpCPLL22150& GetModel() const { return *m_pll; }

private:
    void UpdatePLLFromControls();
    void UpdateControlsFromPLL();
    void OnRecalculate(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnEepromRead(wxCommandEvent& event);
    void OnEepromWrite(wxCommandEvent& event);

    zpCTavrelMT m_device;
    std::unique_ptr<zpCPLL22150> m_pll;

    wxStaticText* m_warning = nullptr;
    wxTextCtrl* m_reference = nullptr;
    wxSpinCtrl* m_p = nullptr;
    wxSpinCtrl* m_q = nullptr;
    wxTextCtrl* m_vco = nullptr;
    wxRadioButton* m_div1Ref = nullptr;
    wxRadioButton* m_div1Vco = nullptr;
    wxRadioButton* m_div2Ref = nullptr;
    wxRadioButton* m_div2Vco = nullptr;
    wxSpinCtrl* m_div1N = nullptr;
    wxSpinCtrl* m_div2N = nullptr;
    std::array<wxChoice*, zpCPLL22150::OUTPUT_COUNT> m_source{};
    std::array<wxTextCtrl*, zpCPLL22150::OUTPUT_COUNT> m_frequency{};
    std::array<wxCheckBox*, zpCPLL22150::OUTPUT_COUNT> m_enable{};

    wxDECLARE_EVENT_TABLE();
};
