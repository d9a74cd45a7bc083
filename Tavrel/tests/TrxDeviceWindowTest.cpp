// A device window on a simulated TRX board: the link FPGA is loaded when the board opens, the
// user FPGA is configured from a bitstream through the link, and the host-interface indicator and
// the update cycle follow the link. A bitstream the user FPGA refuses says so and leaves the
// device usable.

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
#include "zpCUsbTRX.h"
#include "zpTrxSimBoard.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/ffile.h>
#include <wx/statbmp.h>

namespace
{

class WireOutCounter : public zpCEventHandler
{
public:
    WireOutCounter()
    {
        Subscribe(0x20, WireOutEvent, [this](const Event&) { ++events; });
    }
    int events = 0;
};

wxString WriteBitstream(const std::vector<uint8_t>& bytes, const char* name)
{
    const wxString path = wxString::FromUTF8(WindowTest::TestHome()) + "/" + name;
    wxFFile file(path, "wb");
    file.Write(bytes.data(), bytes.size());
    return path;
}

TEST(TrxDeviceWindow, TheUserFpgaIsConfiguredThroughTheLink)
{
    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpInstallTrxKind();
    zpSim::SimulatedBoard board = zpMakeTrxSimBoard("SIMTRX0001");
    auto* trx = static_cast<zpSim::TrxFirmware*>(board.personality.get());
    bus.Plug(std::move(board.record), std::move(board.personality));

    zpCPreferences fast;
    fast.WireUpdateInterval = 2;
    wxGetApp().UpdatePreferences(fast);
    auto* frame = new TavrelFrame;
    ASSERT_TRUE(frame->Create());
    frame->Show();

    std::unique_ptr<zpCTavrel> device =
        std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("SIMTRX0001"));
    ASSERT_TRUE(device->IsOpen());
    EXPECT_TRUE(trx->LinkConfigured());
    zpCTavrelMT holder(std::move(device));
    zpCDeviceWindow* window = zpCDeviceWindow::Open(frame, holder);
    EXPECT_EQ(Controls(window).InterfaceText(), "USB SuperSpeed");
    EXPECT_EQ(Controls(window).ConnectionIndicator()->GetToolTipText(), "Tavrel host interface not detected");

    // A damaged bitstream: the user FPGA does not come up, and the window says so.
    std::vector<uint8_t> damaged = zpSim::BuildSimBitstream(zpSim::SimDesign{}, 32, 3000);
    damaged[200] ^= 0x01;
    ASSERT_TRUE(window->StartFPGADownload(WriteBitstream(damaged, "damaged.bit")));
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return Controls(window).DownloadButton()->IsThisEnabled(); }));
    EXPECT_EQ(window->GetStatusText(), "FPGA configuration failed: Done did not go high");
    EXPECT_FALSE(window->IsHostInterfaceEnabled());
    EXPECT_FALSE(trx->UserConfigured());

    // The device is free again, and a good bitstream brings the link up.
    WireOutCounter counter;
    holder.Lock()->AddEventHandler(&counter);
    const std::vector<uint8_t> good = zpSim::BuildSimBitstream(zpSim::SimDesign{}, 32, 3000);
    ASSERT_TRUE(window->StartFPGADownload(WriteBitstream(good, "loopback.bit")));
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return Controls(window).DownloadButton()->IsThisEnabled(); }));
    EXPECT_TRUE(window->GetStatusText().StartsWith("FPGA configuration complete ("))
        << window->GetStatusText();
    EXPECT_TRUE(trx->UserConfigured());
    EXPECT_TRUE(window->IsHostInterfaceEnabled());
    EXPECT_EQ(Controls(window).ConnectionIndicator()->GetToolTipText(), "Tavrel enabled");
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return counter.events >= 10; }))
        << counter.events << " wire-out events";

    holder.Lock()->RemoveAllEventHandlers();
    frame->Destroy();
    WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
}

} // namespace
