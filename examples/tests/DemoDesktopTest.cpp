// The demo as a user meets it on a desktop: run by tools/with-window-manager.sh on a screen of
// its own with a window manager, the demo boards in the main window, the demo profile's panels
// where the profile puts them, and the device identifier clicked with the X server's pointer.

#include "LinkText.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCDeviceWindow.h"
#include "zpCPanel.h"
#include "zpCPreferences.h"

#include <gtest/gtest.h>

#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/xml/xml.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Readable failures: positions and sizes as numbers.
void PrintTo(const wxPoint& point, std::ostream* out)
{
    *out << point.x << "," << point.y;
}
void PrintTo(const wxSize& size, std::ostream* out)
{
    *out << size.x << "x" << size.y;
}

namespace
{

// A panel element's place and size as the demo profile gives them.
struct PanelElement
{
    wxString title;
    wxPoint position;
    wxSize size;
};

std::vector<PanelElement> DemoPanelElements()
{
    std::vector<PanelElement> elements;
    wxXmlDocument document;
    if (!document.Load(TAVREL_EXAMPLES_DIR "/demo.xtr"))
        return elements;
    for (wxXmlNode* node = document.GetRoot()->GetChildren(); node; node = node->GetNext())
    {
        if (node->GetAttribute("class") != "zpPanel")
            continue;
        PanelElement element;
        for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
        {
            long a = 0;
            long b = 0;
            const wxString text = child->GetNodeContent();
            const bool pair = text.BeforeFirst(',').ToLong(&a) && text.AfterFirst(',').ToLong(&b);
            if (child->GetName() == "title")
                element.title = text;
            else if (child->GetName() == "position" && pair)
                element.position = wxPoint(static_cast<int>(a), static_cast<int>(b));
            else if (child->GetName() == "size" && pair)
                element.size = wxSize(static_cast<int>(a), static_cast<int>(b));
        }
        elements.push_back(element);
    }
    return elements;
}

// Runs xdotool against the screen's real pointer; the events reach the program through the X
// server, as a user's do.
void Pointer(const std::string& arguments)
{
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string At(const wxPoint& point)
{
    return std::to_string(point.x) + " " + std::to_string(point.y);
}

class DemoDesktopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WindowTest::ClearLog();
        WindowTest::ClearDialogs();
        WindowTest::ClearGtkWarnings();
        setenv("TAVREL_SIM_BOARDS", TAVREL_EXAMPLES_DIR "/demo-boards.toml", 1);
        wxGetApp().UpdatePreferences(zpCPreferences());
        frame = new TavrelFrame;
        ASSERT_TRUE(frame->Create());
        frame->Show();
        std::vector<zpCDeviceWindow*> windows;
        ASSERT_TRUE(frame->StartUsingRealm("local", &windows));
        frame->ShowNewDeviceWindows(windows);
        ASSERT_TRUE(frame->devices.count("DEMO300001"));
        demo = frame->devices["DEMO300001"];
        ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    }
    void TearDown() override
    {
        frame->Destroy();
        WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
    }

    TavrelFrame* frame = nullptr;
    zpCDeviceWindow* demo = nullptr;
};

// The main frame is as wide as its device windows are once drawn in their final fonts (the
// sensor values' smaller one among them), not as they measured before.
TEST_F(DemoDesktopTest, TheMainFrameFitsItsDeviceWindowsAsTheyAreDrawn)
{
    ASSERT_TRUE(WindowTest::PumpUntil(
        [&]
        {
            for (const auto& [serial, window] : frame->devices)
                if (!window->IsShownOnScreen())
                    return false;
            return true;
        }));
    WindowTest::Pump(1000);
    std::function<void(wxWindow*)> forget = [&](wxWindow* window)
    {
        window->InvalidateBestSize();
        for (wxWindow* child : window->GetChildren())
            if (!child->IsTopLevel())
                forget(child);
    };
    int widest = 0;
    for (const auto& [serial, window] : frame->devices)
    {
        forget(window);
        widest = std::max(widest, window->GetBestSize().GetWidth());
    }
    EXPECT_EQ(frame->GetDeviceStack()->GetClientSize().GetWidth(), widest);
}

TEST_F(DemoDesktopTest, ThePanelsOpenWhereTheProfilePutsThemWithTheirWholeContent)
{
    const std::vector<PanelElement> elements = DemoPanelElements();
    ASSERT_EQ(elements.size(), 2u);
    ASSERT_TRUE(demo->LoadProfile(TAVREL_EXAMPLES_DIR "/demo.xtr"));
    demo->ShowAllPanels(true);
    const std::vector<zpCPanel*> panels = demo->GetPanels();
    ASSERT_EQ(panels.size(), elements.size());
    std::vector<wxRect> placed;
    for (size_t i = 0; i < panels.size(); ++i)
    {
        SCOPED_TRACE(elements[i].title);
        zpCPanel* panel = panels[i];
        ASSERT_TRUE(WindowTest::WaitUntilOnScreen(panel));
        EXPECT_EQ(panel->GetTitle(), elements[i].title);
        // The window manager keeps the place the profile gives; its frame goes around the panel.
        EXPECT_EQ(panel->GetPosition(), elements[i].position);
        // The content has the size the profile gives, the status bar comes below it.
        wxWindow* content = panel->GetContentWindow();
        EXPECT_EQ(content->GetSize(), elements[i].size);
        EXPECT_EQ(content->GetPosition(), wxPoint(0, 0));
        EXPECT_LE(content->GetSize().GetHeight(), panel->GetStatusBar()->GetPosition().y);
        EXPECT_EQ(WindowTest::ChildrenOutsideClientArea(panel), std::vector<std::string>());
        EXPECT_EQ(WindowTest::ChildrenOutsideClientArea(content), std::vector<std::string>());
        placed.push_back(panel->GetScreenRect());
    }
    EXPECT_FALSE(placed[0].Intersects(placed[1])) << "side by side, not one over the other";
    EXPECT_EQ(WindowTest::GtkWarnings(), std::vector<std::string>());
}

TEST_F(DemoDesktopTest, TheDeviceIdentifierIsALinkForTheRealPointer)
{
    LinkText* link = demo->GetIdentifierLink();
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->IsShownOnScreen());
    const wxFont normalFont = link->GetFont();
    const wxColour normalColour = link->GetForegroundColour();
    const wxRect rect = link->GetScreenRect();
    const wxPoint inside(rect.x + std::min(rect.width / 2, 10), rect.y + rect.height / 2);

    // Under the pointer: underlined, in the link colour.
    Pointer("mousemove --sync " + At(inside));
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return link->GetFont().GetUnderlined(); }))
        << "no hover cue at " << At(inside);
    EXPECT_EQ(link->GetForegroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT));

    // A click opens the device ID dialog (answered by the test's dialog hook).
    WindowTest::AnswerDialogs("zpCSetIDStringDlg", wxID_CANCEL);
    Pointer("click 1");
    EXPECT_TRUE(WindowTest::PumpUntil(
        []
        {
            const std::vector<wxString> shown = WindowTest::RecordedDialogTexts();
            return std::find(shown.begin(), shown.end(), "Set Device ID String") != shown.end();
        }))
        << "the click opened nothing";

    // Away from it: the normal look again.
    Pointer("mousemove --sync " + At(wxPoint(rect.x + rect.width / 2, rect.GetBottom() + 60)));
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return !link->GetFont().GetUnderlined(); }));
    EXPECT_EQ(link->GetFont(), normalFont);
    EXPECT_EQ(link->GetForegroundColour(), normalColour);
}

} // namespace
