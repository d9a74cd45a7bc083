/*
 * Lets the user edit the settings of a PLL22150 clock chip held in a model object, m_pll, and
 * moves them between the model, the controls and the device. An edit runs a round trip: the
 * controls are copied into the model, which may refuse values, and the model's accepted values and
 * computed frequencies are written back to the controls. Apply and EEPROM write copy the controls
 * into the model first and then send it. EEPROM read and the initial load go the other way,
 * filling the model from the device and refreshing the controls from it.
 */
#include "zpCPLL22150Window.h"

#include "ClockChipPage.h"
#include "Resources.h"
#include "zpCTavrel.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace
{
// The VCO's working range in MHz; both limits are allowed.
constexpr double kMinVCO = 0.25;
constexpr double kMaxVCO = 400.0;
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(zpCPLL22150Window, wxPanel)
    EVT_BUTTON(wxID_APPLY, zpCPLL22150Window::OnApply)
    EVT_BUTTON(XRCID("IDC_PLL22150_EEPROMREAD"), zpCPLL22150Window::OnEepromRead)
    EVT_BUTTON(XRCID("IDC_PLL22150_EEPROMWRITE"), zpCPLL22150Window::OnEepromWrite)
    EVT_COMMAND(XRCID("IDC_PLL22150_VCOP"), wxEVT_SPINCTRL, zpCPLL22150Window::OnRecalculate)
    EVT_COMMAND(XRCID("IDC_PLL22150_VCOQ"), wxEVT_SPINCTRL, zpCPLL22150Window::OnRecalculate)
    EVT_COMMAND(XRCID("IDC_PLL22150_DIV1N"), wxEVT_SPINCTRL, zpCPLL22150Window::OnRecalculate)
    EVT_COMMAND(XRCID("IDC_PLL22150_DIV2N"), wxEVT_SPINCTRL, zpCPLL22150Window::OnRecalculate)
    EVT_RADIOBUTTON(XRCID("IDC_PLL22150_DIV1REF"), zpCPLL22150Window::OnRecalculate)
    EVT_RADIOBUTTON(XRCID("IDC_PLL22150_DIV1VCO"), zpCPLL22150Window::OnRecalculate)
    EVT_RADIOBUTTON(XRCID("IDC_PLL22150_DIV2REF"), zpCPLL22150Window::OnRecalculate)
    EVT_RADIOBUTTON(XRCID("IDC_PLL22150_DIV2VCO"), zpCPLL22150Window::OnRecalculate)
    EVT_CHOICE(XRCID("IDC_PLL22150_CLKSRC1"), zpCPLL22150Window::OnRecalculate)
    EVT_CHOICE(XRCID("IDC_PLL22150_CLKSRC2"), zpCPLL22150Window::OnRecalculate)
    EVT_CHOICE(XRCID("IDC_PLL22150_CLKSRC3"), zpCPLL22150Window::OnRecalculate)
    EVT_CHOICE(XRCID("IDC_PLL22150_CLKSRC4"), zpCPLL22150Window::OnRecalculate)
    EVT_CHOICE(XRCID("IDC_PLL22150_CLKSRC5"), zpCPLL22150Window::OnRecalculate)
    EVT_CHOICE(XRCID("IDC_PLL22150_CLKSRC6"), zpCPLL22150Window::OnRecalculate)
wxEND_EVENT_TABLE()
    // clang-format on

    zpCPLL22150Window::zpCPLL22150Window(wxWindow* parent, const zpCTavrelMT& device)
    : m_device(device), m_pll(std::make_unique<zpCPLL22150>())
{
    // The panel has to be loaded first, because the lookups below search for its controls by name.
    // The pointers found are kept for the window's later updates.
    Resources::LoadPanel(this, parent, "IDD_PLL22150CONFIG");
    m_warning = Resources::GetControl<wxStaticText>(this, "IDC_PLL22150_VCOWARNING");
    m_reference = Resources::GetControl<wxTextCtrl>(this, "IDC_PLL22150_REF");
    m_p = Resources::GetControl<wxSpinCtrl>(this, "IDC_PLL22150_VCOP");
    m_q = Resources::GetControl<wxSpinCtrl>(this, "IDC_PLL22150_VCOQ");
    m_vco = Resources::GetControl<wxTextCtrl>(this, "IDC_PLL22150_VCOFREQ");
    m_div1Ref = Resources::GetControl<wxRadioButton>(this, "IDC_PLL22150_DIV1REF");
    m_div1Vco = Resources::GetControl<wxRadioButton>(this, "IDC_PLL22150_DIV1VCO");
    m_div2Ref = Resources::GetControl<wxRadioButton>(this, "IDC_PLL22150_DIV2REF");
    m_div2Vco = Resources::GetControl<wxRadioButton>(this, "IDC_PLL22150_DIV2VCO");
    m_div1N = Resources::GetControl<wxSpinCtrl>(this, "IDC_PLL22150_DIV1N");
    m_div2N = Resources::GetControl<wxSpinCtrl>(this, "IDC_PLL22150_DIV2N");
    for (int n = 0; n < zpCPLL22150::OUTPUT_COUNT; ++n)
    {
        // Control names count the outputs from 1, while the model and the arrays here count from
        // 0: index 0 belongs to IDC_PLL22150_CLKSRC1, FREQ1 and OE1.
        const int row = n + 1;
        m_source[n] =
            Resources::GetControl<wxChoice>(this, wxString::Format("IDC_PLL22150_CLKSRC%d", row).c_str());
        m_frequency[n] =
            Resources::GetControl<wxTextCtrl>(this, wxString::Format("IDC_PLL22150_FREQ%d", row).c_str());
        m_enable[n] =
            Resources::GetControl<wxCheckBox>(this, wxString::Format("IDC_PLL22150_OE%d", row).c_str());
    }
    ClockChipPage::ApplyColours(this);
}

zpCPLL22150Window::~zpCPLL22150Window() = default;

// Copies the editable controls into the model. The reference frequency is not read back: its field
// only displays what the model holds.
void zpCPLL22150Window::UpdatePLLFromControls()
{
    zpCPLL22150& pll = *m_pll;
    // The model refuses values outside its ranges and keeps the ones it had.
    pll.SetVCOParameters(m_p->GetValue(), m_q->GetValue());
    // Each divider's source is a pair of radio buttons, and only the Ref button is asked: if it is
    // not set, the source is taken to be the VCO.
    pll.SetDiv1(m_div1Ref->GetValue() ? zpCPLL22150::DivSrc_Ref : zpCPLL22150::DivSrc_VCO,
                m_div1N->GetValue());
    pll.SetDiv2(m_div2Ref->GetValue() ? zpCPLL22150::DivSrc_Ref : zpCPLL22150::DivSrc_VCO,
                m_div2N->GetValue());
    for (int n = 0; n < zpCPLL22150::OUTPUT_COUNT; ++n)
    {
        // A choice without a selection keeps the model's source rather than encoding none.
        const int item = m_source[n]->GetSelection();
        // The list position is used directly as the enum value, so the order of the items in the
        // resource must match ClockSource from ClkSrc_Ref to ClkSrc_Div2By4.
        if (item >= zpCPLL22150::ClkSrc_Ref && item <= zpCPLL22150::ClkSrc_Div2By4)
            pll.SetOutputSource(n, static_cast<zpCPLL22150::ClockSource>(item));
        pll.SetOutputEnable(n, m_enable[n]->GetValue());
    }
}

// Shows the model's state, including values it kept when it refused an edit, so a refused entry
// jumps back to the last accepted one. Text fields are set with ChangeValue, which unlike SetValue
// sends no text event.
void zpCPLL22150Window::UpdateControlsFromPLL()
{
    const zpCPLL22150& pll = *m_pll;
    m_reference->ChangeValue(ClockChipPage::FormatFrequency(pll.GetReference()));
    m_p->SetValue(pll.GetVCOP());
    m_q->SetValue(pll.GetVCOQ());
    const double vco = pll.GetVCOFrequency();
    m_vco->ChangeValue(ClockChipPage::FormatFrequency(vco));
    // The limits are in MHz, so 0.25 is the 250 kHz of the message. A VCO at exactly 400.0 clears
    // the label, while 400.1 shows the upper warning. The label only informs; the model is not
    // changed here.
    if (vco < kMinVCO)
        m_warning->SetLabel(_("VCO frequency lower than 250 kHz."));
    else if (vco > kMaxVCO)
        m_warning->SetLabel(_("VCO frequency greater than 400 MHz."));
    else
        m_warning->SetLabel(wxString());

    (pll.GetDiv1Source() == zpCPLL22150::DivSrc_Ref ? m_div1Ref : m_div1Vco)->SetValue(true);
    m_div1N->SetValue(pll.GetDiv1Divider());
    (pll.GetDiv2Source() == zpCPLL22150::DivSrc_Ref ? m_div2Ref : m_div2Vco)->SetValue(true);
    m_div2N->SetValue(pll.GetDiv2Divider());

    for (int n = 0; n < zpCPLL22150::OUTPUT_COUNT; ++n)
    {
        const int source = pll.GetOutputSource(n);
        // A source code with no matching list item is shown as no selection. UpdatePLLFromControls
        // then skips that output's source, so a code the list cannot show survives a recalculation
        // instead of being replaced by some item.
        m_source[n]->SetSelection(
            source >= 0 && source < static_cast<int>(m_source[n]->GetCount()) ? source : wxNOT_FOUND);
        m_frequency[n]->ChangeValue(ClockChipPage::FormatFrequency(pll.GetOutputFrequency(n)));
        m_enable[n]->SetValue(pll.IsOutputEnabled(n));
    }
}

// Shared handler for the spin controls, divider radio buttons and source choices in the event
// table. The order matters: refreshing first would overwrite the user's edit with the model's old
// value.
void zpCPLL22150Window::OnRecalculate(wxCommandEvent&)
{
    UpdatePLLFromControls();
    UpdateControlsFromPLL();
}

void zpCPLL22150Window::OnApply(wxCommandEvent&)
{
    // The output enable boxes have no entry in the event table, so a click on one reaches the
    // model only through a call like this one or with the next recalculation.
    UpdatePLLFromControls();
    ClockChipPage::Run(m_device, ClockChipPage::ApplyFailure(),
                       [this](zpCTavrel& device) { return device.SetPLL22150Configuration(*m_pll); });
}

void zpCPLL22150Window::OnEepromRead(wxCommandEvent&)
{
    // Without a device there is nothing to read, and the controls keep what they show.
    if (!m_device.HasDevice())
        return;
    // A failed read leaves the model as the last recalculation made it, and the refresh shows that.
    ClockChipPage::Run(m_device, ClockChipPage::EepromReadFailure(),
                       [this](zpCTavrel& device) { return device.GetEepromPLL22150Configuration(*m_pll); });
    UpdateControlsFromPLL();
}

void zpCPLL22150Window::OnEepromWrite(wxCommandEvent&)
{
    // Takes over the latest control values, as OnApply does, but the model then goes to the EEPROM
    // instead of the active configuration.
    UpdatePLLFromControls();
    ClockChipPage::Run(m_device, ClockChipPage::EepromWriteFailure(),
                       [this](zpCTavrel& device) { return device.SetEepromPLL22150Configuration(*m_pll); });
}

bool zpCPLL22150Window::TransferDataToWindow()
{
    // A missing device is not treated as a failed transfer: the page opens with its controls as
    // the resource set them.
    if (!m_device.HasDevice())
        return true;
    ClockChipPage::Run(m_device, ClockChipPage::ReadFailure(),
                       [this](zpCTavrel& device) { return device.GetPLL22150Configuration(*m_pll); });
    // Runs whether or not the read succeeded, so the controls agree with the model in both cases.
    UpdateControlsFromPLL();
    return true;
}
