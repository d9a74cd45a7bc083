// The clock-chip pages on simulated USB 2.0 boards: the frequencies and warnings the settings
// give, Apply and the EEPROM buttons as the board's chip and EEPROM see them, and the failures
// the pages report.

#include "Resources.h"
#include "Usb2BoardTest.h"
#include "WindowTest.h"
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "zpCPLL22150Window.h"
#include "zpCPLL22393Window.h"
#include "zpCTavrel.h"
#include "zpCTavrelMT.h"
#include "zpCUsbTavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb2SimBoard.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <functional>

namespace
{

using Bytes = std::vector<uint8_t>;
using Kind = zpSim::TransferKind;
// The control request by which ChipWrites recognises the programming of the clock chip.
constexpr uint8_t kClockChipRequest = 0xB1;

// The bytes a model would program, in a form that compares directly with what the board logged or
// stored. The image starts value-initialised, so a byte GetProgrammingInfo leaves alone does not
// vary between calls.
template <typename Pll, typename Image> Bytes ImageOf(const Pll& pll)
{
    Image image{};
    pll.GetProgrammingInfo(image);
    return {image.begin(), image.end()};
}

// Drives a page through its named controls and looks at the result on the simulated board. A
// derived fixture's Open, or the test itself, must set `page` before any of the helpers that look
// up a control is used.
class ClockChipPagesTest : public Usb2BoardTest
{
protected:
    template <typename T> T* Find(const char* name) { return Resources::GetControl<T>(page, name); }
    // Fills the index into the name: "IDC_PLL22150_FREQ%d" with 1 finds IDC_PLL22150_FREQ1. The
    // 22150 page numbers its outputs from 1 while the model counts from 0, so control 1 is model
    // output 0; the 22393 page counts from 0 like its model.
    template <typename T> T* Find(const char* pattern, int index)
    {
        const std::string name = wxString::Format(pattern, index).ToStdString();
        return Find<T>(name.c_str());
    }
    wxString Text(const char* name) { return Find<wxTextCtrl>(name)->GetValue(); }
    wxString Text(const char* pattern, int index) { return Find<wxTextCtrl>(pattern, index)->GetValue(); }

    // The user's changes, with the event each control sends.
    void Spin(wxSpinCtrl* spin, int value)
    {
        // Setting a value from code sends no event, so the helper sends it afterwards. The
        // handlers run inside ProcessWindowEvent, and a test can check the recalculated fields as
        // soon as the helper returns.
        spin->SetValue(value);
        wxSpinEvent event(wxEVT_SPINCTRL, spin->GetId());
        event.SetEventObject(spin);
        event.SetPosition(value);
        spin->ProcessWindowEvent(event);
    }
    void Choose(wxChoice* choice, int item)
    {
        choice->SetSelection(item);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(item);
        choice->ProcessWindowEvent(event);
    }
    void Tick(wxCheckBox* box, bool on)
    {
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        // A handler that asks the event's IsChecked gets this integer, not the state of the box.
        event.SetInt(on);
        box->ProcessWindowEvent(event);
    }
    void Select(wxRadioButton* button)
    {
        button->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }
    void Press(const char* name) { Press(Find<wxWindow>(name)); }
    void Press(wxWindow* button)
    {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }
    wxWindow* ApplyButton() { return page->FindWindow(wxID_APPLY); }

    // The data of the chip writes the board accepted, in log order, since the log was last
    // cleared. A stalled transfer is left out, so an empty result means that nothing reached the
    // chip, not that nothing was tried.
    std::vector<Bytes> ChipWrites() const
    {
        std::vector<Bytes> writes;
        for (const auto& t : bus.LogOf(board))
            if (t.kind == Kind::ControlOut && t.setup.request == kClockChipRequest && t.ok)
                writes.push_back(t.data);
        return writes;
    }
    // Reads the simulated EEPROM directly, without a transfer, so neither the bus log nor an
    // injected fault affects it. The address plus the length must lie within the EEPROM.
    Bytes EepromImage(size_t length)
    {
        const size_t at = firmware->Config().pllEepromAddress;
        return Bytes(firmware->Eeprom().begin() + at, firmware->Eeprom().begin() + at + length);
    }
    // Stalls control-in transfers only; the board can still be written to. A test that wants a
    // later read to succeed calls ClearFaults first.
    void FailAllReads()
    {
        bus.InjectFault(board, {Kind::ControlIn, zpSim::FaultKind::Stall, -1, -1, 0, 0, -1});
    }

    // Not owned here: the page is a child of the frame, which destroys it.
    wxPanel* page = nullptr;
};

// ---- 22150 ----

class PLL22150PageTest : public ClockChipPagesTest
{
protected:
    // The chip holds `chip` when the page opens.
    zpCPLL22150Window& Open(const zpCPLL22150& chip = zpCPLL22150())
    {
        OpenBoard(ZP_PRODUCT_QB1100V2);
        // The chip is set before the page exists, so that the page's first read finds this
        // setting. EXPECT is used because the ASSERT macros need a function that returns void.
        EXPECT_EQ(holder.Lock()->SetPLL22150Configuration(chip), 0);
        auto* window = new zpCPLL22150Window(frame, holder);
        page = window;
        // Drops the write that prepared the chip; otherwise ChipWrites would count it along with
        // those the page makes.
        bus.ClearLog();
        EXPECT_TRUE(window->TransferDataToWindow());
        return *window;
    }
    Bytes Image(const zpCPLL22150& pll) { return ImageOf<zpCPLL22150, zpTPLL22150ProgramInfo>(pll); }
    wxString Warning() { return Find<wxStaticText>("IDC_PLL22150_VCOWARNING")->GetLabel(); }
};

// The VCO runs at reference × P / Q. An untouched chip has P 8 and Q 2, which gives 48 × 8 / 2 =
// 192 MHz.
TEST_F(PLL22150PageTest, TheVCOSettingsGiveTheirFrequencyAndWarning)
{
    Open();
    EXPECT_EQ(Text("IDC_PLL22150_REF"), "48.000000") << "the reference a read gives";
    EXPECT_EQ(Text("IDC_PLL22150_VCOFREQ"), "192.000000");
    EXPECT_EQ(Warning(), "");

    struct Case
    {
        int p;
        int q;
        const char* vco;
        const char* warning;
    };
    // The limit itself is allowed: 48 × 50 / 6 is exactly 400 and brings no warning, while P 51
    // gives 408 and does. The last case, 48 × 8 / 129, shows that a very low frequency is not
    // warned about, and that the earlier warning goes away again.
    for (const Case& c :
         {Case{2055, 2, "49320.000000", "VCO frequency greater than 400 MHz."}, Case{50, 6, "400.000000", ""},
          Case{51, 6, "408.000000", "VCO frequency greater than 400 MHz."}, Case{8, 129, "2.976744", ""}})
    {
        SCOPED_TRACE(c.vco);
        Spin(Find<wxSpinCtrl>("IDC_PLL22150_VCOQ"), c.q);
        Spin(Find<wxSpinCtrl>("IDC_PLL22150_VCOP"), c.p);
        EXPECT_EQ(Text("IDC_PLL22150_VCOFREQ"), c.vco);
        EXPECT_EQ(Warning(), c.warning);
    }
}

// Output 1 divides by the divider's N: 480 / 8 = 60. Output 2 takes a fixed third of the divider's
// source, 480 / 3 = 160, whatever N is. Output 3 was not set and passes the reference through.
TEST_F(PLL22150PageTest, OutputsFollowTheirDividerAndItsSource)
{
    zpCPLL22150 chip;
    chip.SetVCOParameters(100, 10); // 480 MHz
    chip.SetDiv1(zpCPLL22150::DivSrc_VCO, 8);
    chip.SetOutputSource(0, zpCPLL22150::ClkSrc_Div1ByN);
    chip.SetOutputSource(1, zpCPLL22150::ClkSrc_Div1By3);
    Open(chip);
    EXPECT_EQ(Text("IDC_PLL22150_FREQ%d", 1), "60.000000");
    EXPECT_EQ(Text("IDC_PLL22150_FREQ%d", 2), "160.000000");
    EXPECT_EQ(Text("IDC_PLL22150_FREQ%d", 3), "48.000000") << "the reference";

    // Moves divider 1 from the VCO to the 48 MHz reference: 48 / 8 = 6 for output 1, and 48 / 2 =
    // 24 once output 3 uses the fixed half.
    Select(Find<wxRadioButton>("IDC_PLL22150_DIV1REF"));
    EXPECT_EQ(Text("IDC_PLL22150_FREQ%d", 1), "6.000000");
    Choose(Find<wxChoice>("IDC_PLL22150_CLKSRC%d", 3), zpCPLL22150::ClkSrc_Div1By2);
    EXPECT_EQ(Text("IDC_PLL22150_FREQ%d", 3), "24.000000");
    EXPECT_TRUE(ChipWrites().empty()) << "nothing reaches the chip before Apply";
}

TEST_F(PLL22150PageTest, ApplyProgramsTheChipAndEepromWriteStoresTheSetting)
{
    zpCPLL22150Window& window = Open();
    Spin(Find<wxSpinCtrl>("IDC_PLL22150_VCOP"), 120);
    Choose(Find<wxChoice>("IDC_PLL22150_CLKSRC%d", 2), zpCPLL22150::ClkSrc_Div2By4);
    // Set without an event, so Apply has to take the state from the box itself.
    Find<wxCheckBox>("IDC_PLL22150_OE%d", 2)->SetValue(true); // no recalculation of its own
    Find<wxTextCtrl>("IDC_PLL22150_REF")->SetValue("10");     // never read back

    // Built apart from the page, with the values the edits should lead to. Q stays at its default
    // of 2, control 2 is model output 1, and the reference remains 48 despite the 10 typed into
    // its field.
    zpCPLL22150 expected;
    expected.SetReference(48.0, true);
    expected.SetVCOParameters(120, 2);
    expected.SetOutputSource(1, zpCPLL22150::ClkSrc_Div2By4);
    expected.SetOutputEnable(1, true);
    const Bytes image = Image(expected);
    // Must be taken before Apply is pressed, to show that Apply changes nothing there.
    const Bytes eepromBefore = EepromImage(image.size());

    Press(ApplyButton());
    // Exactly one write, carrying the whole image.
    EXPECT_EQ(ChipWrites(), std::vector<Bytes>{image});
    EXPECT_EQ(firmware->ClockChipImage(), image);
    EXPECT_EQ(EepromImage(image.size()), eepromBefore) << "Apply leaves the EEPROM alone";
    EXPECT_EQ(window.GetModel().GetReference(), 48.0);

    // Makes the setting differ from the one already in the chip. If both were the same, the checks
    // below could not tell an EEPROM write from a reprogrammed chip.
    Spin(Find<wxSpinCtrl>("IDC_PLL22150_VCOQ"), 3);
    expected.SetVCOParameters(120, 3);
    Press("IDC_PLL22150_EEPROMWRITE");
    EXPECT_EQ(EepromImage(image.size()), Image(expected));
    EXPECT_EQ(firmware->ClockChipImage(), image) << "the chip is not reprogrammed";
    EXPECT_EQ(ChipWrites().size(), 1u);
    EXPECT_TRUE(WindowTest::CapturedLog().empty());
}

// The chip and the EEPROM hold different settings, so the values shown reveal which one was read.
// The edit gives 48 × 700 / 2 = 16800 and must survive the failed read; the stored setting then
// gives 48 × 300 / 12 = 1200.
TEST_F(PLL22150PageTest, EepromReadShowsTheStoredSettingAndAFailedReadKeepsTheEdits)
{
    Open();
    zpCPLL22150 stored;
    stored.SetVCOParameters(300, 12);
    stored.SetOutputSource(4, zpCPLL22150::ClkSrc_Div2ByN);
    stored.SetOutputEnable(4, true);
    ASSERT_EQ(holder.Lock()->SetEepromPLL22150Configuration(stored), 0);

    Spin(Find<wxSpinCtrl>("IDC_PLL22150_VCOP"), 700);
    FailAllReads();
    Press("IDC_PLL22150_EEPROMREAD");
    EXPECT_EQ(Find<wxSpinCtrl>("IDC_PLL22150_VCOP")->GetValue(), 700);
    EXPECT_EQ(Text("IDC_PLL22150_VCOFREQ"), "16800.000000");
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Failed to read the PLL configuration from the EEPROM: "), 1);

    bus.ClearFaults();
    Press("IDC_PLL22150_EEPROMREAD");
    EXPECT_EQ(Find<wxSpinCtrl>("IDC_PLL22150_VCOP")->GetValue(), 300);
    EXPECT_EQ(Find<wxSpinCtrl>("IDC_PLL22150_VCOQ")->GetValue(), 12);
    // Control 5 is model output 4, which was stored above.
    EXPECT_EQ(Find<wxChoice>("IDC_PLL22150_CLKSRC%d", 5)->GetSelection(), zpCPLL22150::ClkSrc_Div2ByN);
    EXPECT_TRUE(Find<wxCheckBox>("IDC_PLL22150_OE%d", 5)->GetValue());
    EXPECT_EQ(Text("IDC_PLL22150_VCOFREQ"), "1200.000000");
}

// The board's refusals are shown; before, a failed Apply looked like one that worked.
TEST_F(PLL22150PageTest, ARefusedApplyOrEepromWriteIsReported)
{
    Open();
    struct Case
    {
        const char* what;
        std::function<void()> refuse;
        int32_t code;
    };
    // The order matters: the cases share one board, and nothing reopens the device after the
    // second. The first case's faults are not cleared either, yet the second expects
    // DeviceNotOpen, so the closed device has to be noticed before a transfer is tried.
    const Case cases[] = {
        {"transfers the board stalls",
         [&]
         {
             // Both requests are stalled so that the two buttons fail within the same case.
             bus.InjectFault(board, {Kind::ControlOut, zpSim::FaultKind::Stall, kClockChipRequest});
             bus.InjectFault(board, {Kind::ControlOut, zpSim::FaultKind::Stall, 0xB0});
         },
         zpCTavrelTypes::Failed},
        {"a device that is closed", [&] { holder.Lock()->Close(); }, zpCTavrelTypes::DeviceNotOpen},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The counts below are per case; messages left from the previous one would add to them.
        WindowTest::ClearLog();
        c.refuse();
        Press(ApplyButton());
        Press("IDC_PLL22150_EEPROMWRITE");
        const wxString reason = wxString::FromUTF8(zpCTavrel::GetErrorString(c.code));
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Failed to configure the PLL: " + reason), 1);
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error,
                                       "Failed to write the PLL configuration to the EEPROM: " + reason),
                  1);
    }
}

// The page gets an empty holder. The board is opened all the same, so that there is a bus log in
// which a stray write would show.
TEST_F(PLL22150PageTest, WithoutADeviceThePageKeepsItsDefaults)
{
    OpenBoard(ZP_PRODUCT_QB1100V2);
    auto* window = new zpCPLL22150Window(frame, zpCTavrelMT());
    page = window;
    EXPECT_TRUE(window->TransferDataToWindow());
    // This is the label's initial text. A recalculation with the default settings would have
    // emptied it, as the first test shows, so the page has computed nothing.
    EXPECT_EQ(Warning(), "Warning");
    Press(ApplyButton());
    EXPECT_TRUE(ChipWrites().empty());
    // Pressing Apply without a device is silent: no error is logged.
    EXPECT_TRUE(WindowTest::CapturedLog().empty());
}

// ---- 22393 ----

class PLL22393PageTest : public ClockChipPagesTest
{
protected:
    // Works as the 22150 fixture's Open does, on a board with the other chip: program the chip,
    // create the page, clear the log, then let the page read.
    zpCPLL22393Window& Open(const zpCPLL22393& chip)
    {
        OpenBoard(ZP_PRODUCT_QB1200);
        EXPECT_EQ(holder.Lock()->SetPLL22393Configuration(chip), 0);
        auto* window = new zpCPLL22393Window(frame, holder);
        page = window;
        bus.ClearLog();
        EXPECT_TRUE(window->TransferDataToWindow());
        return *window;
    }
    Bytes Image(const zpCPLL22393& pll) { return ImageOf<zpCPLL22393, zpTPLL22393ProgramInfo>(pll); }

    // With the 48 MHz reference, output 0 gives 144 / 1 = 144 MHz and output 1 gives 240 / 4 = 60
    // MHz. PLL2 and the remaining outputs keep the model's defaults.
    static zpCPLL22393 Sample()
    {
        zpCPLL22393 pll;
        pll.SetPLLParameters(0, 6, 2, true);  // 144 MHz
        pll.SetPLLParameters(1, 10, 2, true); // 240 MHz
        pll.SetOutputSource(0, zpCPLL22393::ClkSrc_PLL0_180);
        pll.SetOutputDivider(0, 1);
        pll.SetOutputSource(1, zpCPLL22393::ClkSrc_PLL1_180);
        pll.SetOutputDivider(1, 4);
        return pll;
    }
};

TEST_F(PLL22393PageTest, PLLsAndOutputsShowTheirFrequencies)
{
    Open(Sample());
    EXPECT_EQ(Text("IDC_PLL22393_PLLFREQ%d", 0), "144.000000");
    EXPECT_EQ(Text("IDC_PLL22393_PLLFREQ%d", 1), "240.000000");
    // Compares the visible text, so a wrong mapping between source codes and list items would show
    // here.
    EXPECT_EQ(Find<wxChoice>("IDC_PLL22393_SRC%d", 1)
                  ->GetString(Find<wxChoice>("IDC_PLL22393_SRC%d", 1)->GetSelection()),
              "PLL1-180");
    EXPECT_EQ(Text("IDC_PLL22393_OUTFREQ%d", 1), "60.000000");
    EXPECT_EQ(Text("IDC_PLL22393_OUTFREQ%d", 0), "144.000000");

    // Turning PLL0 off switches off the output it feeds; turning it on again does not restore it.
    Tick(Find<wxCheckBox>("IDC_PLL22393_PLLEN%d", 0), false);
    EXPECT_FALSE(Find<wxCheckBox>("IDC_PLL22393_OUTEN%d", 0)->GetValue());
    EXPECT_EQ(Text("IDC_PLL22393_OUTFREQ%d", 0), "0.000000");
    Tick(Find<wxCheckBox>("IDC_PLL22393_PLLEN%d", 0), true);
    EXPECT_FALSE(Find<wxCheckBox>("IDC_PLL22393_OUTEN%d", 0)->GetValue());

    // PLL2 is untouched by Sample and has Q 2: 48 × 2053 / 2 = 49272. The large P shows that the
    // field takes values well beyond three digits.
    Spin(Find<wxSpinCtrl>("IDC_PLL22393_P%d", 2), 2053);
    EXPECT_EQ(Text("IDC_PLL22393_PLLFREQ%d", 2), "49272.000000");
    // An output that is switched off shows zero, although PLL1 still runs.
    Tick(Find<wxCheckBox>("IDC_PLL22393_OUTEN%d", 1), false);
    EXPECT_EQ(Text("IDC_PLL22393_OUTFREQ%d", 1), "0.000000");
}

TEST_F(PLL22393PageTest, ApplyAndEepromWriteReachTheChipAndTheEeprom)
{
    zpCPLL22393Window& window = Open(Sample());
    Spin(Find<wxSpinCtrl>("IDC_PLL22393_DIV%d", 1), 5);
    // The list position is not the source code: by the mapping tested at the end, item 5 is code
    // 6.
    Choose(Find<wxChoice>("IDC_PLL22393_SRC%d", 2), 5); // PLL2-0
    // A copy, so it keeps this state while the page's model goes on changing. It comes from the
    // page itself, hence the two asserts: without them, an edit the model had missed would be
    // missing from both sides of the comparison.
    zpCPLL22393 expected = window.GetModel();
    ASSERT_EQ(expected.GetOutputDivider(1), 5);
    ASSERT_EQ(expected.GetOutputSource(2), zpCPLL22393::ClkSrc_PLL2_0);
    const Bytes image = Image(expected);

    Press(ApplyButton());
    EXPECT_EQ(ChipWrites(), std::vector<Bytes>{image});
    EXPECT_EQ(firmware->ClockChipImage(), image);

    // Changes PLL1 from 240 to 48 × 10 / 3 = 160 MHz after Apply, so the stored image has to
    // differ from the one in the chip.
    Spin(Find<wxSpinCtrl>("IDC_PLL22393_Q%d", 1), 3);
    Press("IDC_PLL22393_EEPROMWRITE");
    EXPECT_EQ(EepromImage(image.size()), Image(window.GetModel()));
    EXPECT_NE(EepromImage(image.size()), image);
    EXPECT_EQ(ChipWrites().size(), 1u);
    EXPECT_TRUE(WindowTest::CapturedLog().empty());
}

// The edit gives 48 × 8 / 2 = 192 MHz. Both the control and the computed frequency must stay as
// they were, with one error logged.
TEST_F(PLL22393PageTest, AFailedEepromReadKeepsTheEdits)
{
    Open(Sample());
    Spin(Find<wxSpinCtrl>("IDC_PLL22393_P%d", 0), 8);
    FailAllReads();
    Press("IDC_PLL22393_EEPROMREAD");
    EXPECT_EQ(Find<wxSpinCtrl>("IDC_PLL22393_P%d", 0)->GetValue(), 8);
    EXPECT_EQ(Text("IDC_PLL22393_PLLFREQ%d", 0), "192.000000");
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Failed to read the PLL configuration from the EEPROM: "), 1);
}

// Needs no board or page, as both functions are static. Codes 2 to 7 are items 1 to 6 and survive
// the round trip. Codes 0, 1 and 8 all become item 0, which maps back to 0, so 1 and 8 are not
// preserved.
TEST(PLL22393Sources, ChoiceItemsMapToTheModelsCodes)
{
    for (int code = 0; code <= 8; ++code)
    {
        const int item = zpCPLL22393Window::ItemOfSource(code);
        EXPECT_EQ(item, code >= 2 && code <= 7 ? code - 1 : 0) << code;
        EXPECT_EQ(zpCPLL22393Window::SourceOfItem(item), code >= 2 && code <= 7 ? code : 0) << code;
    }
    // A list without a selection yields the reference, not a code computed from a negative index.
    EXPECT_EQ(zpCPLL22393Window::SourceOfItem(wxNOT_FOUND), zpCPLL22393::ClkSrc_Ref);
}

} // namespace
