// The device ID dialog, opened by a click on the device window's ID: what it shows, how the
// window writes the new ID to the board, and what a refused write leaves behind.

#include "DeviceWindowControls.h"
#include "DeviceWindowToolsTest.h"
#include "LinkText.h"
#include "zpCSetIDStringDlg.h"

#include <wx/hyperlink.h>
#include <wx/textctrl.h>

namespace
{

using SetIDStringDlgTest = DeviceWindowToolsTest;

// The ID bytes the board received through its device ID request.
std::vector<std::vector<uint8_t>> IdWrites(const zpSim::SimBus& bus, zpSim::BoardId board)
{
    std::vector<std::vector<uint8_t>> writes;
    // The log is filtered down to control-out transfers with request 0xB1, in log order, so a test
    // can check both how many ID writes were made and their exact bytes.
    for (const auto& t : bus.LogOf(board))
        if (t.kind == zpSim::TransferKind::ControlOut && t.setup.request == 0xB1)
            writes.push_back(t.data);
    return writes;
}

// Sends the link's own event straight to its handlers instead of moving a mouse.
// ProcessWindowEvent returns only after the handlers have run, so a test has to set up its
// DialogSteps before calling this.
void ClickId(zpCDeviceWindow* window)
{
    wxHyperlinkEvent click(Controls(window).IdentifierLink(), Controls(window).IdentifierLink()->GetId(),
                           wxString());
    Controls(window).IdentifierLink()->ProcessWindowEvent(click);
}

TEST_F(SetIDStringDlgTest, AppliesA32CharacterIdWithNonAsciiLettersAsUnderscores)
{
    zpTUsb3SimBoardOptions options;
    options.firmwareMajor = 1;
    options.firmwareMinor = 25;
    options.deviceId = "Bench board";
    OpenWindow(ZP_PRODUCT_QB4100K160T, options);
    // 33 characters, one more than the ID holds. The length check shows that the text was decoded
    // as UTF-8: counted in bytes it would be 38.
    const wxString typed = wxString::FromUTF8("Prüfstand Nr. 7 – Kanal ä/ö 12345");
    ASSERT_EQ(typed.length(), 33u);
    DialogSteps<zpCSetIDStringDlg> steps(
        [&](zpCSetIDStringDlg& dialog)
        {
            EXPECT_EQ(dialog.GetTitle(), "Set Device ID String");
            EXPECT_EQ(dialog.FindWindow(wxID_OK)->GetLabel(), "Apply");
            EXPECT_EQ(dialog.GetDeviceIDString(), "Bench board");
            EXPECT_NE(dialog.FindWindowByLabel("1.25"), nullptr) << "firmware version";
            EXPECT_NE(dialog.FindWindowByLabel("1A2B3C4D5E"), nullptr);
            // Left(32) drops the final 5, so the text fills the field exactly.
            dialog.GetTextField()->ChangeValue(typed.Left(32));
            return wxID_OK;
        });
    ClickId(window);
    ASSERT_TRUE(steps.Ran());

    // Each of ü, –, ä and ö becomes a single underscore, though UTF-8 needs two or three bytes for
    // it, so 32 characters give 32 bytes. The slash is ASCII and stays.
    const std::string expected = "Pr_fstand Nr. 7 _ Kanal _/_ 1234";
    // Must hold before the first write is indexed below.
    ASSERT_EQ(IdWrites(bus, boardId).size(), 1u);
    const std::vector<uint8_t> written = IdWrites(bus, boardId)[0];
    EXPECT_EQ(std::string(written.begin(), written.end()), expected);
    EXPECT_EQ(Controls(window).IdentifierLink()->GetLinkText(), expected);
    zpTDeviceInfo info{};
    window->GetDeviceInfo(info);
    EXPECT_EQ(zpFieldText(info.deviceID), expected) << "the next dialog opens with it";
}

TEST_F(SetIDStringDlgTest, FieldTakesAtMost32Characters)
{
    OpenWindow();
    zpTDeviceInfo info{};
    window->GetDeviceInfo(info);
    zpCSetIDStringDlg dialog(window, info);
    dialog.GetTextField()->SetValue(wxString('x', 32));
    // WriteText inserts at the insertion point, so from the end "yz" would become characters 33
    // and 34.
    dialog.GetTextField()->SetInsertionPointEnd();
    dialog.GetTextField()->WriteText("yz");
    EXPECT_EQ(dialog.GetDeviceIDString(), wxString('x', 32));
}

TEST_F(SetIDStringDlgTest, RefusedWriteIsShownAndTheOldIdStays)
{
    zpTUsb3SimBoardOptions options;
    options.deviceId = "Old name";
    OpenWindow(ZP_PRODUCT_QB4100K160T, options);
    // Stalls the same request that IdWrites looks for, and only once the window is open, so
    // opening it is not affected.
    bus.InjectFault(boardId, {zpSim::TransferKind::ControlOut, zpSim::FaultKind::Stall, 0xB1});
    DialogSteps<zpCSetIDStringDlg> steps(
        [&](zpCSetIDStringDlg& dialog)
        {
            dialog.GetTextField()->ChangeValue("New name");
            return wxID_OK;
        });
    ClickId(window);
    ASSERT_TRUE(steps.Ran());
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "The device ID could not be set"), 1);
    EXPECT_EQ(Controls(window).IdentifierLink()->GetLinkText(), "Old name");
    zpTDeviceInfo info{};
    // Asked through the holder, not the window, so the device's own record is what gets compared.
    ASSERT_EQ(holder.Lock()->GetDeviceInfo(&info), 0);
    EXPECT_EQ(zpFieldText(info.deviceID), "Old name") << "the device's record keeps the old ID";
}

TEST_F(SetIDStringDlgTest, CancelChangesNothing)
{
    OpenWindow();
    DialogSteps<zpCSetIDStringDlg> steps(
        [&](zpCSetIDStringDlg& dialog)
        {
            dialog.GetTextField()->ChangeValue("Other");
            return wxID_CANCEL;
        });
    ClickId(window);
    // Without this check the test would also pass if the click opened no dialog, as nothing would
    // be written then either.
    ASSERT_TRUE(steps.Ran());
    EXPECT_TRUE(IdWrites(bus, boardId).empty());
    EXPECT_EQ(Controls(window).IdentifierLink()->GetLinkText(), "Simulated board");
}

} // namespace
