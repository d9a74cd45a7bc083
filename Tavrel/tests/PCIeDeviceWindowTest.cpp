// A simulated PCI Express board in the local realm: the realm does not report it, so the device
// list's scan command finds it and opens its window; after the board is pulled, the next scan
// removes the window.

#include "DeviceWindowControls.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "platform/pcie.h"
#include "platform/sim/pciedriver.h"
#include "zpCDeviceWindow.h"
#include "zpCPCITavrel.h"
#include "zpPCIeSimBoard.h"

#include <gtest/gtest.h>

#include <wx/stattext.h>

namespace
{

void Scan(TavrelFrame* frame)
{
    wxCommandEvent command(wxEVT_MENU, TavrelFrame::ID_SCAN_USB);
    frame->ProcessWindowEvent(command);
}

TEST(PCIeDeviceWindow, TheScanCommandOpensABoardAndRemovesItOnceItIsPulled)
{
    zpSim::SimPcieDriver driver;
    zpPlatform::ScopedPcieDriverBackend useDriver(driver);
    zpInstallPCIeKind();
    const zpSim::PcieBoardId board = driver.Plug(zpMakePCIeSimBoard(ZP_PRODUCT_QB3100LX45, "PCI0000001"));

    auto* frame = new TavrelFrame;
    ASSERT_TRUE(frame->Create());
    frame->Show();
    std::vector<zpCDeviceWindow*> windows;
    ASSERT_TRUE(frame->StartUsingRealm("local", &windows));
    EXPECT_TRUE(windows.empty()) << "the local realm leaves PCI Express boards to the scan";
    std::vector<std::string> removed;
    frame->deviceRemoved.connect([&](const std::string& serial) { removed.push_back(serial); });

    Scan(frame);
    ASSERT_EQ(frame->devices.count("PCI0000001"), 1u);
    zpCDeviceWindow* window = frame->devices["PCI0000001"];
    EXPECT_EQ(Controls(window).InterfaceText(), "PCI Express");
    // The board has a major firmware version only: no unknown minor one is shown as "-1".
    EXPECT_EQ(Controls(window).FirmwareText(), "Firmware: 1");
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return window->IsShown(); }));
    EXPECT_FALSE(frame->GetPlaceholder()->IsShown());

    Scan(frame);
    EXPECT_EQ(frame->devices.size(), 1u) << "a scan with no change adds and removes nothing";
    EXPECT_TRUE(removed.empty());

    driver.Unplug(board);
    Scan(frame);
    EXPECT_TRUE(frame->devices.empty());
    EXPECT_EQ(removed, std::vector<std::string>{"PCI0000001"});
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return frame->GetPlaceholder()->IsShown(); }));

    frame->Destroy();
    WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
}

// The model shows whole in each window a scan makes, as in those made at the start, also when the
// user scans again at once: the name's room is measured in its own font, which the toolkit may not
// have applied yet when the window is laid out. That comes and goes with the timing, so the board
// is plugged and found several times.
TEST(PCIeDeviceWindow, TheModelShowsWholeInEveryWindowAScanMakes)
{
    zpSim::SimPcieDriver driver;
    zpPlatform::ScopedPcieDriverBackend useDriver(driver);
    zpInstallPCIeKind();
    auto* frame = new TavrelFrame;
    ASSERT_TRUE(frame->Create());
    frame->Show();
    ASSERT_TRUE(frame->StartUsingRealm("local", nullptr));
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));

    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE(round);
        const zpSim::PcieBoardId board = driver.Plug(zpMakePCIeSimBoard(ZP_PRODUCT_QB3100LX45, "PCI0000001"));
        for (int scan = 0; scan < 3; ++scan)
            Scan(frame);
        ASSERT_EQ(frame->devices.count("PCI0000001"), 1u);
        zpCDeviceWindow* window = frame->devices["PCI0000001"];
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return window->IsShownOnScreen(); }));
        WindowTest::Pump(200);
        const wxStaticText* model = Controls(window).ModelLabel();
        const wxSize text = model->GetTextExtent(model->GetLabel());
        EXPECT_GE(model->GetSize().x, text.x) << model->GetLabel();
        EXPECT_GE(model->GetSize().y, text.y) << model->GetLabel();
        driver.Unplug(board);
        Scan(frame);
        ASSERT_TRUE(frame->devices.empty());
    }
    frame->Destroy();
    WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
}

} // namespace
