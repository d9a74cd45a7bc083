// The trigger message: the first matching entry is shown in its colours, a one-shot timer ends it,
// script messages, system colour changes, style names. The timer is never waited for: a test
// checks it was started as expected, stops it and delivers its event.

#include "DisplayTestHelpers.h"
#include "PanelTest.h"
#include "TriggerTextCases.h"
#include "zpCPanelTriggerMessage.h"

#include <wx/settings.h>

#include <climits>
#include <cmath>

namespace
{

// Checks the one-line message field from both of its sources, trigger entries in the panel file
// and calls from scripts. Fired words travel through the recorded device and an update cycle,
// while script messages go straight to the component and need no device. Either way the tests read
// back label, colours and timer. A message with a positive delay starts the one-shot timer, whose
// event returns the field to its idle state, and Expire stands in for that wait.
class TriggerMessageTest : public PanelTest
{
protected:
    zpCPanelTriggerMessage* LoadMessage(const std::string& body)
    {
        EXPECT_TRUE(Load(WriteProfile(R"(<object class="zpPanel" name="panel1">)" + body + "</object>")))
            << LogText();
        return dynamic_cast<zpCPanelTriggerMessage*>(FindInPanel("msg"));
    }
    void Fire(int32_t endpoint, uint32_t word)
    {
        trace->triggerOuts[endpoint - 0x60] = word;
        RunUpdateCycle();
    }
    // The timer's time is up.
    static void Expire(zpCPanelTriggerMessage* message)
    {
        // GetTimer hands out a const pointer, but ending the wait early needs a mutable one.
        wxTimer* timer = const_cast<wxTimer*>(message->GetTimer());
        ASSERT_TRUE(timer->IsRunning());
        // Stopped before the event is delivered by hand, so the real timer cannot deliver a second
        // one later. Notify runs the handler before it returns, so the idle state can be checked
        // right after.
        timer->Stop();
        timer->Notify();
    }
    static void ExpectIdle(zpCPanelTriggerMessage* message)
    {
        EXPECT_EQ(message->GetLabel(), "");
        EXPECT_EQ(message->GetBackgroundColour(), message->GetIdleBackground());
        EXPECT_EQ(message->GetForegroundColour(), message->GetIdleForeground());
    }
};

// The entries differ in what they leave out: the first has a delay and both colours, the second
// has neither, the third names a bit no word can hold, and the last has a delay of under two
// milliseconds.
const char* kEntries = R"(
  <object class="zpTriggerMessage" name="msg">
    <label>Status</label><tooltip>Last event</tooltip><size>200,20</size>
    <style>SUNKEN_BORDER|ALIGN_CENTER</style>
    <trigger><endpoint>0x60</endpoint><bit>0</bit><message>Red &amp; green</message><delay>2.5</delay>
      <background>#FF0000</background><foreground>#00FF00</foreground></trigger>
    <trigger><endpoint>0x60</endpoint><bit>1</bit><message>Second</message></trigger>
    <trigger><endpoint>0x60</endpoint><bit>40</bit><message>No such bit</message></trigger>
    <trigger><endpoint>0x61</endpoint><bit>2</bit><message>Short</message><delay>0.0019</delay></trigger>
  </object>)";

TEST_F(TriggerMessageTest, TheFirstMatchingEntryIsShownInItsColoursUntilItsTimeIsUp)
{
    OpenRecordingDevice();
    zpCPanelTriggerMessage* message = LoadMessage(kEntries);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->HasFlag(wxSUNKEN_BORDER));
    EXPECT_TRUE(message->HasFlag(wxALIGN_CENTER));
    // This flag is not in the file's style list, so the field sets it itself. Without it a static
    // text resizes to fit each new label.
    EXPECT_TRUE(message->HasFlag(wxST_NO_AUTORESIZE));
    EXPECT_EQ(message->GetToolTipText(), "Last event");
    EXPECT_EQ(message->GetLabel(), "");
    EXPECT_FALSE(message->GetTimer()->IsRunning());

    // Bits 0 and 1 are both set, but the field has room for one message, so the entry earlier in
    // the file wins.
    Fire(0x60, 0x3);
    EXPECT_EQ(message->GetLabelText(), "Red & green") << "bit 0's entry comes first in the file";
    EXPECT_EQ(message->GetBackgroundColour(), wxColour(255, 0, 0));
    EXPECT_EQ(message->GetForegroundColour(), wxColour(0, 255, 0));
    EXPECT_TRUE(message->GetTimer()->IsOneShot());
    EXPECT_EQ(message->GetTimer()->GetInterval(), 2500);
    Expire(message);
    ExpectIdle(message);

    Fire(0x60, 0x2);
    EXPECT_EQ(message->GetLabelText(), "Second");
    EXPECT_EQ(message->GetBackgroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    EXPECT_FALSE(message->GetTimer()->IsRunning()) << "no delay: shown until the next message";

    // Every bit except 0 and 1 is set, so no entry matches and the message on show must stay.
    Fire(0x60, 0xFFFFFFFC);
    EXPECT_EQ(message->GetLabelText(), "Second") << "bit 40 never fires, other bits are not configured";
    Fire(0x61, 0x4);
    EXPECT_EQ(message->GetLabelText(), "Short");
    // 0.0019 s is 1.9 ms, and the fraction is cut off rather than rounded up to 2.
    EXPECT_EQ(message->GetTimer()->GetInterval(), 1);
    Expire(message);
    ExpectIdle(message);

    const auto& rows = window->GetRegisteredComponents();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, zpCOMPONENT_TRIGGERMESSAGE);
    EXPECT_EQ(rows[0].label, "Status");
    EXPECT_EQ(rows[0].address, zpCOMPONENT_NO_ADDRESS);
}

TEST_F(TriggerMessageTest, MessagesAreReadAsThePanelFilesOtherTextsAndShownAsTheyStand)
{
    OpenRecordingDevice();
    const std::vector<TriggerTextCase>& cases = TriggerTextCases();
    std::string body = R"(<object class="zpTriggerMessage" name="msg"><size>200,40</size>)";
    for (size_t i = 0; i < cases.size(); ++i)
        body += "<trigger><endpoint>0x60</endpoint><bit>" + std::to_string(i) + "</bit><message>" +
                cases[i].written + "</message></trigger>";
    zpCPanelTriggerMessage* message = LoadMessage(body + "</object>");
    ASSERT_TRUE(message);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        // One bit per cycle, because only the first match of a word is shown. The trigger log's
        // test can set all the bits at once.
        Fire(0x60, 1u << i);
        EXPECT_EQ(message->GetLabelText(), cases[i].shown) << cases[i].written;
        // GetLabelText strips mnemonics and GetLabel does not, so the raw label must hold a
        // doubled ampersand: one&a is stored as one&&a. With a single one the ampersand would
        // vanish and the a would be underlined.
        EXPECT_EQ(message->GetLabel(), wxControl::EscapeMnemonics(cases[i].shown))
            << "no mnemonic: " << cases[i].written;
    }
}

TEST_F(TriggerMessageTest, AnEarlierTimerClearsALaterMessageAndANewTimedMessageRestartsIt)
{
    OpenWindowWithoutDevice();
    zpCPanelTriggerMessage* message = LoadMessage(R"(<object class="zpTriggerMessage" name="msg"/>)");
    ASSERT_TRUE(message);

    message->AddMessageFromScript("timed", 3.0f, *wxBLUE);
    EXPECT_EQ(message->GetBackgroundColour(), *wxBLUE);
    EXPECT_EQ(message->GetForegroundColour(), message->GetIdleForeground());
    // A message without a delay leaves the running timer alone, so the three seconds of the
    // earlier message also end this one. It does replace the colours: the blue gives way to the
    // idle background.
    message->AddMessageFromScript("untimed");
    EXPECT_EQ(message->GetLabelText(), "untimed");
    EXPECT_EQ(message->GetBackgroundColour(), message->GetIdleBackground());
    Expire(message);
    ExpectIdle(message);

    message->AddMessageFromScript("first", 5.0f);
    message->AddMessageFromScript("second", 0.25f, *wxBLACK, *wxWHITE);
    // 0.25 s is 250 ms. The second timed message replaces the 5000 ms still running instead of
    // waiting for it.
    EXPECT_EQ(message->GetTimer()->GetInterval(), 250) << "restarted with the second delay";
    EXPECT_EQ(message->GetForegroundColour(), *wxWHITE);
    Expire(message);
    ExpectIdle(message);

    // The timer was stopped by Expire just above, so finding it idle afterwards proves that
    // neither NaN nor a negative delay starts it.
    message->AddMessageFromScript("not a number", std::nanf(""));
    message->AddMessageFromScript("negative", -1.0f);
    EXPECT_FALSE(message->GetTimer()->IsRunning());
}

TEST_F(TriggerMessageTest, AnEntryWithoutColoursShowsInTheSystemColoursOfWhenItFires)
{
    OpenRecordingDevice();
    zpCPanelTriggerMessage* message = LoadMessage(kEntries);
    ASSERT_TRUE(message);
    // Taken after the load and before the switch to dark, so a colour stored at load time would
    // equal this one and be caught.
    const wxColour lightWindow = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    ScopedAppearance dark(true);
    // Guards the test itself: if the appearance switch did not move the system colour, the checks
    // below would prove nothing.
    ASSERT_NE(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW), lightWindow);
    Fire(0x60, 0x2);
    EXPECT_EQ(message->GetLabelText(), "Second");
    EXPECT_EQ(message->GetBackgroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    EXPECT_EQ(message->GetForegroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
}

TEST_F(TriggerMessageTest, ASystemColourChangeRecoloursTheMessageButKeepsItsText)
{
    OpenWindowWithoutDevice();
    zpCPanelTriggerMessage* message = LoadMessage(R"(<object class="zpTriggerMessage" name="msg"/>)");
    ASSERT_TRUE(message);
    message->AddMessageFromScript("alarm", 1.0f, *wxRED, *wxWHITE);
    wxSysColourChangedEvent changed;
    // ProcessEvent handles the event on the spot, so no event loop has to run before the checks.
    message->GetEventHandler()->ProcessEvent(changed);
    EXPECT_EQ(message->GetLabelText(), "alarm");
    // The message's own red and white are given up for the system colours. The timer is untouched,
    // so Expire below still finds it running and clears the text.
    EXPECT_EQ(message->GetBackgroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    EXPECT_EQ(message->GetForegroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    Expire(message);
    ExpectIdle(message);
}

TEST_F(TriggerMessageTest, DelaysBecomeWholeMillisecondsThatAlwaysEnd)
{
    // Delays are in seconds. 0.0004 s would cut down to 0 ms and is raised to 1, while 1e30 and
    // infinity do not fit an int and are held at INT_MAX.
    struct Case
    {
        float delay;
        int milliseconds;
    } cases[] = {{2.5f, 2500}, {0.0019f, 1},     {0.0004f, 1},
                 {1.0f, 1000}, {1e30f, INT_MAX}, {std::numeric_limits<float>::infinity(), INT_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(zpCPanelTriggerMessage::DelayMilliseconds(c.delay), c.milliseconds) << c.delay;
}

TEST_F(TriggerMessageTest, UnknownStyleNamesAndBadEntriesAreReportedAndTheFieldStillLoads)
{
    OpenRecordingDevice();
    zpCPanelTriggerMessage* message = LoadMessage(R"(
      <object class="zpTriggerMessage" name="msg"><style>wxBORDER_NONE</style>
        <trigger><endpoint>zz</endpoint><bit>1</bit><message>bad endpoint</message></trigger>
      </object>)");
    ASSERT_TRUE(message);
    // Counted by the style's name, so errors about the entry's endpoint do not enter the count.
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "wxBORDER_NONE"), 1) << LogText();
    EXPECT_TRUE(window->HadErrors());
    // An endpoint that cannot be read does not drop the entry: it is still subscribed.
    EXPECT_EQ(message->GetSubscriptionCount(), 1u);
}

} // namespace
