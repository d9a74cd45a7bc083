// Push, toggle and trigger buttons and the toggle check: what each user action writes to the
// device, the script callback around it (a script of the profile calls it in the scripting
// floor's tests), and elements the load refuses.

#include "InputTest.h"
#include "zpCPanelPushbutton.h"
#include "zpCPanelToggleButton.h"
#include "zpCPanelToggleCheck.h"
#include "zpCPanelTriggerButton.h"
#include "zpCScriptEngine.h"

#include <wx/tooltip.h>

#include <stdexcept>

namespace
{

// One element for each situation the tests need: bits at both ends of the word, a bit number above
// 31, an endpoint that is not a wire-in, an element with only a name, and one with only a script
// function. The wire-ins in use are 0x00 to 0x04, the same five that SetUp fills.
const char BUTTONS[] = R"(
  <object class="zpPushbutton" name="push"><label>Push</label><endpoint>0x00</endpoint><bit>3</bit></object>
  <object class="zpPushbutton" name="push31"><endpoint>0x01</endpoint><bit>31</bit></object>
  <object class="zpToggleButton" name="toggle"><endpoint>0x02</endpoint><bit>5</bit></object>
  <object class="zpToggleCheck" name="check"><endpoint>0x03</endpoint><bit>0</bit></object>
  <object class="zpTriggerButton" name="trigger"><endpoint>0x40</endpoint><bit>7</bit></object>
  <object class="zpPushbutton" name="bit40"><endpoint>0x04</endpoint><bit>40</bit></object>
  <object class="zpPushbutton" name="wireout"><endpoint>0x20</endpoint><bit>1</bit></object>
  <object class="zpToggleCheck" name="nameonly"/>
  <object class="zpPushbutton" name="scriptonly"><functionname>f</functionname></object>
)";

class ButtonsTest : public InputTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, as the device is opened on top of what it prepares.
        InputTest::SetUp();
        OpenRecordingDevice();
        // Bits other components set earlier go out again unchanged.
        auto device = holder.Lock();
        // This only changes the cached words. Nothing is sent, so the tests can count sends from
        // 0. The pattern in the upper half shows up any write that reaches beyond its mask.
        for (int endpoint = 0; endpoint < 5; ++endpoint)
            device->SetWireInValue(endpoint, 0x12340000);
    }
};

// Walks through press and release, or on and off, for each wire-in control. Every action must
// cause exactly one send, change one bit of one word and leave the other four words alone.
TEST_F(ButtonsTest, EachActionWritesOneBitUnderItsMask)
{
    LoadPanel(BUTTONS);
    struct Step
    {
        const char* control;
        wxEventType event;
        int state; // for the toggle and the check: the state the user gave it
        int endpoint;
        uint32_t word;
    };
    // The words follow from the seed 0x12340000: bit 3 adds 0x8, bit 5 adds 0x20, and bit 31 turns
    // the leading 1 into 9, giving 0x92340000. Bit 40 becomes 40 % 32 = 8 and adds 0x100. The
    // order matters, as each second step clears what the one before it set.
    const Step steps[] = {
        {"push", wxEVT_LEFT_DOWN, 0, 0, 0x12340008},
        {"push", wxEVT_LEFT_UP, 0, 0, 0x12340000},
        {"push31", wxEVT_LEFT_DOWN, 0, 1, 0x92340000},
        {"push31", wxEVT_LEFT_UP, 0, 1, 0x12340000},
        {"toggle", wxEVT_TOGGLEBUTTON, 1, 2, 0x12340020},
        {"toggle", wxEVT_TOGGLEBUTTON, 0, 2, 0x12340000},
        {"check", wxEVT_CHECKBOX, 1, 3, 0x12340001},
        {"check", wxEVT_CHECKBOX, 0, 3, 0x12340000},
        // The mask is 1 << (bit % 32).
        {"bit40", wxEVT_LEFT_DOWN, 0, 4, 0x12340100},
        {"bit40", wxEVT_LEFT_UP, 0, 4, 0x12340000},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::string(step.control) + " " + std::to_string(step.state));
        wxWindow* control = FindInPanel(step.control);
        ASSERT_NE(control, nullptr);
        const size_t before = Sends();
        // A hand-made event does not change the control as a real click would, so the state is set
        // first. The handler takes the state from the control.
        if (auto* toggle = dynamic_cast<wxToggleButton*>(control))
            toggle->SetValue(step.state != 0);
        if (auto* check = dynamic_cast<wxCheckBox*>(control))
            check->SetValue(step.state != 0);
        if (step.event == wxEVT_LEFT_DOWN || step.event == wxEVT_LEFT_UP)
            Mouse(control, step.event);
        else
            Command(control, step.event, step.state);
        // Checked before the words are read, so that LastSent surely speaks of this action and not
        // of an earlier one.
        ASSERT_EQ(Sends(), before + 1);
        EXPECT_EQ(LastSent(step.endpoint), step.word);
        // An update sends all wire-in words together, so the untouched ones can be checked from
        // the same send.
        for (int other = 0; other < 5; ++other)
        {
            if (other == step.endpoint)
                continue;
            EXPECT_EQ(LastSent(other), 0x12340000u) << "endpoint " << other;
        }
    }
    EXPECT_TRUE(trace->triggerIns.empty());
}

// A trigger is a single pulse with no state to take back, so the release adds nothing. It goes out
// by its own call and leaves the wire-in send count at 0.
TEST_F(ButtonsTest, TriggerButtonPulsesItsBitOnThePressOnly)
{
    LoadPanel(BUTTONS);
    wxWindow* trigger = FindInPanel("trigger");
    Mouse(trigger, wxEVT_LEFT_DOWN);
    Mouse(trigger, wxEVT_LEFT_UP);
    EXPECT_EQ(trace->triggerIns, (std::vector<std::pair<int32_t, int32_t>>{{0x40, 7}}));
    EXPECT_EQ(Sends(), 0u);
}

// Loading must not disturb the device: the controls start off without writing that state. The push
// and trigger buttons act on mouse down and up, so a bare button event passes them by.
TEST_F(ButtonsTest, NothingIsWrittenAtLoadOrByKeyboardActivation)
{
    LoadPanel(BUTTONS);
    EXPECT_EQ(Sends(), 0u);
    EXPECT_TRUE(trace->triggerIns.empty());
    // The space key activates a button with a click, which the buttons do not act on.
    Command(FindInPanel("push"), wxEVT_BUTTON);
    Command(FindInPanel("trigger"), wxEVT_BUTTON);
    EXPECT_EQ(Sends(), 0u);
    EXPECT_TRUE(trace->triggerIns.empty());
    EXPECT_FALSE(Find<zpCPanelToggleButton>("toggle")->GetValue());
    EXPECT_FALSE(Find<zpCPanelToggleCheck>("check")->GetValue());
}

// When the system takes the pointer away, no mouse up will arrive. The capture-lost event
// therefore has to act as the release, or the bit would stay set on the device.
TEST_F(ButtonsTest, ALostPointerGrabReleasesAHeldPushButton)
{
    LoadPanel(BUTTONS);
    auto* push = Find<zpCPanelPushbutton>("push");
    Mouse(push, wxEVT_LEFT_DOWN);
    EXPECT_TRUE(push->IsPressed());
    wxMouseCaptureLostEvent lost(push->GetId());
    Send(push, lost);
    EXPECT_FALSE(push->IsPressed());
    // One send for the press and one for the forced release; the second brings bit 3 back from
    // 0x12340008 to the seed.
    ASSERT_EQ(Sends(), 2u);
    EXPECT_EQ(LastSent(0), 0x12340000u);
    // Not held: nothing to release.
    Send(push, lost);
    EXPECT_EQ(Sends(), 2u);
}

TEST_F(ButtonsTest, AnEndpointOutsideTheKindsRangeLeavesTheCacheAsItWas)
{
    LoadPanel(BUTTONS);
    Mouse(FindInPanel("wireout"), wxEVT_LEFT_DOWN);
    // The device refuses 0x20 as a wire-in, and the unchanged words still go out.
    ASSERT_EQ(Sends(), 1u);
    for (int endpoint = 0; endpoint < 5; ++endpoint)
        EXPECT_EQ(LastSent(endpoint), 0x12340000u);
}

// Five elements give four errors, in document order: "a" lacks its bit, "b" its endpoint, "c" has
// neither a binding nor a function, and "e" names an unknown style. The first three are not
// created. "d" is accepted without an error, and "e" is created in spite of its own.
TEST_F(ButtonsTest, CheckedElementsAreReportedAndSkipped)
{
    LoadPanel(R"(
      <object class="zpPushbutton" name="a"><endpoint>0x00</endpoint></object>
      <object class="zpToggleButton" name="b"><bit>2</bit></object>
      <object class="zpTriggerButton" name="c"/>
      <object class="zpToggleCheck" name="d"/>
      <object class="zpPushbutton" name="e"><label>E</label><endpoint>0x00</endpoint><bit>1</bit>
        <style>wxBU_LEFT</style></object>)");
    const std::vector<wxString> errors = ResourceErrors();
    ASSERT_EQ(errors.size(), 4u) << LogText();
    EXPECT_TRUE(errors[0].Contains("\"bit\" must be also set if \"endpoint\" is specified.")) << errors[0];
    EXPECT_TRUE(errors[1].Contains("\"endpoint\" must be set if \"bit\" is specified.")) << errors[1];
    EXPECT_TRUE(errors[2].Contains("Either \"endpoint\"/\"bit\" or \"functionname\"")) << errors[2];
    // No style names are registered: the flag is unknown and the style stays 0.
    EXPECT_TRUE(errors[3].Contains("wxBU_LEFT")) << errors[3];
    EXPECT_EQ(FindInPanel("a"), nullptr);
    EXPECT_EQ(FindInPanel("b"), nullptr);
    EXPECT_EQ(FindInPanel("c"), nullptr);
    // A name alone is enough for the check box, which then does nothing.
    auto* check = Find<zpCPanelToggleCheck>("d");
    ASSERT_NE(check, nullptr);
    // Set and sent like a user's click, to show that an unbound check box takes the action without
    // a send.
    check->SetValue(true);
    Command(check, wxEVT_CHECKBOX, 1);
    EXPECT_EQ(Sends(), 0u);
    auto* e = Find<zpCPanelPushbutton>("e");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetLabel(), "E");
    EXPECT_EQ(e->GetWindowStyleFlag() & wxBU_ALIGN_MASK, 0);
    EXPECT_TRUE(window->HadErrors());
}

// Covers a tip with text, no tip element, and an empty one. In all three a tooltip object must
// exist, so code that fetches it gets no null pointer.
TEST_F(ButtonsTest, EveryButtonCarriesATooltipEvenWhenEmpty)
{
    LoadPanel(R"(
      <object class="zpToggleCheck" name="tip"><tooltip>Bit 0</tooltip></object>
      <object class="zpToggleCheck" name="none"/>
      <object class="zpToggleButton" name="empty"><functionname>f</functionname><tooltip></tooltip></object>)");
    for (const char* name : {"tip", "none", "empty"})
    {
        wxWindow* control = FindInPanel(name);
        ASSERT_NE(control, nullptr) << name;
        ASSERT_NE(control->GetToolTip(), nullptr) << name;
        EXPECT_EQ(control->GetToolTip()->GetTip(), std::string(name) == "tip" ? "Bit 0" : "") << name;
    }
}

// The script callback: its arguments, the lock around it, and PreventDefault.

TEST_F(ButtonsTest, TheCallbackGetsTheComponentAndItsEventUnderTheLock)
{
    LoadPanel(BUTTONS);
    // Works on the same holder as the window, which lets it record whether the device was locked
    // at the moment of the call.
    RecordingScriptEngine engine(holder);
    struct Case
    {
        const char* control;
        wxEventType event;
        const char* type;
    };
    const Case cases[] = {
        {"push", wxEVT_LEFT_DOWN, "zpCPanelPushbutton *"},
        {"push", wxEVT_LEFT_UP, "zpCPanelPushbutton *"},
        {"toggle", wxEVT_TOGGLEBUTTON, "zpCPanelToggleButton *"},
        {"check", wxEVT_CHECKBOX, "zpCPanelToggleCheck *"},
        {"trigger", wxEVT_LEFT_DOWN, "zpCPanelTriggerButton *"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.control);
        wxWindow* control = FindInPanel(c.control);
        // A cross-cast: the control classes have a wxWindow side and a zpCPanelElement side, and
        // only dynamic_cast gets from one to the other.
        auto* element = dynamic_cast<zpCPanelElement*>(control);
        engine.Attach(*element);
        // The engine lives through the whole loop and "push" comes up twice, so old records are
        // dropped to make calls[0] belong to this action.
        engine.calls.clear();
        if (c.event == wxEVT_LEFT_DOWN || c.event == wxEVT_LEFT_UP)
            Mouse(control, c.event);
        else
            Command(control, c.event);
        ASSERT_EQ(engine.calls.size(), 1u);
        const RecordedCallback& call = engine.calls[0];
        EXPECT_EQ(call.function, "f");
        EXPECT_EQ(call.componentType, c.type);
        EXPECT_EQ(call.eventType, "zpCCallbackEvent *");
        EXPECT_TRUE(call.deviceWasLocked);
    }
    // The engine sees the lock held during the call; this sees that it did not outlive the
    // handler.
    EXPECT_TRUE(holder.TryLock()) << "released after each action";
}

// The component travels as a void pointer and is cast back by its type name. With several base
// classes a pointer to a base may hold another address, so the pointer handed over must be that of
// the full class.
TEST_F(ButtonsTest, TheComponentArgumentIsTheComponentItself)
{
    LoadPanel(BUTTONS);
    RecordingScriptEngine engine(holder);
    auto* push = Find<zpCPanelPushbutton>("push");
    engine.Attach(*push);
    // Only the address is kept, for comparing. The lock taken here ends with the statement, before
    // the press needs it.
    zpCTavrel* device = holder.Lock().get();
    engine.onCall = [&](const RecordedCallback& call)
    {
        auto* component = static_cast<zpCPanelPushbutton*>(call.component);
        EXPECT_EQ(component, push);
        EXPECT_EQ(static_cast<zpCCallbackEvent*>(call.event)->device, device);
        EXPECT_TRUE(component->IsPressed()) << "pressed changes before the script runs";
    };
    Mouse(push, wxEVT_LEFT_DOWN);
    EXPECT_EQ(engine.calls.size(), 1u);
}

// Preventing the default stops the write but not the tracking of the press. The release is a new
// event with its own flag, so it still writes the cleared bit, and a script that blocks only the
// press cannot leave the bit set.
TEST_F(ButtonsTest, PreventDefaultOnThePressStillLetsTheReleaseClear)
{
    LoadPanel(BUTTONS);
    RecordingScriptEngine engine(holder);
    auto* push = Find<zpCPanelPushbutton>("push");
    engine.Attach(*push);
    engine.onCall = [&](const RecordedCallback& call)
    {
        // The call is recorded before onCall runs, so a size of 1 means the press and 2 the
        // release.
        if (engine.calls.size() == 1)
            static_cast<zpCCallbackEvent*>(call.event)->preventDefault = true;
    };
    Mouse(push, wxEVT_LEFT_DOWN);
    EXPECT_EQ(Sends(), 0u);
    EXPECT_TRUE(push->IsPressed());
    Mouse(push, wxEVT_LEFT_UP);
    ASSERT_EQ(Sends(), 1u);
    EXPECT_EQ(LastSent(0), 0x12340000u);
    EXPECT_FALSE(push->IsPressed());
}

// The event says on, but the script switches the button off before the write. The sent word is
// therefore 0x12340000 and not 0x12340020: the control counts, not the event.
TEST_F(ButtonsTest, TheToggleStateIsReadAfterTheScriptRan)
{
    LoadPanel(BUTTONS);
    RecordingScriptEngine engine(holder);
    auto* toggle = Find<zpCPanelToggleButton>("toggle");
    engine.Attach(*toggle);
    engine.onCall = [&](const RecordedCallback&) { toggle->SetValue(false); };
    toggle->SetValue(true);
    Command(toggle, wxEVT_TOGGLEBUTTON, 1);
    ASSERT_EQ(Sends(), 1u);
    EXPECT_EQ(LastSent(2), 0x12340000u);
}

// Without an endpoint there is no bit to write, yet press and release each still call the script.
TEST_F(ButtonsTest, AScriptOnlyButtonRunsItsScriptAndWritesNothing)
{
    LoadPanel(BUTTONS);
    RecordingScriptEngine engine(holder);
    auto* push = Find<zpCPanelPushbutton>("scriptonly");
    engine.Attach(*push);
    Mouse(push, wxEVT_LEFT_DOWN);
    Mouse(push, wxEVT_LEFT_UP);
    EXPECT_EQ(engine.calls.size(), 2u);
    EXPECT_EQ(Sends(), 0u);
}

// The script runs before the write, so its exception skips the write: the word with bit 0 set,
// 0x12340001, is never sent. The lock must be given up while the exception passes through, or the
// device would stay blocked for everyone else.
TEST_F(ButtonsTest, AFailingScriptLeavesTheHandlerWithTheLockReleasedAndNothingWritten)
{
    LoadPanel(BUTTONS);
    RecordingScriptEngine engine(holder);
    auto* check = Find<zpCPanelToggleCheck>("check");
    engine.Attach(*check);
    engine.onCall = [](const RecordedCallback&) { throw std::runtime_error("Function \"f\" not found."); };
    check->SetValue(true);
    EXPECT_THROW(Command(check, wxEVT_CHECKBOX, 1), std::runtime_error);
    EXPECT_EQ(Sends(), 0u);
    EXPECT_TRUE(holder.TryLock());
}

// The pressed state belongs to the button and must follow the mouse even when there is nothing to
// write to.
TEST_F(ButtonsTest, WithoutADeviceTheButtonsDoNothingButTrackThePress)
{
    OpenWindowWithoutDevice();
    LoadPanel(BUTTONS);
    auto* push = Find<zpCPanelPushbutton>("push");
    ASSERT_NE(push, nullptr);
    Mouse(push, wxEVT_LEFT_DOWN);
    EXPECT_TRUE(push->IsPressed());
    Mouse(push, wxEVT_LEFT_UP);
    EXPECT_FALSE(push->IsPressed());
    EXPECT_EQ(Sends(), 0u);
}

} // namespace
