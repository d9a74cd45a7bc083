// The flash programming dialog on a simulated USB 3.0 board, opened from a window of the test's
// own as the device window opens it: validation while editing, confirmation, the operation on the
// worker with the gauge and Cancel. The dialog in the device window itself is the shell's
// (FlashProgramWindowTest).

#include "DeviceToolsWindowTest.h"
#include "FlashDialogSteps.h"
#include "zpCFlashProgramHost.h"
#include "zpCUsbTavrel.h"
#include "zpUsb2SimBoard.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/ffile.h>
#include <wx/filepicker.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <vector>

namespace
{

using namespace FlashDialogSteps;

// The window the dialog is opened from, as the device window is to it: it records whether the
// dialog stopped its updates and unloaded its profile.
class FlashProgramHostFrame : public wxFrame, public zpCFlashProgramHost
{
public:
    FlashProgramHostFrame() : wxFrame(nullptr, wxID_ANY, "Tavrel") {}
    bool IsProfileLoaded() const override { return profileLoaded; }
    void DisableUpdates() override { updatesEnabled = false; }
    void UnloadProfile() override { profileLoaded = false; }
    bool AreUpdatesEnabled() const { return updatesEnabled; }

    // Starts false, so the dialog finds no profile loaded when it asks.
    bool profileLoaded = false;
    // One way: DisableUpdates clears it and nothing sets it again. A check that updates still run
    // must therefore come before the first operation started from the same window.
    bool updatesEnabled = true;
};

// Tests call OpenWindow first and then build the dialog on the stack from the window and the
// device holder. The dialog is a child of the window, so it has to go out of scope while the
// window still exists.
class FlashProgramDlgTest : public DeviceToolsWindowTest
{
protected:
    // Clears the bus log last, so the traffic of opening the board isn't in it when the test
    // proper begins.
    void OpenWindow()
    {
        OpenBoard();
        window = new FlashProgramHostFrame;
        window->Show();
        frame = window;
        bus.ClearLog();
    }

    // Null until OpenWindow has run. It is the same object as frame, kept under its own type so
    // that tests can ask AreUpdatesEnabled.
    FlashProgramHostFrame* window = nullptr;
};

// What the dialog refuses while it is edited: the message, the hint, and Start disabled.
TEST_F(FlashProgramDlgTest, InputIsValidatedWhileEditing)
{
    OpenWindow();
    struct Case
    {
        int target;
        size_t fileSize; // 0: no file chosen
        int startSector;
        // Picks the configuration button instead of the raw one. Together with a file that is too
        // big it brings up the compression hint, though not for the EEPROM in the last row.
        bool configuration;
        const char* error; // nullptr: valid
        // Empty means the hint must be hidden; it isn't compared as text then.
        const char* hint;
    };
    // The sizes sit on the limits. With 64 KiB sectors, starting at sector 16 skips 1 MiB of a 16
    // MiB flash, so 15 MiB fits exactly and one byte more is refused. Sector 255 is the last, so a
    // file of kSector + 1 bytes overruns it. The FPGA flash may start at 0 and takes the full 16
    // MiB.
    const Case cases[] = {
        {0, 0, 16, false, "Please select the file containing the firmware.", ""},
        {0, 15 * 1024 * 1024, 16, false, nullptr, ""},
        {0, 15 * 1024 * 1024 + 1, 16, false, "File size exceeds available flash.", ""},
        {0, kSector + 1, 255, true, "File size exceeds available flash.",
         "Consider turning on bitstream compression in the FPGA design tools."},
        {1, 16 * 1024 * 1024, 0, false, nullptr, ""},
        {1, kSector + 1, 255, false, "File size exceeds available flash.", ""},
        {2, 65536, 0, false, nullptr, ""},
        {3, 256, 0, false, nullptr, ""},
        {3, 300, 0, true, "File size exceeds available flash.", ""},
    };
    // One dialog serves all rows, so each row also proves that the message and hint of the row
    // before are taken back: the second row is valid right after the first one's error.
    zpCFlashProgramDlg dialog(window, holder);
    auto* error = Control<wxStaticText>(&dialog, "msg_error");
    auto* hint = Control<wxStaticText>(&dialog, "msg_error2");
    // Numbers the files, so that each one gets a new name. It advances only in rows that write a
    // file: the second row writes f0, the third f1. The trace shows the same number.
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(n);
        // The target comes before the start sector because the allowed range depends on it: the
        // system flash starts at 16, while the rows for the FPGA flash also use 0.
        SelectTarget(dialog, c.target);
        SetStartSector(dialog, c.startSector);
        Check(Control<wxRadioButton>(&dialog, c.configuration ? "rbtn_program_config" : "rbtn_program_raw"));
        Control<wxFilePickerCtrl>(&dialog, "fpick_program")
            ->SetPath(c.fileSize ? WriteFile(std::vector<uint8_t>(c.fileSize, 0x11),
                                             ("f" + std::to_string(n++)).c_str())
                                 : wxString());
        // The dialog refreshes its messages and buttons in its idle update, so the results can be
        // read only after this.
        Settle(dialog);
        EXPECT_EQ(StartButton(dialog)->IsEnabled(), c.error == nullptr);
        EXPECT_EQ(error->IsShown(), c.error != nullptr);
        if (c.error)
        {
            EXPECT_EQ(error->GetLabel(), c.error);
        }
        EXPECT_EQ(hint->IsShown(), *c.hint != '\0');
        if (*c.hint)
        {
            EXPECT_EQ(hint->GetLabel(), c.hint);
        }
    }
    Check(Control<wxRadioButton>(&dialog, "rbtn_erase_sectors"));
    // The last row left an EEPROM selected; the sector range belongs to a flash with sectors. 30
    // and 20 are both user sectors, so only their order is at fault.
    SelectTarget(dialog, 0);
    Control<wxSpinCtrl>(&dialog, "spin_sector_from")->SetValue(30);
    Control<wxSpinCtrl>(&dialog, "spin_sector_to")->SetValue(20);
    Settle(dialog);
    EXPECT_FALSE(StartButton(dialog)->IsEnabled());
    EXPECT_EQ(error->GetLabel(), "Second sector must be greater or equal than the first one.");
    EXPECT_EQ(firmware->SystemFlash().EraseCount(), 0u) << "nothing ran";
}

// What follows from the chosen target: the lowest start sector, the addresses shown for a sector,
// and which operations are on offer.
TEST_F(FlashProgramDlgTest, TargetsAndAddressLabels)
{
    OpenWindow();
    zpCFlashProgramDlg dialog(window, holder);
    auto* choice = Control<wxChoice>(&dialog, "choice_flash");
    ASSERT_EQ(choice->GetCount(), 4u);
    EXPECT_EQ(choice->GetString(0), "System Flash");
    EXPECT_EQ(choice->GetString(3), "FMC EEPROM (8-bit)");
    EXPECT_EQ(Control<wxSpinCtrl>(&dialog, "spin_start_address")->GetMin(), 16)
        << "system flash user sectors";

    SelectTarget(dialog, 1);
    SetStartSector(dialog, 3);
    // Sector 3 times 0x10000 bytes is 0x30000; divided by pages of 0x100 bytes that gives page
    // 0x300.
    EXPECT_EQ(Control<wxStaticText>(&dialog, "msg_byte_address")->GetLabel(), "0x30000");
    EXPECT_EQ(Control<wxStaticText>(&dialog, "msg_page_address")->GetLabel(), "0x300");
    SetStartSector(dialog, 0);
    // Zero is shown padded but without the 0x prefix, as printf's # flag formats it.
    EXPECT_EQ(Control<wxStaticText>(&dialog, "msg_byte_address")->GetLabel(), "000000");
    EXPECT_EQ(Control<wxStaticText>(&dialog, "msg_page_address")->GetLabel(), "0000");

    // Erase all is chosen while the FPGA flash still allows it. Switching to an EEPROM then has to
    // move the choice back to programming, since both erase buttons become disabled.
    Check(Control<wxRadioButton>(&dialog, "rbtn_erase_all"));
    SelectTarget(dialog, 2);
    Settle(dialog);
    EXPECT_TRUE(Control<wxRadioButton>(&dialog, "rbtn_program")->GetValue());
    EXPECT_FALSE(Control<wxRadioButton>(&dialog, "rbtn_erase_all")->IsEnabled());
    EXPECT_FALSE(Control<wxRadioButton>(&dialog, "rbtn_erase_sectors")->IsEnabled());
    EXPECT_FALSE(Control<wxRadioButton>(&dialog, "rbtn_program_config")->IsEnabled());
    EXPECT_FALSE(Control<wxSpinCtrl>(&dialog, "spin_start_address")->IsEnabled());
    // The alternative held by the variant follows the target, so code that starts an operation can
    // tell an EEPROM from a flash by its type.
    EXPECT_TRUE(std::holds_alternative<FMCEEPROMProgramData>(dialog.GetFlashOperationData()));
}

// Of the sector range and the program details, the controls of the chosen operation are the
// enabled ones once the dialog's idle update has run.
TEST_F(FlashProgramDlgTest, OnlyTheChosenOperationsControlsAreEnabled)
{
    OpenWindow();
    // The target stays the system flash the dialog opens with. On an EEPROM the start sector and
    // the configuration button would be disabled even with rbtn_program chosen.
    zpCFlashProgramDlg dialog(window, holder);
    struct Case
    {
        const char* operation;
        bool sectorRange;
        bool programDetails;
    };
    const Case cases[] = {
        {"rbtn_erase_sectors", true, false},
        {"rbtn_program", false, true},
        {"rbtn_erase_all", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.operation);
        Check(Control<wxRadioButton>(&dialog, c.operation));
        Settle(dialog);
        // The names cover labels as well as inputs, so the controls are looked up as plain
        // wxWindow.
        for (const char* name : {"spin_sector_from", "label_sectors_to", "spin_sector_to"})
            EXPECT_EQ(Control<wxWindow>(&dialog, name)->IsEnabled(), c.sectorRange) << name;
        for (const char* name : {"fpick_program", "rbtn_program_raw", "rbtn_program_config",
                                 "spin_start_address", "msg_byte_address", "msg_page_address"})
            EXPECT_EQ(Control<wxWindow>(&dialog, name)->IsEnabled(), c.programDetails) << name;
    }
}

// FPGA-flash operations ask first; Cancel leaves everything as it was. A system-flash erase
// asks nothing.
TEST_F(FlashProgramDlgTest, FpgaFlashOperationsAreConfirmed)
{
    OpenWindow();
    {
        zpCFlashProgramDlg dialog(window, holder);
        SelectTarget(dialog, 1);
        Check(Control<wxRadioButton>(&dialog, "rbtn_erase_all"));
        // The answer has to be set before the click: the question is modal and is asked while
        // Start is being handled.
        WindowTest::AnswerDialogs("wxMessageDialog", wxID_CANCEL);
        Click(StartButton(dialog));
        EXPECT_FALSE(dialog.IsStarted());
        ASSERT_EQ(WindowTest::RecordedDialogTexts().size(), 1u);
        EXPECT_TRUE(WindowTest::RecordedDialogTexts()[0].StartsWith(
            "In order to program or erase the FPGA device flash, Tavrel must download a Flash Loader"));
        // Updates are stopped only once the user has agreed, so a refused operation leaves the
        // window running as before.
        EXPECT_TRUE(window->AreUpdatesEnabled());

        WindowTest::AnswerDialogs("wxMessageDialog", wxID_OK);
        Click(StartButton(dialog));
        EXPECT_TRUE(dialog.IsStarted());
        EXPECT_FALSE(window->AreUpdatesEnabled());
        // The erase runs on the worker. Start becoming enabled again marks its end, and events
        // must be pumped until then for the result to reach the dialog.
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return StartButton(dialog)->IsEnabled(); }));
        EXPECT_EQ(dialog.GetStatusText(), "All sectors erased successfully.");
        EXPECT_EQ(firmware->FpgaConfigFlash().ErasedSectorCount(), 256u);
    }
    // Forgets the questions recorded for the FPGA flash, so that the empty list expected below
    // speaks for the system-flash erase alone.
    WindowTest::ClearDialogs();
    zpCFlashProgramDlg dialog(window, holder);
    Check(Control<wxRadioButton>(&dialog, "rbtn_erase_sectors"));
    Control<wxSpinCtrl>(&dialog, "spin_sector_from")->SetValue(16);
    Control<wxSpinCtrl>(&dialog, "spin_sector_to")->SetValue(17);
    Click(StartButton(dialog));
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return StartButton(dialog)->IsEnabled(); }));
    EXPECT_TRUE(WindowTest::RecordedDialogTexts().empty());
    EXPECT_EQ(dialog.GetStatusText(), "Sectors 16..17 erased successfully.");
}

// Cancel while the operation waits for the device: it stops at its first report, the failure
// is shown in a box and the device is free again.
TEST_F(FlashProgramDlgTest, CancelEndsTheOperationAsAFailure)
{
    OpenWindow();
    zpCFlashProgramDlg dialog(window, holder);
    Control<wxFilePickerCtrl>(&dialog, "fpick_program")->SetPath(WriteFile(Pattern(3 * kSector), "big.bin"));
    {
        // Holding the device keeps the worker waiting, so Cancel is certain to arrive before any
        // sector is erased. The lock is released at the end of this block, and only then can the
        // operation go on and notice the request.
        zpCTavrelMT::LockedDevice busy = holder.Lock();
        Click(StartButton(dialog));
        ASSERT_TRUE(dialog.IsStarted());
        wxWindow* cancel = dialog.FindWindow(wxID_CANCEL);
        EXPECT_TRUE(cancel->IsEnabled());
        Click(cancel);
        EXPECT_FALSE(cancel->IsEnabled()) << "a cancel request, not a close";
    }
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return StartButton(dialog)->IsEnabled(); }));
    EXPECT_EQ(dialog.GetStatusText(), "Programming flash failed");
    EXPECT_EQ(Control<wxStaticText>(&dialog, "msg_error")->GetForegroundColour(), wxColour(0xAA, 0x33, 0x33))
        << "a failure in the colour of errors";
    // No start sector was set, so the operation begins at 16, the first user sector, and that is
    // the one named in the message.
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Programming flash failed\n\nErasing aborted at sector 16"),
              1);
    EXPECT_EQ(firmware->SystemFlash().EraseCount(), 0u);
    // The lock taken here is a temporary and is given back at the end of the statement.
    EXPECT_TRUE(holder.TryLock());
}

// A board without a system flash: no target list, and every operation goes to the FPGA flash.
// USB 2.0 boards have no flash-loader bitstream yet, which the failure says.
TEST(FlashProgramDlgWithoutSystemFlash, OffersOnlyTheFpgaFlash)
{
    // Without the fixture the test sets up the bus and clock itself. The order matters: they are
    // in place before the board is opened, and as locals are destroyed in reverse, the holder goes
    // before them.
    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock(clock);
    zpInstallUsb2Kind();
    zpSim::SimulatedBoard board = zpMakeUsb2SimBoard(10, "2B3C4D5E6F");
    bus.Plug(std::move(board.record), std::move(board.personality));
    auto* window = new FlashProgramHostFrame;
    zpCTavrelMT holder(std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("2B3C4D5E6F")));
    {
        zpCFlashProgramDlg dialog(window, holder);
        EXPECT_FALSE(Control<wxPanel>(&dialog, "panel_flash_choice")->IsShown());
        EXPECT_EQ(Control<wxChoice>(&dialog, "choice_flash")->GetCount(), 0u);
        // Counts as selected although the list is empty, because there is only one flash to
        // choose.
        EXPECT_TRUE(dialog.IsFlashSelected());
        Check(Control<wxRadioButton>(&dialog, "rbtn_erase_all"));
        const FlashOperationData operation = dialog.GetFlashOperationData();
        ASSERT_TRUE(std::holds_alternative<FlashEraseAllData>(operation));
        EXPECT_EQ(std::get<FlashEraseAllData>(operation).target.kind, FlashKind::FPGAFlash);
        // This board's flash has 64 sectors, against 256 on the board of the other tests, so the
        // layout must come from the device.
        EXPECT_EQ(std::get<FlashEraseAllData>(operation).target.layout.sectorCount, 64u);

        WindowTest::AnswerDialogs("wxMessageDialog", wxID_OK);
        Click(StartButton(dialog));
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return StartButton(dialog)->IsEnabled(); }));
        EXPECT_EQ(dialog.GetStatusText(), "Erasing flash failed");
        // The expected text stops at the opening quote, leaving out the name of the bitfile.
        EXPECT_EQ(
            WindowTest::CountLog(wxLOG_Error, "Erasing flash failed\n\nCan't find flash loader bitfile: \""),
            1);
        EXPECT_TRUE(holder.TryLock());
    }
    // The dialog's block has ended, so the window no longer has a child on the stack. Destroy only
    // schedules a frame for deletion; pumping events lets that happen while the bus and clock
    // still exist.
    window->Destroy();
    WindowTest::Pump(20);
}

} // namespace
