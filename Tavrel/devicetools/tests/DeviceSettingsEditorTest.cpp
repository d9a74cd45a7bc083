// The device settings editor on simulated USB 3.0 boards: the pages a board gets, the device
// window's settings button, the close prompt of the named settings page, and the removal of the
// board while the editor and a dialog above it are open.

#include "EditorDialog.h"
#include "SimUsb3Board.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCDeviceInfoWindow.h"
#include "zpCDeviceSettingsEditor.h"
#include "zpCDeviceSettingsModel.h"
#include "zpCDeviceSettingsWindow.h"
#include "zpCDeviceWindow.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/msgdlg.h>

namespace
{

class DeviceSettingsEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WindowTest::ClearLog();
        WindowTest::ClearDialogs();
        WindowTest::AnswerDialogs("zpCPreferencesDialog", wxID_NONE);
        frame = wxGetApp().CreateMainFrame();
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

    TavrelFrame* frame = nullptr;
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

TEST_F(DeviceSettingsEditorTest, TheSettingsButtonMakesTheEditorOnceAndShowsItEachTime)
{
    SimUsb3Board board;
    zpCDeviceWindow* window = zpCDeviceWindow::Open(frame, board.Open());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetSettingsEditor(), nullptr);

    int showings = 0;
    for (int i = 0; i < 2; ++i)
    {
        WhileShown act([&](wxDialog&, wxNotebook& book) { showings += book.GetPageCount() == 3; });
        Click(*window, window->GetSettingsButton()->GetId());
    }
    zpCDeviceSettingsEditor* first = window->GetSettingsEditor();
    EXPECT_TRUE(first);
    EXPECT_EQ(showings, 2);
    {
        WhileShown act([&](wxDialog&, wxNotebook&) {});
        Click(*window, window->GetSettingsButton()->GetId());
    }
    EXPECT_EQ(window->GetSettingsEditor(), first);
}

TEST_F(DeviceSettingsEditorTest, NoDeviceNoEditor)
{
    const zpCTavrelMT none;
    EXPECT_THROW(zpCDeviceSettingsEditor editor(none), std::logic_error);
}

} // namespace
