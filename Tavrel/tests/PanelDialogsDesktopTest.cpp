// The dialogs a panel and the main window open, as a user meets them on a screen of their own, run
// once under a window manager and once on a bare screen: the X server's pointer clicks, real keys
// answer. A panel's message boxes stand over the panel, and once a dialog has closed the window it
// was over takes the keys again.

#include "DeviceWindowToolsTest.h"
#include "EditorDialog.h"
#include "Resources.h"
#include "TabRound.h"
#include "zpCMessageBox.h"
#include "zpCPanel.h"
#include "zpCPreferences.h"

#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

void Xdo(const std::string& arguments)
{
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void ClickOn(wxWindow* window)
{
    const wxPoint centre = window->GetScreenRect().GetPosition() + window->GetSize() / 2;
    Xdo(WindowTest::PointerMoveWords(centre) + " click 1");
}

// Answers each window of the titles with the key while it stays, noting where it stood: the
// window takes the X focus first, which no window manager gives a message box on a bare screen.
// A window that got its key is answered again only if it is still there a while later: on a busy
// machine a box that took its key can stay on the screen for a moment, and focusing it again then
// would take the focus from the window the toolkit handed it back to.
class Answerer : public wxTimer
{
public:
    // `seen` runs once for each window when it first shows, before it is answered.
    Answerer(std::vector<std::string> titles, std::string key,
             std::function<void(const std::string&)> seen = nullptr)
        : m_titles(std::move(titles)), m_key(std::move(key)), m_onSeen(std::move(seen))
    {
        Start(300);
    }
    // Where each window answered stood, by title; absent when it never showed.
    const std::map<std::string, wxRect>& Seen() const { return m_seen; }

    void Notify() override
    {
        ++m_tick;
        for (const std::string& title : m_titles)
        {
            const unsigned long shown = WindowTest::FindShownWindow(title);
            if (!shown)
                continue;
            if (!m_seen.count(title))
            {
                m_seen[title] = WindowTest::ShownWindowRect(shown);
                if (m_onSeen)
                    m_onSeen(title);
            }
            const auto answered = m_answeredAt.find(shown);
            if (answered != m_answeredAt.end() && m_tick - answered->second < kTicksBeforeAgain)
                return;
            m_answeredAt[shown] = m_tick;
            const std::string id = std::to_string(shown);
            Xdo("windowfocus --sync " + id + " mousemove --window " + id + " 10 10 key " + m_key);
            return;
        }
    }

private:
    static constexpr int kTicksBeforeAgain = 10;
    std::vector<std::string> m_titles;
    std::string m_key;
    std::function<void(const std::string&)> m_onSeen;
    std::map<std::string, wxRect> m_seen;
    std::map<unsigned long, int> m_answeredAt;
    int m_tick = 0;
};

// The log of the running program, which shows errors in message boxes, for the test's life.
class BoxLog
{
public:
    BoxLog() : m_previous(wxLog::SetActiveTarget(new zpCMessageBoxLog)) {}
    ~BoxLog() { delete wxLog::SetActiveTarget(m_previous); }

    BoxLog(const BoxLog&) = delete;
    BoxLog& operator=(const BoxLog&) = delete;

private:
    wxLog* m_previous;
};

constexpr const char* kNoFolder = "/nonexistent-folder/out.bin";

class PanelDialogsDesktopTest : public DeviceWindowToolsTest
{
protected:
    void SetUp() override
    {
        WindowTest::AnswerDialogs("wxMessageDialog", wxID_NONE);
        WindowTest::AnswerDialogs("wxFileDialog", wxID_NONE);
        WindowTest::AnswerDialogs("zpCPreferencesDialog", wxID_NONE);
        OpenWindow();
        ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
        // Two file pipes out: one to a file in no folder, which cannot be opened, and one that
        // asks where to save; and a pipe in that names a FIFO, which is no file to send.
        const std::string fifo = WindowTest::TestHome() + "/pipes-" + std::to_string(::getpid()) + ".fifo";
        ::unlink(fifo.c_str());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string path = WindowTest::TestHome() + "/pipes.xtr";
        std::ofstream(path)
            << "<?xml version=\"1.0\"?>\n<resource version=\"3.0.0.0\">\n"
            << "<object class=\"zpPanel\" name=\"panel1\"><title>Pipes</title><size>300,140</size>"
            << "<object class=\"zpFilePipe\" name=\"unopened\"><label>Unopened</label>"
            << "<endpoint>0xA0</endpoint><filename>" << kNoFolder << "</filename>"
            << "<position>10,10</position><size>120,30</size></object>"
            << "<object class=\"zpFilePipe\" name=\"asks\"><label>Asks</label>"
            << "<endpoint>0xA0</endpoint><position>10,60</position><size>120,30</size></object>"
            << "<object class=\"zpFilePipe\" name=\"fifo\"><label>FIFO</label>"
            << "<endpoint>0x80</endpoint><filename>" << fifo << "</filename>"
            << "<position>150,10</position><size>120,30</size></object>"
            << "</object>\n</resource>\n";
        ASSERT_TRUE(window->GetProfileSession().LoadProfile(wxString::FromUTF8(path)));
        ASSERT_EQ(window->GetProfileSession().GetPanels().size(), 1u);
        panel = window->GetProfileSession().GetPanels().front();
        panel->Show();
        panel->Raise();
        ASSERT_TRUE(WindowTest::WaitUntilOnScreen(panel));
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return ShownId(panel) != 0; }));
    }

    static unsigned long ShownId(wxTopLevelWindow* window)
    {
        return WindowTest::FindShownWindow(window->GetTitle().utf8_string());
    }

    // The window takes the keys: the X server gives them to it, and the toolkit's focus is in it.
    static void ExpectActive(wxTopLevelWindow* window, const char* what)
    {
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return WindowTest::ActiveWindow() == ShownId(window); }))
            << what << " is the active window";
        EXPECT_TRUE(WindowTest::PumpUntil(
            [&]
            {
                wxWindow* focus = wxWindow::FindFocus();
                return focus && wxGetTopLevelParent(focus) == window;
            }))
            << what << " holds the focus";
    }

    // The pipe's button pressed by the pointer, and the windows of the titles it opens answered by
    // the key until all have come and gone; where each stood.
    std::map<std::string, wxRect> Press(const char* pipe, const std::vector<std::string>& titles,
                                        const std::string& key,
                                        std::function<void(const std::string&)> seen = nullptr)
    {
        Answerer answerer(titles, key, std::move(seen));
        ClickOn(panel->FindControl(pipe));
        EXPECT_TRUE(WindowTest::PumpUntil(
            [&]
            {
                if (answerer.Seen().size() < titles.size())
                    return false;
                for (const std::string& title : titles)
                    if (WindowTest::FindShownWindow(title))
                        return false;
                return true;
            },
            30000))
            << "the boxes came and went";
        WindowTest::Pump(300);
        return answerer.Seen();
    }

    // A box stands centred on the panel, within what a frame's decoration and rounding move it by.
    void ExpectCentredOnPanel(const wxRect& box) const
    {
        const wxPoint centre =
            WindowTest::ShownWindowRect(ShownId(panel)).GetPosition() + panel->GetClientSize() / 2;
        const wxPoint boxCentre = box.GetPosition() + box.GetSize() / 2;
        EXPECT_LE(std::abs(boxCentre.x - centre.x), 40) << "box at " << box.x << "," << box.y;
        EXPECT_LE(std::abs(boxCentre.y - centre.y), 40) << "box at " << box.x << "," << box.y;
    }

    // The preferences opened from the main window, active first; the steps run once they are on the
    // screen, and the pointer closes them with the button.
    void OpenPreferences(const std::function<void(wxDialog&)>& steps, int closeWith)
    {
        frame->Raise();
        ExpectActive(frame, "the main window");
        bool ran = false;
        WhileShown shown(
            [&](wxDialog& dialog, wxNotebook&)
            {
                ran = true;
                EXPECT_TRUE(WindowTest::WaitUntilOnScreen(&dialog));
                steps(dialog);
                ClickOn(dialog.FindWindow(closeWith));
                EXPECT_TRUE(WindowTest::PumpUntil([&] { return !dialog.IsModal(); }));
            });
        wxCommandEvent preferences(wxEVT_MENU, wxID_PREFERENCES);
        frame->ProcessWindowEvent(preferences);
        EXPECT_TRUE(ran);
        WindowTest::Pump(300);
    }

    void Shot(wxWindow* window, const std::string& name)
    {
        WindowTest::Pump(300);
        WindowTest::SaveScreenshot(
            window, (name + (std::getenv("TAVREL_WINDOW_MANAGER_SCREEN") ? "-wm" : "-bare")).c_str());
    }

    zpCPanel* panel = nullptr;
};

// The pipe's file cannot be opened, or is a FIFO that a pipe in names: the "File Error" box alone
// stands centred over the panel whose button was pressed, no file dialog asks in the FIFO's place,
// and once the box is closed with Escape the panel takes the keys again.
TEST_F(PanelDialogsDesktopTest, APanelsMessageBoxesStandOverItAndHandTheKeysBack)
{
    const BoxLog boxes;
    const std::string logTitle = (wxTheApp->GetAppDisplayName() + " Error").utf8_string();
    const std::string fileDialogTitle = "Select a file to transfer...";
    for (const char* pipe : {"unopened", "fifo"})
    {
        SCOPED_TRACE(pipe);
        // A second box or a file dialog, should one show, is closed the same way and noted.
        Answerer others({logTitle, fileDialogTitle}, "Escape");
        // The screen while the box is up: the main window shows a second box, if any, over it.
        const auto shot = [&](const std::string&)
        {
            WindowTest::SaveScreenshot(frame, (std::string("main-window-while-file-error-") + pipe).c_str());
            WindowTest::SaveScreenshot(panel, (std::string("panel-while-file-error-") + pipe).c_str());
        };
        const std::map<std::string, wxRect> seen = Press(pipe, {"File Error"}, "Escape", shot);
        Shot(panel, std::string("panel-after-file-error-") + pipe);
        wxLog::FlushActive();
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return !WindowTest::FindShownWindow(logTitle); }));
        EXPECT_EQ(others.Seen().count(logTitle), 0u) << "the failure is reported by one box";
        EXPECT_EQ(others.Seen().count(fileDialogTitle), 0u) << "the FIFO named exists";
        for (const auto& [title, rect] : seen)
        {
            SCOPED_TRACE(title);
            ExpectCentredOnPanel(rect);
        }
        ExpectActive(panel, "the panel");
    }
}

// An error the program logs while a panel is the window the user works in: its box, made for no
// window of its own, stands over the panel, and once Return has closed it the panel takes the keys
// again.
TEST_F(PanelDialogsDesktopTest, TheProgramsErrorBoxStandsOverThePanelTheUserWorksIn)
{
    const BoxLog boxes;
    ExpectActive(panel, "the panel");
    const std::string title = (wxTheApp->GetAppDisplayName() + " Error").utf8_string();
    Answerer answerer({title}, "Return");
    wxLogError("The board did not answer.");
    ASSERT_TRUE(WindowTest::PumpUntil(
        [&] { return answerer.Seen().count(title) && !WindowTest::FindShownWindow(title); }, 30000))
        << "the box came and went";
    ExpectCentredOnPanel(answerer.Seen().at(title));
    ExpectActive(panel, "the panel");
}

// The pipe asks where to save; the file dialog left with Escape hands the keys back to the panel.
TEST_F(PanelDialogsDesktopTest, ThePanelTakesTheKeysAgainAfterTheSaveDialog)
{
    Press("asks", {"Select a file to transfer..."}, "Escape");
    ExpectActive(panel, "the panel");
}

// A panel the user maximized by a double click on its title bar and then reloaded with F5 comes
// back maximized, and un-maximized by another double click it goes back to where it stood, as
// large as it was, as it does without the reload. Only a window manager maximizes.
TEST_F(PanelDialogsDesktopTest, AMaximizedPanelKeepsItsNormalPlaceAndSizeThroughAReload)
{
    if (!std::getenv("TAVREL_WINDOW_MANAGER_SCREEN"))
        GTEST_SKIP() << "no window manager to maximize the panel";
    const auto panelNow = [this] { return window->GetProfileSession().GetPanels().front(); };
    const auto doubleClickTitle = [&](zpCPanel* shown)
    {
        // The middle of the title bar, just above the window's own area.
        const wxRect rect = WindowTest::ShownWindowRect(ShownId(shown));
        const wxPoint title(rect.x + rect.width / 2, rect.y - 8);
        Xdo(WindowTest::PointerMoveWords(title) + " click --repeat 2 --delay 100 1");
    };
    const wxRect normal = WindowTest::ShownWindowRect(ShownId(panel));
    ASSERT_FALSE(normal.IsEmpty());

    doubleClickTitle(panel);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return panel->IsMaximized(); })) << "the panel is maximized";
    const zpCPanel* before = panel;
    Xdo("windowfocus --sync " + std::to_string(ShownId(panel)) + " key F5");
    ASSERT_TRUE(WindowTest::PumpUntil(
        [&]
        {
            zpCPanel* now = panelNow();
            return now != before && now->IsShown() && ShownId(now) != 0 && now->IsMaximized();
        }))
        << "the reloaded panel comes back maximized";
    panel = panelNow();
    Shot(panel, "panel-maximized-after-reload");

    doubleClickTitle(panel);
    EXPECT_TRUE(WindowTest::PumpUntil(
        [&] { return !panel->IsMaximized() && WindowTest::ShownWindowRect(ShownId(panel)) == normal; }))
        << "un-maximized at " << WindowTest::ShownWindowRect(ShownId(panel)).x << ","
        << WindowTest::ShownWindowRect(ShownId(panel)).y << " "
        << WindowTest::ShownWindowRect(ShownId(panel)).width << "x"
        << WindowTest::ShownWindowRect(ShownId(panel)).height << ", before the maximizing at " << normal.x
        << "," << normal.y << " " << normal.width << "x" << normal.height;
    Shot(panel, "panel-unmaximized-after-reload");
}

// Preferences opened from the main window with a panel shown: once OK has closed them, the main
// window is active again, not the panel.
TEST_F(PanelDialogsDesktopTest, TheMainWindowTakesTheKeysAgainAfterThePreferences)
{
    OpenPreferences([](wxDialog&) {}, wxID_OK);
    ExpectActive(frame, "the main window");
    Shot(frame, "main-window-after-preferences");
}

// A theme fixed from outside (GTK_THEME) takes no appearance, now or after a restart: Dark chosen
// by the pointer and confirmed with OK is reported as the failure it is in the main window's
// status bar.
TEST_F(PanelDialogsDesktopTest, UnderAFixedThemeAChosenAppearanceIsReportedAsNotChanged)
{
    const BoxLog boxes;
    ASSERT_EQ(::setenv("GTK_THEME", "Adwaita", 1), 0);
    OpenPreferences(
        [&](wxDialog& dialog)
        {
            auto* dark = dynamic_cast<wxRadioButton*>(dialog.FindWindow("radio_appearance_dark"));
            ASSERT_TRUE(dark);
            ClickOn(dark);
            EXPECT_TRUE(WindowTest::PumpUntil([&] { return dark->GetValue(); })) << "Dark is chosen";
        },
        wxID_OK);
    ::unsetenv("GTK_THEME");
    ASSERT_TRUE(frame->GetStatusBar());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0).utf8_string(),
              std::string("Sorry, the program appearance couldn't be changed."));
    Shot(frame, "main-window-after-fixed-theme-appearance");
}

// Tab goes round the panel's three buttons and stops nowhere else, Shift+Tab back: the status bar
// below them only shows.
TEST_F(PanelDialogsDesktopTest, TabGoesRoundAPanelsControlsOnly)
{
    wxWindow* unopened = panel->FindControl("unopened");
    wxWindow* asks = panel->FindControl("asks");
    wxWindow* fifo = panel->FindControl("fifo");
    ASSERT_TRUE(GiveKeysTo(panel));
    unopened->SetFocus();
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return wxWindow::FindFocus() == unopened; }));
    const TabRoundResult ahead = TabRound(panel, true,
                                          std::string("tab-round-panel-") +
                                              (std::getenv("TAVREL_WINDOW_MANAGER_SCREEN") ? "wm" : "bare"));
    ExpectEveryStopShowsItsFocus(ahead);
    EXPECT_EQ(StopWindows(ahead), (std::vector<wxWindow*>{unopened, asks, fifo}));
    const TabRoundResult back = TabRound(panel, false);
    ExpectEveryStopShowsItsFocus(back);
    ExpectShiftTabGoesBack(ahead, back);
}

// The preferences open with the focus on the update rate that is chosen, whichever it is, where
// Tab into the group would put it.
TEST_F(PanelDialogsDesktopTest, ThePreferencesOpenWithTheFocusOnTheChosenRate)
{
    const char* const buttons[] = {"radio_update_slow", "radio_update_medium", "radio_update_fast"};
    for (uint32_t rate = 0; rate < 3; ++rate)
    {
        SCOPED_TRACE(buttons[rate]);
        zpCPreferences chosen;
        chosen.Restore();
        chosen.WireUpdateInterval = rate;
        chosen.Save();
        OpenPreferences(
            [&](wxDialog& dialog)
            {
                auto* button = dynamic_cast<wxRadioButton*>(dialog.FindWindow(buttons[rate]));
                ASSERT_TRUE(button);
                EXPECT_TRUE(button->GetValue()) << "chosen";
                EXPECT_TRUE(WindowTest::PumpUntil([&] { return wxWindow::FindFocus() == button; }))
                    << "the focus is on "
                    << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetName() : "nothing");
                Shot(&dialog, "preferences-on-open-" + std::to_string(rate));
            },
            wxID_CANCEL);
    }
}

} // namespace
