// The digit display and digit entry on the recording test device (32-bit wires): their elements
// and the load errors, the display's value from the wire-outs, the entry's writes with the
// prescale factor, the script callbacks, and the control's painting, tool tip and events.

#include "DisplayTestHelpers.h"
#include "PanelTest.h"
#include "ScriptCallRecorder.h"
#include "zpCPanelDigitDisplay.h"
#include "zpCPanelDigitEntry.h"
#include "zpCXmlDigitEntryHandler.h"

#include <wx/app.h>

#include <stdexcept>

namespace
{

// Loads small XML panels into a test window and checks what the digit display and digit entry make
// of them. On the recording device, a test sets trace->wireOuts and calls RunUpdateCycle to feed a
// display, and reads trace->wireInUpdates to see what an entry sent; each recorded update is a
// snapshot indexed by wire-in address. A window, with or without a device, must be open before a
// panel is loaded, since an entry bound to an endpoint writes its initial value during the load.
// Edits reach the script and the device through a queued event, so a test has to run the queue
// before it checks their effect. The painting tests need no device: they render the control to an
// image and compare single pixels.
class DigitComponentsTest : public PanelTest
{
protected:
    // Wraps the given objects in one panel, so everything a test declares is found through
    // Panel(0).
    bool LoadPanel(const std::string& objects)
    {
        return Load(WriteProfile("<object class=\"zpPanel\" name=\"panel1\">" + objects + "</object>"));
    }
    // Searches the panel again at each call, so call it after the load. The tests index the result
    // in the order of the XML elements.
    std::vector<zpCPanelDigitDisplay*> Displays() { return ComponentsIn<zpCPanelDigitDisplay>(Panel(0)); }
    std::vector<zpCPanelDigitEntry*> Entries() { return ComponentsIn<zpCPanelDigitEntry>(Panel(0)); }
    // Runs the queued value-changed events.
    static void RunQueuedEvents() { wxTheApp->ProcessPendingEvents(); }
    // Handles the key synchronously: the control's value has changed by the time this returns, but
    // the value-changed event is still waiting for RunQueuedEvents.
    static void Type(wxWindow* control, int keyCode)
    {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = keyCode;
        key.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(key);
    }
};

// Two separate checks are covered: the factor itself must lie in 0.5 to 2, both ends included, and
// for factors above 1 the scaled maximum must not exceed 2^63.
TEST(PrescaleChecks, FactorsOutsideOneHalfToTwoAndOverflowingMaximaAreRejected)
{
    struct Case
    {
        double factor;
        double maxValue;
        const char* message; // empty: accepted
    };
    // The limit in the messages is a double rounded down. 2^63 / 1.5 is about 6148914691236517205,
    // and doubles of that size are 1024 apart, so the largest usable one is 6148914691236516864.
    // For factor 2 the limit is exactly 2^62, and the rejected maximum is the next double, 2^62 +
    // 1024.
    const Case cases[] = {
        {-1, 100, "Prescale factor cannot be negative"},
        {0.25, 100,
         "Prescale factor 0.25 is too small, consider using a bit shift operation to make it greater than "
         "0.5"},
        {0, 100,
         "Prescale factor 0 is too small, consider using a bit shift operation to make it greater than 0.5"},
        {2.5, 100,
         "Prescale factor 2.5 is too big, consider using a bit shift operation to make it smaller than 2"},
        {1.5, 7e18,
         "Maximal value is too big for prescale factor 1.5, please decrease it to at most "
         "6148914691236516864"},
        {2.0, 4611686018427387904.0, ""}, // exactly 2^63 after scaling
        {2.0, 4611686018427388928.0,
         "Maximal value is too big for prescale factor 2, please decrease it to at most 4611686018427387904"},
        {1.5, 1000, ""},
        {0.5, 9e18, ""},
        {1.0, 9.3e18, ""}, // only factors above 1 are checked against the maximum
        {2.0, 100, ""},
    };
    for (const Case& c : cases)
    {
        // An accepted pair gives an empty optional, which value_or turns into the empty message of
        // the table.
        const std::optional<wxString> problem = CheckPrescaleFactor(c.factor, c.maxValue);
        EXPECT_EQ(problem.value_or(""), c.message) << c.factor << " with " << c.maxValue;
    }
}

// A faulty element costs just itself: the load still succeeds, the window remembers that there
// were errors, and the last element is created although six before it failed.
TEST_F(DigitComponentsTest, BadElementsAreReportedWithTheirTextsAndSkipped)
{
    OpenRecordingDevice();
    // The elements fail in turn for a missing maxvalue, a radix combined with a decimal point,
    // three prescale problems and a name given together with an endpoint. The last one, 1000 with
    // factor 1.5, is valid.
    ASSERT_TRUE(LoadPanel(R"(
        <object class="zpDigitDisplay"><endpoint>0x20</endpoint><bit>0</bit></object>
        <object class="zpDigitDisplay"><endpoint>0x20</endpoint><bit>0</bit><maxvalue>10</maxvalue>
          <decimalpointlocation>1</decimalpointlocation><radix>16</radix></object>
        <object class="zpDigitEntry"><endpoint>0x01</endpoint><bit>0</bit><maxvalue>100</maxvalue><prescale>0.25</prescale></object>
        <object class="zpDigitEntry"><endpoint>0x01</endpoint><bit>0</bit><maxvalue>100</maxvalue><prescale>3</prescale></object>
        <object class="zpDigitEntry"><endpoint>0x01</endpoint><bit>0</bit><maxvalue>7e18</maxvalue><prescale>1.5</prescale></object>
        <object class="zpDigitDisplay" name="both"><endpoint>0x20</endpoint><bit>0</bit><maxvalue>10</maxvalue></object>
        <object class="zpDigitEntry" name="ok"><maxvalue>1000</maxvalue><prescale>1.5</prescale></object>)"));
    EXPECT_TRUE(window->HadErrors());
    EXPECT_TRUE(Displays().empty());
    // Asserted, because the next line reads element 0.
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_DOUBLE_EQ(Entries()[0]->GetPrescaleFactor(), 1.5);
    // A count of exactly 1 also catches a message that is logged twice for the same element.
    for (const char* text :
         {"\"maxvalue\" is not specified.",
          "\"radix\" attribute cannot be specified when \"decimalpointlocation\" is greater than zero.",
          "Prescale factor 0.25 is too small, consider using a bit shift operation to make it greater than "
          "0.5",
          "Prescale factor 3 is too big, consider using a bit shift operation to make it smaller than 2",
          "Maximal value is too big for prescale factor 1.5, please decrease it to at most "
          "6148914691236516864",
          "\"name\" attribute cannot be specified when \"endpoint\" is used."})
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, text), 1) << text << "\n" << LogText();
    // A rejected element must not leave a row among the registered components, so the valid entry
    // is the only one listed.
    ASSERT_EQ(window->GetRegisteredComponents().size(), 1u);
    EXPECT_EQ(window->GetRegisteredComponents()[0].kind, zpCOMPONENT_DIGITENTRY);
}

// Unlike the faults in the test above, which are logged and skipped, a radix of 12 leaves the load
// as an exception, so the caller has to be ready for it.
TEST_F(DigitComponentsTest, AnUnsupportedRadixEndsTheLoad)
{
    OpenRecordingDevice();
    EXPECT_THROW(
        LoadPanel(
            R"(<object class="zpDigitDisplay" name="d"><maxvalue>10</maxvalue><radix>12</radix></object>)"),
        std::runtime_error);
}

// The number of words read follows from the bits of maxvalue and the start bit, not from the
// values on the wires.
TEST_F(DigitComponentsTest, TheDisplayJoinsTheWordsFromItsFirstWireOutOnEveryCycle)
{
    OpenRecordingDevice();
    // 1099511627775 is 2^40 - 1, so the first display needs 40 bits: all of 0x20 and the low 8
    // bits of 0x21. The second needs 8 bits from bit 4, which fit in 0x3F alone.
    ASSERT_TRUE(LoadPanel(R"(
        <object class="zpDigitDisplay"><endpoint>0x20</endpoint><bit>0</bit><maxvalue>1099511627775</maxvalue>
          <radix>16</radix><label>Wide</label></object>
        <object class="zpDigitDisplay"><endpoint>0x3F</endpoint><bit>4</bit><maxvalue>255</maxvalue></object>)"))
        << LogText();
    const auto displays = Displays();
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[0]->GetWireWidth(), 32u) << "the test device reports no width";
    // One subscription is enough although the value spans two words.
    EXPECT_EQ(displays[0]->GetSubscriptionCount(), 1u);
    EXPECT_EQ(displays[0]->GetRadix(), 16);
    // The index is the endpoint minus 0x20, so 31 is endpoint 0x3F.
    trace->wireOuts[0] = 0x89ABCDEF;
    trace->wireOuts[1] = 0xFFFFFF12;
    trace->wireOuts[31] = 0xABC;
    RunUpdateCycle();
    // The upper word gives just its low byte 0x12, placed above the 32 bits of 0x89ABCDEF; the set
    // bits above that byte must not leak in.
    EXPECT_EQ(displays[0]->GetValue(), 0x1289ABCDEF);
    // 0xABC shifted right by 4 is 0xAB.
    EXPECT_EQ(displays[1]->GetValue(), 0xAB) << "no word beyond the last wire-out is needed";
    const auto& rows = window->GetRegisteredComponents();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].kind, zpCOMPONENT_DIGITDISPLAY);
    EXPECT_EQ(rows[0].label, "Wide");
    EXPECT_EQ(rows[1].address, 0x3Fu);
    EXPECT_EQ(rows[1].bit, 4u);
}

// The callback gets the new value before the display takes it over, so preventDefault can leave
// the old one in place.
TEST_F(DigitComponentsTest, TheDisplayScriptSeesTheValueAndMayKeepThePreviousOne)
{
    OpenRecordingDevice();
    ASSERT_TRUE(LoadPanel(R"(
        <object class="zpDigitDisplay"><endpoint>0x21</endpoint><bit>0</bit><maxvalue>1000</maxvalue>
          <functionname>onCount</functionname></object>)"));
    zpCPanelDigitDisplay* display = Displays().at(0);
    ScriptCallRecorder script;
    script.Attach(*display);
    std::vector<int64_t> values;
    bool prevent = false;
    // Captures by reference, so changing prevent later in the test alters how the following calls
    // behave.
    script.onCall = [&](const RecordedScriptCall& call)
    {
        auto* event = static_cast<zpCDigitDisplayCallbackEvent*>(call.event);
        values.push_back(event->GetValue());
        event->preventDefault = prevent;
    };
    trace->wireOuts[1] = 700;
    RunUpdateCycle();
    // A second cycle with the same wire-out shows that the script also runs when the value has not
    // changed.
    RunUpdateCycle();
    prevent = true;
    // 1023 fills the 10 bits that a maximum of 1000 needs. It lies above that maximum, yet it is
    // passed to the script unchanged.
    trace->wireOuts[1] = 1023;
    RunUpdateCycle();
    ASSERT_EQ(script.calls.size(), 3u) << "on every cycle";
    EXPECT_EQ(script.calls[0].function, "onCount");
    EXPECT_EQ(script.calls[0].component, static_cast<void*>(display));
    EXPECT_EQ(script.calls[0].componentType, "zpCPanelDigitDisplay *");
    EXPECT_EQ(script.calls[0].eventType, "zpCDigitDisplayCallbackEvent *");
    EXPECT_EQ(values, (std::vector<int64_t>{700, 700, 1023}));
    // The last call saw 1023 but prevented the default, so the display still holds 700.
    EXPECT_EQ(display->GetValue(), 700);
}

// Covers a field inside one word and a value that spreads over two.
TEST_F(DigitComponentsTest, TheEntryWritesItsInitialValueUnderItsMask)
{
    OpenRecordingDevice();
    // Has to come before the load, because the entry merges its bits into this word while loading.
    // With 171 = 0xAB at bit 8, 0xFFFF00FF becomes 0xFFFFABFF.
    holder.Lock()->SetWireInValue(0x01, 0xFFFF00FF);
    ASSERT_TRUE(LoadPanel(R"(
        <object class="zpDigitEntry"><endpoint>0x01</endpoint><bit>8</bit><maxvalue>255</maxvalue><value>171</value></object>
        <object class="zpDigitEntry"><endpoint>0x04</endpoint><bit>0</bit><maxvalue>68719476735</maxvalue>
          <value>4886718345</value></object>)"))
        << LogText();
    // One update per entry, so the first index is the entry's place in the XML and the second the
    // wire-in address.
    ASSERT_EQ(trace->wireInUpdates.size(), 2u);
    EXPECT_EQ(trace->wireInUpdates[0][1], 0xFFFFABFFu) << "only the bits under the mask change";
    EXPECT_EQ(trace->wireInUpdates[0][2], 0u) << "no second word";
    // 4886718345 is 0x123456789. The maximum 2^36 - 1 needs 36 bits, so the low 32 go to 0x04 and
    // the remaining 4, here 1, to 0x05.
    EXPECT_EQ(trace->wireInUpdates[1][4], 0x23456789u);
    EXPECT_EQ(trace->wireInUpdates[1][5], 0x1u);
}

// The factor applies to the stored integer, after the decimal point has been taken out, and the
// product is what goes to the wires.
TEST_F(DigitComponentsTest, PrescaleScalesTheValueInUnitsOfItsLastDigit)
{
    OpenRecordingDevice();
    ASSERT_TRUE(LoadPanel(R"(
        <object class="zpDigitEntry"><endpoint>0x00</endpoint><bit>0</bit><maxvalue>10</maxvalue>
          <decimalpointlocation>2</decimalpointlocation><prescale>2.0</prescale><value>1.25</value></object>
        <object class="zpDigitEntry"><endpoint>0x02</endpoint><bit>0</bit><maxvalue>100</maxvalue><minvalue>-100</minvalue>
          <prescale>0.5</prescale><value>-7</value></object>)"))
        << LogText();
    ASSERT_EQ(trace->wireInUpdates.size(), 2u);
    // 1.25 with two decimals is stored as 125, and 125 times 2.0 is 250.
    EXPECT_EQ(trace->wireInUpdates[0][0], 250u);
    // -3.5 truncates toward zero to -3, written as its two's-complement bits under the mask 0x7F.
    EXPECT_EQ(trace->wireInUpdates[1][2], 0x7Du);
}

// A decimal factor has no exact binary form: 100 times 1.15 lands a rounding error short of 115,
// which is still 115; a product with a true fraction is truncated toward zero.
TEST_F(DigitComponentsTest, APrescaledValueIsTheIntegerItsProductRoundsTo)
{
    OpenRecordingDevice();
    // The factor is kept as text because it is pasted into the XML; this way it goes through the
    // same parsing as a factor in a real profile.
    struct Case
    {
        int64_t value;
        const char* prescale;
        // Signed here and masked when compared: -115 under 0x3FF is 1024 - 115 = 909.
        int64_t sent;
    };
    // 7 times 1.3 is 9.1 and gives 9, 101 times 0.57 is 57.57 and gives 57, and 3 times 1.5 is 4.5
    // and gives 4, so rounding to the nearest integer would fail the second case.
    const Case cases[] = {
        {100, "1.15", 115},   {100, "0.57", 57}, {100, "1.1", 110}, {7, "1.3", 9},
        {-100, "1.15", -115}, {101, "0.57", 57}, {3, "1.5", 4},     {-3, "1.5", -4},
    };
    std::string panel;
    // Case i gets wire-in i, so its word is found in update i at index i. The address is built
    // from one digit, which is enough for eight cases.
    for (size_t i = 0; i < std::size(cases); ++i)
        panel += "<object class=\"zpDigitEntry\"><endpoint>0x0" + std::to_string(i) +
                 "</endpoint><bit>0</bit><maxvalue>1000</maxvalue><minvalue>-1000</minvalue><prescale>" +
                 cases[i].prescale + "</prescale><value>" + std::to_string(cases[i].value) +
                 "</value></object>";
    ASSERT_TRUE(LoadPanel(panel)) << LogText();
    // Guards the indexing below: a refused write would shift the later updates.
    ASSERT_EQ(trace->wireInUpdates.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(std::to_string(cases[i].value) + " times " + cases[i].prescale);
        // The value's mask is 0x3FF (the upper limit's bits); a negative value is its two's
        // complement under it.
        EXPECT_EQ(trace->wireInUpdates[i][i], static_cast<uint32_t>(cases[i].sent) & 0x3FFu);
    }
}

// 0.57 times 100 is slightly below 57 in binary floating point, so plain truncation would show
// 0.56. The digits as written must survive, while 0.567 still loses its third decimal.
TEST_F(DigitComponentsTest, ADecimalValueShowsAndSendsTheDigitsItWasWrittenWith)
{
    OpenRecordingDevice();
    ASSERT_TRUE(LoadPanel(R"(
        <object class="zpDigitEntry"><endpoint>0x00</endpoint><bit>0</bit><maxvalue>10</maxvalue>
          <decimalpointlocation>2</decimalpointlocation><value>0.57</value></object>
        <object class="zpDigitEntry"><endpoint>0x01</endpoint><bit>0</bit><maxvalue>10</maxvalue>
          <decimalpointlocation>2</decimalpointlocation><value>0.29</value></object>
        <object class="zpDigitEntry"><endpoint>0x02</endpoint><bit>0</bit><maxvalue>4.35</maxvalue>
          <decimalpointlocation>2</decimalpointlocation><value>4.35</value></object>
        <object class="zpDigitEntry"><endpoint>0x03</endpoint><bit>0</bit><maxvalue>10</maxvalue>
          <decimalpointlocation>2</decimalpointlocation><value>0.567</value></object>)"))
        << LogText();
    // The text shown and the word sent are checked together, as both have to come from the same
    // stored integer.
    struct Expected
    {
        const char* text;
        uint32_t word;
    };
    const Expected expected[] = {{"0.57", 57}, {"0.29", 29}, {"4.35", 435}, {"0.56", 56}};
    const std::vector<zpCPanelDigitEntry*> entries = Entries();
    ASSERT_EQ(entries.size(), 4u);
    ASSERT_EQ(trace->wireInUpdates.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(entries[i]->GetModel().GetText(), expected[i].text);
        EXPECT_EQ(trace->wireInUpdates[i][i], expected[i].word);
    }
    // If the limit were cut to 434, the value 435 would lie above it and be refused.
    EXPECT_EQ(entries[2]->GetUpperLimit(), 435) << "the limit is scaled alike";
}

// The range is checked a second time when writing, because the decimal point can push a value past
// what the load check saw.
TEST_F(DigitComponentsTest, AScaledValueBeyondSixtyFourBitsIsRefusedWithAMessage)
{
    OpenRecordingDevice();
    // The load check looks at maxvalue before the decimal point scales it: 9e17 * 1.5 passes,
    // the value 9e18 in units of the last digit times 1.5 does not fit.
    ASSERT_TRUE(LoadPanel(R"(
        <object class="zpDigitEntry"><endpoint>0x00</endpoint><bit>0</bit><maxvalue>9e17</maxvalue>
          <decimalpointlocation>1</decimalpointlocation><prescale>1.5</prescale><value>9e17</value></object>)"))
        << LogText();
    // The entry keeps and shows its value; just the write is given up. 9e18 itself still fits
    // below 2^63, about 9.22e18, but 1.35e19 does not.
    EXPECT_EQ(Entries().at(0)->GetValue(), 9000000000000000000);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Value out of range after applying prescale factor 1.5"), 1)
        << LogText();
    EXPECT_TRUE(trace->wireInUpdates.empty());
}

// The order of an edit is: the model changes, the queued event runs, the script is called, and
// then the word is written unless the script prevented it.
TEST_F(DigitComponentsTest, EditsRunTheScriptThenWriteUnlessPrevented)
{
    OpenRecordingDevice();
    ASSERT_TRUE(LoadPanel(R"(
        <object class="zpDigitEntry"><endpoint>0x03</endpoint><bit>0</bit><maxvalue>100</maxvalue>
          <functionname>onEdit</functionname><size>120,30</size></object>)"));
    zpCPanelDigitEntry* entry = Entries().at(0);
    ScriptCallRecorder script;
    script.Attach(*entry);
    bool prevent = false;
    std::vector<size_t> writesSeen;
    // Noting how many updates exist at the time of the call is what proves that the script runs
    // ahead of the write.
    script.onCall = [&](const RecordedScriptCall& call)
    {
        writesSeen.push_back(trace->wireInUpdates.size());
        static_cast<zpCCallbackEvent*>(call.event)->preventDefault = prevent;
    };
    // Drops the write of the initial value made during the load, so the counts below cover edits
    // alone.
    trace->wireInUpdates.clear();

    // The pointer has selected nothing, so the key acts on position 0 and raises the value from 0
    // to 1.
    Type(entry, zpDigitEntryModel::KeyUp);
    EXPECT_TRUE(script.calls.empty()) << "the event is queued";
    RunQueuedEvents();
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_EQ(script.calls[0].function, "onEdit");
    EXPECT_EQ(script.calls[0].component, static_cast<void*>(entry));
    EXPECT_EQ(script.calls[0].componentType, "zpCPanelDigitEntry *");
    EXPECT_EQ(script.calls[0].eventType, "zpCCallbackEvent *");
    EXPECT_EQ(writesSeen, (std::vector<size_t>{0})) << "the script runs before the write";
    ASSERT_EQ(trace->wireInUpdates.size(), 1u);
    EXPECT_EQ(trace->wireInUpdates[0][3], 1u);

    prevent = true;
    Type(entry, zpDigitEntryModel::KeyUp);
    RunQueuedEvents();
    // Preventing the write does not undo the edit: the entry shows 2 while the device still has 1.
    EXPECT_EQ(entry->GetValue(), 2);
    EXPECT_EQ(trace->wireInUpdates.size(), 1u) << "the script prevented the write";

    // A refused edit posts nothing; setting the value from code writes nothing either.
    entry->SetValue(100);
    Type(entry, zpDigitEntryModel::KeyUp);
    RunQueuedEvents();
    // Still the two calls from before: 100 plus 1 would exceed the maximum of 100.
    EXPECT_EQ(script.calls.size(), 2u);
}

// Without an endpoint there is no wire-in to write to, neither at load nor after an edit.
TEST_F(DigitComponentsTest, AnEntryWithOnlyANameChangesOnlyItself)
{
    OpenRecordingDevice();
    ASSERT_TRUE(LoadPanel(R"(
        <object class="zpDigitEntry" name="free"><maxvalue>100</maxvalue><minvalue>10</minvalue><value>500</value></object>)"));
    zpCPanelDigitEntry* entry = Entries().at(0);
    EXPECT_EQ(entry->GetName(), "free");
    // The lower limit first pulls the initial 0 up to 10; 500 is then refused and 10 stays.
    EXPECT_EQ(entry->GetValue(), 10) << "a value outside the limits leaves what the limits made";
    Type(entry, zpDigitEntryModel::KeyUp);
    RunQueuedEvents();
    EXPECT_EQ(entry->GetValue(), 11);
    EXPECT_TRUE(trace->wireInUpdates.empty());
}

// One display goes through all the cases, so the in-range rows that follow out-of-range ones also
// show that the colour and the configured tool tip come back.
TEST_F(DigitComponentsTest, OutOfRangeDisplaysPaintReddishAndSayWhyInTheToolTip)
{
    OpenWindowWithoutDevice();
    ASSERT_TRUE(LoadPanel(R"(
        <object class="zpDigitDisplay" name="d"><maxvalue>100</maxvalue><tooltip>Counter</tooltip><size>120,30</size></object>)"));
    zpCPanelDigitDisplay* display = Displays().at(0);
    const int h = display->GetClientSize().y;
    struct Case
    {
        bool dark;
        int64_t value;
        wxColour background;
        const char* tip;
    };
    // 100 equals the maximum and counts as in range.
    const Case cases[] = {
        {false, 50, wxColour(240, 240, 240), "Counter"},
        {false, 150, wxColour(255, 240, 240), "Value is greater than configured maximum 100"},
        {false, -1, wxColour(255, 240, 240), "Value is less than configured minimum 0"},
        {false, 100, wxColour(240, 240, 240), "Counter"},
        {true, 150, wxColour(128, 30, 30), "Value is greater than configured maximum 100"},
        {true, 7, wxColour(30, 30, 30), "Counter"},
    };
    for (const Case& c : cases)
    {
        // Must be in place before Render, because the background depends on the light or dark
        // appearance.
        ScopedAppearance appearance(c.dark);
        ASSERT_TRUE(display->SetValue(c.value)) << "display-only accepts any value";
        const wxImage image = Render(display);
        // Column 1 lies just inside the frame at mid-height, clear of the digits.
        EXPECT_EQ(PixelAt(image, 1, h / 2), c.background) << c.value << (c.dark ? " dark" : " light");
        ASSERT_NE(display->GetToolTip(), nullptr);
        EXPECT_EQ(display->GetToolTip()->GetTip(), c.tip) << c.value;
    }
}

// The checks build on each other: the first render gives the number of cells, which then decides
// the values used for the arrow.
TEST_F(DigitComponentsTest, TheEntryPaintsItsRingAndSelectionAndAnArrowWhenDigitsAreCutOff)
{
    OpenWindowWithoutDevice();
    ASSERT_TRUE(LoadPanel(R"(
        <object class="zpDigitEntry" name="e"><maxvalue>1e15</maxvalue><size>60,30</size></object>)"));
    zpCPanelDigitEntry* entry = Entries().at(0);
    ScopedAppearance light(false);
    const int h = entry->GetClientSize().y;
    // Converted from device-independent pixels, so that the probe still hits the arrow on a scaled
    // display.
    const wxPoint arrow(entry->FromDIP(3) + 1, h - entry->FromDIP(8));

    ASSERT_TRUE(entry->SetValue(7));
    wxImage image = Render(entry);
    // Read from the model and not assumed, as it depends on the font and the scaling. It has to be
    // below 15, or the 15-digit number further down would fit and no arrow would appear.
    const size_t cells = entry->GetModel().GetCells().size();
    ASSERT_GT(cells, 1u);
    ASSERT_LT(cells, 15u);
    EXPECT_EQ(PixelAt(image, 0, h / 2), wxColour(100, 100, 200)) << "the accent frame";
    EXPECT_EQ(PixelAt(image, 1, h / 2), wxColour(240, 240, 240))
        << "the ring, blended from the background at rest";

    // The same rightmost digits with and without the ones that do not fit: only the arrow differs.
    const std::string digits = "123456789012345";
    // With four cells, for example, this is 2345, which fills them exactly with nothing cut off.
    ASSERT_TRUE(entry->SetValue(std::stoll(digits.substr(digits.size() - cells))));
    image = Render(entry);
    EXPECT_NE(PixelAt(image, arrow.x, arrow.y), wxColour(0, 0, 0));
    ASSERT_TRUE(entry->SetValue(std::stoll(digits)));
    image = Render(entry);
    EXPECT_EQ(PixelAt(image, arrow.x, arrow.y), wxColour(0, 0, 0)) << "the overflow arrow";

    // The pointer on the rightmost cell selects it: it fills with the selection colour.
    const DigitCell& cell = entry->GetModel().GetCells()[0];
    wxMouseEvent motion(wxEVT_MOTION);
    motion.m_x = cell.x + 1;
    motion.m_y = cell.y + 1;
    entry->GetEventHandler()->ProcessEvent(motion);
    // Checked before rendering, so a missed cell is reported as such and not as a wrong colour.
    ASSERT_TRUE(entry->GetModel().IsSelectionShown());
    image = Render(entry);
    EXPECT_EQ(PixelAt(image, cell.x + 1, cell.y + 1), wxColour(240, 240, 255));
}

// The fade steps are called directly, so the test does not depend on a timer.
TEST_F(DigitComponentsTest, PointerEnteringStartsTheFadeWhichStopsAtFullHover)
{
    OpenWindowWithoutDevice();
    ASSERT_TRUE(LoadPanel(R"(<object class="zpDigitEntry" name="e"><maxvalue>100</maxvalue></object>)"));
    zpCPanelDigitEntry* entry = Entries().at(0);
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    entry->GetEventHandler()->ProcessEvent(enter);
    EXPECT_TRUE(entry->IsFading());
    // Fifteen steps lead from rest to the full level; the last one also has to end the fade.
    for (int i = 0; i < 15; ++i)
        entry->FadeStep();
    EXPECT_EQ(entry->GetModel().GetFadeLevel(), 15);
    EXPECT_FALSE(entry->IsFading());
}

} // namespace
