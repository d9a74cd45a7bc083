// The input components on a simulated USB 3.0 board: the vendor requests a user's actions send.

#include "DisplayTestHelpers.h"
#include "InputTest.h"
#include "platform/byteorder.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "zpCKeyPanel.h"
#include "zpCPanelCombobox.h"
#include "zpCPanelSlider.h"
#include "zpCUsb3Tavrel.h"
#include "zpUsb3SimBoard.h"

namespace
{

// Feeds mouse, scroll, command and key events to input components and checks what arrives at a
// simulated board. Wire components change one field of the device's wire-in block and send the
// whole block, while trigger components send a pulse and no block. The tests therefore look at the
// latest block for values and at the number of requests for unwanted traffic.
constexpr uint8_t WIRE_INS_REQUEST = 0xC2;
constexpr uint8_t TRIGGER_IN_REQUEST = 0xC4;

class Usb3InputsTest : public InputTest
{
protected:
    Usb3InputsTest() : useBus(bus)
    {
        bus.SetLogContents(true);
        zpInstallUsb3Kind();
    }
    void SetUp() override
    {
        // The base fixture comes first, then the board is plugged, and only then can the window
        // open it by its serial number.
        InputTest::SetUp();
        zpSim::SimulatedBoard made = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "INPUTS0001", {});
        board = bus.Plug(std::move(made.record), std::move(made.personality));
        ASSERT_TRUE(OpenWindow(zpCTavrel::OpenImplementation("INPUTS0001")));
    }
    std::vector<zpSim::LoggedTransfer> Requests(uint8_t request) const
    {
        std::vector<zpSim::LoggedTransfer> out;
        for (const auto& t : bus.LogOf(board))
            if (t.kind == zpSim::TransferKind::ControlOut && t.setup.request == request)
                out.push_back(t);
        return out;
    }
    // Word `endpoint` of the last wire-in block the board received (the bits no component owns
    // hold what the device object started with).
    uint32_t BoardWord(int endpoint) const
    {
        const auto sent = Requests(WIRE_INS_REQUEST);
        // Words are 4 bytes each and little-endian, so endpoint 3 is read at byte 12. The marker
        // value is returned when no block was sent since the log was last cleared.
        return sent.empty() ? 0xDEADBEEF : zpGetLE32(sent.back().data.data() + 4 * endpoint);
    }
    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus;
    zpSim::BoardId board = 0;
};

TEST_F(Usb3InputsTest, UserActionsReachTheBoardAsWireInBlocksAndTriggerPulses)
{
    LoadPanel(R"(
      <object class="zpPushbutton" name="push"><endpoint>0x00</endpoint><bit>3</bit></object>
      <object class="zpTriggerButton" name="fire"><endpoint>0x41</endpoint><bit>6</bit></object>
      <object class="zpSlider" name="slider"><endpoint>0x02</endpoint><bit>8</bit><value>9</value></object>
      <object class="zpCombobox" name="combo"><endpoint>0x03</endpoint><bit>16</bit><options>
        <item value="0">off</item><item value="40000">high</item></options></object>
      <object class="zpKeyPanel"><keys>
        <KeyToggle keycode="KEY_T"><endpoint>0x04</endpoint><bit>31</bit></KeyToggle>
        <KeyTrigger keycode="KEY_U"><endpoint>0x40</endpoint><bit>0</bit><up/></KeyTrigger></keys></object>)");
    // Of the five components only the slider, which has a start value, writes while loading.
    ASSERT_EQ(Requests(WIRE_INS_REQUEST).size(), 1u) << "the slider's position at load";
    EXPECT_EQ(Requests(WIRE_INS_REQUEST)[0].setup.length, 128);
    // The mask picks the slider's seven bits from bit 8 up. Position 9 gives 0x900, and the other
    // bits of the word are left out of the comparison.
    EXPECT_EQ(BoardWord(2) & 0x7F00u, 9u << 8);
    bus.ClearLog();

    Mouse(FindInPanel("push"), wxEVT_LEFT_DOWN);
    EXPECT_EQ(BoardWord(0) & 0x8u, 0x8u);
    Mouse(FindInPanel("push"), wxEVT_LEFT_UP);
    EXPECT_EQ(BoardWord(0) & 0x8u, 0u);

    auto* slider = Find<zpCPanelSlider>("slider");
    // Setting the position from code raises no scroll event in wxWidgets, so the release is sent
    // separately, as a user's drag would end.
    slider->SetValue(100);
    Scroll(slider, wxEVT_SCROLL_THUMBRELEASE, 100);
    EXPECT_EQ(BoardWord(2) & 0x7F00u, 100u << 8);

    auto* combo = Find<zpCPanelCombobox>("combo");
    // Readable although the combo box has sent nothing yet, because the slider's block carried
    // every word. Reading it first lets the check below show that the lower 16 bits survive.
    const uint32_t before3 = BoardWord(3);
    combo->SetSelection(1);
    Command(combo, wxEVT_COMBOBOX, 1);
    // 40000 is 0x9C40, so the upper half of the word becomes 0x9C40. The unsigned literal matters,
    // as the shifted value does not fit a signed 32-bit int.
    EXPECT_EQ(BoardWord(3), (before3 & 0xFFFFu) | (40000u << 16))
        << "the board's 32-bit wires take a 16-bit field at bit 16";

    zpCKeyPanel* keys = ComponentsIn<zpCKeyPanel>(Panel(0)).at(0);
    const uint32_t before4 = BoardWord(4);
    Key(keys, wxEVT_KEY_DOWN, 'T');
    EXPECT_EQ(BoardWord(4), before4 | 0x80000000u);
    // Five since the log was cleared: button down, button up, slider, combo box and the toggle
    // key.
    EXPECT_EQ(Requests(WIRE_INS_REQUEST).size(), 5u);

    Mouse(FindInPanel("fire"), wxEVT_LEFT_DOWN);
    Key(keys, wxEVT_KEY_DOWN, 'U');
    Key(keys, wxEVT_KEY_UP, 'U');
    const auto pulses = Requests(TRIGGER_IN_REQUEST);
    // One pulse from the button and one from the key: pressing and releasing U together send a
    // single pulse, not two.
    ASSERT_EQ(pulses.size(), 2u);
    EXPECT_EQ(pulses[0].setup.index, 0x41);
    EXPECT_EQ(pulses[0].setup.value, 6);
    EXPECT_EQ(pulses[1].setup.index, 0x40);
    EXPECT_EQ(pulses[1].setup.value, 0);
    EXPECT_EQ(Requests(WIRE_INS_REQUEST).size(), 5u) << "triggers send no wire-ins";
}

} // namespace
