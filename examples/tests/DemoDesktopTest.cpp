// The demo as a user meets it on a desktop: run on a screen of its own with a window manager and
// on a bare one, the demo boards in the main window where the demo's settings place it, the demo profile's
// panels where its file places them, beside the main window, the device identifier clicked with the X
// server's pointer, and a list of boards taller than the screen scrolled with its wheel.

#include "CustomDevicesFile.h"
#include "DeviceWindowControls.h"
#include "LinkText.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCDeviceWindow.h"
#include "zpCPanel.h"
#include "zpCPreferences.h"
#include "zpCustomDevices.h"

#include <gtest/gtest.h>

#include <wx/config.h>
#include <wx/display.h>
#include <wx/ffile.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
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

void MovePointer(const wxPoint& point)
{
    Pointer(WindowTest::PointerMoveWords(point));
}

// The size the toolkit gives the window once every best size in it is measured again.
wxSize FreshBestSize(wxWindow* window)
{
    const std::function<void(wxWindow*)> forget = [&](wxWindow* w)
    {
        w->InvalidateBestSize();
        for (wxWindow* child : w->GetChildren())
            if (!child->IsTopLevel())
                forget(child);
    };
    forget(window);
    return window->GetBestSize();
}

std::string Text(const wxRect& rect)
{
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
           std::to_string(rect.height);
}

// What the user sees of a device window's layout: the place of every shown control in it, and
// the window's and the main frame's sizes.
std::vector<std::string> LayoutOf(zpCDeviceWindow* window)
{
    std::vector<std::string> layout;
    layout.push_back("main frame " + Text(wxRect(wxGetTopLevelParent(window)->GetClientSize())));
    layout.push_back("device window " + Text(window->GetRect()));
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel() && child->IsShown())
            layout.push_back(std::string(wxString(child->GetClassInfo()->GetClassName()).utf8_string()) +
                             " \"" + child->GetLabel().utf8_string() + "\" " + Text(child->GetRect()));
    return layout;
}

// The layout once it stopped changing: the toolkit measures texts again after they are drawn.
std::vector<std::string> SettledLayoutOf(zpCDeviceWindow* window)
{
    std::vector<std::string> last = LayoutOf(window);
    for (int turn = 0; turn < 20; ++turn)
    {
        WindowTest::Pump(250);
        std::vector<std::string> now = LayoutOf(window);
        if (now == last)
            break;
        last = now;
    }
    return last;
}

// The main frame's list is exactly as tall as its device windows, each of which is as tall as
// its content; the frame shows the whole list unless it reached the height of the screen.
void ExpectTheFrameFitsItsWindows(TavrelFrame* frame)
{
    int height = 0;
    for (const auto& [serial, window] : frame->devices)
    {
        SCOPED_TRACE(serial);
        EXPECT_EQ(window->GetSize().GetHeight(), FreshBestSize(window).GetHeight());
        height += window->GetSize().GetHeight();
    }
    const wxScrolledWindow* stack = frame->GetDeviceStack();
    EXPECT_EQ(stack->GetVirtualSize().GetHeight(), height);
    const int screen = wxDisplay(0u).GetClientArea().GetHeight();
    if (frame->GetSize().GetHeight() < screen)
    {
        EXPECT_EQ(stack->GetClientSize().GetHeight(), height);
    }
}

// Nothing of the text is cut off or left out: the control is at least as wide as the text in the
// control's font.
void ExpectTheWholeText(wxWindow* control, const wxString& text)
{
    EXPECT_EQ(control->GetLabel(), text);
    EXPECT_GE(control->GetSize().GetWidth(), control->GetTextExtent(text).GetWidth()) << text;
}

// The main window's place and size as the demo's settings store them, which tools/run.sh gives
// the demo at every start, written where the main frame restores them from.
void StoreTheDemosMainWindowGeometry()
{
    wxFileConfig demo(wxString(), wxString(), TAVREL_EXAMPLES_DIR "/demo-settings.conf", wxString(),
                      wxCONFIG_USE_LOCAL_FILE);
    const wxString group = "/Persistent_Options/Window/MainWindow";
    demo.SetPath(group);
    wxConfigBase* config = wxConfigBase::Get();
    ASSERT_NE(config, nullptr);
    config->DeleteGroup(group);
    wxString name;
    long index = 0;
    for (bool more = demo.GetFirstEntry(name, index); more; more = demo.GetNextEntry(name, index))
        config->Write(group + "/" + name, demo.Read(name, wxString()));
    ASSERT_TRUE(config->HasEntry(group + "/x")) << "the demo stores its main window's place";
    config->Flush();
}

class DemoDesktopTest : public testing::Test
{
protected:
    void SetUp() override { Start(TAVREL_EXAMPLES_DIR "/demo-boards.toml"); }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
    }

    // The main frame on the boards of the file, as the program starts. The device windows are
    // made, then shown by a queued call: what runs in between (`beforeDrawn`) meets them as the
    // options of the command line do.
    void Start(const char* boards, const std::function<void()>& beforeDrawn = {})
    {
        WindowTest::ClearLog();
        WindowTest::ClearDialogs();
        WindowTest::ClearGtkWarnings();
        setenv("TAVREL_SIM_BOARDS", boards, 1);
        wxGetApp().UpdatePreferences(zpCPreferences());
        StoreTheDemosMainWindowGeometry();
        frame = new TavrelFrame;
        ASSERT_TRUE(frame->Create());
        frame->Show();
        std::vector<zpCDeviceWindow*> windows;
        ASSERT_TRUE(frame->StartUsingRealm("local", &windows));
        frame->ShowNewDeviceWindows(windows);
        if (beforeDrawn)
            beforeDrawn();
        ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
        ASSERT_TRUE(WindowTest::PumpUntil(
            [&]
            {
                for (const auto& [serial, window] : frame->devices)
                    if (!window->IsShownOnScreen())
                        return false;
                return true;
            }));
        if (frame->devices.count("DEMO300001"))
            demo = frame->devices["DEMO300001"];
    }

    TavrelFrame* frame = nullptr;
    zpCDeviceWindow* demo = nullptr;
};

// The main frame is as wide as its device windows are once drawn in their final fonts (the
// sensor values' smaller one among them), not as they measured before.
TEST_F(DemoDesktopTest, TheMainFrameFitsItsDeviceWindowsAsTheyAreDrawn)
{
    WindowTest::Pump(1000);
    int widest = 0;
    for (const auto& [serial, window] : frame->devices)
        widest = std::max(widest, FreshBestSize(window).GetWidth());
    EXPECT_EQ(frame->GetDeviceStack()->GetClientSize().GetWidth(), widest);
    ExpectTheFrameFitsItsWindows(frame);
}

// The USB 2.0 board's window with the demo profile loaded at start, as --load-profile does.
class DemoLoadedAtStartTest : public DemoDesktopTest
{
protected:
    void SetUp() override
    {
        Start(TAVREL_EXAMPLES_DIR "/demo-boards.toml",
              [this]
              {
                  ASSERT_TRUE(frame->devices["DEMO200001"]->GetProfileSession().LoadProfile(
                      TAVREL_EXAMPLES_DIR "/demo.xtr"));
              });
        board = frame->devices["DEMO200001"];
    }
    zpCDeviceWindow* board = nullptr;
};

// A load by hand came out otherwise: the panel buttons one under the other, a gap under the
// model name, and a main frame that grew at every load and never shrank.
TEST_F(DemoLoadedAtStartTest, ALoadByHandLaysTheWindowOutAsTheLoadAtStartAndTheFrameFollowsBothWays)
{
    const std::vector<std::string> atStart = SettledLayoutOf(board);
    const wxRect first = board->GetProfileSession().GetPanelToggle(0)->GetRect();
    const wxRect second = board->GetProfileSession().GetPanelToggle(1)->GetRect();
    EXPECT_EQ(second.y, first.y) << "the panel buttons side by side";
    EXPECT_GT(second.x, first.GetRight());
    ExpectTheFrameFitsItsWindows(frame);

    ASSERT_TRUE(ChoosePanelMenuItem(board, zpCDeviceWindow::MenuUnloadProfile));
    const std::vector<std::string> unloaded = SettledLayoutOf(board);
    ExpectTheFrameFitsItsWindows(frame);

    board->LoadChosenProfile(TAVREL_EXAMPLES_DIR "/demo.xtr");
    EXPECT_EQ(SettledLayoutOf(board), atStart);
    ExpectTheFrameFitsItsWindows(frame);
    ASSERT_TRUE(ChoosePanelMenuItem(board, zpCDeviceWindow::MenuUnloadProfile));
    EXPECT_EQ(SettledLayoutOf(board), unloaded);
    EXPECT_EQ(WindowTest::GtkWarnings(), std::vector<std::string>());
}

// A status text wider than the window (a missing bitstream's long path) is shortened in the
// middle: it had made the main window as wide as the screen, with a minimum size equal to its
// maximum, until another text replaced it.
TEST_F(DemoLoadedAtStartTest, AStatusTextWiderThanTheWindowLeavesTheWindowAndTheFrameAsTheyWere)
{
    SettledLayoutOf(board);
    const wxRect boardBefore = board->GetRect();
    const wxSize frameBefore = frame->GetClientSize();
    const wxSize minimumBefore = frame->GetMinClientSize();
    wxString path = "/home/user/projects";
    while (path.length() < 250)
        path << "/bitstreams-of-the-lab";
    path << "/top.bit";
    const wxString longText = "FPGA configuration failed: File error\n" + path;
    const wxString oneLine = "FPGA configuration failed: File error " + path;
    for (const wxString& text : {oneLine, longText})
    {
        SCOPED_TRACE(text.Contains("\n") ? "two lines" : "one line");
        board->SetStatusText(text);
        SettledLayoutOf(board);
        EXPECT_EQ(board->GetStatusText(), text);
        EXPECT_EQ(board->GetRect().GetWidth(), boardBefore.GetWidth());
        EXPECT_EQ(frame->GetClientSize().GetWidth(), frameBefore.GetWidth());
        EXPECT_EQ(frame->GetMinClientSize().GetWidth(), minimumBefore.GetWidth())
            << "the frame is not locked";
        wxWindow* line = wxWindow::FindWindowByLabel(text, board);
        ASSERT_NE(line, nullptr);
        EXPECT_LE(line->GetRect().GetRight(), board->GetClientSize().GetWidth()) << "inside the window";
        ExpectTheFrameFitsItsWindows(frame);
    }
    WindowTest::SaveScreenshot(frame, "long-status-text");
    // The user can still make the frame smaller than the screen, and back.
    const wxRect screen = wxDisplay(0u).GetClientArea();
    EXPECT_LT(frame->GetSize().GetWidth(), screen.GetWidth());

    board->SetStatusText("Tavrel profile loaded successfully.");
    SettledLayoutOf(board);
    EXPECT_EQ(frame->GetClientSize(), frameBefore);
    EXPECT_EQ(WindowTest::GtkWarnings(), std::vector<std::string>());
}

// The demo's panels open where its file places them, on the screen, clear of each other and
// beside the main window, not over it, with their whole content: a window manager placed the
// main window itself, under the second panel, until the demo's settings gave it its place.
TEST_F(DemoDesktopTest, ThePanelsOpenWhereTheDemoPlacesThemBesideTheMainWindow)
{
    const std::vector<PanelElement> elements = DemoPanelElements();
    ASSERT_EQ(elements.size(), 2u);
    zpCDeviceWindow* board = frame->devices["DEMO200001"];
    ASSERT_TRUE(board->GetProfileSession().LoadProfile(TAVREL_EXAMPLES_DIR "/demo.xtr"));
    board->GetProfileSession().ShowAllPanels(true);
    const std::vector<zpCPanel*> panels = board->GetProfileSession().GetPanels();
    ASSERT_EQ(panels.size(), elements.size());
    for (size_t i = 0; i < panels.size(); ++i)
    {
        SCOPED_TRACE(elements[i].title);
        zpCPanel* panel = panels[i];
        ASSERT_TRUE(WindowTest::WaitUntilOnScreen(panel));
        EXPECT_EQ(panel->GetTitle(), elements[i].title);
        EXPECT_NE(elements[i].position, wxPoint()) << "the demo gives its panels their places";
        EXPECT_EQ(panel->GetPosition(), elements[i].position) << "the window manager kept the place";
        // The content has the size the profile gives, the status bar comes below it.
        wxWindow* content = panel->GetContentWindow();
        EXPECT_EQ(content->GetSize(), elements[i].size);
        EXPECT_EQ(content->GetPosition(), wxPoint(0, 0));
        EXPECT_LE(content->GetSize().GetHeight(), panel->GetStatusBar()->GetPosition().y);
        EXPECT_EQ(WindowTest::ChildrenOutsideClientArea(panel), std::vector<std::string>());
        EXPECT_EQ(WindowTest::ChildrenOutsideClientArea(content, panel->GetComponents()),
                  std::vector<std::string>());
    }
    WindowTest::Pump(200);
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // A top-level window's rectangle takes the window manager's frame in.
    const wxRect main = frame->GetScreenRect();
    EXPECT_TRUE(screen.Contains(main)) << "the main window";
    for (size_t i = 0; i < panels.size(); ++i)
    {
        const wxRect rect = panels[i]->GetScreenRect();
        EXPECT_TRUE(screen.Contains(rect)) << i;
        EXPECT_FALSE(rect.Intersects(main))
            << "panel " << i << " at " << Text(rect) << " over the main window at " << Text(main);
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(rect.Intersects(panels[j]->GetScreenRect())) << "panel " << i << " over panel " << j;
    }
    EXPECT_EQ(WindowTest::GtkWarnings(), std::vector<std::string>());
}

TEST_F(DemoDesktopTest, TheDeviceIdentifierIsALinkForTheRealPointer)
{
    LinkText* link = Controls(demo).IdentifierLink();
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->IsShownOnScreen());
    const wxFont normalFont = link->GetFont();
    const wxColour normalColour = link->GetForegroundColour();
    const wxRect rect = link->GetScreenRect();
    const wxPoint inside(rect.x + std::min(rect.width / 2, 10), rect.y + rect.height / 2);

    // Under the pointer: underlined, in the link colour.
    MovePointer(inside);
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
    MovePointer(wxPoint(rect.x + rect.width / 2, rect.GetBottom() + 60));
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return !link->GetFont().GetUnderlined(); }));
    EXPECT_EQ(link->GetFont(), normalFont);
    EXPECT_EQ(link->GetForegroundColour(), normalColour);
}

// Eight boards, one of a model of the user's own with a long name: a list taller than the screen.
class EightBoardsDesktopTest : public DemoDesktopTest
{
protected:
    void SetUp() override
    {
        const wxString home = wxString::FromUTF8(WindowTest::TestHome());
        const wxString folder = home + "/custom";
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
        Write(folder + "/customdevices.toml",
              std::string("[[custom_device]]\nname = \"") + MODEL +
                  "\"\nbaseID = 29\nproductID = 11001\nusbVID = \"0x1D50\"\nusbPID = \"0x6100\"\n");
        ReadCustomDevicesFromPath(folder);
        std::string boards =
            std::string("[[board]]\nkind = \"usb3\"\nserial = \"CUSTOM0001\"\nmodel = \"") + MODEL + "\"\n";
        for (int n = 1; n <= 7; ++n)
            boards += "[[board]]\nkind = \"usb2\"\nserial = \"USB2BOARD" + std::to_string(n) +
                      "\"\nmodel = \"QB3300-LX45\"\nconfigured = true\nhost_interface = true\n";
        const wxString boardsFile = home + "/eight-boards.toml";
        Write(boardsFile, boards);
        Start(boardsFile.utf8_str().data());
    }
    void TearDown() override
    {
        DemoDesktopTest::TearDown();
        zpClearCustomDevices();
    }
    static void Write(const wxString& path, const std::string& text)
    {
        wxFFile file(path, "wb");
        file.Write(text.data(), text.size());
    }
    static constexpr const char* MODEL = "Newcomer Lab Board";
};

// The model name was cut to the width of the names of the built-in models; the configuration
// result stays inside the window.
TEST_F(EightBoardsDesktopTest, TheModelNameAndTheConfigurationResultAreShownWhole)
{
    zpCDeviceWindow* custom = frame->devices["CUSTOM0001"];
    ASSERT_NE(custom, nullptr);
    WindowTest::Pump(500);
    wxWindow* model = wxWindow::FindWindowByLabel(MODEL, custom);
    ASSERT_NE(model, nullptr);
    ExpectTheWholeText(model, MODEL);

    ASSERT_TRUE(custom->StartFPGADownload(TAVREL_DEMO_BITSTREAMS "/demo.bit"));
    ASSERT_TRUE(WindowTest::PumpUntil(
        [&] { return custom->GetStatusText().StartsWith("FPGA configuration"); }, 20000));
    const wxString result = custom->GetStatusText();
    EXPECT_TRUE(result.StartsWith("FPGA configuration complete (")) << result;
    SettledLayoutOf(custom);
    wxWindow* status = wxWindow::FindWindowByLabel(result, custom);
    ASSERT_NE(status, nullptr);
    // The result takes the width the window has; it does not widen the window (one that does
    // not fit is shortened in the middle).
    EXPECT_LE(status->GetRect().GetRight(), custom->GetClientSize().GetWidth());
    ExpectTheWholeText(model, MODEL);
    ExpectTheFrameFitsItsWindows(frame);
}

// Every step of the wheel printed a GTK warning about the hidden window in the list.
TEST_F(EightBoardsDesktopTest, TheWheelScrollsTheListWithoutAWarning)
{
    wxScrolledWindow* stack = frame->GetDeviceStack();
    ASSERT_GT(stack->GetVirtualSize().GetHeight(), stack->GetClientSize().GetHeight())
        << "the test needs a list that scrolls";
    const wxRect rect = stack->GetScreenRect();
    MovePointer(wxPoint(rect.x + rect.width / 4, rect.y + rect.height / 2));
    for (int step = 0; step < 4; ++step)
    {
        const int before = stack->GetViewStart().y;
        Pointer("click 5");
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return stack->GetViewStart().y > before; })) << step;
    }
    Pointer("click 4");
    WindowTest::Pump(200);
    EXPECT_EQ(WindowTest::GtkWarnings(), std::vector<std::string>());
}

} // namespace
