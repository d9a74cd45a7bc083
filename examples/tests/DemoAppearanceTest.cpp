// A live change of the appearance against a start in that appearance, on the demo: what the
// screen shows of every window after the preferences switched the appearance must be what it
// shows of the same windows in a program started in it. Run by tools/with-private-display.sh on
// a screen of its own and without a window manager, so that every window is where the program
// puts it and nothing else is on the screen.
//
// A start is a process of its own: the test runs this program again for each scene (a start in
// one appearance, or a start in one and a switch to the other), and each scene saves its
// pictures into a folder for the test to compare. A scene in the test's own process would find
// whatever the earlier scenes left in the program's caches.

#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCComponentList.h"
#include "zpCDeviceWindow.h"
#include "zpCPanel.h"
#include "zpCPreferences.h"
#include "zpCScriptDebugLog.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/timer.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr int kLight = 1;
constexpr int kDark = 2;
const char kSceneVariable[] = "TAVREL_APPEARANCE_SCENE";
const char kPicturesVariable[] = "TAVREL_APPEARANCE_PICTURES";

// The windows each scene takes a picture of.
const std::vector<std::string> kWindowNames = {"main-frame", "demo-panel-1",     "demo-panel-2",
                                               "components", "script-debug-log", "preferences"};

// As the preferences dialog applies it: the appearance is set, then the windows are told.
void SetAppearancePreference(int appearance)
{
    zpCPreferences preferences = wxGetApp().GetPreferences();
    preferences.Appearance = appearance;
    wxGetApp().UpdatePreferences(preferences);
    const bool dark = appearance == kDark;
    ASSERT_TRUE(WindowTest::PumpUntil([dark] { return wxSystemSettings::GetAppearance().IsDark() == dark; }));
}

// The modal dialog shown last.
wxDialog* TopModalDialog()
{
    wxDialog* top = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal() && dialog->IsShown())
            top = dialog;
    return top;
}

// Runs the action inside the loop of the next modal dialog.
class WhileModal : public wxTimer
{
public:
    explicit WhileModal(std::function<void(wxDialog&)> action) : m_action(std::move(action)) { Start(50); }
    void Notify() override
    {
        wxDialog* dialog = TopModalDialog();
        if (!dialog)
            return;
        Stop();
        m_ran = true;
        m_action(*dialog);
    }
    bool Ran() const { return m_ran; }

private:
    std::function<void(wxDialog&)> m_action;
    bool m_ran = false;
};

// The demo as `make run` shows it, with contents that are the same in every scene: the demo
// profile's panels on the first demo board (not configured, so no wire moves), fixed rows in the
// trigger log and the script debug log, and the component list.
class DemoWindows
{
public:
    DemoWindows()
    {
        frame = new TavrelFrame;
        frame->Create();
        frame->Show();
        EXPECT_TRUE(WindowTest::WaitUntilOnScreen(frame));
        // The pointer waits in the far corner, where it raises no tooltip and hovers nothing.
        const wxPoint corner = frame->ScreenToClient(
            wxPoint(wxGetDisplaySize().GetWidth() - 1, wxGetDisplaySize().GetHeight() - 1));
        frame->WarpPointer(corner.x, corner.y);
        std::vector<zpCDeviceWindow*> windows;
        EXPECT_TRUE(frame->StartUsingRealm("local", &windows));
        frame->ShowNewDeviceWindows(windows);
        if (!frame->devices.count("DEMO300001"))
        {
            ADD_FAILURE() << "no demo board";
            return;
        }
        demo = frame->devices["DEMO300001"];
        EXPECT_TRUE(demo->GetProfileSession().LoadProfile(TAVREL_EXAMPLES_DIR "/demo.xtr"));
        demo->GetProfileSession().ShowAllPanels(true);

        for (zpCPanel* panel : demo->GetProfileSession().GetPanels())
            if (auto* log = dynamic_cast<wxListCtrl*>(panel->GetContentWindow()->FindWindow("triggers")))
                for (long row = 0; row < 3; ++row)
                {
                    log->InsertItem(row, wxString::Format("12:00:0%ld", row));
                    log->SetItem(row, 1, "0x60 (0)");
                    log->SetItem(row, 2, "One second passed");
                }

        zpCScriptDebugLog* scriptLog = demo->GetProfileSession().GetScriptDebugLog();
        scriptLog->Clear();
        const wxDateTime noon(12, 0, 0, 0);
        scriptLog->GetModel()->Append({noon, "Demo profile loaded."});
        scriptLog->GetModel()->Append({noon, "Level read back: 0"});
        scriptLog->SetSize(wxRect(860, 420, 360, 160));
        scriptLog->Show();
        zpCComponentList* components = demo->GetProfileSession().GetComponentList();
        components->Move(860, 20);
        components->Show();
        EXPECT_TRUE(WindowTest::WaitUntilOnScreen(scriptLog));
        EXPECT_TRUE(WindowTest::WaitUntilOnScreen(components));
        for (zpCPanel* panel : demo->GetProfileSession().GetPanels())
            EXPECT_TRUE(WindowTest::WaitUntilOnScreen(panel));
    }
    ~DemoWindows()
    {
        frame->Destroy();
        WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
    }
    DemoWindows(const DemoWindows&) = delete;
    DemoWindows& operator=(const DemoWindows&) = delete;

    // The script debug log and the component list are hidden until the user asks for them, and
    // a switch of the appearance reaches them hidden as often as shown.
    void ShowTools(bool show)
    {
        ASSERT_TRUE(demo);
        for (wxWindow* tool : {static_cast<wxWindow*>(demo->GetProfileSession().GetScriptDebugLog()),
                               static_cast<wxWindow*>(demo->GetProfileSession().GetComponentList())})
        {
            tool->Show(show);
            if (show)
            {
                EXPECT_TRUE(WindowTest::WaitUntilOnScreen(tool));
            }
        }
    }

    // A picture of each window, by name, saved into the folder.
    void TakePictures(const std::string& folder, const std::string& prefix)
    {
        ASSERT_TRUE(demo);
        const std::vector<zpCPanel*> panels = demo->GetProfileSession().GetPanels();
        ASSERT_EQ(panels.size(), 2u);
        Picture(frame, folder, prefix + "main-frame");
        Picture(panels[0], folder, prefix + "demo-panel-1");
        Picture(panels[1], folder, prefix + "demo-panel-2");
        Picture(demo->GetProfileSession().GetComponentList(), folder, prefix + "components");
        Picture(demo->GetProfileSession().GetScriptDebugLog(), folder, prefix + "script-debug-log");

        WhileModal take(
            [&](wxDialog& dialog)
            {
                EXPECT_TRUE(WindowTest::WaitUntilOnScreen(&dialog));
                Picture(&dialog, folder, prefix + "preferences");
                dialog.EndModal(wxID_CANCEL);
            });
        wxCommandEvent menu(wxEVT_MENU, wxID_PREFERENCES);
        frame->ProcessWindowEvent(menu);
        EXPECT_TRUE(take.Ran()) << "no preferences dialog";
    }

private:
    // Brings the window to the front, lets everything settle and saves what the screen shows.
    static void Picture(wxWindow* window, const std::string& folder, const std::string& name)
    {
        window->Raise();
        window->Refresh();
        window->Update();
        const wxImage shot = SettledPicture(window->GetScreenRect());
        ASSERT_TRUE(shot.IsOk()) << name;
        ASSERT_TRUE(shot.SaveFile(folder + "/" + name + ".png", wxBITMAP_TYPE_PNG)) << name;
    }

    // What the screen shows of the place once it has stopped changing: the same in reads
    // kSettledReads apart. A loaded machine paints later, not otherwise, so the wait is for the
    // screen, not for a time.
    static wxImage SettledPicture(const wxRect& place)
    {
        constexpr int kSettledReads = 3;
        wxImage last = WindowTest::ReadScreen(place);
        int same = 0;
        WindowTest::PumpUntil(
            [&]
            {
                WindowTest::Pump(50);
                wxImage now = WindowTest::ReadScreen(place);
                same = now.IsOk() && last.IsOk() && SamePixels(now, last) ? same + 1 : 0;
                last = now;
                return same >= kSettledReads - 1;
            },
            20000);
        return last;
    }

    static bool SamePixels(const wxImage& a, const wxImage& b)
    {
        return a.GetSize() == b.GetSize() &&
               std::equal(a.GetData(), a.GetData() + size_t(a.GetWidth()) * a.GetHeight() * 3, b.GetData());
    }

    TavrelFrame* frame = nullptr;
    zpCDeviceWindow* demo = nullptr;
};

// One scene, when this program was started for it: "<first>" starts in that appearance and
// takes its pictures ("<first>-started-<window>"); "<first>-<second>" starts in the first, takes
// its pictures ("<first>-before-switch-<window>"), switches to the second and takes them again
// ("<second>-switched-<window>").
TEST(DemoAppearanceScene, TakesThePicturesOfTheScene)
{
    const char* scene = std::getenv(kSceneVariable);
    const char* folder = std::getenv(kPicturesVariable);
    if (!scene || !folder)
        GTEST_SKIP() << "run by the comparison below";
    // The preferences dialog shows, for its picture.
    WindowTest::AnswerDialogs("zpCPreferencesDialog", wxID_NONE);
    setenv("TAVREL_SIM_BOARDS", TAVREL_EXAMPLES_DIR "/demo-boards.toml", 1);
    const std::string name(scene);
    const auto appearance = [](const std::string& word) { return word == "dark" ? kDark : kLight; };
    const size_t dash = name.find('-');
    // As the program starts: the stored appearance is applied before any window is made.
    SetAppearancePreference(appearance(name.substr(0, dash)));
    DemoWindows windows;
    if (dash == std::string::npos)
    {
        windows.TakePictures(folder, name + "-started-");
        return;
    }
    windows.TakePictures(folder, name.substr(0, dash) + "-before-switch-");
    const std::string second = name.substr(dash + 1);
    windows.ShowTools(false);
    SetAppearancePreference(appearance(second));
    windows.ShowTools(true);
    windows.TakePictures(folder, second + "-switched-");
}

// Runs this program for one scene on the same screen and waits for it.
bool RunScene(const std::string& scene, const std::string& folder)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv(kSceneVariable, scene.c_str(), 1);
        setenv(kPicturesVariable, folder.c_str(), 1);
        const std::string program = WindowTest::BuiltProgram("demo_appearance_tests");
        execl(program.c_str(), program.c_str(), "--gtest_filter=DemoAppearanceScene.*", nullptr);
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The number of pixels in which the pictures differ; a difference in size counts every pixel.
// The differing pixels are marked red on the first picture in `marked`.
long DifferentPixels(const wxImage& a, const wxImage& b, wxImage& marked)
{
    if (a.GetSize() != b.GetSize())
        return static_cast<long>(a.GetWidth()) * a.GetHeight() + 1;
    marked = a.Copy();
    long different = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                a.GetBlue(x, y) != b.GetBlue(x, y))
            {
                ++different;
                marked.SetRGB(x, y, 255, 0, 0);
            }
    return different;
}

wxImage Load(const std::string& path)
{
    wxImage image;
    if (!wxFileName::FileExists(path) || !image.LoadFile(path, wxBITMAP_TYPE_PNG))
        ADD_FAILURE() << "no picture " << path;
    return image;
}

TEST(DemoAppearance, ALiveSwitchShowsWhatAStartInThatAppearanceShows)
{
    if (std::getenv(kSceneVariable))
        GTEST_SKIP() << "a scene";
    // Where the window tests keep their screenshots, so the pictures of a failure can be looked at.
    wxString folder = wxGetenv("TAVREL_TEST_ARTIFACTS");
    if (folder.empty())
        folder = wxFileName(WindowTest::BuiltProgram("test-artifacts")).GetFullPath();
    folder += "/appearance";
    wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
    const std::string pictures = folder.utf8_string();

    for (const char* scene : {"light", "dark", "light-dark", "dark-light"})
        ASSERT_TRUE(RunScene(scene, pictures)) << "the scene " << scene << " failed";

    for (const std::string& window : kWindowNames)
    {
        const std::string light = pictures + "/light-started-" + window + ".png";
        const std::string dark = pictures + "/dark-started-" + window + ".png";
        wxImage marked;
        EXPECT_GT(DifferentPixels(Load(light), Load(dark), marked), 0)
            << window << " looks the same in both appearances";
        for (const char* appearance : {"light", "dark"})
        {
            const std::string started = pictures + "/" + appearance + "-started-" + window + ".png";
            const std::string switched = pictures + "/" + appearance + "-switched-" + window + ".png";
            const long different = DifferentPixels(Load(switched), Load(started), marked);
            if (different > 0 && marked.IsOk())
                marked.SaveFile(pictures + "/" + std::string(appearance) + "-differences-" + window + ".png",
                                wxBITMAP_TYPE_PNG);
            EXPECT_EQ(different, 0) << window << " switched to " << appearance
                                    << " differs from a start in it";
        }
    }
}

} // namespace
