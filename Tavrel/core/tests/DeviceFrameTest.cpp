#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "ColorizedBundleImpl.h"
#include "ProgramImages.h"
#include "TestDevice.h"
#include "WindowTest.h"
#include "zpCDeviceFrame.h"
#include "zpCDeviceStatusBar.h"

namespace
{

// The smallest device frame: what the panel windows and the component list do.
class TestDeviceFrame : public zpCDeviceFrame
{
public:
    TestDeviceFrame(const zpCTavrelMT& device, const wxColour& color)
        : zpCDeviceFrame(device, color, "Components list")
    {
        Create(nullptr, wxID_ANY, "device frame");
        CreateStatusBar(1, wxSTB_DEFAULT_STYLE, 0, "status_line");
        SetSize(400, 200);
        Show();
    }
    zpCDeviceStatusBar* Bar() { return dynamic_cast<zpCDeviceStatusBar*>(GetStatusBar()); }
};

// Every visible pixel of the image is a shade of the colour, as bright as the square root of
// the source grey says.
void ExpectTintedSphere(const wxImage& tinted, const wxColour& color)
{
    const wxImage source = GetImageBundle("sphere_small").GetBitmap(tinted.GetSize()).ConvertToImage();
    ASSERT_EQ(source.GetSize(), tinted.GetSize());
    int visible = 0;
    for (int y = 0; y < tinted.GetHeight(); ++y)
        for (int x = 0; x < tinted.GetWidth(); ++x)
        {
            if (tinted.HasAlpha() && tinted.GetAlpha(x, y) == 0)
                continue;
            ++visible;
            const float s = std::sqrt(source.GetRed(x, y) / 255.0f);
            EXPECT_EQ(tinted.GetRed(x, y), static_cast<unsigned char>(color.Red() * s)) << x << "," << y;
            EXPECT_EQ(tinted.GetGreen(x, y), static_cast<unsigned char>(color.Green() * s)) << x << "," << y;
            EXPECT_EQ(tinted.GetBlue(x, y), static_cast<unsigned char>(color.Blue() * s)) << x << "," << y;
        }
    EXPECT_GT(visible, 50);
}

TEST(DeviceFrame, StatusBarNamesTheDeviceAndFollowsTheColour)
{
    zpCTavrelMT holder(OpenTestDevice());
    auto* frame = new TestDeviceFrame(holder, wxColour(255, 0, 0));
    zpCDeviceStatusBar* bar = frame->Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetName(), "status_line");
    EXPECT_EQ(bar->GetFrameLabelText()->GetLabel(), "Components list");
    EXPECT_TRUE(bar->GetFrameLabelText()->GetFont().GetWeight() >= wxFONTWEIGHT_BOLD);
    EXPECT_FALSE(bar->GetDeviceText()->GetLabel().empty());
    EXPECT_NE(bar->GetDeviceText()->GetLabel(), "No associated device");
    EXPECT_EQ(bar->GetDeviceText()->GetForegroundColour(), wxColour(192, 192, 192));
    ExpectTintedSphere(bar->GetSphere()->GetBitmap().ConvertToImage(), wxColour(255, 0, 0));

    const wxString label = bar->GetFrameLabelText()->GetLabel();
    frame->ChangeColor(wxColour(0, 128, 255));
    ExpectTintedSphere(bar->GetSphere()->GetBitmap().ConvertToImage(), wxColour(0, 128, 255));
    EXPECT_EQ(bar->GetFrameLabelText()->GetLabel(), label);

    frame->SetSize(520, 240);
    // The frame lays its bar out once the screen has given it its size: under a window manager
    // only after the manager has framed the window, which takes longer on a loaded desktop.
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    wxRect field;
    ASSERT_TRUE(WindowTest::PumpUntil(
        [&] { return bar->GetSize().x == frame->GetClientSize().x && bar->GetFieldRect(0, field); }))
        << "the bar is " << bar->GetSize().x << " wide in a frame " << frame->GetClientSize().x << " wide";
    ASSERT_GT(field.width, 0);
    ASSERT_GT(field.height, 0);
    EXPECT_EQ(bar->GetPanel()->GetRect(), field) << "the panel covers field 0";
    frame->Destroy();
    WindowTest::Pump(20);
}

// A bar smaller than its borders (a frame in the middle of being laid out by the window manager)
// has a field of negative size; its panel takes none, which GTK would refuse with a warning.
TEST(DeviceFrame, ASqueezedStatusBarGivesItsPanelNoNegativeSize)
{
    auto* frame = new TestDeviceFrame(zpCTavrelMT(), wxColour(0, 255, 0));
    // Laid out by the screen first, so that no late layout of the frame undoes the squeeze.
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    WindowTest::ClearGtkWarnings();
    zpCDeviceStatusBar* bar = frame->Bar();
    bar->SetSize(bar->GetPosition().x, bar->GetPosition().y, 2, 2);
    WindowTest::Pump(50);
    EXPECT_EQ(WindowTest::GtkWarnings(), std::vector<std::string>());
    EXPECT_GE(bar->GetPanel()->GetSize().GetWidth(), 0);
    EXPECT_GE(bar->GetPanel()->GetSize().GetHeight(), 0);
    frame->Destroy();
    WindowTest::Pump(20);
}

TEST(DeviceFrame, WithoutADeviceTheStatusBarSaysSo)
{
    auto* frame = new TestDeviceFrame(zpCTavrelMT(), wxColour(0, 255, 0));
    EXPECT_EQ(frame->Bar()->GetDeviceText()->GetLabel(), "No associated device");
    frame->Destroy();
    WindowTest::Pump(20);
}

TEST(ColorizeBitmap, RefusesImagesThatAreNotGrey)
{
    wxImage image(4, 4);
    image.SetRGB(wxRect(0, 0, 4, 4), 128, 128, 128);
    EXPECT_TRUE(ColorizeBitmap(wxBitmap(image), *wxRED).IsOk());
    image.SetRGB(2, 2, 128, 129, 128);
    EXPECT_FALSE(ColorizeBitmap(wxBitmap(image), *wxRED).IsOk());
}

TEST(ProgramImages, BundlesHoldTheDoubleResolutionVariant)
{
    const wxBitmapBundle sphere = GetImageBundle("sphere_small");
    ASSERT_TRUE(sphere.IsOk());
    EXPECT_EQ(sphere.GetDefaultSize(), wxSize(16, 16));
    EXPECT_EQ(sphere.GetBitmap(wxSize(32, 32)).GetSize(), wxSize(32, 32));
    EXPECT_EQ(ColorizeBundle(sphere, *wxBLUE).GetPreferredBitmapSizeAtScale(2.0), wxSize(32, 32));
    EXPECT_EQ(GetIconBundle("aaaappicon").GetIconCount(), 3u);
    EXPECT_FALSE(GetImageBundle("no_such_image").IsOk());
}

} // namespace
