// The device window's profile: a fresh load, reload keeping each panel's state by index, unload,
// the toggles and the panel menu, the modified mark, drops, the refresh keys and --load-profile.

#include "ColorButton.h"
#include "DeviceWindowControls.h"
#include "DeviceWindowProfileTest.h"
#include "NativeFocusChain.h"
#include "TavrelApp.h"
#include "zpCComponentList.h"
#include "zpCDeviceStatusBar.h"
#include "zpCTogglePanel.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

namespace
{

class ProfileWindowTest : public DeviceWindowProfileTest
{
protected:
    void SetUp() override
    {
        DeviceWindowProfileTest::SetUp();
        OpenRecordingDevice();
    }
    std::string Panels(int count)
    {
        std::string body;
        for (int n = 1; n <= count; ++n)
        {
            const std::string number = std::to_string(n);
            body += "<object class=\"zpPanel\" name=\"panel" + number + "\"><title>P" + number +
                    "</title><position>" + std::to_string(300 + 10 * n) +
                    ",200</position><size>160,90</size>"
                    "<object class=\"zpStaticText\" name=\"t" +
                    number + "\"><label>x</label></object></object>";
        }
        return body;
    }
};

TEST_F(ProfileWindowTest, AFreshLoadShowsTheFirstPanelWithItsTogglePressed)
{
    ASSERT_TRUE(Load(Fixture("three-panels.xtr")));
    ASSERT_EQ(Session().GetPanels().size(), 3u);
    EXPECT_TRUE(window->IsProfileLoaded());
    EXPECT_EQ(Session().GetProfilePath(), Fixture("three-panels.xtr"));
    EXPECT_EQ(Session().GetProfileDirectory(), wxString(PANEL_FIXTURES_DIR) + "/");
    for (size_t i = 0; i < 3; ++i)
    {
        wxToggleButton* toggle = Session().GetPanelToggle(i);
        ASSERT_TRUE(toggle);
        EXPECT_EQ(toggle->GetLabel(), wxString::Format("%d", int(i + 1)));
        EXPECT_TRUE(toggle->IsShown());
        EXPECT_EQ(toggle->GetValue(), i == 0) << i;
        EXPECT_EQ(Panel(i)->IsShown(), i == 0) << i;
        EXPECT_EQ(Panel(i)->GetFrameLabel(), wxString::Format("Panel #%d", int(i + 1)));
    }
    EXPECT_EQ(Session().GetPanelToggle(0)->GetToolTipText(), "Show or hide \"One\" panel.");
    EXPECT_TRUE(Controls(window).ReloadButton()->IsShown());
    EXPECT_EQ(Controls(window).ReloadButton()->GetToolTipText(), "Reload the current profile.");
    EXPECT_TRUE(Controls(window).PanelMenuButton()->IsShown());
    EXPECT_FALSE(Controls(window).ProfileModifiedIcon()->IsShown());
    EXPECT_EQ(Panel(1)->GetPosition(), wxPoint(40, 60));
    EXPECT_EQ(Panel(0)->GetContentWindow()->GetClientSize().GetWidth(), 220);
}

// The row as the eye meets it: the colour button, the toggles in the panels' order, the reload
// button at the end. Tab comes to the reload button first (it was made with the window), then to
// the colour button and the toggles: at the first load, which makes the colour button after the
// toggles, as at a reload and at the load of another profile.
TEST_F(ProfileWindowTest, TheColourButtonComesBeforeTheTogglesToTheEyeAndToTab)
{
    // Wide enough that the toggles stand on one line.
    window->SetSize(wxRect(0, 0, 800, 300));
    window->Show();
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    const auto rowInOrder = [&]
    {
        std::vector<wxWindow*> row{Controls(window).PanelMenuButton()};
        for (size_t i = 0; wxToggleButton* toggle = Session().GetPanelToggle(i); ++i)
            row.push_back(toggle);
        row.push_back(Controls(window).ReloadButton());
        return row;
    };
    // The widgets of `widgets` in the order Tab visits them.
    const auto tabOrder = [&](const std::vector<GtkWidget*>& widgets)
    {
        std::vector<GtkWidget*> visited;
        for (GtkWidget* widget : ReadNativeFocusChain(window))
            if (std::find(widgets.begin(), widgets.end(), widget) != widgets.end())
                visited.push_back(widget);
        return visited;
    };
    const struct
    {
        const char* what;
        std::function<bool()> load;
        size_t toggles;
    } steps[] = {
        {"the first load", [&] { return Load(Fixture("three-panels.xtr")); }, 3},
        {"a reload",
         [&]
         {
             Session().ReloadProfile();
             return window->IsProfileLoaded();
         },
         3},
        {"another profile", [&] { return Load(WriteProfile(Panels(2))); }, 2},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.load());
        const std::vector<wxWindow*> row = rowInOrder();
        ASSERT_EQ(row.size(), step.toggles + 2);
        for (size_t i = 1; i < row.size(); ++i)
            EXPECT_GT(row[i]->GetRect().GetLeft(), row[i - 1]->GetRect().GetRight()) << i;

        std::vector<GtkWidget*> expected{row.back()->m_widget};
        for (size_t i = 0; i + 1 < row.size(); ++i)
            expected.push_back(row[i]->m_widget);
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return tabOrder(expected) == expected; }))
            << "reload, colour, then the toggles";
    }
}

TEST_F(ProfileWindowTest, ReloadKeepsEachPanelsStateByIndex)
{
    const wxString path = WriteProfile(Panels(2));
    ASSERT_TRUE(Load(path));
    zpCPanel* first = Panel(0);
    WaitUntilMapped(first);
    Session().GetPanelToggle(0)->SetValue(false);
    first->Hide();
    Panel(1)->Show();
    Session().GetPanelToggle(1)->SetValue(true);
    WaitUntilMapped(Panel(1));
    Panel(1)->SetSize(wxRect(123, 145, 250, 170));
    WindowTest::Pump(20);
    const wxRect moved = Panel(1)->GetRect();

    WriteProfile(Panels(3));
    Session().ReloadProfile();
    ASSERT_EQ(Session().GetPanels().size(), 3u);
    EXPECT_NE(Panel(0), first) << "built again";
    EXPECT_FALSE(Panel(0)->IsShown());
    EXPECT_FALSE(Session().GetPanelToggle(0)->GetValue());
    EXPECT_TRUE(Panel(1)->IsShown());
    EXPECT_TRUE(Session().GetPanelToggle(1)->GetValue());
    EXPECT_EQ(Panel(1)->GetRect(), moved) << "no growth by the status bar either";
    EXPECT_FALSE(Panel(2)->IsShown()) << "a new panel is placed by its element and stays hidden";
    EXPECT_EQ(Panel(2)->GetPosition(), wxPoint(330, 200));

    Session().ReloadProfile();
    EXPECT_EQ(Panel(1)->GetRect(), moved) << "and again";
    EXPECT_EQ(window->GetStatusText(), "Tavrel profile loaded successfully.");
}

// A panel that its element gives no position opens centred on its device window, with or without
// a size of its own; one with a position keeps it.
TEST_F(ProfileWindowTest, APanelWithoutAPositionIsCentredOnItsDeviceWindow)
{
    frame->SetClientSize(800, 600);
    window->SetSize(wxRect(100, 80, 600, 400));
    window->Show();
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    // A window manager places the frame beside the windows already on the screen, maybe near its
    // edge, and the toolkit keeps a centred window on the screen: the frame goes to the screen's
    // corner, where a panel centred on the device window fits.
    frame->Move(wxDisplay(frame).GetClientArea().GetTopLeft());
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    ASSERT_TRUE(Load(WriteProfile(R"(
        <object class="zpPanel" name="panel1"><size>200,120</size>
          <object class="zpStaticText"><label>sized</label></object></object>
        <object class="zpPanel" name="panel2">
          <object class="zpStaticText"><label>unsized</label></object></object>
        <object class="zpPanel" name="panel3"><position>30,40</position><size>200,120</size>
          <object class="zpStaticText"><label>placed</label></object></object>)")));
    const wxRect device = window->GetScreenRect();
    const wxPoint centre(device.x + device.width / 2, device.y + device.height / 2);
    for (size_t i = 0; i < 2; ++i)
    {
        const wxRect rect = Panel(i)->GetRect();
        EXPECT_NEAR(rect.x + rect.width / 2, centre.x, 1) << "panel " << i + 1;
        // Its contents add the status bar below the frame's first size.
        const int bar = Panel(i)->GetStatusBar() ? Panel(i)->GetStatusBar()->GetSize().GetHeight() : 0;
        EXPECT_NEAR(rect.y + rect.height / 2, centre.y, bar / 2 + 1) << "panel " << i + 1;
    }
    EXPECT_EQ(Panel(0)->GetContentWindow()->GetClientSize(), wxSize(200, 120));
    EXPECT_EQ(Panel(2)->GetPosition(), wxPoint(30, 40));
}

TEST_F(ProfileWindowTest, UnloadRemovesTheUpdateHandlersBeforeThePanelsGo)
{
    ASSERT_TRUE(Load(WriteProfile(R"(
        <object class="zpPanel" name="panel1">
          <object class="zpTriggerSound"><endpoint>0x60</endpoint><bit>0</bit></object>
        </object>)")));
    zpCPanel* panel = Panel(0);
    // Shared with the handler: should the panel outlive this test's body, it dies in the teardown.
    const auto cycledWhileDying = std::make_shared<bool>(false);
    panel->Bind(wxEVT_DESTROY,
                [this, cycledWhileDying](wxWindowDestroyEvent& event)
                {
                    // A panel still registered with the device would be served here.
                    trace->triggerOuts[0] = 1;
                    RunUpdateCycle();
                    *cycledWhileDying = true;
                    event.Skip();
                });
    window->UnloadProfile();
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return *cycledWhileDying; }));
    EXPECT_TRUE(sounds->played.empty());
    EXPECT_FALSE(window->IsProfileLoaded());
    EXPECT_TRUE(Session().GetPanels().empty());
    EXPECT_EQ(Session().GetProfileDirectory(), "");
    EXPECT_TRUE(Session().GetRegisteredComponents().empty());
    EXPECT_FALSE(Controls(window).ReloadButton()->IsShown());
    EXPECT_FALSE(Controls(window).PanelMenuButton()->IsShown());
    Session().ReloadProfile();
    EXPECT_FALSE(window->IsProfileLoaded()) << "nothing to reload";
    window->UnloadProfile(); // harmless twice
}

TEST_F(ProfileWindowTest, AChangedProfileFileShowsTheModifiedMark)
{
    const wxString path = WriteProfile(Panels(1));
    ASSERT_TRUE(Load(path));
    std::ofstream(TestFolder() + "/neighbour.txt") << "other";
    WindowTest::Pump(200);
    EXPECT_FALSE(Controls(window).ProfileModifiedIcon()->IsShown()) << "another file of the folder";
    std::ofstream(path.utf8_string(), std::ios::app) << "<!-- edited -->\n";
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return Controls(window).ProfileModifiedIcon()->IsShown(); }));
    // The theme's warning image, at the size of a fresh control of it.
    wxStaticBitmap* icon = Controls(window).ProfileModifiedIcon();
    auto* fresh =
        new wxStaticBitmap(window, wxID_ANY, wxArtProvider::GetBitmapBundle(wxART_WARNING, wxART_BUTTON));
    EXPECT_TRUE(icon->GetBitmap().IsOk());
    EXPECT_EQ(icon->GetBitmap().GetSize(), fresh->GetBitmap().GetSize());
    EXPECT_EQ(icon->GetBestSize(), fresh->GetBestSize());
    fresh->Destroy();
    Session().ReloadProfile();
    EXPECT_FALSE(Controls(window).ProfileModifiedIcon()->IsShown()) << "a reload starts clean";
}

TEST_F(ProfileWindowTest, DropsLoadExactlyOneFile)
{
    wxArrayString two;
    two.Add(Fixture("three-panels.xtr"));
    two.Add(Fixture("panels-1-2-4.xtr"));
    EXPECT_FALSE(window->LoadDroppedProfile(two));
    EXPECT_FALSE(window->IsProfileLoaded());
    wxArrayString one;
    one.Add(Fixture("panels-1-2-4.xtr"));
    EXPECT_TRUE(window->LoadDroppedProfile(one));
    EXPECT_EQ(Session().GetPanels().size(), 2u);
    EXPECT_NE(Controls(window).LoadButton()->GetDropTarget(), nullptr);
}

TEST_F(ProfileWindowTest, AChosenProfileIsRememberedAndLoaded)
{
    window->LoadChosenProfile(Fixture("panels-1-2-4.xtr"));
    EXPECT_EQ(wxConfigBase::Get()->Read("MainWindow/LastProfilePath", ""), wxString(PANEL_FIXTURES_DIR));
    EXPECT_EQ(wxConfigBase::Get()->Read("MainWindow/LastProfile", ""), Fixture("panels-1-2-4.xtr"));
    EXPECT_EQ(Session().GetPanels().size(), 2u);
}

TEST_F(ProfileWindowTest, TheRefreshKeysOfAPanelReloadOnceItsHandlerIsOver)
{
    ASSERT_TRUE(Load(Fixture("three-panels.xtr")));
    zpCPanel* before = Panel(0);
    wxCommandEvent refresh(wxEVT_MENU, wxID_REFRESH);
    refresh.SetEventObject(before);
    before->GetEventHandler()->ProcessEvent(refresh);
    EXPECT_EQ(Panel(0), before) << "not while the panel's handler runs";
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return Panel(0) && Panel(0) != before; }));
    EXPECT_EQ(Session().GetPanels().size(), 3u);
    // The reloaded panel is placed before it is shown; its status bar still shows its bold label
    // whole.
    auto* bar = dynamic_cast<zpCDeviceStatusBar*>(Panel(0)->GetStatusBar());
    ASSERT_TRUE(bar);
    wxStaticText* label = bar->GetFrameLabelText();
    EXPECT_EQ(label->GetLabel(), "Panel #1");
    EXPECT_TRUE(WindowTest::PumpUntil(
        [&] { return label->GetSize().x >= label->GetTextExtent(label->GetLabel()).x; }, 2000))
        << label->GetSize().x << " < " << label->GetTextExtent(label->GetLabel()).x;

    // A window gone before the queued reload runs is skipped.
    refresh.SetEventObject(Panel(0));
    Panel(0)->GetEventHandler()->ProcessEvent(refresh);
    window->Destroy();
    window = nullptr;
    WindowTest::Pump(50);
}

TEST_F(ProfileWindowTest, ThePanelMenuShowsHidesAndUnloads)
{
    ASSERT_TRUE(Load(Fixture("three-panels.xtr")));
    std::unique_ptr<wxMenu> menu = window->CreatePanelMenu();
    EXPECT_EQ(menu->GetLabelText(zpCDeviceWindow::MenuBringShownToTop), "Bring shown to top");
    EXPECT_EQ(menu->GetLabelText(zpCDeviceWindow::MenuUnloadProfile), "Unload profile");
    EXPECT_EQ(menu->GetLabelText(zpCDeviceWindow::MenuToggleComponents), "Show components");
    EXPECT_EQ(menu->GetLabelText(zpCDeviceWindow::MenuFirstColor), "Blue");
    EXPECT_EQ(menu->GetLabelText(zpCDeviceWindow::MenuAnotherColor), "Another one...");

    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuShowAll));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(Panel(i)->IsShown() && Session().GetPanelToggle(i)->GetValue()) << i;
    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuHideAll));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(Panel(i)->IsShown() || Session().GetPanelToggle(i)->GetValue()) << i;
    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuBringShownToTop));
    EXPECT_FALSE(Panel(0)->IsShown()) << "hidden panels stay hidden";

    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuFirstColor + 4));
    EXPECT_EQ(window->GetDeviceColor(), wxColour(255, 0, 0));

    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuUnloadProfile));
    EXPECT_FALSE(window->IsProfileLoaded());
    EXPECT_EQ(window->GetStatusText(), "Tavrel profile unloaded.");
    EXPECT_EQ(Session().GetProfileDirectory(), "");
}

// How many pixels of the sphere in a frame's status bar the screen shows in the colour: the
// frame is raised first, as frames of the device may lie over each other.
int SpherePixelsIn(zpCDeviceFrame* frame, const wxColour& color)
{
    frame->Raise();
    WindowTest::WaitUntilOnScreen(frame);
    WindowTest::Pump(100);
    auto* bar = dynamic_cast<zpCDeviceStatusBar*>(frame->GetStatusBar());
    if (!bar)
        return -1;
    wxStaticBitmap* sphere = bar->GetSphere();
    const wxImage shown = WindowTest::ReadScreen(sphere->GetScreenRect());
    if (!shown.IsOk())
        return -1;
    // The tint darkens towards the edge: the colour's own hue, its channels within reach.
    int count = 0;
    for (int y = 0; y < shown.GetHeight(); ++y)
        for (int x = 0; x < shown.GetWidth(); ++x)
        {
            const int r = shown.GetRed(x, y);
            const int g = shown.GetGreen(x, y);
            const int b = shown.GetBlue(x, y);
            const int brightest = std::max({r, g, b});
            if (brightest < 100)
                continue;
            const auto near = [brightest](int channel, int wanted)
            { return std::abs(channel - wanted * brightest / 255) < 40; };
            const int top = std::max({color.Red(), color.Green(), color.Blue()});
            if (top > 0 && near(r, color.Red() * 255 / top) && near(g, color.Green() * 255 / top) &&
                near(b, color.Blue() * 255 / top))
                ++count;
        }
    return count;
}

// Read from the screen: on an X server of its own, where no window of another test comes over it.
TEST_F(ProfileWindowTest, DISABLED_AColourChangeReachesEveryPanelAndTheComponentList)
{
    ASSERT_TRUE(Load(WriteProfile(Panels(2))));
    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuShowAll));
    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuToggleComponents));
    std::vector<zpCDeviceFrame*> frames{Panel(0), Panel(1), Session().GetComponentList()};
    const wxColour red(255, 0, 0);
    const wxColour blue(0, 0, 255);
    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuFirstColor + 4)); // Red
    for (size_t i = 0; i < frames.size(); ++i)
    {
        EXPECT_GT(SpherePixelsIn(frames[i], red), 20) << "frame " << i;
        EXPECT_EQ(SpherePixelsIn(frames[i], blue), 0) << "frame " << i;
    }
    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuFirstColor)); // Blue
    for (size_t i = 0; i < frames.size(); ++i)
    {
        EXPECT_GT(SpherePixelsIn(frames[i], blue), 20) << "frame " << i << " stayed in the old colour";
        EXPECT_EQ(SpherePixelsIn(frames[i], red), 0) << "frame " << i;
    }
    WindowTest::SaveScreenshot(Panel(1), "panel-after-blue");
    // A panel hidden at the change shows the colour when it is shown again.
    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuHideAll));
    window->DoChangeDeviceColor(red);
    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuShowAll));
    EXPECT_GT(SpherePixelsIn(Panel(0), red), 20);
}

TEST_F(ProfileWindowTest, AMissingFileLeavesNoProfile)
{
    ASSERT_TRUE(Load(Fixture("three-panels.xtr")));
    EXPECT_FALSE(Load(Fixture("no-such-file.xtr")));
    EXPECT_FALSE(window->IsProfileLoaded());
    EXPECT_TRUE(Session().GetPanels().empty()) << "the previous profile was unloaded first";
    EXPECT_FALSE(Controls(window).ReloadButton()->IsShown());
}

TEST_F(ProfileWindowTest, AWindowWithoutADeviceLoadsPanelsWithoutAnEngine)
{
    zpCDeviceWindow* empty = zpCDeviceWindow::CreateNull(frame);
    ASSERT_TRUE(empty->GetProfileSession().LoadProfile(Fixture("three-panels.xtr")));
    EXPECT_EQ(empty->GetProfileSession().GetPanels().size(), 3u);
    EXPECT_EQ(empty->GetProfileSession().GetScriptEngine(), nullptr);
    ASSERT_TRUE(Load(Fixture("three-panels.xtr")));
    EXPECT_NE(Session().GetScriptEngine(), nullptr);
    window->UnloadProfile();
    EXPECT_EQ(Session().GetScriptEngine(), nullptr);
}

TEST(LoadProfileOption, TheCommandLineProfileIsLoadedIntoTheChosenDevicesWindow)
{
    WindowTest::ClearLog();
    const wxString profile = wxString(PANEL_FIXTURES_DIR) + "/three-panels.xtr";
    TavrelApp& app = wxGetApp();
    wxCmdLineParser parser;
    app.OnInitCmdLine(parser);
    parser.SetCmdLine(wxString("--realm=test --load-profile=") + profile);
    ASSERT_EQ(parser.Parse(false), 0);
    ASSERT_TRUE(app.OnCmdLineParsed(parser));
    TavrelFrame* frame = app.CreateMainFrame();
    frame->Show();
    app.InitAfterStartup();
    // The device is chosen by a call the start queues.
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return app.GetCommandLineOptions() == nullptr; }));
    ASSERT_EQ(frame->devices.count("test"), 1u);
    zpCDeviceWindow* window = frame->devices["test"];
    EXPECT_TRUE(window->IsProfileLoaded());
    EXPECT_EQ(window->GetProfileSession().GetPanels().size(), 3u);
    EXPECT_EQ(window->GetStatusText(), "Tavrel profile loaded successfully.");
    frame->Destroy();
    WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
}

} // namespace
