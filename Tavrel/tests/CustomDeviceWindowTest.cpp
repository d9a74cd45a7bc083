// A board of the user's own model: its definition read from customdevices.toml, a simulated
// board that enumerates with the model's USB identifiers, and the device window that shows it
// under the model's name with the model's flash layouts.

#include "CustomDevicesFile.h"
#include "DeviceWindowControls.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCDeviceWindow.h"
#include "zpCTavrel.h"
#include "zpCTavrelMT.h"
#include "zpCustomDevices.h"

#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/filename.h>

#include <cstdlib>

namespace
{

// Binary mode keeps the bytes as given, and the file is closed on return, so the path handed back
// can be used at once.
wxString WriteFile(const wxString& path, const std::string& bytes)
{
    wxFFile file(path, "wb");
    file.Write(bytes.data(), bytes.size());
    return path;
}

TEST(CustomDeviceWindow, ABoardOfACustomModelIsIdentifiedAndShownUnderItsName)
{
    const wxString folder = wxString::FromUTF8(WindowTest::TestHome()) + "/custom";
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    WriteFile(folder + "/customdevices.toml", R"([[custom_device]]
name = "Lab Board K160T"
baseID = 29
productID = 11042
usbVID = "0x1D50"
usbPID = "0x6099"

[custom_device.override.flashFPGA]
sectorCount = 128
sectorSize = "0x10000"
pageSize = 256
minUserSector = 8
maxUserSector = 127

[custom_device.override.flashSystem]
sectorCount = 16
sectorSize = 4096
pageSize = 256
minUserSector = 4
maxUserSector = 15
)");
    WindowTest::ClearLog();
    ReadCustomDevicesFromPath(folder);
    // Everything below depends on the model being known, so the test stops if reading its
    // definition gave a warning.
    ASSERT_EQ(WindowTest::CountLog(wxLOG_Warning, ""), 0);
    // The identifiers lead to the model's own product number, not to its baseID of 29.
    EXPECT_EQ(zpCTavrel::FindUSBDeviceModel(0x1D50, 0x6099), 11042);

    // The simulated board names the custom model, so it enumerates with the model's identifiers.
    const wxString boards = WriteFile(wxString::FromUTF8(WindowTest::TestHome()) + "/custom-boards.toml",
                                      "[[board]]\nkind = \"usb3\"\nserial = \"CUSTOM0001\"\n"
                                      "model = \"Lab Board K160T\"\n");
    // Set before the realm is started, which is when the boards are looked for. The model must be
    // known by then too, since the board refers to it by name.
    ASSERT_EQ(setenv("TAVREL_SIM_BOARDS", boards.utf8_str().data(), 1), 0);

    auto* frame = new TavrelFrame;
    ASSERT_TRUE(frame->Create());
    frame->Show();
    std::vector<zpCDeviceWindow*> windows;
    ASSERT_TRUE(frame->StartUsingRealm("local", &windows));
    // Checked before windows[0] is used.
    ASSERT_EQ(windows.size(), 1u);
    frame->ShowNewDeviceWindows(windows);
    zpCDeviceWindow* window = windows[0];
    EXPECT_EQ(frame->devices.count("CUSTOM0001"), 1u);
    EXPECT_EQ(Controls(window).ModelText(), "Lab Board K160T");
    EXPECT_EQ(Controls(window).InterfaceText(), "USB SuperSpeed");
    {
        // The locked device lives only until the end of this block, so it is released before the
        // frame and its windows are destroyed.
        zpCTavrelMT::LockedDevice device = window->GetDevice().Lock();
        EXPECT_EQ(device->GetBoardModel(), 11042);
        // Zeroed first, so a field that is not filled in shows as 0 and fails its check.
        zpTDeviceInfo info{};
        ASSERT_EQ(device->GetDeviceInfo(&info), 0);
        EXPECT_EQ(info.productID, 11042);
        EXPECT_STREQ(info.productName, "Lab Board K160T");
        // The four values checked differ between the two flash layouts, 128 sectors against 16 for
        // example, so layouts that were swapped would be noticed.
        EXPECT_EQ(info.flashFPGA.sectorCount, 128u);
        EXPECT_EQ(info.flashFPGA.minUserSector, 8u);
        EXPECT_EQ(info.flashSystem.sectorSize, 4096u);
        EXPECT_EQ(info.flashSystem.maxUserSector, 15u);
    }
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);

    unsetenv("TAVREL_SIM_BOARDS");
    frame->Destroy();
    // Destroy only queues the frame, so the event loop runs until no top-level window is left.
    WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
    // The models outlast the window, so they are cleared for later tests, and only once no window
    // shows a board that uses them.
    zpClearCustomDevices();
}

} // namespace
