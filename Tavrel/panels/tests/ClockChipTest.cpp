// The clock-chip elements on simulated USB 2.0 boards: the image each setting programs (at load,
// or on a click of the button), the button's tool tip, and boards without the chip.

#include "PanelTest.h"
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "zpCPLL22150.h"
#include "zpCPLL22393.h"
#include "zpCPanelPLL22150.h"
#include "zpCPanelPLL22393.h"
#include "zpCUsb3Tavrel.h"
#include "zpCUsbTavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb2SimBoard.h"
#include "zpUsb3SimBoard.h"

#include <wx/button.h>

namespace
{

using Bytes = std::vector<uint8_t>;

// Turns the model's image into a plain byte vector, the same type the bus log holds, so the two
// compare directly and a mismatch is printed byte by byte. The image starts zeroed, so no byte is
// left undefined.
Bytes ImageOf(const zpCPLL22150& pll)
{
    zpTPLL22150ProgramInfo image{};
    pll.GetProgrammingInfo(image);
    return {image.begin(), image.end()};
}

Bytes ImageOf(const zpCPLL22393& pll)
{
    zpTPLL22393ProgramInfo image{};
    pll.GetProgrammingInfo(image);
    return {image.begin(), image.end()};
}

// Runs the panel on a simulated bus with a virtual clock. Tests open a board, load elements and
// compare the images in the bus log with those of a model built by hand through the same setters.
class ClockChipTest : public PanelTest
{
protected:
    ClockChipTest() : useBus(bus), useClock(clock)
    {
        // ChipWrites needs the data of each transfer, so the log has to keep contents as well.
        bus.SetLogContents(true);
        zpInstallUsb2Kind();
        zpInstallUsb3Kind();
    }

    void OpenUsb2(int32_t product)
    {
        zpSim::SimulatedBoard made = zpMakeUsb2SimBoard(product, "CLOCK00001", {});
        // Taken before the personality is moved into the bus. The bus owns it from then on, and
        // this pointer is good only while the board exists there.
        firmware = static_cast<zpSim::Usb2Firmware*>(made.personality.get());
        board = bus.Plug(std::move(made.record), std::move(made.personality));
        ASSERT_TRUE(OpenWindow(zpCTavrel::OpenImplementation("CLOCK00001")));
        // Opening the device causes traffic of its own; dropping it leaves only what loading and
        // clicking send.
        bus.ClearLog();
    }

    // The images the board's clock chip received, in order.
    std::vector<Bytes> ChipWrites() const
    {
        std::vector<Bytes> writes;
        // Only outgoing control transfers with request 0xB1 count as writes to the chip. Each is
        // one full image, so the size of the result is the number of times it was programmed.
        for (const auto& t : bus.LogOf(board))
            if (t.kind == zpSim::TransferKind::ControlOut && t.setup.request == 0xB1)
                writes.push_back(t.data);
        return writes;
    }

    // A failed ASSERT here ends only this helper, not the calling test, which goes on with
    // whatever was loaded.
    void LoadPanel(const std::string& body)
    {
        ASSERT_TRUE(Load(WriteProfile(R"(<object class="zpPanel" name="panel1">)" + body + "</object>")))
            << LogText();
        EXPECT_FALSE(window->HadErrors()) << LogText();
    }

    // Gives the first match in the first panel, or null. Null is a result of its own: tests use it
    // to show that no button was made.
    template <class Button> Button* FindButton() const
    {
        for (wxWindow* child : Panel(0)->GetComponents())
            if (auto* button = dynamic_cast<Button*>(child))
                return button;
        return nullptr;
    }

    static void Click(wxButton* button)
    {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        // The event is handled before this returns, so the writes can be read from the log right
        // after a click.
        button->GetEventHandler()->ProcessEvent(click);
    }

    // The bus and the clock are declared before the scoped objects that put them to use. Members
    // are destroyed in reverse order, so each is taken out of use before it goes away.
    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus;
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock;
    zpSim::Usb2Firmware* firmware = nullptr;
    zpSim::BoardId board = 0;
};

// Mixes valid texts with near misses: "On", "yes" and "REF" differ from the accepted spellings,
// and output4 is left out altogether.
const char* k22150Setting = R"(
  <object class="zpPLL22150">
    <p>500</p><q>40</q>
    <divider1 source="vco">6</divider1><divider2 source="ref">10</divider2>
    <output0 source="div1byn">on</output0>
    <output1 source="div1by3">On</output1>
    <output2 source="div2by4">on</output2>
    <output3 source="REF">on</output3>
    <output5 source="div2byn">yes</output5>
  </object>)";

// The setting above as the loader must understand it. With the 48 MHz reference, P=500 and Q=40
// give 48 * 500 / 40 = 600 MHz, and divider 1 of 6 makes 100 MHz of it. Divider 2 works from the
// reference: 48 / 10 = 4.8 MHz.
zpCPLL22150 Expected22150()
{
    zpCPLL22150 pll;
    pll.SetReference(48.0, true);
    pll.SetVCOParameters(500, 40);
    pll.SetDiv1(zpCPLL22150::DivSrc_VCO, 6);
    pll.SetDiv2(zpCPLL22150::DivSrc_Ref, 10);
    pll.SetOutputSource(0, zpCPLL22150::ClkSrc_Div1ByN);
    pll.SetOutputEnable(0, true);
    pll.SetOutputSource(1, zpCPLL22150::ClkSrc_Div1By3); // "On" is not "on": stays off
    pll.SetOutputSource(2, zpCPLL22150::ClkSrc_Div2By4);
    pll.SetOutputEnable(2, true);
    pll.SetOutputEnable(3, true); // "REF" is not a name: the reference
    // "yes" is not "on" either, so the source is set but the output stays off.
    pll.SetOutputSource(5, zpCPLL22150::ClkSrc_Div2ByN);
    return pll;
}

// Without a label there is nothing to click, so the load itself programs the chip and makes no
// button. A reload runs the elements again and sends the image a second time.
TEST_F(ClockChipTest, A22150SettingWithoutLabelIsProgrammedAtEveryLoad)
{
    OpenUsb2(ZP_PRODUCT_QB1100V2);
    LoadPanel(k22150Setting);
    const Bytes expected = ImageOf(Expected22150());
    EXPECT_EQ(ChipWrites(), std::vector<Bytes>{expected});
    EXPECT_EQ(firmware->ClockChipImage(), expected);
    EXPECT_EQ(FindButton<zpCPanelPLL22150>(), nullptr);
    EXPECT_TRUE(window->GetRegisteredComponents().empty()) << "not listed";

    window->ReloadProfile();
    EXPECT_EQ(ChipWrites().size(), 2u);
}

TEST_F(ClockChipTest, A22150ButtonProgramsOnEachClickAndListsItsFrequencies)
{
    OpenUsb2(ZP_PRODUCT_QB1100V2);
    LoadPanel(R"(<object class="zpPLL22150" name="clk"><label>Clocks</label></object>)");
    EXPECT_TRUE(ChipWrites().empty()) << "a button programs nothing at load";
    auto* button = FindButton<zpCPanelPLL22150>();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->GetLabel(), "Clocks");
    // The element gives no settings, so this shows the defaults: 48 * 400 / 48 = 400 MHz for the
    // VCO, and all outputs on the 48 MHz reference, switched off. Outputs 0 to 5 are numbered 1 to
    // 6 in the text.
    EXPECT_EQ(button->GetToolTipText(), "P=400  Q=48  VCO Frequency=400.000 MHz\n"
                                        "Output 1:  48.000 MHz (off)\nOutput 2:  48.000 MHz (off)\n"
                                        "Output 3:  48.000 MHz (off)\nOutput 4:  48.000 MHz (off)\n"
                                        "Output 5:  48.000 MHz (off)\nOutput 6:  48.000 MHz (off)");

    // The defaults are spelled out here instead of being taken from the loader, so a change to
    // them fails the test.
    zpCPLL22150 defaults;
    defaults.SetReference(48.0, true);
    defaults.SetVCOParameters(400, 48);
    defaults.SetDiv1(zpCPLL22150::DivSrc_Ref, 4);
    defaults.SetDiv2(zpCPLL22150::DivSrc_Ref, 4);
    for (int output = 0; output < 6; ++output)
        defaults.SetOutputSource(output, zpCPLL22150::ClkSrc_Ref);
    Click(button);
    Click(button);
    EXPECT_EQ(ChipWrites(), (std::vector<Bytes>{ImageOf(defaults), ImageOf(defaults)}));
}

TEST_F(ClockChipTest, The22150ButtonSendsTheSettingOfTheFile)
{
    OpenUsb2(ZP_PRODUCT_QB1100V2);
    std::string withLabel = k22150Setting;
    // Puts a label in front of the first property and leaves the rest alone, so the same setting
    // now yields a button. The image must be equal to the one sent at load.
    withLabel.replace(withLabel.find("<p>"), 3, "<label>Go</label><p>");
    LoadPanel(withLabel);
    auto* button = FindButton<zpCPanelPLL22150>();
    ASSERT_TRUE(button);
    Click(button);
    EXPECT_EQ(ChipWrites(), std::vector<Bytes>{ImageOf(Expected22150())});
    EXPECT_NE(button->GetToolTipText().Find("Output 1: "), wxNOT_FOUND);
    EXPECT_NE(button->GetToolTipText().Find("(on)"), wxNOT_FOUND);
}

// Covers number texts that convert only in part or not at all, a missing pll1, a missing divider,
// and settings that output 4 cannot take.
const char* k22393Setting = R"(
  <object class="zpPLL22393">
    <pll0 p="200" q="24"/>
    <pll2 p="300x" q=""/>
    <output0 source="pll0_0" divider="4">on</output0>
    <output1 source="pll2_180" divider="2">on</output1>
    <output2 source="pll1_0">on</output2>
    <output3 divider="x">off</output3>
    <output4 source="pll0_180" divider="1">on</output4>
  </object>)";

// What has to come of it: "300x" is read as 300 and "x" as 0. The absent pll1 takes P=400 and Q=48
// and is off, and the absent divider of output 2 becomes 8. Refused calls are made all the same,
// as the loader makes them, so the model keeps the same values.
zpCPLL22393 Expected22393()
{
    zpCPLL22393 pll;
    pll.SetReference(48.0);
    pll.SetPLLParameters(0, 200, 24, true);
    pll.SetPLLParameters(1, 400, 48, false);
    pll.SetPLLParameters(2, 300, 0, true); // "" converts to 0, refused: the model keeps its Q
    pll.SetOutputSource(0, zpCPLL22393::ClkSrc_PLL0_0);
    pll.SetOutputDivider(0, 4);
    pll.SetOutputEnable(0, true);
    pll.SetOutputSource(1, zpCPLL22393::ClkSrc_PLL2_180);
    pll.SetOutputDivider(1, 2);
    pll.SetOutputEnable(1, true);
    pll.SetOutputSource(2, zpCPLL22393::ClkSrc_PLL1_0);
    pll.SetOutputDivider(2, 8);
    pll.SetOutputEnable(2, true);
    pll.SetOutputSource(3, zpCPLL22393::ClkSrc_Ref); // no source: the reference
    pll.SetOutputDivider(3, 0);
    pll.SetOutputSource(4, zpCPLL22393::ClkSrc_PLL0_180); // refused for output 4
    pll.SetOutputDivider(4, 1);                           // refused: 2 to 4 only
    pll.SetOutputEnable(4, true);
    return pll;
}

TEST_F(ClockChipTest, A22393SettingIsProgrammedAtLoadOrByItsButton)
{
    OpenUsb2(ZP_PRODUCT_QB1200);
    LoadPanel(k22393Setting);
    const Bytes expected = ImageOf(Expected22393());
    EXPECT_EQ(ChipWrites(), std::vector<Bytes>{expected});
    EXPECT_EQ(firmware->ClockChipImage(), expected);

    // The first load has already written once; without clearing, the check that the button
    // programs nothing at load would fail.
    bus.ClearLog();
    std::string withLabel = k22393Setting;
    withLabel.replace(withLabel.find("<pll0"), 5, "<label>Set</label><pll0");
    LoadPanel(withLabel);
    EXPECT_TRUE(ChipWrites().empty());
    auto* button = FindButton<zpCPanelPLL22393>();
    ASSERT_TRUE(button);
    Click(button);
    EXPECT_EQ(ChipWrites(), std::vector<Bytes>{expected});
    const zpCPLL22393 model = Expected22393();
    EXPECT_EQ(button->GetToolTipText(), zpCPanelPLL22393::Describe(model));
    // PLL0 gives 48 * 200 / 24 = 400 MHz.
    EXPECT_TRUE(button->GetToolTipText().StartsWith("PLL0 P=200  Q=24  Frequency=400.000 MHz\n"
                                                    "PLL1 P=400  Q=48  Frequency="))
        << button->GetToolTipText();
    EXPECT_NE(button->GetToolTipText().Find("\nCLKE: "), wxNOT_FOUND);
    EXPECT_FALSE(button->GetToolTipText().EndsWith("\n"));
}

enum class Board
{
    Usb2WithoutChip,
    Usb2With22393,
    Usb3,
    TestDevice,
    None
};

class ClockChipAbsentTest : public ClockChipTest, public testing::WithParamInterface<Board>
{
};

// Loads both kinds of setting, with and without a label, on each board. An element whose chip is
// absent has to be passed over without an error, a button or a transfer; LoadPanel checks the
// errors.
TEST_P(ClockChipAbsentTest, ABoardWithoutTheChipGetsNeitherButtonNorTraffic)
{
    switch (GetParam())
    {
    case Board::Usb2WithoutChip:
        OpenUsb2(ZP_PRODUCT_QB2100);
        break;
    case Board::Usb2With22393:
        OpenUsb2(ZP_PRODUCT_QB1200);
        break;
    case Board::Usb3:
    {
        zpSim::SimulatedBoard made = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "CLOCK00003", {});
        board = bus.Plug(std::move(made.record), std::move(made.personality));
        ASSERT_TRUE(OpenWindow(zpCTavrel::OpenImplementation("CLOCK00003")));
        bus.ClearLog();
        break;
    }
    case Board::TestDevice:
        OpenRecordingDevice();
        break;
    case Board::None:
        OpenWindowWithoutDevice();
        break;
    }
    LoadPanel(std::string(k22150Setting) + k22393Setting +
              R"(<object class="zpPLL22150"><label>A</label></object>
                 <object class="zpPLL22393"><label>B</label></object>)");
    EXPECT_EQ(FindButton<zpCPanelPLL22150>(), nullptr);
    // This board has one of the two chips, so only the 22150 elements are dropped. The unlabelled
    // 22393 setting is written once, and its labelled twin writes nothing until clicked.
    if (GetParam() == Board::Usb2With22393)
    {
        EXPECT_NE(FindButton<zpCPanelPLL22393>(), nullptr) << "the chip it carries still works";
        EXPECT_EQ(ChipWrites(), std::vector<Bytes>{ImageOf(Expected22393())}) << "only the 22393 setting";
        return;
    }
    EXPECT_EQ(FindButton<zpCPanelPLL22393>(), nullptr);
    // board stays 0 when nothing was plugged into the bus, and there is then no log to look at.
    if (board)
    {
        for (const auto& t : bus.LogOf(board))
            EXPECT_NE(t.kind, zpSim::TransferKind::ControlOut) << "request " << int(t.setup.request);
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, ClockChipAbsentTest,
                         testing::Values(Board::Usb2WithoutChip, Board::Usb2With22393, Board::Usb3,
                                         Board::TestDevice, Board::None));

} // namespace
