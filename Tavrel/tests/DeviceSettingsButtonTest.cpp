// The device window's settings button: it makes the settings editor once and shows it each time.

#include "EditorDialog.h"
#include "SimUsb3Board.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCDeviceSettingsEditor.h"
#include "zpCDeviceWindow.h"

#include <gtest/gtest.h>

#include <wx/button.h>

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

    TavrelFrame* frame = nullptr;
};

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

} // namespace
