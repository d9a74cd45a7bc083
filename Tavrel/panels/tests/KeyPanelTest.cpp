// The key panel: the key table, what each key kind writes on press and release, repeats, the
// desktop's keypad codes, the script callback, and the fade and colours it paints.

#include "DisplayTestHelpers.h"
#include "InputTest.h"
#include "ThemeColors.h"
#include "zpCKeyPanel.h"
#include "zpKeyNames.h"

#include <stdexcept>

namespace
{

// Bits 0, 3, 8, 12 and 31, which the keys write, are clear here, while other high bits are set. A
// write that disturbs its neighbours therefore shows in the word.
constexpr uint32_t SEED = 0x5A5A0000;

// Eleven key elements give ten entries, because the unknown element Other makes none. KEY_F5
// appears twice to test entries that share a key, and the second has a bit above 31. The last
// three KeyButton elements have a wrongly cased name, a bare letter and no name at all.
const char KEYS[] = R"(
  <object class="zpKeyPanel" name="ignored">
    <label>Keys</label>
    <keys>
      <KeyButton keycode="KEY_A"><endpoint>0x00</endpoint><bit>3</bit></KeyButton>
      <KeyToggle keycode="KEY_T"><endpoint>0x01</endpoint><bit>12</bit></KeyToggle>
      <KeyTrigger keycode="KEY_P"><endpoint>0x40</endpoint><bit>1</bit></KeyTrigger>
      <KeyTrigger keycode="KEY_R"><endpoint>0x41</endpoint><bit>2</bit><up/></KeyTrigger>
      <KeyButton keycode="KEY_NUMPADMULT"><endpoint>0x02</endpoint><bit>0</bit></KeyButton>
      <KeyButton keycode="KEY_F5"><endpoint>0x02</endpoint><bit>31</bit></KeyButton>
      <KeyButton keycode="KEY_F5"><endpoint>0x02</endpoint><bit>40</bit></KeyButton>
      <KeyButton keycode="key_b"><endpoint>0x03</endpoint><bit>0</bit></KeyButton>
      <KeyButton keycode="B"><endpoint>0x03</endpoint><bit>1</bit></KeyButton>
      <KeyButton><endpoint>0x03</endpoint><bit>2</bit></KeyButton>
      <Other keycode="KEY_B"><endpoint>0x03</endpoint><bit>3</bit></Other>
    </keys>
  </object>)";

class KeyPanelTest : public InputTest
{
protected:
    // Seeding the four wire-ins is not counted as a send, so the tests can expect zero sends until
    // a key acts.
    void SetUp() override
    {
        InputTest::SetUp();
        OpenRecordingDevice();
        auto device = holder.Lock();
        for (int endpoint = 0; endpoint < 4; ++endpoint)
            device->SetWireInValue(endpoint, SEED);
    }
    // Looks the panel up by type rather than by name and returns the first one, or null when the
    // load made none. Tests that use the result directly rely on the load having worked.
    zpCKeyPanel* KeyPanel() const
    {
        const std::vector<zpCKeyPanel*> panels = ComponentsIn<zpCKeyPanel>(Panel(0));
        return panels.empty() ? nullptr : panels[0];
    }
    using Pulses = std::vector<std::pair<int32_t, int32_t>>;
};

// The lookup is exact: case, the KEY_ prefix and a trailing space all matter, and a miss gives -1.
// Function keys run without gaps, so KEY_F24 is 340 + 23 = 363, and KEY_F25 is a miss rather than
// 364, which belongs to KEY_NUMLOCK.
TEST(KeyNames, TheTableMatchesNamesExactly)
{
    const std::pair<const char*, int> cases[] = {
        {"KEY_A", 65},
        {"KEY_Z", 90},
        {"KEY_0", 48},
        {"KEY_9", 57},
        {"KEY_F1", 340},
        {"KEY_F24", 363},
        {"KEY_BACK", 8},
        {"KEY_TAB", 9},
        {"KEY_RETURN", 13},
        {"KEY_ESCAPE", 27},
        {"KEY_SPACE", 32},
        {"KEY_SHIFT", 306},
        {"KEY_CONTROL", 308},
        {"KEY_UP", 315},
        {"KEY_DOWN", 317},
        {"KEY_LEFT", 314},
        {"KEY_RIGHT", 316},
        {"KEY_INSERT", 322},
        {"KEY_DELETE", 127},
        {"KEY_END", 312},
        {"KEY_HOME", 313},
        {"KEY_PGUP", 366},
        {"KEY_PGDOWN", 367},
        {"KEY_NUMPAD0", 324},
        {"KEY_NUMPAD9", 333},
        {"KEY_NUMLOCK", 364},
        {"KEY_NUMPADDIV", 339},
        {"KEY_NUMPADMULT", 334},
        {"KEY_NUMPADADD", 335},
        {"KEY_NUMPADSUB", 337},
        {"KEY_NUMPADDECIMAL", 338},
        {"key_a", -1},
        {"A", -1},
        {"0", -1},
        {"KEY_F25", -1},
        {"", -1},
        {"KEY_A ", -1},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(FindKeyCode(name), code) << name;
    // The sum is 93. Checking the size catches a name added to or dropped from the table that the
    // cases above do not mention.
    EXPECT_EQ(GetKeyNameTable().size(), 26u + 10 + 24 + 17 + 10 + 6);
}

TEST(KeyNames, TheDesktopsKeypadOperatorsBecomeTheTablesCodes)
{
    EXPECT_EQ(NormaliseKeyCode(WXK_NUMPAD_MULTIPLY), 334);
    EXPECT_EQ(NormaliseKeyCode(WXK_NUMPAD_ADD), 335);
    EXPECT_EQ(NormaliseKeyCode(WXK_NUMPAD_SEPARATOR), 336);
    EXPECT_EQ(NormaliseKeyCode(WXK_NUMPAD_SUBTRACT), 337);
    EXPECT_EQ(NormaliseKeyCode(WXK_NUMPAD_DECIMAL), 338);
    EXPECT_EQ(NormaliseKeyCode(WXK_NUMPAD_DIVIDE), 339);
    // 334 and 339 are already table codes, so normalising a code twice must give the same result
    // as doing it once. Numpad digits and function keys need no translation.
    for (int unchanged : {65, 334, 339, 386, 393, int{WXK_NUMPAD0}, int{WXK_F1}})
        EXPECT_EQ(NormaliseKeyCode(unchanged), unchanged);
}

TEST_F(KeyPanelTest, TheElementMakesOneEntryPerKeyElement)
{
    // A fatal assertion inside LoadPanel leaves only LoadPanel, not the test, so the null check
    // below is still needed.
    LoadPanel(KEYS);
    zpCKeyPanel* keys = KeyPanel();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->GetLabel(), "Keys");
    using E = zpCKeyPanel::KeyEntry;
    // Entries keep document order. An up element turns a trigger into one that fires on release.
    // The unusable names are kept as entries with key code -1 instead of being dropped, and bit 40
    // is stored as written, being reduced only when the key acts. 344 is KEY_F5, 340 + 4.
    const std::vector<std::tuple<uint32_t, int32_t, int, int>> expected = {
        {E::Held, 'A', 0x00, 3},
        {E::Toggle, 'T', 0x01, 12},
        {E::TriggerOnPress, 'P', 0x40, 1},
        {E::TriggerOnRelease, 'R', 0x41, 2},
        {E::Held, 334, 0x02, 0},
        {E::Held, 344, 0x02, 31},
        {E::Held, 344, 0x02, 40},
        {E::Held, -1, 0x03, 0},
        {E::Held, -1, 0x03, 1},
        {E::Held, -1, 0x03, 2},
    };
    // The count has to match before the loop, which indexes the entries by the length of the
    // expected list.
    ASSERT_EQ(keys->GetEntries().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const E& entry = keys->GetEntries()[i];
        EXPECT_EQ(std::make_tuple(entry.kind, entry.keyCode, int{entry.endpoint}, int{entry.bit}),
                  expected[i])
            << "entry " << i;
    }
    // Building the entries must not touch the device.
    EXPECT_EQ(Sends(), 0u);
    EXPECT_TRUE(ResourceErrors().empty()) << "key elements are not checked further";
}

// The steps form one sequence on one panel, so wire and toggle state carry over and their order
// matters. The T key shows it: the first press sets bit 12 (0x1000), its release sends nothing,
// the next press clears the bit and the one after sets it again. A held key writes on both edges,
// and a trigger pulses on just one of them.
TEST_F(KeyPanelTest, EachKeyKindActsOnItsEdge)
{
    LoadPanel(KEYS);
    zpCKeyPanel* keys = KeyPanel();
    struct Step
    {
        wxEventType type;
        int key;
        int endpoint; // -1: no wire-in sent
        uint32_t word;
        // The list is cumulative because the trace is not cleared between steps. For example,
        // after P is pressed twice it holds {0x40, 1} twice, and it still does when R goes down,
        // since R pulses on release.
        Pulses pulses; // all pulses so far
    };
    const Step steps[] = {
        {wxEVT_KEY_DOWN, 'A', 0, SEED | 0x8, {}},
        {wxEVT_KEY_DOWN, 'A', 0, SEED | 0x8, {}}, // a repeat sets it again
        {wxEVT_KEY_UP, 'A', 0, SEED, {}},
        {wxEVT_KEY_DOWN, 'T', 1, SEED | 0x1000, {}},
        {wxEVT_KEY_UP, 'T', -1, 0, {}},
        {wxEVT_KEY_DOWN, 'T', 1, SEED, {}},
        {wxEVT_KEY_DOWN, 'T', 1, SEED | 0x1000, {}}, // each repeat flips
        {wxEVT_KEY_DOWN, 'P', -1, 0, {{0x40, 1}}},
        {wxEVT_KEY_DOWN, 'P', -1, 0, {{0x40, 1}, {0x40, 1}}},
        {wxEVT_KEY_UP, 'P', -1, 0, {{0x40, 1}, {0x40, 1}}},
        {wxEVT_KEY_DOWN, 'R', -1, 0, {{0x40, 1}, {0x40, 1}}},
        {wxEVT_KEY_UP, 'R', -1, 0, {{0x40, 1}, {0x40, 1}, {0x41, 2}}},
        // The desktop's multiply key matches the table's name.
        {wxEVT_KEY_DOWN, WXK_NUMPAD_MULTIPLY, 2, SEED | 0x1, {{0x40, 1}, {0x40, 1}, {0x41, 2}}},
        {wxEVT_KEY_UP, WXK_NUMPAD_MULTIPLY, 2, SEED, {{0x40, 1}, {0x40, 1}, {0x41, 2}}},
        // Unknown names never act; 'B' is not "KEY_B".
        {wxEVT_KEY_DOWN, 'B', -1, 0, {{0x40, 1}, {0x40, 1}, {0x41, 2}}},
        {wxEVT_KEY_DOWN, 'X', -1, 0, {{0x40, 1}, {0x40, 1}, {0x41, 2}}},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        // Counting from here checks that a step causes exactly one send or none, whatever earlier
        // steps sent.
        const size_t before = Sends();
        Key(keys, step.type, step.key);
        if (step.endpoint < 0)
            EXPECT_EQ(Sends(), before);
        else
        {
            // This must be fatal: LastSent reads the last update, and there is none to read if
            // nothing has been sent.
            ASSERT_EQ(Sends(), before + 1);
            EXPECT_EQ(LastSent(step.endpoint), step.word);
        }
        // Compared after wire steps as well, so a stray pulse is caught at the step that caused
        // it.
        EXPECT_EQ(trace->triggerIns, step.pulses);
    }
}

TEST_F(KeyPanelTest, EntriesOfOneKeyAllActInOrder)
{
    LoadPanel(KEYS);
    zpCKeyPanel* keys = KeyPanel();
    Key(keys, wxEVT_KEY_DOWN, WXK_F5);
    // Bit 31, then bit 40 taken modulo 32 (bit 8): one send each.
    ASSERT_EQ(Sends(), 2u);
    // The first index is the send and the second the endpoint. The first word has bit 31 alone
    // added to the seed, and the second has both bits, which shows that the second entry builds on
    // the first one's write.
    EXPECT_EQ(trace->wireInUpdates[0][2], SEED | 0x80000000u);
    EXPECT_EQ(trace->wireInUpdates[1][2], SEED | 0x80000100u);
    Key(keys, wxEVT_KEY_UP, WXK_F5);
    // The release clears both bits, so the last word is the seed again.
    EXPECT_EQ(LastSent(2), SEED);
}

TEST_F(KeyPanelTest, TheToggleLogsItsNewStateAndBit)
{
    LoadPanel(KEYS);
    const wxLogLevel saved = wxLog::GetLogLevel();
    // The messages are at debug level, so the level is raised for the two presses and then put
    // back for later tests.
    wxLog::SetLogLevel(wxLOG_Debug);
    Key(KeyPanel(), wxEVT_KEY_DOWN, 'T');
    Key(KeyPanel(), wxEVT_KEY_DOWN, 'T');
    wxLog::SetLogLevel(saved);
    // The first field is the new state, ff for on and 00 for off, and the second is the bit in
    // hexadecimal: 0c is 12. The key code is logged in decimal, 84 for T, once for each press.
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Debug, "Toggle: ff 0c"), 1) << LogText();
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Debug, "Toggle: 00 0c"), 1);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Debug, "DOWN: 84"), 2);
}

TEST_F(KeyPanelTest, TheScriptSeesEveryKeyAndMayPreventItsEntries)
{
    LoadPanel(KEYS);
    zpCKeyPanel* keys = KeyPanel();
    RecordingScriptEngine engine(holder);
    engine.Attach(*keys);
    std::vector<std::pair<bool, int>> seen;
    // The callback runs inside the key event, while the panel has the device taken, and the panel
    // reads preventDefault after it returns. Everything captured by reference has to outlive the
    // key events sent below.
    engine.onCall = [&](const RecordedCallback& call)
    {
        EXPECT_EQ(call.component, static_cast<void*>(keys));
        EXPECT_EQ(call.componentType, "zpCKeyPanel *");
        EXPECT_EQ(call.eventType, "zpCKeyCallbackEvent *");
        EXPECT_TRUE(call.deviceWasLocked);
        auto* event = static_cast<zpCKeyCallbackEvent*>(call.event);
        seen.emplace_back(event->keyDown, event->keyCode);
        event->preventDefault = event->keyDown; // presses are prevented, releases not
    };
    Key(keys, wxEVT_KEY_DOWN, 'A');
    EXPECT_EQ(Sends(), 0u);
    // The press was prevented, so bit 3 was never set, yet the release still sends. The word
    // equals the seed because clearing a clear bit changes nothing.
    Key(keys, wxEVT_KEY_UP, 'A');
    ASSERT_EQ(Sends(), 1u);
    EXPECT_EQ(LastSent(0), SEED);
    Key(keys, wxEVT_KEY_DOWN, 'X'); // unmapped keys reach the script too
    Key(keys, wxEVT_KEY_DOWN, WXK_NUMPAD_DIVIDE);
    // The last code is 339, not the toolkit's divide code, so the script receives the normalised
    // key.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, int>>{{true, 'A'}, {false, 'A'}, {true, 'X'}, {true, 339}}));

    engine.onCall = [](const RecordedCallback&) { throw std::runtime_error("boom"); };
    // The exception leaves through the event dispatch. It must reach the caller before any entry
    // acts, hence the unchanged send count, and must not leave the device taken, hence the
    // successful TryLock.
    EXPECT_THROW(Key(keys, wxEVT_KEY_DOWN, 'A'), std::runtime_error);
    EXPECT_EQ(Sends(), 1u);
    EXPECT_TRUE(holder.TryLock());
}

TEST_F(KeyPanelTest, WithoutADeviceKeysOnlyLog)
{
    // Replaces the window that SetUp opened on a recording device. The panel is loaded only
    // afterwards, so it belongs to the window without one.
    OpenWindowWithoutDevice();
    LoadPanel(KEYS);
    ASSERT_NE(KeyPanel(), nullptr);
    Key(KeyPanel(), wxEVT_KEY_DOWN, 'A');
    Key(KeyPanel(), wxEVT_KEY_UP, 'A');
    EXPECT_EQ(Sends(), 0u);
}

TEST_F(KeyPanelTest, ThePointerFadesThePanelInAndOutOnTheTimer)
{
    LoadPanel(R"(<object class="zpKeyPanel"><label>K</label><color>#C86432</color>
                 <size>60,40</size></object>)");
    zpCKeyPanel* keys = KeyPanel();
    ASSERT_NE(keys, nullptr);
    // At rest: 80 % of (200, 100, 50).
    EXPECT_EQ(PixelAt(Render(keys), 3, 3), wxColour(160, 80, 40));

    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    Send(keys, enter);
    EXPECT_TRUE(keys->IsFading());
    // The timer is never started; it only supplies the event. Calling OnTimer directly makes each
    // fade step happen exactly once, without waiting for real time.
    wxTimer timer;
    wxTimerEvent tick(timer);
    // Each tick moves the level by one, so fifteen ticks go from the resting 80 % to the full
    // colour. The fade then ends by itself, and leaving takes the same fifteen steps back to 0.
    for (int step = 1; step <= 15; ++step)
    {
        keys->OnTimer(tick);
        EXPECT_EQ(keys->GetFadeLevel(), step);
    }
    EXPECT_FALSE(keys->IsFading()) << "stops at full brightness";
    EXPECT_EQ(PixelAt(Render(keys), 3, 3), wxColour(200, 100, 50));

    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    Send(keys, leave);
    EXPECT_TRUE(keys->IsFading());
    for (int step = 14; step >= 0; --step)
    {
        keys->OnTimer(tick);
        EXPECT_EQ(keys->GetFadeLevel(), step);
    }
    EXPECT_FALSE(keys->IsFading());

    keys->Disable();
    // A disabled panel paints the theme colour and ignores both its own colour and the fade.
    EXPECT_EQ(PixelAt(Render(keys), 3, 3), PickThemeColor(KeyPanelColor0));
}

TEST_F(KeyPanelTest, OnlyTheThemeColourFollowsTheAppearance)
{
    LoadPanel(R"(<object class="zpKeyPanel"><label>theme</label></object>
                 <object class="zpKeyPanel"><label>own</label><color>#C86432</color></object>)");
    const std::vector<zpCKeyPanel*> panels = ComponentsIn<zpCKeyPanel>(Panel(0));
    ASSERT_EQ(panels.size(), 2u);
    // Without a color element the panel takes the theme's light colour. The second panel's colour
    // comes from its element and must survive every change of appearance.
    EXPECT_EQ(panels[0]->GetColor(), wxColour(210, 240, 210));
    {
        // The dark appearance lasts until the end of this block, so the event sent after it finds
        // the light one again and the first panel returns to its starting colour.
        ScopedAppearance dark(true);
        for (zpCKeyPanel* keys : panels)
        {
            wxSysColourChangedEvent changed;
            Send(keys, changed);
        }
        EXPECT_EQ(panels[0]->GetColor(), wxColour(50, 80, 50));
        EXPECT_EQ(panels[1]->GetColor(), wxColour(200, 100, 50));
    }
    wxSysColourChangedEvent changed;
    Send(panels[0], changed);
    EXPECT_EQ(panels[0]->GetColor(), wxColour(210, 240, 210));
}

TEST_F(KeyPanelTest, StyleNamesAreReportedAndTheLoadGoesOn)
{
    LoadPanel(R"(<object class="zpKeyPanel"><style>wxBORDER_SIMPLE</style><keys>
                   <KeyButton keycode="KEY_A"><endpoint>zz</endpoint><bit>3</bit></KeyButton></keys></object>
                 <object class="zpStaticText" name="after"/>)");
    ASSERT_NE(KeyPanel(), nullptr);
    EXPECT_EQ(ResourceErrors().size(), 1u) << LogText();
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Incorrect specification 'zz' for property 'endpoint'"), 1);
    // The unreadable endpoint falls back to 0 and the entry is still made. The sibling after the
    // panel is built too, so neither mistake stops the load.
    EXPECT_EQ(KeyPanel()->GetEntries().at(0).endpoint, 0);
    EXPECT_NE(FindInPanel("after"), nullptr);
}

} // namespace
