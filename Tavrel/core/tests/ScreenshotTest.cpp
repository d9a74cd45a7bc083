// Screenshots of the window tests: the window is waited for until the X server shows it, and a
// picture holds what the screen shows of the window at the time it is taken, and only that.

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include "WindowTest.h"

namespace
{

// Whether every pixel of the window's screenshot has the colour.
bool ShowsOnly(wxWindow* window, const wxColour& colour)
{
    const std::string path = WindowTest::SaveScreenshot(window, "screenshot-test");
    wxImage image;
    if (path.empty() || !image.LoadFile(path, wxBITMAP_TYPE_PNG))
        return false;
    const wxSize size = window->GetSize();
    if (image.GetWidth() != size.x || image.GetHeight() != size.y)
        return false;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) != colour.Red() || image.GetGreen(x, y) != colour.Green() ||
                image.GetBlue(x, y) != colour.Blue())
                return false;
    return true;
}

class ScreenshotTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // In the screen's far corner, away from the windows of tests running beside this one.
        const wxRect screen = wxDisplay(0u).GetGeometry();
        frame = new wxFrame(nullptr, wxID_ANY, "screenshot test", wxDefaultPosition, wxDefaultSize,
                            wxBORDER_NONE | wxSTAY_ON_TOP);
        left = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(60, 50));
        right = new wxPanel(frame, wxID_ANY, wxPoint(60, 0), wxSize(60, 50));
        left->SetBackgroundColour(*wxRED);
        right->SetBackgroundColour(*wxBLUE);
        frame->SetClientSize(120, 50);
        frame->Move(screen.GetRight() - 130, screen.GetBottom() - 60);
    }
    void TearDown() override { frame->Destroy(); }

    wxFrame* frame = nullptr;
    wxPanel* left = nullptr;
    wxPanel* right = nullptr;
};

TEST_F(ScreenshotTest, ShowsTheWindowAsItIsNowAndNothingBeside)
{
    frame->Show();
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return ShowsOnly(right, *wxBLUE); }, 10000))
        << "the picture of a child is its own rectangle";
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return ShowsOnly(left, *wxRED); }, 10000));

    // A later picture of the same place shows the change, not the first picture again.
    right->SetBackgroundColour(*wxGREEN);
    right->Refresh();
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return ShowsOnly(right, *wxGREEN); }, 10000));
}

TEST_F(ScreenshotTest, AWindowNeverShownIsNeverOnScreen)
{
    EXPECT_FALSE(WindowTest::WaitUntilOnScreen(frame, 300));
}

} // namespace
