// A profile's scripts in the device window: script elements, init and trigger scripts, component
// callbacks with PreventDefault and errors, the script debug log, message boxes and sounds.

#include "DeviceWindowControls.h"
#include "DeviceWindowProfileTest.h"
#include "DisplayTestHelpers.h"

#include "zpCLuaUIScriptEngine.h"
#include "zpCPanelLED.h"
#include "zpCScriptDebugLog.h"
#include "zpCScriptEngine.h"

#include <gmock/gmock.h>

#include "platform/clock.h"

#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <filesystem>
#include <ios>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{

// Drives a device window's scripts from outside: a test opens the window, loads a profile, writes
// wire or trigger words into the recording device's trace and calls RunUpdateCycle. The results
// are read back from the script debug log, the window's error log, the state of a panel's LED and
// the list of message boxes shown. Run executes Lua in the session's own engine, so globals it
// sets steer callbacks in later cycles; it needs a window opened with a device. Scripts that never
// return are tested on a stepping clock, with the answer to the stop question set before the
// script runs.
class ScriptsTest : public DeviceWindowProfileTest
{
protected:
    // Returns copies as UTF-8 in the model's order, so a test can keep the result across a later
    // ClearScriptLog or reload.
    std::vector<std::string> LogMessages() const
    {
        std::vector<std::string> messages;
        for (const LogEntry& entry : Session().GetScriptDebugLog()->GetModel()->GetEntries())
            messages.push_back(entry.message.utf8_string());
        return messages;
    }
    void ClearScriptLog() { Session().ScriptClearDebugLog(); }
    // Runs the statements as a function of the window's engine; "" or the error text.
    std::string Run(const std::string& statements)
    {
        // Compile errors and run-time errors both arrive as exceptions. Turning them into text
        // lets a test compare with "" and have the Lua message printed on a mismatch.
        try
        {
            // The wrapper is a global Lua function replaced by the next call. The line break
            // before "end" keeps a trailing Lua comment in the statements from swallowing it.
            // Assignments without "local" outlive the call, which the tests use to set flags for
            // callbacks.
            Session().GetScriptEngine()->LoadScript("test", "function __test()\n" + statements + "\nend");
            ScriptValues results;
            Session().GetScriptEngine()->RunFunction(results, "__test", {});
        }
        catch (const std::exception& error)
        {
            return error.what();
        }
        return {};
    }
    zpCPanelLED* Lamp()
    {
        // Null unless the first panel has exactly one LED, so a changed profile stops the test at
        // its null check instead of testing some other lamp.
        const std::vector<zpCPanelLED*> leds = ComponentsIn<zpCPanelLED>(Panel(0));
        return leds.size() == 1 ? leds[0] : nullptr;
    }
};

TEST_F(ScriptsTest, EveryScriptElementLoadsAndRuns)
{
    OpenRecordingDevice();
    // The script file is found beside the profile whatever the working directory is.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working directory belongs to the whole process. The load result is kept in a variable
    // and the directory put back before the assertion, because a failing ASSERT leaves the test at
    // once and later tests would run in the wrong folder.
    std::filesystem::current_path(TestFolder());
    const bool loaded = Load(Fixture("scripts.xtr"));
    std::filesystem::current_path(before);
    ASSERT_TRUE(loaded) << LogText();
    ASSERT_TRUE(dynamic_cast<zpCLuaUIScriptEngine*>(Session().GetScriptEngine()));

    // A script-code element without name is the chunk "-1".
    EXPECT_EQ(Run("assert(chunk == '-1', chunk)"), "");
    // Init scripts in file order; the failing second skips the third, once, and the panels stay.
    EXPECT_THAT(LogMessages(), ElementsAre("init1 zpCScriptEvent * true"));
    // The headline and its cause are counted separately, and both must appear exactly once. The
    // debug log check above shows that only the first of the three init scripts got to write its
    // line.
    EXPECT_EQ(
        WindowTest::CountLog(wxLOG_Error, "Profile was loaded, but its initialization script failed.\n\n"),
        1);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "second init broke"), 1);
    EXPECT_NE(Panel(0), nullptr);
    // The list holds what the profile declares, so the third script is counted although it was
    // skipped.
    EXPECT_EQ(Session().GetInitScripts().size(), 3u);
    // The script file is watched with the profile.
    EXPECT_EQ(Session().GetProfileFiles().size(), 2u);
    EXPECT_TRUE(Session().GetProfileFiles()[1].EndsWith("/scripts/helper.lua"));
}

TEST_F(ScriptsTest, TriggerScriptsRunForTheirBits)
{
    OpenRecordingDevice();
    ASSERT_TRUE(Load(Fixture("scripts.xtr"))) << LogText();
    struct Case
    {
        uint32_t word60, word61;
        std::vector<std::string> expected;
    };
    // The expected lines carry the endpoint in decimal, 0x60 as 96 and 0x61 as 97, followed by the
    // script's own bit number. The word 0x3 has bits 0 and 1 set, so two scripts run. Bit 33 lies
    // in the second word at 33 - 32 = 1, hence 0x2; the word 0x1 there would be bit 32, for which
    // no script answers.
    const Case cases[] = {
        {0x3, 0, {"bit0 96 0", "bit1 96 1"}},
        {0x2, 0, {"bit1 96 1"}},
        {0, 0x2, {"bit33 97 33"}}, // bit 33 fires on bit 1
        {0, 0x1, {}},
        {0, 0, {}}, // a zero word is not delivered
    };
    for (const Case& c : cases)
    {
        // Without this the lines of the previous case would be counted again. Both words are then
        // written, zero included, so no case depends on what the one before left behind.
        ClearScriptLog();
        trace->triggerOuts[0] = c.word60;
        trace->triggerOuts[1] = c.word61;
        RunUpdateCycle();
        // The LED's callback runs on every cycle too; keep the trigger scripts' lines.
        std::vector<std::string> triggers;
        for (const std::string& line : LogMessages())
            if (line.rfind("bit", 0) == 0)
                triggers.push_back(line);
        EXPECT_EQ(triggers, c.expected) << std::hex << c.word60 << " " << c.word61;
    }

    // After a reload each trigger script runs once per event, not once per load.
    Session().ReloadProfile();
    // Cleared after the reload, not before it, since loading runs the init scripts again and they
    // write to the same log.
    ClearScriptLog();
    trace->triggerOuts[0] = 0x1;
    RunUpdateCycle();
    const std::vector<std::string> messages = LogMessages();
    // Registrations left over from the first load would make this count 2.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "bit0 96 0"), 1);
}

TEST_F(ScriptsTest, FailingTriggerScriptIsReportedOncePerLoad)
{
    OpenRecordingDevice();
    const wxString profile = WriteProfile(R"(
        <object class="zpProfile">
          <object class="zpScriptCode">function Broken(e) error("trigger broke") end</object>
          <object class="zpTriggerScript"><endpoint>0x60</endpoint><bit>2</bit><functionname>Broken</functionname></object>
        </object>
        <object class="zpPanel" name="panel1"/>)");
    ASSERT_TRUE(Load(profile)) << LogText();
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        // Bit 2 is 0x4. The word is written before each cycle so that all three deliver the
        // trigger, whether or not reading it clears it.
        trace->triggerOuts[0] = 0x4;
        RunUpdateCycle();
    }
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "An unexpected error has occurred: "), 1);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "trigger broke"), 1);
    // Three failing cycles give three debug log entries but a single error in the window's log.
    // The assertion on the size also guards the index 2 below.
    ASSERT_EQ(LogMessages().size(), 3u);
    EXPECT_THAT(LogMessages()[2], HasSubstr("trigger broke"));

    Session().ReloadProfile();
    trace->triggerOuts[0] = 0x4;
    RunUpdateCycle();
    // The window's log is not cleared in this test, so 2 is the one report from the first load
    // plus one from the second.
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "trigger broke"), 2) << "reported again after a reload";
}

TEST_F(ScriptsTest, ComponentCallbackCanPreventTheDefaultAndItsFailureIsShownOncePerLoad)
{
    OpenRecordingDevice();
    ASSERT_TRUE(Load(Fixture("scripts.xtr"))) << LogText();
    zpCPanelLED* lamp = Lamp();
    ASSERT_NE(lamp, nullptr) << LogText();

    ClearScriptLog();
    // 0x10 sets bit 4 alone. The lamp follows it because the callback runs and leaves the default
    // update in place.
    trace->wireOuts[0] = 0x10;
    RunUpdateCycle();
    EXPECT_TRUE(lamp->GetLEDState());
    EXPECT_THAT(LogMessages(), ElementsAre("zpCPanelLED * true"));

    // The fixture's callback reads the globals "prevent" and "lampFails", so the test changes its
    // behaviour between cycles without loading another profile.
    ASSERT_EQ(Run("prevent = true"), "");
    trace->wireOuts[0] = 0;
    RunUpdateCycle();
    // The wire is already 0 here; a lamp that is still lit can only mean that its own update did
    // not take place.
    EXPECT_TRUE(lamp->GetLEDState()) << "the script prevented the LED's own update";

    // A callback that fails on every update is shown once; every failure is in the debug log,
    // and the component does not act on a failed script.
    ASSERT_EQ(Run("prevent = false lampFails = true"), "");
    WindowTest::ClearLog();
    ClearScriptLog();
    for (int cycle = 0; cycle < 5; ++cycle)
        RunUpdateCycle();
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "An unexpected error has occurred: "), 1);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "lamp broke"), 1);
    EXPECT_TRUE(lamp->GetLEDState());
    const std::vector<std::string> messages = LogMessages();
    // Five cycles, five entries: the limit of one report per load applies to the window's error
    // log only.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& line)
                            { return line.find("lamp broke") != std::string::npos; }),
              5);

    // The update cycle goes on past the failing callback: the trigger scripts still run.
    ClearScriptLog();
    // "lampFails" is still true, so the lamp's callback fails in this cycle as well.
    trace->triggerOuts[0] = 0x1;
    RunUpdateCycle();
    EXPECT_THAT(LogMessages(), ::testing::Contains("bit0 96 0"));

    Session().ReloadProfile();
    // Set again because the test must not rely on a Lua global surviving the reload. The count of
    // 2 below is the earlier report plus the new one.
    ASSERT_EQ(Run("lampFails = true"), "");
    RunUpdateCycle();
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "lamp broke"), 2) << "shown again after a reload";
}

// A clock on which every look takes 10 ms, so a script that loops has run for seconds after a
// few million instructions.
class SteppingClock : public zpPlatform::VirtualClock
{
public:
    // The time moves before it is returned, so two looks never give the same value; 500 looks make
    // 5 seconds. The qualified call goes to the base class, as an unqualified one would call this
    // function again without end.
    uint64_t NowMilliseconds() override
    {
        Advance(10);
        return VirtualClock::NowMilliseconds();
    }
};

// Records each message box and whether any timer of the window ran while it was open; the
// window-test main answers it.
class QuestionWatch : public wxModalDialogHook
{
public:
    // The hook is active for exactly the lifetime of the object, so a watch declared in a loop
    // body starts with an empty record on each pass. The window is not owned and must outlive the
    // watch.
    explicit QuestionWatch(const zpCDeviceWindow* window) : m_window(window) { Register(); }
    ~QuestionWatch() override { Unregister(); }

    std::vector<wxString> texts;
    // Stays true once a running timer was seen, even if later dialogs find the timers stopped.
    bool timerRan = false;

protected:
    // Called as a modal dialog is about to open. Only message dialogs add a text, but the timers
    // are looked at for other dialogs too.
    int Enter(wxDialog* dialog) override
    {
        if (auto* message = dynamic_cast<wxMessageDialogBase*>(dialog))
            texts.push_back(message->GetMessage());
        for (auto id : {zpCDeviceWindow::UpdateTimerId, zpCDeviceWindow::SensorsTimerId,
                        zpCDeviceWindow::HostInterfaceTimerId})
            timerRan = timerRan || m_window->GetTimer(id).IsRunning();
        // Tells wxWidgets to go on and show the dialog. Any other value would be taken as its
        // result and the dialog would never open, leaving nothing to answer.
        return wxID_NONE;
    }
    // Pure virtual in the base class, so it must be defined even though closing needs no record.
    void Exit(wxDialog*) override {}

private:
    const zpCDeviceWindow* m_window;
};

TEST_F(ScriptsTest, AScriptThatDoesNotReturnCanBeStopped)
{
    OpenRecordingDevice();
    const char* const spin = R"(<object class="zpScriptCode">function Spin() while true do end end</object>)";
    struct Case
    {
        const char* what;
        std::string profile;
        const char* failure; // where the failure is shown
    };
    // The cases cover three moments at which a script can hang: while its chunk is executed, after
    // the load in an init script, and during an update cycle. The first makes Load throw, while
    // the other two are reported in the window's log.
    const Case cases[] = {
        {"a top level", R"(<object class="zpProfile"><object class="zpScriptCode">while true do end</object>
                           </object><object class="zpPanel" name="panel1"/>)",
         "Executing script \"-1\" failed"},
        {"an init script",
         std::string(R"(<object class="zpProfile">)") + spin +
             R"(<object class="zpInitScript"><functionname>Spin</functionname></object></object>
                <object class="zpPanel" name="panel1"/>)",
         "Profile was loaded, but its initialization script failed."},
        {"a component callback",
         std::string(R"(<object class="zpProfile">)") + spin +
             R"(</object><object class="zpPanel" name="panel1">
                <object class="zpLED"><endpoint>0x20</endpoint><bit>4</bit><functionname>Spin</functionname></object>
                </object>)",
         "An unexpected error has occurred: "},
    };
    for (const Case& c : cases)
    {
        WindowTest::ClearLog();
        // Yes stops the script; No, used in a later test, lets it run on.
        WindowTest::AnswerDialogs("wxMessageDialog", wxID_YES);
        QuestionWatch watch(window);
        std::string error;
        {
            // The clock is declared before the object that installs it, so it is destroyed after
            // the previous clock is back in place. The inner block ends the stepping time before
            // the checks begin.
            SteppingClock clock;
            const zpPlatform::ScopedClock useClock(clock);
            try
            {
                Load(WriteProfile(c.profile));
                // Only the component callback needs this cycle to start. For the top level case
                // Load has thrown and this line is not reached.
                RunUpdateCycle();
            }
            catch (const std::exception& e)
            {
                error = e.what();
            }
        }
        // One question per hang. The assertion also protects the access to the first text below.
        ASSERT_EQ(watch.texts.size(), 1u) << c.what;
        EXPECT_THAT(watch.texts[0].utf8_string(), HasSubstr("has been running for 5 seconds")) << c.what;
        EXPECT_FALSE(watch.timerRan) << c.what << ": the timers wait while the question is open";
        // A thrown error is not in the window's log, so the text to search is the exception's if
        // there was one and the log otherwise.
        const std::string shown = error.empty() ? LogText() : error;
        EXPECT_THAT(shown, HasSubstr(c.failure)) << c.what;
        EXPECT_THAT(shown, HasSubstr("stopped by the user after running for 5 s")) << c.what;
    }
    // The engine takes calls again.
    EXPECT_EQ(Run("x = 1"), "");
    // The answer set here outlives the loop, so it is put back to cancel at the end.
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_CANCEL);
}

// A display callback or a trigger script that never returns comes back at every update: once
// the user stopped it, it is not run again until the profile is loaded again.
TEST_F(ScriptsTest, AStoppedScriptIsNotRunAgainUntilItsProfileIsLoadedAgain)
{
    OpenRecordingDevice();
    // The zpProfile element is left open on purpose: the first case closes it at once, the second
    // adds its trigger scripts before closing it.
    const std::string script =
        R"(<object class="zpProfile"><object class="zpScriptCode">function Spin() while true do end end
           function Quick() calls = (calls or 0) + 1 end</object>)";
    struct Case
    {
        const char* what;
        std::string profile;
    };
    const Case cases[] = {
        {"a component callback", script + R"(</object><object class="zpPanel" name="panel1">
            <object class="zpLED"><endpoint>0x20</endpoint><bit>4</bit><functionname>Spin</functionname></object>
            <object class="zpLED"><endpoint>0x21</endpoint><bit>0</bit><functionname>Quick</functionname></object>
            </object>)"},
        {"a trigger script", script + R"(<object class="zpTriggerScript"><endpoint>0x60</endpoint><bit>0</bit>
            <functionname>Spin</functionname></object>
            <object class="zpTriggerScript"><endpoint>0x60</endpoint><bit>1</bit>
            <functionname>Quick</functionname></object></object>
            <object class="zpPanel" name="panel1"/>)"},
    };
    const std::string note =
        "The script \"Spin\" was stopped by the user; it is not run again until its profile is loaded again.";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WindowTest::AnswerDialogs("wxMessageDialog", wxID_YES);
        QuestionWatch watch(window);
        ASSERT_TRUE(Load(WriteProfile(c.profile))) << LogText();
        ClearScriptLog();
        // Runs the given number of updates on stepping time. The word 0x3 triggers bits 0 and 1,
        // so in the second case Spin and Quick are both due in each cycle; in the first case the
        // LEDs' callbacks are called by the update itself.
        const auto cycles = [&](int count)
        {
            SteppingClock clock;
            const zpPlatform::ScopedClock useClock(clock);
            for (int i = 0; i < count; ++i)
            {
                trace->triggerOuts[0] = 0x3;
                RunUpdateCycle();
            }
        };
        // The first cycle runs Spin until it is stopped, and the other three must pass it over.
        // One question in four cycles shows this.
        cycles(4);
        EXPECT_EQ(watch.texts.size(), 1u) << "asked once, not at every update";
        EXPECT_FALSE(Session().MayRunCallback("Spin"));
        EXPECT_TRUE(Session().MayRunCallback("Quick"));
        const std::vector<std::string> messages = LogMessages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), note), 1);
        // Quick counts its calls in a Lua global. Stopping Spin may cost it at most one of the
        // four cycles, so at least 3 are required; the count is passed to assert as the message.
        EXPECT_EQ(Run("assert(calls >= 3, calls)"), "") << "the other scripts run on";

        // Loading again forgets which scripts were stopped. The answer is still Yes, so the next
        // cycle asks a second time and stops Spin again.
        Session().ReloadProfile();
        EXPECT_TRUE(Session().MayRunCallback("Spin"));
        cycles(1);
        EXPECT_EQ(watch.texts.size(), 2u) << "a new load runs it again";
        window->UnloadProfile();
    }
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_CANCEL);
}

// A callback the user stopped decides nothing from then on, as one that failed: its component
// does not act on the updates it would have been called for.
TEST_F(ScriptsTest, AStoppedCallbacksComponentDoesNotActOnItsOwn)
{
    OpenRecordingDevice();
    const std::string profile =
        R"(<object class="zpProfile"><object class="zpScriptCode">function Spin() while true do end end</object>
           </object><object class="zpPanel" name="panel1">
           <object class="zpLED"><endpoint>0x20</endpoint><bit>4</bit><functionname>Spin</functionname></object>
           </object>)";
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_YES);
    QuestionWatch watch(window);
    ASSERT_TRUE(Load(WriteProfile(profile))) << LogText();
    zpCPanelLED* lamp = Lamp();
    ASSERT_NE(lamp, nullptr) << LogText();
    // The starting state matters: the checks below prove that the lamp never lights, which means
    // nothing if it was lit by the load.
    ASSERT_FALSE(lamp->GetLEDState());
    {
        SteppingClock clock;
        const zpPlatform::ScopedClock useClock(clock);
        // Bit 4 is the lamp's own bit, so without a callback this word would light it.
        trace->wireOuts[0] = 0x10;
        RunUpdateCycle();
    }
    ASSERT_EQ(watch.texts.size(), 1u);
    ASSERT_FALSE(Session().MayRunCallback("Spin"));
    EXPECT_FALSE(lamp->GetLEDState()) << "the stopped call decided nothing";

    // The word changes on each pass, giving the lamp both rising and falling edges to ignore. The
    // loop runs without the stepping clock because Spin must not start at all here.
    for (const uint32_t wires : {0x0u, 0x10u, 0x0u, 0x10u})
    {
        trace->wireOuts[0] = wires;
        RunUpdateCycle();
        EXPECT_FALSE(lamp->GetLEDState()) << "wires " << wires;
    }
    EXPECT_EQ(watch.texts.size(), 1u) << "not asked again";
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_CANCEL);
}

TEST_F(ScriptsTest, AScriptLetRunIsAskedAboutAgainAndEnds)
{
    OpenRecordingDevice();
    ASSERT_TRUE(Load(Fixture("scripts.xtr"))) << LogText();
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_NO);
    QuestionWatch watch(window);
    std::string error;
    {
        SteppingClock clock;
        const zpPlatform::ScopedClock useClock(clock);
        // About 30 virtual seconds of looking at the clock.
        error = Run("for i = 1, 30000000 do end");
    }
    // The loop ended by itself, so answering No must not leave an error behind.
    EXPECT_EQ(error, "");
    EXPECT_GE(watch.texts.size(), 4u);
    EXPECT_LE(watch.texts.size(), 7u);
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_CANCEL);
}

TEST_F(ScriptsTest, BadScriptsInterruptTheLoadWithAClearError)
{
    OpenRecordingDevice();
    struct Case
    {
        const char* element;
        const char* error;
    };
    // The quoted name appears twice in the first two messages: as the script's name and as Lua's
    // chunk name, followed by the line number 1. "Loading" stands for code that does not compile,
    // "Executing" for code that compiles and then raises an error.
    const Case cases[] = {
        {R"(<object class="zpScriptCode" name="broken">function (</object>)",
         "Loading script \"broken\" failed: syntax error ([string \"broken\"]:1:"},
        {R"(<object class="zpScriptCode" name="raises">error("at load")</object>)",
         "Executing script \"raises\" failed: run-time error ([string \"raises\"]:1: at load)"},
        {R"(<object class="zpScriptFile"><file>no/such.lua</file></object>)", "no/such.lua\" not found"},
        // A folder is found, then cannot be read: the panel file's own folder, and the empty name.
        {R"(<object class="zpScriptFile"><file>.</file></object>)", "Is a directory"},
        {R"(<object class="zpScriptFile"><file></file></object>)", "Is a directory"},
    };
    for (const Case& c : cases)
    {
        const wxString profile = WriteProfile(std::string("<object class=\"zpProfile\">") + c.element +
                                              "</object>"
                                              "<object class=\"zpPanel\" name=\"panel1\"/>");
        try
        {
            // Must throw. If it returns, the next line records a failure naming the element, and
            // the loop still goes on to the remaining cases.
            Load(profile);
            ADD_FAILURE() << c.element;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_THAT(error.what(), HasSubstr(c.error));
        }
    }
    // The resource error of a script file without a file.
    WindowTest::ClearLog();
    // A missing file element differs from the empty one above: it is logged as a resource error
    // and the load still succeeds.
    ASSERT_TRUE(Load(WriteProfile(R"(<object class="zpProfile"><object class="zpScriptFile"/></object>
                                     <object class="zpPanel" name="panel1"/>)")));
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "\"file\" element is required inside \"zpScriptFile\"."), 1);
}

TEST_F(ScriptsTest, WithoutADeviceScriptsAreIgnoredButListed)
{
    OpenWindowWithoutDevice();
    ASSERT_TRUE(Load(Fixture("scripts.xtr"))) << LogText();
    // No engine exists without a device, so Run cannot be used in this test. The script elements
    // are still parsed, which is why both lists are filled while the debug log stays empty.
    EXPECT_EQ(Session().GetScriptEngine(), nullptr);
    EXPECT_EQ(Session().GetInitScripts().size(), 3u);
    EXPECT_EQ(Session().GetTriggerScripts().size(), 3u);
    EXPECT_TRUE(LogMessages().empty());
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "initialization script failed"), 0);
}

// --- What scripts reach through zpUI ------------------------------------------------------------

TEST_F(ScriptsTest, MessageBoxResultsAsScriptsSeeThem)
{
    OpenRecordingDevice();
    ASSERT_TRUE(Load(Fixture("scripts.xtr"))) << LogText();
    // Each pair is the button that closes the dialog and the number the script receives. Abort has
    // no number of its own and arrives as 16, the same as cancel.
    const std::pair<int, int> cases[] = {
        {wxID_YES, 2}, {wxID_OK, 4}, {wxID_NO, 8}, {wxID_CANCEL, 16}, {wxID_ABORT, 16}};
    for (const auto& [button, result] : cases)
    {
        WindowTest::AnswerDialogs("wxMessageDialog", button);
        // The comparison happens inside Lua, so a wrong number comes back as the text of a failed
        // assert.
        EXPECT_EQ(Run("assert(zpUI:MessageBox('Go?', ZephlonUI.YES_NO) == " + std::to_string(result) + ")"),
                  "")
            << button;
    }
    const std::vector<wxString> texts = WindowTest::RecordedDialogTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Go?"), texts.end());
}

TEST_F(ScriptsTest, PlayingAMissingSoundIsAScriptError)
{
    OpenRecordingDevice();
    ASSERT_TRUE(Load(Fixture("scripts.xtr"))) << LogText();
    EXPECT_THAT(Run("zpUI:PlaySound('no-such-sound.wav')"),
                HasSubstr("(Failed to play the sound \"no-such-sound.wav\".)"));
    EXPECT_EQ(Run("zpUI:PlaySound()"), "");
    // The call without a file name rings the bell, and the failed call left no entry among the
    // played sounds.
    EXPECT_THAT(sounds->played, ElementsAre("bell"));
}

TEST_F(ScriptsTest, DebugLogCollectsWhileHiddenAndTheMenuTogglesIt)
{
    OpenRecordingDevice();
    ASSERT_TRUE(Load(Fixture("scripts.xtr"))) << LogText();
    zpCScriptDebugLog* log = Session().GetScriptDebugLog();
    ASSERT_FALSE(log->IsShown());
    EXPECT_EQ(log->GetTitle(), wxString::Format("Script Debug Log (%s)", window->GetSerialNumber()));
    ClearScriptLog();
    // Four calls but three entries: print goes to the standard output and not to the debug log.
    EXPECT_EQ(Run("DebugLog('a') DebugLogValue('x', 5) DebugPrintf('%d/%s', 3, 'b') print('to stdout')"), "");
    EXPECT_THAT(LogMessages(), ElementsAre("a", "x (number) = 5", "3/b"));

    // The menu is built anew for each look, because its label depends on whether the log is shown
    // at that moment.
    auto label = [this]
    {
        std::unique_ptr<wxMenu> menu = window->CreatePanelMenu();
        return menu->GetLabelText(zpCDeviceWindow::MenuToggleScriptLog);
    };
    EXPECT_EQ(label(), "Show script debug log");
    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuToggleScriptLog));
    EXPECT_TRUE(log->IsShown());
    EXPECT_EQ(label(), "Hide script debug log");
    // The three rows were written while the window was hidden, and they must be there when it is
    // first shown.
    EXPECT_EQ(log->GetView()->GetModel() ? log->GetModel()->GetCount() : 0u, 3u);
    WaitUntilMapped(log);
    // Closing hides the window and does not destroy it, so the pointer stays valid and the rows
    // are kept for the next time it is shown.
    log->Close();
    EXPECT_FALSE(log->IsShown()) << "closing hides";
    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuToggleScriptLog));
    EXPECT_EQ(log->GetModel()->GetCount(), 3u) << "the same rows again";

    for (int i = 0; i < 10; ++i)
        Session().ScriptDebugLog("row");
    EXPECT_EQ(Run("ClearDebugLog()"), "");
    EXPECT_EQ(log->GetModel()->GetCount(), 0u);
    // The byte 0xff cannot occur in UTF-8. The entry is kept with an empty message, and the one
    // after it is logged as usual.
    Session().ScriptDebugLog("\xff not UTF-8");
    Session().ScriptDebugLog("next");
    EXPECT_THAT(LogMessages(), ElementsAre("", "next"));
}

TEST_F(ScriptsTest, DebugLogKeepsItsNewestEntriesAndSaysWhenOlderWereDropped)
{
    OpenWindowWithoutDevice();
    zpCLogListModel* model = Session().GetScriptDebugLog()->GetModel();
    // Adds up the characters of all entries, the note about dropped ones included, since that note
    // counts towards the limit too.
    const auto characters = [model]
    {
        size_t total = 0;
        for (const LogEntry& entry : model->GetEntries())
            total += entry.message.length();
        return total;
    };
    struct Case
    {
        const char* what;
        size_t count;
        size_t length;
        size_t kept; // entries after the note
    };
    // The note takes one row of the entry limit, hence MAX_ENTRIES - 1. In the second case a
    // message is first cut to MAX_MESSAGE_LENGTH, and the quotient says how many such messages
    // fit; one is taken off because the note needs room as well.
    const Case cases[] = {
        {"many short entries", zpCLogListModel::MAX_ENTRIES + 500, 10, zpCLogListModel::MAX_ENTRIES - 1},
        {"entries of a megabyte", 200, 1024 * 1024,
         zpCLogListModel::MAX_CHARACTERS / zpCLogListModel::MAX_MESSAGE_LENGTH - 1},
    };
    for (const Case& c : cases)
    {
        Session().ScriptClearDebugLog();
        // The number comes first so that it survives the cutting of a long message and tells which
        // entries were kept.
        for (size_t i = 0; i < c.count; ++i)
            Session().ScriptDebugLog(std::to_string(i) + ":" + std::string(c.length, 'm'));
        const std::deque<LogEntry>& entries = model->GetEntries();
        ASSERT_EQ(entries.size(), c.kept + 1) << c.what;
        EXPECT_EQ(model->GetCount(), entries.size()) << c.what << ": the view has as many rows";
        EXPECT_EQ(entries.front().message, zpCLogListModel::DroppedNote()) << c.what;
        EXPECT_TRUE(entries.back().message.StartsWith(std::to_string(c.count - 1) + ":")) << c.what;
        // The kept entries are the last ones without a gap. For the short entries the oldest is
        // number (MAX_ENTRIES + 500) - (MAX_ENTRIES - 1) = 501, right behind the note.
        EXPECT_TRUE(entries[1].message.StartsWith(std::to_string(c.count - c.kept) + ":")) << c.what;
        EXPECT_LE(characters(), zpCLogListModel::MAX_CHARACTERS) << c.what;
        for (const LogEntry& entry : entries)
            ASSERT_LE(entry.message.length(), zpCLogListModel::MAX_MESSAGE_LENGTH) << c.what;
    }
    EXPECT_THAT(zpCLogListModel::DroppedNote().utf8_string(), HasSubstr("Older entries were dropped"));
    // Clearing starts over without the note.
    Session().ScriptClearDebugLog();
    Session().ScriptDebugLog("fresh");
    EXPECT_THAT(LogMessages(), ElementsAre("fresh"));
}

TEST_F(ScriptsTest, DebugLogRowsShowTheirTime)
{
    OpenWindowWithoutDevice();
    zpCScriptDebugLog* log = Session().GetScriptDebugLog();
    // There is no serial number without a device, so the brackets in the title are empty.
    EXPECT_EQ(log->GetTitle(), "Script Debug Log ()");
    // The last argument is 45 milliseconds, which must be padded to ".045"; ".45" would read as
    // 450.
    const wxDateTime at(3, wxDateTime::Jan, 2026, 14, 3, 7, 45);
    EXPECT_EQ(zpCLogListModel::FormatTimestamp(at), "[14:03:07.045]");
    // Appended straight to the model with a fixed time, since an entry made through the session
    // would not have a predictable one.
    log->GetModel()->Append({wxDateTime(1, wxDateTime::Jan, 2026, 9, 0, 0, 0), "abc"});
    EXPECT_EQ(log->GetRowDetails(0), "Message: \"abc\"\nTimestamp: [09:00:00.000]");
    wxVariant value;
    log->GetModel()->GetValueByRow(value, 0, 1);
    EXPECT_EQ(value.GetString(), "abc");
    EXPECT_EQ(log->GetModel()->GetColumnType(0), "wxDataViewIconText");
    // The model has the columns 0 for the time and 1 for the message, so 2 is the first index out
    // of range.
    EXPECT_THROW(log->GetModel()->GetColumnType(2), std::runtime_error);
}

} // namespace
