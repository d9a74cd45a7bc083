// The profile session's boxes as a user meets them, on a screen of its own (once under a window
// manager and once on a bare screen). The long-script question: a trigger script that never
// returns holds the session, the real question comes up after five seconds and is answered by a
// real key; the host's timer does not tick while the question's own event loop runs, ticks again
// after the answer, and the stopped script is not run again. The error boxes of failing
// callbacks: one for each click of a push button, one per load for a display component, and each
// click's failure in the script debug log.

#include "SessionTestHost.h"
#include "WindowTest.h"
#include "zpCProfileSession.h"
#include "zpCTavrel.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "zpCMessageBox.h"
#include "zpCPanel.h"
#include "zpCScriptDebugLog.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The user's hand: xdotool presses the X server's keys.
void Xdo(const std::string& arguments)
{
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Answers the question box with the key from the question's own event loop, one period after it
// came up, and notes the host timer's ticks at both moments. The box takes the X focus first,
// which no window manager gives it on a bare screen, and gets the key again while it stays.
class AnswerQuestion : public wxTimer
{
public:
    AnswerQuestion(std::string key, const CountingTimer& hostTimer)
        : m_key(std::move(key)), m_hostTimer(hostTimer)
    {
        Start(300);
    }

    int ticksWhenShown = -1;
    int ticksWhenAnswered = -1;

    void Notify() override
    {
        const unsigned long box = WindowTest::FindShownWindow("Tavrel Script");
        if (!box)
            return;
        if (ticksWhenShown < 0)
        {
            ticksWhenShown = m_hostTimer.ticks;
            return;
        }
        ticksWhenAnswered = m_hostTimer.ticks;
        const std::string id = std::to_string(box);
        Xdo("windowfocus --sync " + id + " mousemove --window " + id + " 10 10 key " + m_key);
    }

private:
    std::string m_key;
    const CountingTimer& m_hostTimer;
};

TEST(ProfileSessionDesktopTest, TheQuestionHoldsTheHostsTimerUntilItIsAnsweredByAKey)
{
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_NONE); // shown for real
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Session");
    frame->Show();
    auto triggerOuts = std::make_shared<zpTEndpointWords>();
    const zpCTavrelMT device(std::make_unique<zpCTavrel>(std::make_unique<TriggerDevice>(triggerOuts)));
    TestSessionHost host(frame, device);
    auto session = std::make_unique<zpCProfileSession>(host, "TEST");
    ASSERT_TRUE(session->LoadProfile(wxString(PROFILE_FIXTURES_DIR) + "/session.xtr"));
    host.timer.Start(20);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return host.timer.ticks >= 3; })) << "the host's timer ticks";

    {
        AnswerQuestion answering("alt+s", host.timer);
        // The trigger script spins inside this update; the question comes after five seconds and
        // its own loop takes the key.
        (*triggerOuts)[1] = 0x4;
        device.Lock()->UpdateWireOutsAndTriggerOuts();
        ASSERT_GE(answering.ticksWhenAnswered, 0) << "no question came";
        EXPECT_EQ(answering.ticksWhenAnswered, answering.ticksWhenShown)
            << "the host's timer ticked while the question was up";
    }
    const int ticksAfter = host.timer.ticks;
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return host.timer.ticks >= ticksAfter + 3; }))
        << "the host's timer ticks again after the answer";
    EXPECT_FALSE(session->MayRunCallback("Spin")) << "the answer stopped the script";

    session.reset();
    frame->Destroy();
    WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
}

// Lets the program's error boxes show and answers each with Return, typed by the X server's
// keyboard into the box once it is on the screen; what each box said is kept.
class ErrorBoxes : public wxModalDialogHook, public wxTimer
{
public:
    ErrorBoxes()
    {
        Register();
        Start(200);
    }
    ~ErrorBoxes() override { Unregister(); }

    std::vector<wxString> texts;
    size_t answered = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        texts.push_back(box ? box->GetMessage() : dialog->GetTitle());
        m_title = dialog->GetTitle().utf8_string();
        return wxID_NONE;
    }
    void Exit(wxDialog*) override
    {
        m_title.clear();
        ++answered;
    }
    void Notify() override
    {
        if (m_title.empty())
            return;
        const unsigned long box = WindowTest::FindShownWindow(m_title);
        if (!box)
            return;
        const std::string id = std::to_string(box);
        Xdo("windowfocus --sync " + id + " key Return");
    }

private:
    std::string m_title;
};

TEST(ProfileSessionDesktopTest, EachFailingClickOfAButtonBringsABoxAndAFailingDisplayOneALoad)
{
    // The program's log, which shows what gathered in a box, for this test only.
    struct ProgramLog
    {
        wxLog* const saved = wxLog::SetActiveTarget(new zpCMessageBoxLog);
        ~ProgramLog() { delete wxLog::SetActiveTarget(saved); }
    } log;
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_NONE); // shown for real
    ErrorBoxes boxes;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Session");
    frame->Show();
    auto triggerOuts = std::make_shared<zpTEndpointWords>();
    const zpCTavrelMT device(std::make_unique<zpCTavrel>(std::make_unique<TriggerDevice>(triggerOuts)));
    TestSessionHost host(frame, device);
    auto session = std::make_unique<zpCProfileSession>(host, "TEST");
    ASSERT_TRUE(session->LoadProfile(wxString(PROFILE_FIXTURES_DIR) + "/callbacks.xtr"));
    ASSERT_EQ(session->GetPanels().size(), 1u);
    zpCPanel* panel = session->GetPanels()[0];
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(panel));
    wxWindow* button = wxWindow::FindWindowByName("fails", panel);
    ASSERT_NE(button, nullptr);

    // Each click fails on its press: each failure is the user's to see.
    for (size_t click = 1; click <= 2; ++click)
    {
        // A point of the button the pointer is not on yet: a move that moves nothing never ends.
        const wxPoint point = button->GetScreenRect().GetPosition() + button->GetSize() / 2 +
                              wxPoint(static_cast<int>(click), 0);
        Xdo("mousemove --sync " + std::to_string(point.x) + " " + std::to_string(point.y) + " click 1");
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return boxes.answered >= click; }, 30000))
            << "no box after click " << click;
        wxLog::FlushActive(); // anything else logged would come up now
        ASSERT_EQ(boxes.texts.size(), click);
        EXPECT_TRUE(boxes.texts.back().StartsWith("An unexpected error has occurred: "))
            << boxes.texts.back();
        EXPECT_TRUE(boxes.texts.back().Contains(wxString::Format("press %zu broke", click)))
            << "the failure of this click: " << boxes.texts.back();
    }
    // The script debug log keeps both failures, each in its own row.
    std::vector<wxString> logged;
    for (const LogEntry& entry : session->GetScriptDebugLog()->GetModel()->GetEntries())
        logged.push_back(entry.message);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_TRUE(logged[0].Contains("press 1 broke")) << logged[0];
    EXPECT_TRUE(logged[1].Contains("press 2 broke")) << logged[1];

    // The lamp's callback fails at every update: shown once for the load.
    for (int cycle = 0; cycle < 5; ++cycle)
    {
        device.Lock()->UpdateWireOutsAndTriggerOuts();
        wxLog::FlushActive();
    }
    EXPECT_EQ(boxes.answered, 3u);
    ASSERT_EQ(boxes.texts.size(), 3u);
    EXPECT_TRUE(boxes.texts.back().Contains("lamp broke")) << boxes.texts.back();

    session.reset();
    frame->Destroy();
    WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
}

} // namespace
