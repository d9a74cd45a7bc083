// USB 2.0 boards in the program: a board declared for simulation shows in the local realm and is
// configured from a bitstream through its device window; a board stuck in configuration gives up
// on the platform clock and frees the device again.

#include "DeviceWindowControls.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "sim/common/bitstream.h"
#include "zpCDeviceWindow.h"
#include "zpCTavrel.h"
#include "zpCTavrelMT.h"
#include "zpCUsbTavrel.h"
#include "zpUsb2SimBoard.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/ffile.h>
#include <wx/statbmp.h>

#include <cstdlib>

namespace
{

// Takes a string for both the board list and the bitstream; binary mode writes the bytes
// unchanged. The file is closed when the function returns, so its content is complete before a
// caller uses the path.
wxString WriteFile(const std::string& name, const std::string& bytes)
{
    const wxString path = wxString::FromUTF8(WindowTest::TestHome()) + "/" + name;
    wxFFile file(path, "wb");
    file.Write(bytes.data(), bytes.size());
    return path;
}

std::string Bitstream()
{
    // The string is built from a pair of iterators, so zero bytes in the bitstream do not cut it
    // short.
    const std::vector<uint8_t> bytes = zpSim::BuildSimBitstream(zpSim::SimDesign{}, 300, 20000);
    return {bytes.begin(), bytes.end()};
}

TEST(Usb2DeviceWindow, ADeclaredBoardShowsInTheLocalRealmAndIsConfigured)
{
    const wxString boards = WriteFile("usb2-boards.toml", R"([[board]]
kind = "usb2"
serial = "SIM2000001"
model = "QB3300-LX45"
configured = false
)");
    // Set before the frame is created and the realm is opened, so the declaration is in place for
    // both; the last argument replaces a value left in the environment.
    ASSERT_EQ(setenv("TAVREL_SIM_BOARDS", boards.utf8_str().data(), 1), 0);

    auto* frame = new TavrelFrame;
    ASSERT_TRUE(frame->Create());
    frame->Show();
    std::vector<zpCDeviceWindow*> windows;
    ASSERT_TRUE(frame->StartUsingRealm("local", &windows));
    // Exactly one declared board gives one window, and the check guards the access to windows[0]
    // below.
    ASSERT_EQ(windows.size(), 1u);
    frame->ShowNewDeviceWindows(windows);
    zpCDeviceWindow* window = windows[0];
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return window->IsShown(); }));
    EXPECT_EQ(frame->devices.count("SIM2000001"), 1u);
    EXPECT_EQ(Controls(window).InterfaceText(), "USB Hi-Speed");
    EXPECT_FALSE(window->IsHostInterfaceEnabled());

    ASSERT_TRUE(window->StartFPGADownload(WriteFile("usb2-design.bit", Bitstream())));
    // The configuration goes on while events are pumped; the download button being enabled again
    // marks its end, whether it succeeded or failed.
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return Controls(window).DownloadButton()->IsThisEnabled(); }));
    // Only the start is compared, as the text in the brackets can differ between runs.
    EXPECT_TRUE(window->GetStatusText().StartsWith("FPGA configuration complete ("))
        << window->GetStatusText();
    EXPECT_TRUE(window->IsHostInterfaceEnabled());
    EXPECT_EQ(Controls(window).ConnectionIndicator()->GetToolTipText(), "Tavrel enabled");

    // The environment belongs to the process, so the declaration is removed to keep the board out
    // of later tests.
    unsetenv("TAVREL_SIM_BOARDS");
    frame->Destroy();
    WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
}

TEST(Usb2DeviceWindow, AStuckConfigurationTimesOutAndReleasesTheDevice)
{
    // The bus and the clock are declared before the scoped objects that install them, so they are
    // destroyed after those and outlive their use.
    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock(clock);
    zpInstallUsb2Kind();
    zpSim::SimulatedBoard board = zpMakeUsb2SimBoard(ZP_PRODUCT_QB3300LX45, "SIM2000009");
    // The pointer is taken before the move below; moving the owner leaves the firmware object
    // where it is, so the test can still steer it on the bus.
    auto* firmware = static_cast<zpSim::Usb2Firmware*>(board.personality.get());
    bus.Plug(std::move(board.record), std::move(board.personality));
    // Forced before the download starts, so that the configuration stays unfinished and polling
    // runs to its limit.
    firmware->ForceConfigStatus(0);

    auto* frame = new TavrelFrame;
    ASSERT_TRUE(frame->Create());
    frame->Show();
    zpCTavrelMT holder(std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("SIM2000009")));
    zpCDeviceWindow* window = zpCDeviceWindow::Open(frame, holder);

    ASSERT_TRUE(window->StartFPGADownload(WriteFile("usb2-stuck.bit", Bitstream())));
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return Controls(window).DownloadButton()->IsThisEnabled(); }));
    EXPECT_EQ(window->GetStatusText(), "FPGA configuration failed: Transfer timed out") << window->GetStatusText();
    // The time slept is counted on the virtual clock. Reaching the poll limit shows that the
    // failure came from waiting it out, not from an earlier error.
    EXPECT_GE(clock.TotalSleptMilliseconds(), zpCUsbTavrel::StatusPollLimitMs);
    // The lock can be taken only if the failed download has let go of it.
    EXPECT_TRUE(holder.TryLock()) << "the device is free again";

    frame->Destroy();
    WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
}

} // namespace
