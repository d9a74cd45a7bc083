// The long-script question as a user meets it, on a screen of its own (run under a window manager
// and on a bare screen): the demo's USB 3.0 board, a panel with the demo counter's lamps
// (wire-out 0x20, which moves every 100 ms), a toggle button clicked with the X server's pointer
// runs a script that holds the program for seconds, and the question that comes up is answered
// by a real key. The question pauses the window's timers; after either answer each of them runs
// again, or the window would show a frozen counter, sensor values that no longer follow the
// board, or a board whose design came up later and stays "not detected".
//
// The machine may be loaded, so nothing here counts what happens in a fixed time: each check
// waits for what the user would see, with limits far above the timers' periods. A timer left
// stopped never shows it.

#include "DeviceWindowControls.h"
#include "DeviceWindowProfileTest.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "zpCPanelLED.h"
#include "zpCScriptEngine.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// Far above every timer's period (100 ms updates, 250 ms host-interface watch, 1 s sensors),
// so that only a timer that does not run at all misses it, however loaded the machine is.
constexpr int kSeenWithinMs = 30000;

// The user's hand: xdotool moves the X server's pointer and presses its keys.
bool Xdo(const std::string& arguments)
{
    // A bound on the command, so that a window gone in between cannot hold the test.
    const std::string command = "timeout 20 xdotool " + arguments;
    return std::system(command.c_str()) == 0;
}

// Answers the question box with the key from whichever event loop runs while it is up: the box
// takes the X focus first, which no window manager gives it on a bare screen, and gets the key
// again while it stays, since a key sent before it has the focus is lost. A press that fails
// (the box went in between) is tried again at the next tick; whether the box goes is what the
// test checks.
class AnswerQuestion : public wxTimer
{
public:
    explicit AnswerQuestion(std::string key) : m_key(std::move(key)) { Start(300); }
    int Presses() const { return m_presses; }

    void Notify() override
    {
        const unsigned long box = WindowTest::FindShownWindow("Tavrel Script");
        if (!box)
            return;
        const std::string id = std::to_string(box);
        if (Xdo("windowfocus --sync " + id + " mousemove --window " + id + " 10 10 key " + m_key))
            ++m_presses;
    }

private:
    std::string m_key;
    int m_presses = 0;
};

// The script holds the program for seven to eight seconds, past the five after which the
// question comes, and counts the runs that came to their end.
const char* const kProfile = R"(
<object class="zpProfile"><object class="zpScriptCode">
finished = 0
function Hold(button, event)
  local stop = os.time() + 8
  while os.time() &lt; stop do end
  finished = finished + 1
end
function Finished() return finished end
</object></object>
<object class="zpPanel" name="panel1">
  <title>Counter and a long script</title>
  <position>640,40</position>
  <size>360,150</size>
  <object class="zpLED"><endpoint>0x20</endpoint><bit>7</bit><position>20,16</position><size>32,32</size></object>
  <object class="zpLED"><endpoint>0x20</endpoint><bit>6</bit><position>60,16</position><size>32,32</size></object>
  <object class="zpLED"><endpoint>0x20</endpoint><bit>5</bit><position>100,16</position><size>32,32</size></object>
  <object class="zpLED"><endpoint>0x20</endpoint><bit>4</bit><position>140,16</position><size>32,32</size></object>
  <object class="zpLED"><endpoint>0x20</endpoint><bit>3</bit><position>180,16</position><size>32,32</size></object>
  <object class="zpLED"><endpoint>0x20</endpoint><bit>2</bit><position>220,16</position><size>32,32</size></object>
  <object class="zpLED"><endpoint>0x20</endpoint><bit>1</bit><position>260,16</position><size>32,32</size></object>
  <object class="zpLED"><endpoint>0x20</endpoint><bit>0</bit><position>300,16</position><size>32,32</size></object>
  <object class="zpToggleButton" name="hold"><label>Hold</label><endpoint>0x02</endpoint><bit>1</bit>
    <functionname>Hold</functionname><position>20,70</position><size>100,32</size></object>
</object>)";

// One answer: the key that gives it, and the script's runs that came to their end after it.
struct Answer
{
    const char* name;
    const char* key;
    int64_t finishedRuns;
};

void PrintTo(const Answer& answer, std::ostream* out)
{
    *out << answer.name;
}

// Each answer on a window of its own, so that one left frozen does not hide the other.
class ScriptQuestionTest : public DeviceWindowProfileTest, public testing::WithParamInterface<Answer>
{
protected:
    ScriptQuestionTest() : m_useBus(bus) { zpInstallUsb3Kind(); }

    // As `make run` sets up the demo: the board comes up unconfigured and the profile is loaded;
    // then, when `configured`, the demo bitstream is downloaded. The platform clock is the real
    // one, so the counter moves with the time the user sees pass.
    void OpenDemoBoard(bool configured)
    {
        DeviceWindowProfileTest::SetUp();
        // The question is shown for real and answered by a key.
        WindowTest::AnswerDialogs("wxMessageDialog", wxID_NONE);
        zpTUsb3SimBoardOptions options;
        options.bootDesign.reset();
        zpSim::SimulatedBoard made = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "DEMO300001", options);
        m_firmware = static_cast<zpSim::Usb3Firmware*>(made.personality.get());
        bus.Plug(std::move(made.record), std::move(made.personality));
        ASSERT_TRUE(OpenWindow(zpCTavrel::OpenImplementation("DEMO300001")));
        ASSERT_TRUE(Load(WriteProfile(kProfile))) << LogText();
        if (configured)
            ConfigureBehindTheWindow();
        ASSERT_TRUE(Panel(0));
        ASSERT_TRUE(WindowTest::WaitUntilOnScreen(Panel(0)));
    }

    // The demo design comes up on the board without the window's part (as from the board's own
    // flash): only the window's watch can tell.
    void ConfigureBehindTheWindow()
    {
        ASSERT_EQ(holder.Lock()->ConfigureFPGA(TAVREL_DEMO_BITSTREAMS "/demo.bit"), 0);
    }

    // The counter's lamps, bit 7 first.
    std::string Lamps() const
    {
        std::string lamps;
        for (zpCPanelLED* led : ComponentsIn<zpCPanelLED>(Panel(0)))
            lamps += led->GetLEDState() ? '1' : '0';
        return lamps;
    }

    // Whether the lamps change `times` times while the event loop runs, within the limit.
    bool LampsChange(int times) const
    {
        std::string shown = Lamps();
        int changes = 0;
        return WindowTest::PumpUntil(
            [&]
            {
                const std::string now = Lamps();
                if (now != shown)
                {
                    shown = now;
                    ++changes;
                }
                return changes >= times;
            },
            kSeenWithinMs);
    }

    // What the window shows of the board's sensors.
    std::vector<wxString> SensorValues() const
    {
        std::vector<wxString> values;
        for (wxStaticText* label : Controls(window).SensorValues())
            values.push_back(label->GetLabel());
        return values;
    }

    // The board's FPGA die temperature, in sixteenths of a degree, as its controller reports it.
    void SetFpgaTemperature(uint16_t sixteenths)
    {
        m_firmware->SensorBlock()[22] = static_cast<uint8_t>(sixteenths >> 8);
        m_firmware->SensorBlock()[23] = static_cast<uint8_t>(sixteenths);
    }

    // Whether the window shows other sensor values than these, within the limit.
    bool SensorValuesChangeFrom(const std::vector<wxString>& before) const
    {
        return WindowTest::PumpUntil([&] { return SensorValues() != before; }, kSeenWithinMs);
    }

    wxString ConnectionText() const { return Controls(window).ConnectionIndicator()->GetToolTipText(); }

    bool Running(zpCDeviceWindow::TimerId timer) const { return window->GetTimer(timer).IsRunning(); }

    // Clicks "Hold" with the pointer and answers the question that comes with the parameter's
    // key; returns once the script is over and the window is the user's again.
    void HoldAndAnswer()
    {
        const Answer& answer = GetParam();
        wxWindow* hold = FindInPanel("hold");
        ASSERT_TRUE(hold);
        const wxPoint centre = hold->GetScreenRect().GetPosition() + hold->GetSize() / 2;
        AnswerQuestion answering(answer.key);
        ASSERT_TRUE(Xdo(WindowTest::PointerMoveWords(centre) + " click 1"));
        // The click runs the script inside this loop, the question comes after five seconds and
        // its own loop takes the key; the loop here goes on once the script is over.
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return answering.Presses() > 0; }, 60000))
            << "no question came";
        ASSERT_TRUE(WindowTest::PumpUntil([] { return !WindowTest::FindShownWindow("Tavrel Script"); },
                                          kSeenWithinMs))
            << "the question stays after " << answer.key;
        answering.Stop();
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return static_cast<bool>(holder.TryLock()); }, kSeenWithinMs))
            << "the script does not end";
        EXPECT_EQ(FinishedRuns(), answer.finishedRuns);
    }

    zpSim::SimBus bus;

private:
    int64_t FinishedRuns() const
    {
        ScriptValues results;
        Session().GetScriptEngine()->RunFunction(results, "Finished", {});
        return results.size() == 1 ? std::get<int64_t>(results[0]) : -1;
    }

    template <class T> static std::vector<T*> ComponentsIn(wxWindow* parent)
    {
        std::vector<T*> found;
        for (wxWindow* child : parent->GetChildren())
        {
            if (auto* component = dynamic_cast<T*>(child))
                found.push_back(component);
            const std::vector<T*> deeper = ComponentsIn<T>(child);
            found.insert(found.end(), deeper.begin(), deeper.end());
        }
        return found;
    }

    zpPlatform::ScopedUsbBackend m_useBus;
    zpSim::Usb3Firmware* m_firmware = nullptr;
};

// The demo design runs: the update cycle moves the counter, the sensors timer reads the board.
class OnTheRunningDemo : public ScriptQuestionTest
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenDemoBoard(true)); }
};

// The board has no design yet: the host-interface timer watches for one.
class BeforeTheDesignComesUp : public ScriptQuestionTest
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenDemoBoard(false)); }
};

TEST_P(OnTheRunningDemo, TheCounterMovesAgainAfterTheAnswer)
{
    ASSERT_EQ(Lamps().size(), 8u);
    ASSERT_TRUE(LampsChange(3)) << "the counter moves before the click";
    ASSERT_NO_FATAL_FAILURE(HoldAndAnswer());
    EXPECT_TRUE(Running(zpCDeviceWindow::UpdateTimerId));
    EXPECT_TRUE(LampsChange(3)) << "the counter moves again after \"" << GetParam().name << "\"";
}

TEST_P(OnTheRunningDemo, TheSensorValuesFollowTheBoardAgainAfterTheAnswer)
{
    ASSERT_FALSE(SensorValues().empty()) << "the board has sensors";
    std::vector<wxString> before = SensorValues();
    SetFpgaTemperature(25 * 16);
    ASSERT_TRUE(SensorValuesChangeFrom(before)) << "the values follow the board before the click";

    ASSERT_NO_FATAL_FAILURE(HoldAndAnswer());
    EXPECT_TRUE(Running(zpCDeviceWindow::SensorsTimerId));
    before = SensorValues();
    SetFpgaTemperature(30 * 16);
    EXPECT_TRUE(SensorValuesChangeFrom(before))
        << "the values follow the board again after \"" << GetParam().name << "\"";
}

TEST_P(BeforeTheDesignComesUp, ADesignThatComesUpAfterTheAnswerIsDetected)
{
    ASSERT_EQ(ConnectionText(), "Tavrel host interface not detected");
    ASSERT_TRUE(Running(zpCDeviceWindow::HostInterfaceTimerId));

    ASSERT_NO_FATAL_FAILURE(HoldAndAnswer());
    EXPECT_TRUE(Running(zpCDeviceWindow::HostInterfaceTimerId));
    ASSERT_NO_FATAL_FAILURE(ConfigureBehindTheWindow());
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return ConnectionText() == "Tavrel enabled"; }, kSeenWithinMs))
        << "the design that came up after \"" << GetParam().name << "\" is still not detected";
    EXPECT_TRUE(LampsChange(3)) << "the counter of that design moves";
}

const auto kAnswers =
    testing::Values(Answer{"Let it run", "alt+l", 1}, Answer{"Stop the script", "alt+s", 0});

std::string AnswerName(const testing::TestParamInfo<Answer>& info)
{
    return info.param.finishedRuns ? "LetItRun" : "StopTheScript";
}

INSTANTIATE_TEST_SUITE_P(LongScriptQuestion, OnTheRunningDemo, kAnswers, AnswerName);
INSTANTIATE_TEST_SUITE_P(LongScriptQuestion, BeforeTheDesignComesUp, kAnswers, AnswerName);

} // namespace
