// The long-script question as a user meets it, on a screen of its own (run once under a window
// manager and once on a bare screen): the demo's USB 3.0 board runs the demo bitstream, a panel
// shows its counter (wire-out 0x20, which moves every 100 ms), a toggle button clicked with the
// X server's pointer runs a script that holds the program for seconds, and the question that
// comes up is answered by a real key. The counter moves before the click and again after either
// answer: the question pauses the window's timers, and a window left without them would show a
// panel frozen for good.

#include "PanelTest.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "zpCPanelLED.h"
#include "zpCScriptEngine.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

#include <wx/timer.h>

#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace
{

// The user's hand: xdotool moves the X server's pointer and presses its keys.
void Xdo(const std::string& arguments)
{
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Answers the question box with the key from whichever event loop runs while it is up: the box
// takes the X focus first, which no window manager gives it on a bare screen, and gets the key
// again while it stays, since a key sent before it has the focus is lost.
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
        ++m_presses;
        const std::string id = std::to_string(box);
        Xdo("windowfocus --sync " + id + " mousemove --window " + id + " 10 10 key " + m_key);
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

class DemoScriptQuestionDesktopTest : public PanelTest
{
protected:
    DemoScriptQuestionDesktopTest() : m_useBus(bus) { zpInstallUsb3Kind(); }

    void SetUp() override
    {
        PanelTest::SetUp();
        // The question is shown for real and answered by a key.
        WindowTest::AnswerDialogs("wxMessageDialog", wxID_NONE);
        // As `make run` sets up the demo: the board comes up unconfigured, the profile is loaded,
        // then the demo bitstream is downloaded. The platform clock is the real one, so the
        // counter moves with the time the user sees pass.
        zpTUsb3SimBoardOptions options;
        options.bootDesign.reset();
        zpSim::SimulatedBoard made = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "DEMO300001", options);
        bus.Plug(std::move(made.record), std::move(made.personality));
        ASSERT_TRUE(OpenWindow(zpCTavrel::OpenImplementation("DEMO300001")));
        ASSERT_TRUE(Load(WriteProfile(kProfile))) << LogText();
        ASSERT_EQ(holder.Lock()->ConfigureFPGA(TAVREL_DEMO_BITSTREAMS "/demo.bit"), 0);
        ASSERT_TRUE(Panel(0));
        ASSERT_TRUE(WindowTest::WaitUntilOnScreen(Panel(0)));
        WindowTest::Pump(300);
    }

    // The counter's lamps, bit 7 first.
    std::string Lamps() const
    {
        std::string lamps;
        for (zpCPanelLED* led : ComponentsIn<zpCPanelLED>(Panel(0)))
            lamps += led->GetLEDState() ? '1' : '0';
        return lamps;
    }

    // How many different states the lamps show while the event loop runs for the time.
    size_t LampStatesDuring(int ms) const
    {
        std::set<std::string> seen{Lamps()};
        const wxLongLong end = wxGetLocalTimeMillis() + ms;
        while (wxGetLocalTimeMillis() < end)
        {
            WindowTest::Pump(20);
            seen.insert(Lamps());
        }
        return seen.size();
    }

    int64_t FinishedRuns() const
    {
        ScriptValues results;
        window->GetScriptEngine()->RunFunction(results, "Finished", {});
        return results.size() == 1 ? std::get<int64_t>(results[0]) : -1;
    }

    zpSim::SimBus bus;

private:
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
};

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
class EachAnswer : public DemoScriptQuestionDesktopTest, public testing::WithParamInterface<Answer>
{
};

TEST_P(EachAnswer, TheCounterMovesAgainAfterTheAnswer)
{
    const Answer& answer = GetParam();
    ASSERT_EQ(Lamps().size(), 8u);
    ASSERT_GE(LampStatesDuring(1500), 4u) << "the counter moves before the click";

    wxWindow* hold = FindInPanel("hold");
    ASSERT_TRUE(hold);
    const wxPoint centre = hold->GetScreenRect().GetPosition() + hold->GetSize() / 2;
    AnswerQuestion answering(answer.key);
    Xdo("mousemove --sync " + std::to_string(centre.x) + " " + std::to_string(centre.y) + " click 1");
    // The click runs the script inside this loop, the question comes after five seconds and its
    // own loop takes the key; the loop here goes on once the script is over.
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return answering.Presses() > 0; }, 20000)) << "no question came";
    ASSERT_TRUE(WindowTest::PumpUntil([] { return !WindowTest::FindShownWindow("Tavrel Script"); }, 10000))
        << "the question stays after " << answer.key;
    answering.Stop();
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return static_cast<bool>(holder.TryLock()); }, 10000))
        << "the script does not end";
    EXPECT_EQ(FinishedRuns(), answer.finishedRuns);

    EXPECT_GE(LampStatesDuring(1500), 4u) << "the counter moves again after \"" << answer.name << "\"";
}

INSTANTIATE_TEST_SUITE_P(LongScriptQuestion, EachAnswer,
                         testing::Values(Answer{"Let it run", "alt+l", 1},
                                         Answer{"Stop the script", "alt+s", 0}),
                         [](const testing::TestParamInfo<Answer>& info)
                         { return info.param.finishedRuns ? "LetItRun" : "StopTheScript"; });

} // namespace
