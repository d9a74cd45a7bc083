// A device window on a simulated USB 3.0 board: configuration from a bitstream switches the
// host-interface indicator on, and the update timer then serves wire-out events.

#include "DeviceWindowControls.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "sim/common/bitstream.h"
#include "zpCDeviceWindow.h"
#include "zpCPreferences.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpUsb3SimBoard.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/ffile.h>
#include <wx/statbmp.h>

namespace
{

// Counts the wire-outs served for endpoint 0x20. Wire-out subscriptions are served on every update
// whatever the word holds, so the count follows the number of updates and needs no data from the
// design.
class WireOutCounter : public zpCEventHandler
{
public:
    WireOutCounter()
    {
        Subscribe(0x20, WireOutEvent, [this](const Event&) { ++events; });
    }
    int events = 0;
};

TEST(Usb3DeviceWindow, ConfigurationConnectsTheHostInterfaceAndStartsTheUpdates)
{
    // The bus is declared before the scoped backend that refers to it, so it is destroyed after
    // it.
    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpInstallUsb3Kind();
    zpTUsb3SimBoardOptions unconfigured;
    // Without a boot design the board starts unconfigured, which is why the indicator first
    // reports no host interface.
    unconfigured.bootDesign.reset();
    zpSim::SimulatedBoard board = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "1A2B3C4D5E", unconfigured);
    bus.Plug(std::move(board.record), std::move(board.personality));

    zpCPreferences fast;
    fast.WireUpdateInterval = 2;
    wxGetApp().UpdatePreferences(fast);
    auto* frame = new TavrelFrame;
    ASSERT_TRUE(frame->Create());
    frame->Show();

    std::unique_ptr<zpCTavrel> device =
        std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("1A2B3C4D5E"));
    ASSERT_TRUE(device->IsOpen());
    zpCTavrelMT holder(std::move(device));
    zpCDeviceWindow* window = zpCDeviceWindow::Open(frame, holder);
    EXPECT_EQ(Controls(window).InterfaceText(), "USB SuperSpeed");
    EXPECT_TRUE(window->IsFlashProgrammingOffered());
    EXPECT_EQ(Controls(window).ConnectionIndicator()->GetToolTipText(), "Tavrel host interface not detected");

    // The device does not own its handlers, and this local is destroyed before the holder declared
    // above it.
    WireOutCounter counter;
    holder.Lock()->AddEventHandler(&counter);
    zpSim::SimDesign design;
    design.hasHostInterface = true;
    const std::vector<uint8_t> bitstream = zpSim::BuildSimBitstream(design);
    const wxString path = wxString::FromUTF8(WindowTest::TestHome()) + "/loopback.bit";
    {
        wxFFile file(path, "wb");
        file.Write(bitstream.data(), bitstream.size());
    }
    // The call returns while the configuration is still running, so the test pumps events until
    // the button is enabled again.
    ASSERT_TRUE(window->StartFPGADownload(path));
    EXPECT_FALSE(Controls(window).DownloadButton()->IsThisEnabled()) << "busy while configuring";
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return Controls(window).DownloadButton()->IsThisEnabled(); }));

    EXPECT_TRUE(window->GetStatusText().StartsWith("FPGA configuration complete ("))
        << window->GetStatusText();
    EXPECT_TRUE(window->IsHostInterfaceEnabled());
    EXPECT_EQ(Controls(window).ConnectionIndicator()->GetToolTipText(), "Tavrel enabled");
    EXPECT_TRUE(Controls(window).UpdateButton()->IsShown());
    // The preference of 2 set above does not reach the timer unchanged: the expected interval is
    // 25 ms, so ten events take about a quarter of a second.
    EXPECT_EQ(window->GetTimer(zpCDeviceWindow::UpdateTimerId).GetInterval(), 25);
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return counter.events >= 10; }))
        << counter.events << " wire-out events";

    holder.Lock()->RemoveAllEventHandlers();
    // Destroying a top-level window is deferred, so events are pumped until none is left, while
    // the holder still exists.
    frame->Destroy();
    WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
}

} // namespace
