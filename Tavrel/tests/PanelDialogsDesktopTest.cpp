// The dialogs a panel and the main window open, as a user meets them on a screen of their own, run
// once under a window manager and once on a bare screen: the X server's pointer clicks, real keys
// answer. A panel's message boxes stand over the panel, and once a dialog has closed the window it
// was over takes the keys again.

#include "DeviceWindowToolsTest.h"
#include "EditorDialog.h"
#include "TabRound.h"
#include "zpCMessageBox.h"
#include "zpCPanel.h"
#include "zpCPreferences.h"

#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/timer.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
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
    Answerer(std::vector<std::string> titles, std::string key)
        : m_titles(std::move(titles)), m_key(std::move(key))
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
                m_seen[title] = WindowTest::ShownWindowRect(shown);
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
        // asks where to save.
        const std::string path = WindowTest::TestHome() + "/pipes.xtr";
        std::ofstream(path)
            << "<?xml version=\"1.0\"?>\n<resource version=\"3.0.0.0\">\n"
            << "<object class=\"zpPanel\" name=\"panel1\"><title>Pipes</title><size>300,140</size>"
            << "<object class=\"zpFilePipe\" name=\"unopened\"><label>Unopened</label>"
            << "<endpoint>0xA0</endpoint><filename>" << kNoFolder << "</filename>"
            << "<position>10,10</position><size>120,30</size></object>"
            << "<object class=\"zpFilePipe\" name=\"asks\"><label>Asks</label>"
            << "<endpoint>0xA0</endpoint><position>10,60</position><size>120,30</size></object>"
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
                                        const std::string& key)
    {
        Answerer answerer(titles, key);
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

// The pipe's file cannot be opened: the "File Error" box stands centred over the panel whose button
// was pressed, and once it is closed with Escape the panel takes the keys again.
TEST_F(PanelDialogsDesktopTest, APanelsMessageBoxesStandOverItAndHandTheKeysBack)
{
    const BoxLog boxes;
    // The log's box of the failure, when it shows, is closed the same way.
    Answerer logBox({(wxTheApp->GetAppDisplayName() + " Error").utf8_string()}, "Escape");
    const std::map<std::string, wxRect> seen = Press("unopened", {"File Error"}, "Escape");
    const wxPoint centre =
        WindowTest::ShownWindowRect(ShownId(panel)).GetPosition() + panel->GetClientSize() / 2;
    for (const auto& [title, rect] : seen)
    {
        SCOPED_TRACE(title);
        const wxPoint boxCentre = rect.GetPosition() + rect.GetSize() / 2;
        // Centred on the panel, within what a frame's decoration and rounding move it by.
        EXPECT_LE(std::abs(boxCentre.x - centre.x), 40) << "box at " << rect.x << "," << rect.y;
        EXPECT_LE(std::abs(boxCentre.y - centre.y), 40) << "box at " << rect.x << "," << rect.y;
    }
    ExpectActive(panel, "the panel");
    Shot(panel, "panel-after-file-error");
}

// The pipe asks where to save; the file dialog left with Escape hands the keys back to the panel.
TEST_F(PanelDialogsDesktopTest, ThePanelTakesTheKeysAgainAfterTheSaveDialog)
{
    Press("asks", {"Select a file to transfer..."}, "Escape");
    ExpectActive(panel, "the panel");
}

// Preferences opened from the main window with a panel shown: once OK has closed them, the main
// window is active again, not the panel.
TEST_F(PanelDialogsDesktopTest, TheMainWindowTakesTheKeysAgainAfterThePreferences)
{
    OpenPreferences([](wxDialog&) {}, wxID_OK);
    ExpectActive(frame, "the main window");
    Shot(frame, "main-window-after-preferences");
}

// Tab goes round the panel's two buttons and stops nowhere else, Shift+Tab back: the status bar
// below them only shows.
TEST_F(PanelDialogsDesktopTest, TabGoesRoundAPanelsControlsOnly)
{
    wxWindow* unopened = panel->FindControl("unopened");
    wxWindow* asks = panel->FindControl("asks");
    ASSERT_TRUE(GiveKeysTo(panel));
    unopened->SetFocus();
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return wxWindow::FindFocus() == unopened; }));
    const TabRoundResult ahead = TabRound(panel, true,
                                          std::string("tab-round-panel-") +
                                              (std::getenv("TAVREL_WINDOW_MANAGER_SCREEN") ? "wm" : "bare"));
    ExpectEveryStopShowsItsFocus(ahead);
    EXPECT_EQ(StopWindows(ahead), (std::vector<wxWindow*>{unopened, asks}));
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
