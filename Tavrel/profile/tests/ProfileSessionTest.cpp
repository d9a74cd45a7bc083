// A profile session driven through a test host of its window, without the program's shell: a
// profile with scripts loads, its init script runs, its trigger scripts run on an update, it
// unloads and reloads, a failed load leaves the host's status alone, and the long-script question
// holds the host's timers while it is open.

#include "SessionTestHost.h"
#include "WindowTest.h"
#include "zpCPanel.h"
#include "zpCProfileSession.h"
#include "zpCScriptDebugLog.h"
#include "zpCTavrel.h"

#include "platform/clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{

// A clock on which every look takes 10 ms, so a script that loops has run for seconds after a
// few million instructions.
class SteppingClock : public zpPlatform::VirtualClock
{
public:
    uint64_t NowMilliseconds() override
    {
        // Time moves only when it is read: five seconds have passed after 500 looks, however
        // little real time that took.
        Advance(10);
        return VirtualClock::NowMilliseconds();
    }
};

// Records each message box and whether the host's timer ran while it was open; the window-test
// main answers it.
class QuestionWatch : public wxModalDialogHook
{
public:
    // Modal hooks are asked newest first, so this one sees a box before a hook registered earlier
    // can answer it. The timer is held by reference and has to outlive the watch.
    explicit QuestionWatch(const wxTimer& timer) : m_timer(timer) { Register(); }
    ~QuestionWatch() override { Unregister(); }

    std::vector<wxString> texts;
    bool timerRan = false;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* message = dynamic_cast<wxMessageDialogBase*>(dialog))
            texts.push_back(message->GetMessage());
        // Looked at once for each box, as it is about to open; a single box that finds the timer
        // running keeps the flag set.
        timerRan = timerRan || m_timer.IsRunning();
        // wxID_NONE passes the dialog on to the next hook; any other value would be taken as its
        // answer.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    const wxTimer& m_timer;
};

// Builds a fresh frame, device, host and session for each test, in that order because each later
// one is given an earlier one. The trigger-out words are shared with the device, so a test decides
// what the device reports by writing to them.
class ProfileSessionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The log and dialog records outlive a test, so what an earlier one left there is cleared
        // first.
        WindowTest::ClearLog();
        WindowTest::ClearDialogs();
        frame = new wxFrame(nullptr, wxID_ANY, "Session");
        frame->Show();
        device = zpCTavrelMT(std::make_unique<zpCTavrel>(std::make_unique<TriggerDevice>(triggerOuts)));
        host = std::make_unique<TestSessionHost>(frame, device);
        session = std::make_unique<zpCProfileSession>(*host, "TEST");
    }
    void TearDown() override
    {
        // The session refers to the host, and the host was given the frame, so they go in the
        // reverse order of SetUp.
        session.reset();
        host.reset();
        frame->Destroy();
        // Destroy on a frame only takes effect in a later round of the event loop. Without this
        // wait, the next test could still find this one's windows among the top-level ones.
        WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
        // Undoes the answer a test has set, such as the Yes of the long-script test.
        WindowTest::AnswerDialogs("wxMessageDialog", wxID_CANCEL);
    }

    static wxString Fixture(const char* name) { return wxString(PROFILE_FIXTURES_DIR) + "/" + name; }
    static wxString WriteProfile(const std::string& body)
    {
        // There is one path for all written profiles, so a second call replaces the first file. A
        // test has to load a profile before it writes the next.
        const std::string path = WindowTest::TestHome() + "/written.xtr";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when the path is returned.
        std::ofstream(path) << "<?xml version=\"1.0\"?>\n<resource version=\"3.0.0.0\">\n"
                            << body << "\n</resource>\n";
        return wxString::FromUTF8(path);
    }
    std::vector<std::string> LogMessages() const
    {
        // Asking for the log makes its frame if there is none yet, so a test about the time before
        // that must not call this.
        std::vector<std::string> messages;
        for (const LogEntry& entry : session->GetScriptDebugLog()->GetModel()->GetEntries())
            messages.push_back(entry.message.utf8_string());
        return messages;
    }
    // Serves one update cycle of the device with these trigger-out words, as the window's update
    // timer would.
    void RunUpdateCycle(uint32_t word0, uint32_t word1 = 0)
    {
        (*triggerOuts)[0] = word0;
        (*triggerOuts)[1] = word1;
        // Trigger scripts run inside this call, so what they log can be checked as soon as it
        // returns.
        device.Lock()->UpdateWireOutsAndTriggerOuts();
    }

    std::shared_ptr<zpTEndpointWords> triggerOuts = std::make_shared<zpTEndpointWords>();
    wxFrame* frame = nullptr;
    zpCTavrelMT device;
    std::unique_ptr<TestSessionHost> host;
    std::unique_ptr<zpCProfileSession> session;
};

TEST_F(ProfileSessionTest, AProfileRunsItsInitScriptAtLoadAndItsTriggerScriptsOnAnUpdate)
{
    ASSERT_TRUE(session->LoadProfile(Fixture("session.xtr")));

    EXPECT_TRUE(session->IsProfileLoaded());
    EXPECT_THAT(host->statusTexts, ElementsAre("Tavrel profile loaded successfully."));
    // The script file the profile uses is listed after the profile itself.
    EXPECT_THAT(session->GetProfileFiles(),
                ElementsAre(Fixture("session.xtr"), Fixture("scripts/session.lua")));
    EXPECT_EQ(session->GetProfileDirectory(), wxString(PROFILE_FIXTURES_DIR) + "/");
    // Two panels, a toggle each in the host's row, the first panel shown.
    ASSERT_EQ(session->GetPanels().size(), 2u);
    ASSERT_EQ(host->toggles.size(), 2u);
    EXPECT_EQ(host->toggles[0], session->GetPanelToggle(0));
    EXPECT_TRUE(host->rowShown);
    EXPECT_TRUE(session->GetPanels()[0]->IsShown());
    EXPECT_FALSE(session->GetPanels()[1]->IsShown());
    EXPECT_EQ(session->FindPanel("panel2"), session->GetPanels()[1]);
    EXPECT_EQ(session->GetRegisteredComponents().size(), 1u);
    // Logged by the init script during the load, before any update was served.
    EXPECT_THAT(LogMessages(), ElementsAre("started true"));

    // 0x1 sets bit 0 of the first word, which has a script; 0x2 below sets bit 1 alone, which has
    // none, so the log stays at two entries.
    RunUpdateCycle(0x1);
    EXPECT_THAT(LogMessages(), ElementsAre("started true", "bit0 96 0"));
    RunUpdateCycle(0x2);
    EXPECT_EQ(LogMessages().size(), 2u) << "no script for bit 1";
}

TEST_F(ProfileSessionTest, UnloadEndsTheScriptsAndAReloadKeepsWhichPanelsAreShown)
{
    ASSERT_TRUE(session->LoadProfile(Fixture("session.xtr")));
    // The opposite of what a fresh load shows, first panel shown and second hidden, so the state
    // found after the reload can only have been carried over.
    session->GetPanels()[0]->Hide();
    session->GetPanels()[1]->Show();

    session->ReloadProfile();
    ASSERT_EQ(session->GetPanels().size(), 2u);
    EXPECT_FALSE(session->GetPanels()[0]->IsShown());
    EXPECT_TRUE(session->GetPanels()[1]->IsShown());
    EXPECT_EQ(host->toggles.size(), 2u) << "the row is built again";
    // The log is kept across a reload, and the init script has run a second time.
    EXPECT_THAT(LogMessages(), ElementsAre("started true", "started true"));
    RunUpdateCycle(0x1);
    EXPECT_THAT(LogMessages(), Contains("bit0 96 0"));

    session->UnloadProfile();
    EXPECT_FALSE(session->IsProfileLoaded());
    EXPECT_TRUE(session->GetPanels().empty());
    EXPECT_TRUE(host->toggles.empty());
    EXPECT_FALSE(host->rowShown);
    EXPECT_EQ(session->GetScriptEngine(), nullptr);
    EXPECT_TRUE(session->GetProfilePath().empty());
    EXPECT_TRUE(session->GetRegisteredComponents().empty());
    // The log can still be read after the unload. Its size is taken first, so that an entry added
    // by the next update would be noticed.
    const size_t logged = LogMessages().size();
    RunUpdateCycle(0x1);
    EXPECT_EQ(LogMessages().size(), logged) << "no trigger script after the unload";
    // The unload emptied the profile path, so this reload has nothing to load and must leave the
    // session unloaded.
    session->ReloadProfile();
    EXPECT_FALSE(session->IsProfileLoaded()) << "nothing to reload";
}

// The log's frame is made when it is first wanted; it then lists what the scripts wrote before,
// the newest row in view, and goes on with what they write after.
TEST_F(ProfileSessionTest, TheScriptDebugLogIsMadeWhenFirstWantedWithEveryEntryWrittenBefore)
{
    // Counts the frames by their title among all top-level windows, so it finds a log frame even
    // if the session does not admit to one.
    const auto logFrames = []
    {
        return std::count_if(wxTopLevelWindows.begin(), wxTopLevelWindows.end(),
                             [](wxWindow* window)
                             { return window->GetLabel() == "Script Debug Log (TEST)"; });
    };
    ASSERT_TRUE(session->LoadProfile(Fixture("session.xtr")));
    // Written and cleared before there is a frame; were the clear lost, this text would come up as
    // the first row below.
    session->ScriptDebugLog("dropped");
    session->ScriptClearDebugLog();
    for (int i = 0; i < 40; ++i)
        session->ScriptDebugLog("entry " + std::to_string(i));
    // HasScriptDebugLog only asks, while GetScriptDebugLog makes the frame, so both checks have to
    // stand before the call below.
    EXPECT_FALSE(session->HasScriptDebugLog());
    EXPECT_EQ(logFrames(), 0);

    zpCScriptDebugLog* log = session->GetScriptDebugLog();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(logFrames(), 1);
    EXPECT_EQ(session->GetScriptDebugLog(), log) << "made once";
    // The cast is unchecked; the next line confirms that the view's model is the log's own before
    // anything is read through it.
    auto* listed = static_cast<zpCLogListModel*>(log->GetView()->GetModel());
    ASSERT_EQ(listed, log->GetModel());
    // Reads the message column through the model's row interface, as the view does, so it covers
    // the row count and the cell values together.
    const auto rows = [listed]
    {
        std::vector<std::string> texts;
        for (unsigned int row = 0; row < listed->GetCount(); ++row)
        {
            wxVariant value;
            listed->GetValueByRow(value, row, 1);
            texts.push_back(value.GetString().utf8_string());
        }
        return texts;
    };
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i)
        expected.push_back("entry " + std::to_string(i));
    EXPECT_EQ(rows(), expected);

    // At 150 pixels, 40 rows would have less than 4 pixels each, so the newest can be in view only
    // if the list has scrolled to it.
    log->SetClientSize(400, 150);
    log->Show();
    const wxDataViewItem newest = listed->GetItem(listed->GetCount() - 1);
    const auto newestArea = [&] { return log->GetView()->GetItemRect(newest, log->GetView()->GetColumn(1)); };
    // The row has no height until the list has laid itself out. The result of the wait needs no
    // check: an empty rectangle intersects nothing, so the expectation below fails by itself.
    WindowTest::PumpUntil([&] { return newestArea().GetHeight() > 0; });
    EXPECT_TRUE(wxRect(log->GetView()->GetClientSize()).Intersects(newestArea()))
        << "the newest entry is in view";

    // From here on the session writes to a log that has its frame, and the new entry has to follow
    // the 40 old ones.
    session->ScriptDebugLog("after");
    expected.push_back("after");
    EXPECT_EQ(rows(), expected);
}

// Runs the cases in order on one session. The missing file has to come last, because the check
// after the loop relies on a profile having been loaded before it.
TEST_F(ProfileSessionTest, TheStatusTextSaysHowTheLoadWent)
{
    struct Case
    {
        const char* what;
        wxString path;
        bool loaded;
        // Empty when the load must not set a status text at all.
        std::vector<wxString> status;
    };
    // The bad element gives a bit but no maximum value. That costs the load its clean status text
    // but does not fail it.
    const Case cases[] = {
        {"a good profile", Fixture("session.xtr"), true, {"Tavrel profile loaded successfully."}},
        {"a profile with a bad element",
         WriteProfile(R"(<object class="zpPanel" name="panel1">
                           <object class="zpDigitDisplay"><endpoint>0x20</endpoint><bit>0</bit></object>
                         </object>)"),
         true,
         {"Tavrel profile loaded but with some errors."}},
        {"a file that is not there", Fixture("no-such.xtr"), false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the texts and the error count below belong to this load alone.
        WindowTest::ClearLog();
        host->statusTexts.clear();
        EXPECT_EQ(session->LoadProfile(c.path), c.loaded);
        EXPECT_EQ(session->IsProfileLoaded(), c.loaded);
        EXPECT_EQ(host->statusTexts, c.status);
        // A failed load logs this error exactly once; a load with a bad element must not log it.
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "The profile you have chosen appears to be invalid."),
                  c.loaded ? 0 : 1);
    }
    EXPECT_TRUE(session->GetPanels().empty()) << "the failed load left the earlier profile unloaded";
}

// A load that fails while it builds a panel's elements has made the panel, with the components
// before the failing one, but never listed it. It goes with the profile all the same, however often
// the load fails, and nothing it registered stays behind.
TEST_F(ProfileSessionTest, APanelWhoseLoadFailedGoesWithTheProfile)
{
    // A valid component placed ahead of the failing one, so that something is already registered
    // when the load breaks off.
    const std::string lamp =
        R"(<object class="zpLED"><endpoint>0x20</endpoint><bit>4</bit><label>Lamp</label></object>)";
    // The radix of 12 makes LoadProfile throw, where other bad elements only change the status
    // text.
    const std::string failing =
        R"(<object class="zpDigitDisplay"><endpoint>0x21</endpoint><bit>0</bit><maxvalue>10</maxvalue><radix>12</radix></object>)";
    struct Case
    {
        const char* what;
        std::string body;
    };
    const Case cases[] = {
        {"the first panel fails", R"(<object class="zpPanel" name="panel1">)" + lamp + failing + "</object>"},
        {"the second panel fails", R"(<object class="zpPanel" name="panel1">)" + lamp +
                                       R"(</object><object class="zpPanel" name="panel2">)" + lamp + failing +
                                       "</object>"},
    };
    // Counts the panels among the frame's children, which also finds a panel the session never
    // listed.
    const auto panelWindows = [this]
    {
        size_t count = 0;
        for (wxWindow* child : frame->GetChildren())
            count += dynamic_cast<zpCPanel*>(child) != nullptr;
        return count;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const wxString profile = WriteProfile(c.body);
        // Loads three times with no unload in between, so a panel left behind by each failure
        // would add up.
        for (int load = 0; load < 3; ++load)
        {
            try
            {
                session->LoadProfile(profile);
                ADD_FAILURE() << "the load ends at the radix";
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "Unsupported radix value: 12.");
            }
        }
        session->UnloadProfile();
        // The panels may go only in a later round of the event loop, so the count is awaited and
        // not read at once.
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return panelWindows() == 0; }))
            << panelWindows() << " panels left in the window";
        EXPECT_TRUE(session->GetRegisteredComponents().empty());
        // A component still registered here would be served after its panel is gone.
        RunUpdateCycle(0x1); // nothing of the panels is served
    }
    // The session must still be usable after six failed loads, with no more than the two panels
    // and one component of this profile.
    ASSERT_TRUE(session->LoadProfile(Fixture("session.xtr")));
    EXPECT_EQ(panelWindows(), 2u) << "a good load after them has its own panels only";
    EXPECT_EQ(session->GetRegisteredComponents().size(), 1u);
}

TEST_F(ProfileSessionTest, TheLongScriptQuestionHoldsTheHostsTimersAndAStoppedScriptStaysStopped)
{
    ASSERT_TRUE(session->LoadProfile(Fixture("session.xtr")));
    // A minute is too long for a tick to fall within the test, so only the running state counts,
    // and the odd value shows later that the interval was restored.
    host->timer.Start(60000);
    // Yes is the answer that stops the script.
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_YES);
    QuestionWatch watch(host->timer);
    {
        // The stepping clock is in use for this one update only. It is declared before the scope
        // that installs it, so it is destroyed after that scope has ended.
        SteppingClock clock;
        const zpPlatform::ScopedClock useClock(clock);
        // 0x4 is bit 2 of the second word, which starts the script named Spin. It loops until the
        // clock has moved five seconds, and the question then opens inside this call.
        RunUpdateCycle(0, 0x4);
    }
    ASSERT_EQ(watch.texts.size(), 1u);
    EXPECT_THAT(watch.texts[0].utf8_string(),
                HasSubstr("The script \"Spin\" has been running for 5 seconds"));
    EXPECT_FALSE(watch.timerRan) << "the timers wait while the question is open";
    EXPECT_TRUE(host->timer.IsRunning()) << "and run again after it";
    // The timer was started again with the interval it had before the question.
    EXPECT_EQ(host->timer.GetInterval(), 60000);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "stopped by the user after running for 5 s"), 1);
    EXPECT_THAT(LogMessages(),
                Contains("The script \"Spin\" was stopped by the user; it is not run again until "
                         "its profile is loaded again."));

    EXPECT_FALSE(session->MayRunCallback("Spin"));
    // The same trigger as before, now on the ordinary clock. The script must not start, so no
    // second question is recorded.
    RunUpdateCycle(0, 0x4);
    EXPECT_EQ(watch.texts.size(), 1u) << "a stopped script is not run again";
    // The stop lasts only as long as the loaded profile. The script is asked about but not
    // triggered again, as it would loop once more.
    session->ReloadProfile();
    EXPECT_TRUE(session->MayRunCallback("Spin")) << "until its profile is loaded again";
}

} // namespace
