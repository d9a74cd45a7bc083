// The device settings editor on simulated USB 3.0 boards: the pages a board gets, the close
// prompt of the named settings page, and the removal of the board while the editor and a dialog
// above it are open. The device window's settings button is the shell's (DeviceSettingsButtonTest).

#include "AnnouncedRemovals.h"
#include "EditorDialog.h"
#include "SimUsb3Board.h"
#include "WindowTest.h"
#include "zpCDeviceInfoWindow.h"
#include "zpCDeviceSettingsEditor.h"
#include "zpCDeviceSettingsModel.h"
#include "zpCDeviceSettingsWindow.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <string>

namespace
{

using Kind = zpSim::TransferKind;
constexpr uint8_t kSettingsVendorRequest = 0xBB;
const char* const kRemovedMessage =
    "Settings of the device \"1A2B3C4D5E\" not available any longer as the device was disconnected.";

// Runs once on the next turn of whichever event loop is running.
class Later : public wxTimer
{
public:
    explicit Later(std::function<void()> act) : m_act(std::move(act)) { StartOnce(1); }
    void Notify() override { m_act(); }

private:
    std::function<void()> m_act;
};

// The modal dialogs opening and closing in order, and whether the editor was still up then.
class DialogSequence : public wxModalDialogHook
{
public:
    explicit DialogSequence(wxDialog& editor) : m_editor(editor) { Register(); }
    ~DialogSequence() override { Unregister(); }
    std::vector<std::string> events;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* message = dynamic_cast<wxMessageDialogBase*>(dialog);
        const wxString title = message ? message->GetCaption() : dialog->GetTitle();
        events.push_back("open " + title.utf8_string() + (m_editor.IsModal() ? " over the editor" : ""));
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override { events.push_back("close " + dialog->GetTitle().utf8_string()); }

private:
    wxDialog& m_editor;
};

class DeviceSettingsEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WindowTest::ClearLog();
        WindowTest::ClearDialogs();
        WindowTest::AnswerDialogs("zpCPreferencesDialog", wxID_NONE);
        frame = new wxFrame(nullptr, wxID_ANY, "Tavrel");
        frame->Show();
    }
    void TearDown() override
    {
        WindowTest::ClearDialogs();
        frame->Destroy();
        WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
    }

    std::vector<wxString> PageNames(wxNotebook& book)
    {
        std::vector<wxString> names;
        for (size_t i = 0; i < book.GetPageCount(); ++i)
            names.push_back(book.GetPageText(i));
        return names;
    }

    wxFrame* frame = nullptr;
    // The removals the main frame announces.
    AnnouncedRemovals deviceRemoved;
};

TEST_F(DeviceSettingsEditorTest, ABoardGetsThePagesForWhatItHas)
{
    struct Case
    {
        uint8_t capabilities;
        std::vector<wxString> pages;
    };
    for (const Case& c : {Case{kSettingsAndRegions, {"Device Settings", "Reset Profile", "Device Info"}},
                          Case{0x10, {"Reset Profile", "Device Info"}}})
    {
        SimUsb3Board board(BoardOptions(c.capabilities));
        zpCDeviceSettingsEditor editor(board.Open());
        EXPECT_EQ(editor.GetPageCount(), c.pages.size());
        bool shown = false;
        WhileShown act(
            [&](wxDialog& dialog, wxNotebook& book)
            {
                shown = true;
                EXPECT_EQ(dialog.GetTitle(), "Settings for Bench board");
                EXPECT_EQ(PageNames(book), c.pages);
                EXPECT_TRUE(editor.IsSubscribed()) << "listens for the removal while shown";
                // On a USB 3.0 board the boot choice is not offered here; the update button is.
                auto* info = dynamic_cast<zpCDeviceInfoWindow*>(book.GetPage(book.GetPageCount() - 1));
                ASSERT_TRUE(info);
                EXPECT_FALSE(info->FindWindow("choice_fw")->IsShown());
                EXPECT_FALSE(info->FindWindow("label_fwchoice")->IsShown());
                EXPECT_TRUE(info->FindWindow("update")->IsShown());
                EXPECT_TRUE(WindowTest::PumpUntil([&] { return info->IsShowingDescription(); }));
            });
        editor.Show(frame);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(editor.IsSubscribed());
    }
}

// Confirming the editor with unsaved named settings asks whether to save them.
TEST_F(DeviceSettingsEditorTest, TheClosePromptsThreeAnswers)
{
    struct Case
    {
        const char* what;
        bool edit;
        int answer;  // to "Tavrel: Save device settings?"
        bool refuse; // the board refuses the commit
        bool closes; // the editor closes
        uint32_t stored;
    };
    const Case cases[] = {
        {"save", true, wxID_YES, false, true, 42},
        {"save fails", true, wxID_YES, true, false, 5},
        {"don't save", true, wxID_NO, false, true, 5},
        {"don't close", true, wxID_CANCEL, false, false, 5},
        {"nothing changed", false, wxID_CANCEL, false, true, 5},
    };
    const uint32_t code = zpFindDeviceSettingCode("ZP_TEST_PUBLIC_INT32");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WindowTest::ClearDialogs();
        WindowTest::AnswerDialogs("zpCPreferencesDialog", wxID_NONE);
        WindowTest::AnswerDialogs("wxMessageDialog", c.answer);
        SimUsb3Board board;
        board.firmware->Settings().SetNumber(code, 5);
        board.firmware->Settings().Save();
        zpCDeviceSettingsEditor editor(board.Open());

        WhileShown act(
            [&](wxDialog& dialog, wxNotebook& book)
            {
                auto* page = dynamic_cast<zpCDeviceSettingsWindow*>(book.GetPage(0));
                ASSERT_TRUE(page);
                zpCDeviceSettingsModel* model = page->GetModel();
                ASSERT_EQ(model->GetRows().at(0).name, "ZP_TEST_PUBLIC_INT32");
                if (c.edit)
                {
                    ASSERT_TRUE(
                        model->SetValueByRow(wxVariant("42"), 0, zpCDeviceSettingsModel::ValueColumn));
                }
                if (c.refuse)
                {
                    zpSim::FaultRule refuse;
                    refuse.kind = Kind::ControlOut;
                    refuse.request = kSettingsVendorRequest;
                    refuse.skip = 1; // the row's write goes through, the commit fails
                    board.bus.InjectFault(board.id, refuse);
                }
                Click(dialog, wxID_OK);

                const std::vector<wxString> asked = WindowTest::RecordedDialogTexts();
                const bool prompted =
                    std::count(asked.begin(), asked.end(),
                               "Would you like to save the settings now?\n\nYou have made "
                               "changes to the settings in this window but didn't save them "
                               "to the device.");
                EXPECT_EQ(prompted, c.edit);
                EXPECT_EQ(!dialog.IsModal(), c.closes);
                if (!c.closes)
                {
                    EXPECT_TRUE(model->IsModified()) << "the edits are kept";
                    EXPECT_EQ(model->GetRows().at(0).value, std::optional<wxString>("42"));
                }
            });
        editor.Show(frame);
        // What the board keeps in its non-volatile memory.
        ASSERT_TRUE(board.firmware->Settings().Saved().count(code));
        EXPECT_EQ(board.firmware->Settings().Saved().at(code).number, c.stored);
        if (c.refuse)
        {
            EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Saving the device settings to NVRAM failed."), 1);
        }
    }
}

// The board is removed while the editor is shown: the user is told and the editor closes, after
// any dialog opened above it has closed.
TEST_F(DeviceSettingsEditorTest, RemovingTheBoardClosesTheEditorAfterItsChildDialog)
{
    struct Case
    {
        const char* what;
        bool child;            // a dialog is open above the editor
        const char* announced; // the serial number removed
        std::vector<std::string> sequence;
    };
    const Case cases[] = {
        {"alone", false, "1A2B3C4D5E", {"open Tavrel: Device disconnected over the editor"}},
        {"below a dialog",
         true,
         "1A2B3C4D5E",
         {"open Child over the editor", "close Child", "open Tavrel: Device disconnected over the editor"}},
        {"another board", true, "OTHER", {"open Child over the editor", "close Child"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WindowTest::ClearDialogs();
        WindowTest::AnswerDialogs("zpCPreferencesDialog", wxID_NONE);
        WindowTest::AnswerDialogs("wxDialog", wxID_NONE); // the child is shown for real
        SimUsb3Board board;
        zpCDeviceSettingsEditor editor(board.Open());
        const bool removed = std::string(c.announced) == board.serialNumber;

        WhileShown act(
            [&](wxDialog& dialog, wxNotebook&)
            {
                DialogSequence sequence(dialog);
                if (!c.child)
                {
                    deviceRemoved(c.announced);
                }
                else
                {
                    wxDialog child(&dialog, wxID_ANY, "Child");
                    Later remove(
                        [&]
                        {
                            deviceRemoved(c.announced);
                            // Nothing happens while the child is open.
                            EXPECT_TRUE(dialog.IsModal());
                            EXPECT_EQ(sequence.events,
                                      std::vector<std::string>{"open Child over the editor"});
                            child.EndModal(wxID_OK);
                        });
                    child.ShowModal();
                }
                EXPECT_EQ(sequence.events, c.sequence);
                EXPECT_EQ(!dialog.IsModal(), removed) << "dismissed after the message";
            });
        editor.Show(frame);
        EXPECT_FALSE(editor.IsSubscribed());
        const std::vector<wxString> told = WindowTest::RecordedDialogTexts();
        EXPECT_EQ(std::count(told.begin(), told.end(), kRemovedMessage), removed ? 1 : 0);
    }
}

TEST_F(DeviceSettingsEditorTest, NoDeviceNoEditor)
{
    const zpCTavrelMT none;
    EXPECT_THROW(zpCDeviceSettingsEditor editor(none), std::logic_error);
}

} // namespace
