// The device window's settings button: it shows the settings editor at each click.

#include "DeviceWindowControls.h"
#include "EditorDialog.h"
#include "SimUsb3Board.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCDeviceWindow.h"

#include <gtest/gtest.h>

#include <wx/button.h>

namespace
{

// Each test gets a fresh main frame; the one here opens a device window on a simulated board and
// counts the clicks that bring up a three-page editor.
class DeviceSettingsEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WindowTest::ClearLog();
        WindowTest::ClearDialogs();
        // With wxID_NONE the editor is really shown, not answered in advance, so its pages can be
        // counted.
        WindowTest::AnswerDialogs("zpCPreferencesDialog", wxID_NONE);
        frame = wxGetApp().CreateMainFrame();
    }
    void TearDown() override
    {
        WindowTest::ClearDialogs();
        frame->Destroy();
        // Destroy only queues the frame's deletion; events must run before it leaves the list.
        WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
    }

    TavrelFrame* frame = nullptr;
};

TEST_F(DeviceSettingsEditorTest, TheSettingsButtonShowsTheEditorAtEachClick)
{
    SimUsb3Board board;
    zpCDeviceWindow* window = zpCDeviceWindow::Open(frame, board.Open());
    ASSERT_TRUE(window);

    int showings = 0;
    for (int i = 0; i < 2; ++i)
    {
        // Set up before the click; another page count adds 0, so 3 then 2 pages gives 1.
        WhileShown act([&](wxDialog&, wxNotebook& book) { showings += book.GetPageCount() == 3; });
        Click(*window, Controls(window).SettingsButton()->GetId());
    }
    EXPECT_EQ(showings, 2) << "the editor with its three pages, at each click";
}

} // namespace
