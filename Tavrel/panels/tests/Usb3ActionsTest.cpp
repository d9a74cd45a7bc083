// The load-time actions on a simulated USB 3.0 board: the vendor requests the board receives.

#include "PanelTest.h"
#include "platform/byteorder.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "zpCUsb3Tavrel.h"
#include "zpUsb3SimBoard.h"

namespace
{

// Loads panel files into a window opened on a simulated board and inspects the control transfers
// that the load itself caused. The board must be plugged before it is opened by serial number, and
// the bus log is cleared before each load so that only that load's requests are counted.
class Usb3ActionsTest : public PanelTest
{
protected:
    Usb3ActionsTest() : useBus(bus)
    {
        bus.SetLogContents(true);
        zpInstallUsb3Kind();
    }
    std::vector<zpSim::LoggedTransfer> Requests(uint8_t request) const
    {
        std::vector<zpSim::LoggedTransfer> out;
        for (const auto& t : bus.LogOf(board))
            if ((t.kind == zpSim::TransferKind::ControlOut || t.kind == zpSim::TransferKind::ControlIn) &&
                t.setup.request == request)
                out.push_back(t);
        return out;
    }
    // Declared before useBus, which is built from it: members are constructed in this order and
    // destroyed in reverse, so the backend goes before the bus.
    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus;
    zpSim::BoardId board = 0;
};

TEST_F(Usb3ActionsTest, WireInsAndTriggerInsGoOutAsVendorRequests)
{
    zpSim::SimulatedBoard made = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "PANEL00001", {});
    board = bus.Plug(std::move(made.record), std::move(made.personality));
    ASSERT_TRUE(OpenWindow(zpCTavrel::OpenImplementation("PANEL00001")));
    bus.ClearLog();

    ASSERT_TRUE(Load(Fixture("actions.xtr")));
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
    const auto wireIns = Requests(0xC2);
    ASSERT_EQ(wireIns.size(), 2u) << "update 0 and update \"true\" send nothing themselves";
    // A wire-in request carries the whole block, 32 words of 4 bytes, so the word of endpoint n
    // starts at byte 4 * n. Offset 8 below is endpoint 0x02.
    EXPECT_EQ(wireIns[0].setup.length, 128);
    EXPECT_EQ(zpGetLE32(wireIns[0].data.data() + 4) & 0x0F, 0x0Fu);
    EXPECT_EQ(zpGetLE32(wireIns[1].data.data() + 8), 7u);
    EXPECT_EQ(zpGetLE32(wireIns[1].data.data() + 12), 9u);
    EXPECT_EQ(zpGetLE32(wireIns[1].data.data() + 16), 0xFFFFFFFFu);
    const auto pulses = Requests(0xC4);
    ASSERT_EQ(pulses.size(), 1u);
    // A trigger pulse has its endpoint in the index field and its bit number in the value field.
    EXPECT_EQ(pulses[0].setup.index, 0x40);
    EXPECT_EQ(pulses[0].setup.value, 3);

    bus.ClearLog();
    WindowTest::ClearLog();
    ASSERT_TRUE(Load(Fixture("failing-actions.xtr")));
    EXPECT_EQ(
        WindowTest::CountLog(wxLOG_Error, "Setting the value of the wire 0x20 failed: error InvalidEndpoint"),
        1);
    // The failed wire does not end the actions: the valid wire-in and the trigger still reach the
    // board.
    EXPECT_EQ(Requests(0xC2).size(), 1u) << "only the wire-in 0x00 went out";
    EXPECT_EQ(Requests(0xC4).size(), 1u);
}

} // namespace
