/*
 * Edits the settings of a PLL22393 clock chip, with its several PLLs and outputs, through a model
 * object, m_pll, that stands between controls and device. Controls are not cached but looked up by
 * a name pattern and index each time, so the loops over PLLs and outputs need no pointer arrays.
 * An edit copies the controls into the model and writes the result back, which also shows side
 * effects such as outputs switched off with their PLL. Apply and EEPROM write send the model after
 * such a copy, while the reads fill the model and then refresh the controls.
 */
#include "zpCPLL22393Window.h"

#include "ClockChipPage.h"
#include "Resources.h"
#include "zpCTavrel.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <string>
#include <vector>

namespace
{

// The control named by the pattern with the model's index.
template <typename T> T* Control(wxWindow* panel, const char* pattern, int index)
{
    // The string must be a named variable so that the pointer from c_str() stays valid during the
    // lookup. Index 2 with "IDC_PLL22393_P%d" gives "IDC_PLL22393_P2"; names here count from 0, as
    // the model does.
    const std::string name = wxString::Format(pattern, index).ToStdString();
    return Resources::GetControl<T>(panel, name.c_str());
}

constexpr int kSourceChoices = 4; // output 4 has a fixed source and no choice

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(zpCPLL22393Window, wxPanel)
    EVT_BUTTON(wxID_APPLY, zpCPLL22393Window::OnApply)
    EVT_BUTTON(XRCID("IDC_PLL22393_EEPROMREAD"), zpCPLL22393Window::OnEepromRead)
    EVT_BUTTON(XRCID("IDC_PLL22393_EEPROMWRITE"), zpCPLL22393Window::OnEepromWrite)
    EVT_COMMAND(XRCID("IDC_PLL22393_P0"), wxEVT_SPINCTRL, zpCPLL22393Window::OnRecalculate)
    EVT_COMMAND(XRCID("IDC_PLL22393_P1"), wxEVT_SPINCTRL, zpCPLL22393Window::OnRecalculate)
    EVT_COMMAND(XRCID("IDC_PLL22393_P2"), wxEVT_SPINCTRL, zpCPLL22393Window::OnRecalculate)
    EVT_COMMAND(XRCID("IDC_PLL22393_Q0"), wxEVT_SPINCTRL, zpCPLL22393Window::OnRecalculate)
    EVT_COMMAND(XRCID("IDC_PLL22393_Q1"), wxEVT_SPINCTRL, zpCPLL22393Window::OnRecalculate)
    EVT_COMMAND(XRCID("IDC_PLL22393_Q2"), wxEVT_SPINCTRL, zpCPLL22393Window::OnRecalculate)
    EVT_COMMAND(XRCID("IDC_PLL22393_DIV0"), wxEVT_SPINCTRL, zpCPLL22393Window::OnRecalculate)
    EVT_COMMAND(XRCID("IDC_PLL22393_DIV1"), wxEVT_SPINCTRL, zpCPLL22393Window::OnRecalculate)
    EVT_COMMAND(XRCID("IDC_PLL22393_DIV2"), wxEVT_SPINCTRL, zpCPLL22393Window::OnRecalculate)
    EVT_COMMAND(XRCID("IDC_PLL22393_DIV3"), wxEVT_SPINCTRL, zpCPLL22393Window::OnRecalculate)
    EVT_COMMAND(XRCID("IDC_PLL22393_DIV4"), wxEVT_SPINCTRL, zpCPLL22393Window::OnRecalculate)
    EVT_CHECKBOX(XRCID("IDC_PLL22393_PLLEN0"), zpCPLL22393Window::OnRecalculate)
    EVT_CHECKBOX(XRCID("IDC_PLL22393_PLLEN1"), zpCPLL22393Window::OnRecalculate)
    EVT_CHECKBOX(XRCID("IDC_PLL22393_PLLEN2"), zpCPLL22393Window::OnRecalculate)
    EVT_CHECKBOX(XRCID("IDC_PLL22393_OUTEN0"), zpCPLL22393Window::OnRecalculate)
    EVT_CHECKBOX(XRCID("IDC_PLL22393_OUTEN1"), zpCPLL22393Window::OnRecalculate)
    EVT_CHECKBOX(XRCID("IDC_PLL22393_OUTEN2"), zpCPLL22393Window::OnRecalculate)
    EVT_CHECKBOX(XRCID("IDC_PLL22393_OUTEN3"), zpCPLL22393Window::OnRecalculate)
    EVT_CHECKBOX(XRCID("IDC_PLL22393_OUTEN4"), zpCPLL22393Window::OnRecalculate)
    EVT_CHOICE(XRCID("IDC_PLL22393_SRC0"), zpCPLL22393Window::OnRecalculate)
    EVT_CHOICE(XRCID("IDC_PLL22393_SRC1"), zpCPLL22393Window::OnRecalculate)
    EVT_CHOICE(XRCID("IDC_PLL22393_SRC2"), zpCPLL22393Window::OnRecalculate)
    EVT_CHOICE(XRCID("IDC_PLL22393_SRC3"), zpCPLL22393Window::OnRecalculate)
wxEND_EVENT_TABLE()
    // clang-format on

    zpCPLL22393Window::zpCPLL22393Window(wxWindow* parent, const zpCTavrelMT& device)
    : m_device(device), m_pll(std::make_unique<zpCPLL22393>())
{
    // The fitting at the end needs the loaded controls, since it reads the limits of the spin
    // controls and resizes the frequency fields.
    Resources::LoadPanel(this, parent, "IDD_PLL22393CONFIG");
    ClockChipPage::ApplyColours(this);
    FitFrequencyFields();
}

zpCPLL22393Window::~zpCPLL22393Window() = default;

// Sizes the PLL and output frequency fields to one common width, taken from a trial calculation.
void zpCPLL22393Window::FitFrequencyFields()
{
    // The highest frequency the chip can give: the largest P over the smallest Q, with an output
    // that divides it by one. Every field is wide enough for it, so no value is cut.
    auto* p = Control<wxSpinCtrl>(this, "IDC_PLL22393_P%d", 0);
    auto* q = Control<wxSpinCtrl>(this, "IDC_PLL22393_Q%d", 0);
    // Works on a copy, so the trial values never reach the configuration being edited. The copy
    // also brings along the model's current reference frequency, on which the result depends.
    zpCPLL22393 fastest = *m_pll;
    // PLL 0 stands for the others: only its spin limits are read. If another PLL were given a
    // larger P or a smaller Q limit in the resource, its frequencies could be wider than the text
    // measured here.
    fastest.SetPLLParameters(0, p->GetMax(), q->GetMin(), true);
    const wxString widest = ClockChipPage::FormatFrequency(fastest.GetPLLFrequency(0));
    std::vector<wxTextCtrl*> fields;
    for (int k = 0; k < zpCPLL22393::PLL_COUNT; ++k)
        fields.push_back(Control<wxTextCtrl>(this, "IDC_PLL22393_PLLFREQ%d", k));
    for (int n = 0; n < zpCPLL22393::OUTPUT_COUNT; ++n)
        fields.push_back(Control<wxTextCtrl>(this, "IDC_PLL22393_OUTFREQ%d", n));
    for (wxTextCtrl* field : fields)
        ClockChipPage::FitToText(field, widest);
}

// Turns the model's source code into a position in the choice list. It is the inverse of
// SourceOfItem, and the two must be changed together.
int zpCPLL22393Window::ItemOfSource(int code)
{
    // The PLL codes sit one above their list positions: code 4 becomes item 3, which SourceOfItem
    // turns back into 4. A code outside the PLL range shows as item 0, the reference.
    return code >= zpCPLL22393::ClkSrc_PLL0_0 && code <= zpCPLL22393::ClkSrc_PLL2_180 ? code - 1 : 0;
}

// Turns a list position into a source code. Item 0 means the reference, and so does wxNOT_FOUND,
// which is -1 and therefore falls outside the range 1 to 6.
zpCPLL22393::ClockSource zpCPLL22393Window::SourceOfItem(int item)
{
    // Items 1 to 6 give codes 2 to 7, so the cast relies on the six PLL sources being numbered
    // consecutively from 2 in ClockSource.
    return item >= 1 && item <= 6 ? static_cast<zpCPLL22393::ClockSource>(item + 1) : zpCPLL22393::ClkSrc_Ref;
}

// Copies the controls into the model, the outputs first and the PLLs second. Swapping the loops
// would let a ticked output box switch an output on again after its disabled PLL had switched it
// off.
void zpCPLL22393Window::UpdatePLLFromControls()
{
    zpCPLL22393& pll = *m_pll;
    for (int n = 0; n < zpCPLL22393::OUTPUT_COUNT; ++n)
    {
        pll.SetOutputDivider(n, Control<wxSpinCtrl>(this, "IDC_PLL22393_DIV%d", n)->GetValue());
        // The last output has no source control to look up, so its source is left to the model.
        if (n < kSourceChoices)
            pll.SetOutputSource(
                n, SourceOfItem(Control<wxChoice>(this, "IDC_PLL22393_SRC%d", n)->GetSelection()));
        pll.SetOutputEnable(n, Control<wxCheckBox>(this, "IDC_PLL22393_OUTEN%d", n)->GetValue());
    }
    // After the outputs: a disabled PLL switches off the outputs it feeds.
    for (int k = 0; k < zpCPLL22393::PLL_COUNT; ++k)
        pll.SetPLLParameters(k, Control<wxSpinCtrl>(this, "IDC_PLL22393_P%d", k)->GetValue(),
                             Control<wxSpinCtrl>(this, "IDC_PLL22393_Q%d", k)->GetValue(),
                             Control<wxCheckBox>(this, "IDC_PLL22393_PLLEN%d", k)->GetValue());
}

// Writes the model back into the controls. After an edit this also clears the enable box of an
// output that the model switched off together with its PLL.
void zpCPLL22393Window::UpdateControlsFromPLL()
{
    const zpCPLL22393& pll = *m_pll;
    for (int k = 0; k < zpCPLL22393::PLL_COUNT; ++k)
    {
        Control<wxSpinCtrl>(this, "IDC_PLL22393_P%d", k)->SetValue(pll.GetPLLP(k));
        Control<wxSpinCtrl>(this, "IDC_PLL22393_Q%d", k)->SetValue(pll.GetPLLQ(k));
        // ChangeValue sends no text event, so showing a calculated frequency does not look like
        // user input.
        Control<wxTextCtrl>(this, "IDC_PLL22393_PLLFREQ%d", k)
            ->ChangeValue(ClockChipPage::FormatFrequency(pll.GetPLLFrequency(k)));
        Control<wxCheckBox>(this, "IDC_PLL22393_PLLEN%d", k)->SetValue(pll.IsPLLEnabled(k));
    }
    for (int n = 0; n < zpCPLL22393::OUTPUT_COUNT; ++n)
    {
        // Uses the same limit as the reading loop, so that only outputs with a choice control are
        // looked up.
        if (n < kSourceChoices)
            Control<wxChoice>(this, "IDC_PLL22393_SRC%d", n)
                ->SetSelection(ItemOfSource(pll.GetOutputSource(n)));
        Control<wxSpinCtrl>(this, "IDC_PLL22393_DIV%d", n)->SetValue(pll.GetOutputDivider(n));
        Control<wxTextCtrl>(this, "IDC_PLL22393_OUTFREQ%d", n)
            ->ChangeValue(ClockChipPage::FormatFrequency(pll.GetOutputFrequency(n)));
        Control<wxCheckBox>(this, "IDC_PLL22393_OUTEN%d", n)->SetValue(pll.IsOutputEnabled(n));
    }
}

// Called for changes of the spin controls, enable boxes and source choices. The controls are read
// before they are rewritten; the other way round, the edit would be lost.
void zpCPLL22393Window::OnRecalculate(wxCommandEvent&)
{
    UpdatePLLFromControls();
    UpdateControlsFromPLL();
}

void zpCPLL22393Window::OnApply(wxCommandEvent&)
{
    // Reads the controls once more, so that what is sent is what the page shows now and not only
    // what the last recalculation saw.
    UpdatePLLFromControls();
    ClockChipPage::Run(m_device, ClockChipPage::ApplyFailure(),
                       [this](zpCTavrel& device) { return device.SetPLL22393Configuration(*m_pll); });
}

void zpCPLL22393Window::OnEepromRead(wxCommandEvent&)
{
    // With no device the page stays untouched, and the refresh is skipped too.
    if (!m_device.HasDevice())
        return;
    // A failed read leaves the model as the last recalculation made it, and the refresh shows that.
    ClockChipPage::Run(m_device, ClockChipPage::EepromReadFailure(),
                       [this](zpCTavrel& device) { return device.GetEepromPLL22393Configuration(*m_pll); });
    UpdateControlsFromPLL();
}

void zpCPLL22393Window::OnEepromWrite(wxCommandEvent&)
{
    // Brings the model up to date before it is stored in the EEPROM.
    UpdatePLLFromControls();
    ClockChipPage::Run(m_device, ClockChipPage::EepromWriteFailure(),
                       [this](zpCTavrel& device) { return device.SetEepromPLL22393Configuration(*m_pll); });
}

bool zpCPLL22393Window::TransferDataToWindow()
{
    // Having no device counts as success, so the page can still be shown without one.
    if (!m_device.HasDevice())
        return true;
    ClockChipPage::Run(m_device, ClockChipPage::ReadFailure(),
                       [this](zpCTavrel& device) { return device.GetPLL22393Configuration(*m_pll); });
    // Also runs after a failed read; the controls then show whatever the model holds, and the
    // function still returns true.
    UpdateControlsFromPLL();
    return true;
}
