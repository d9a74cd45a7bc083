// The gauge: its field mask from range and bit, its value from chosen wire-out words, the clamp to
// the range, the element and its styles, and its script callback.

#include "DisplayTestHelpers.h"
#include "PanelTest.h"
#include "ScriptCallRecorder.h"
#include "zpCPanelGauge.h"

namespace
{

// These tests load gauges from a small profile, put a word into the recording device's wire-outs,
// run one update cycle and read back what each gauge holds. The words live in trace->wireOuts,
// where index 0 stands for endpoint 0x20 and index 1 for 0x21. A word must be set before
// RunUpdateCycle, since the gauges pick it up during that cycle.
class GaugeTest : public PanelTest
{
protected:
    // Wraps the objects in a single panel, so Panel(0) is the one to search. Each test opens its
    // window before calling this. The load is checked with EXPECT because ASSERT cannot be used in
    // a function that returns a value; the callers therefore assert the size before they index the
    // result.
    std::vector<zpCPanelGauge*> LoadGauges(const std::string& objects)
    {
        EXPECT_TRUE(Load(WriteProfile("<object class=\"zpPanel\" name=\"panel1\">" + objects + "</object>")));
        return ComponentsIn<zpCPanelGauge>(Panel(0));
    }
};

TEST(GaugeFieldMask, CoversTheBitLengthOfTheRangeAtTheBit)
{
    struct Case
    {
        int32_t range;
        uint32_t bit;
        uint32_t mask;
    };
    // The field is as wide as the range's highest set bit: 255 needs 8 bits, while 256 needs 9 and
    // gives 0x1FF. Bits pushed past bit 31 are lost, so range 3 at bit 31 keeps one of its two
    // bits. A zero or negative range, or a bit of 32 or more, gives an empty mask.
    const Case cases[] = {
        {255, 8, 0xFF00},    {256, 0, 0x1FF}, {100, 0, 0x7F}, {1, 0, 1},
        {3, 31, 0x80000000}, {0, 4, 0},       {-5, 0, 0},     {0x7FFFFFFF, 1, 0xFFFFFFFE},
        {1000, 0, 0x3FF},    {255, 32, 0},    {255, 255, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GaugeFieldMask(c.range, c.bit), c.mask) << c.range << " at " << c.bit;
}

TEST_F(GaugeTest, TheBarShowsItsFieldOfTheWireOutClampedToTheRange)
{
    OpenRecordingDevice();
    const auto gauges = LoadGauges(R"(
        <object class="zpGauge"><endpoint>0x20</endpoint><bit>8</bit><range>255</range></object>
        <object class="zpGauge"><endpoint>0x20</endpoint><bit>0</bit><range>100</range></object>
        <object class="zpGauge"><endpoint>0x20</endpoint><bit>31</bit><range>3</range></object>
        <object class="zpGauge"><endpoint>0x20</endpoint><bit>0</bit></object>)");
    ASSERT_EQ(gauges.size(), 4u) << LogText();
    EXPECT_EQ(gauges[0]->GetFieldMask(), 0xFF00u);
    EXPECT_EQ(gauges[3]->GetFieldMask(), 0u) << "no range, no field";
    struct Case
    {
        uint32_t word;
        int expected[4];
    };
    // The field of range 100 is 7 bits wide: 127 shows a full bar (GTK would ignore it).
    const Case cases[] = {
        {0x00001234, {0x12, 0x34, 0, 0}},
        {0x8000FF7F, {0xFF, 100, 1, 0}},
        {0x00000064, {0, 100, 0, 0}},
        {0x00000000, {0, 0, 0, 0}},
    };
    // In 0x8000FF7F the second gauge reads 0x7F, which is 127, and is held at 100. The third sees
    // only bit 31 and shows 1, although its range is 3. The last has no range and stays at 0
    // whatever the word.
    for (const Case& c : cases)
    {
        trace->wireOuts[0] = c.word;
        RunUpdateCycle();
        for (size_t i = 0; i < gauges.size(); ++i)
            EXPECT_EQ(gauges[i]->GetValue(), c.expected[i]) << std::hex << c.word << " gauge " << i;
    }
}

TEST_F(GaugeTest, ANewRangeWidensTheFieldAtOnceButOnlyWithAnEndpoint)
{
    OpenRecordingDevice();
    const auto gauges = LoadGauges(R"(
        <object class="zpGauge"><endpoint>0x21</endpoint><bit>2</bit><range>100</range></object>
        <object class="zpGauge" name="free"><range>100</range></object>)");
    ASSERT_EQ(gauges.size(), 2u);
    EXPECT_EQ(gauges[0]->GetFieldMask(), 0x7Fu << 2);
    // SetRange must recompute the mask as well as the limit: 1000 needs 10 bits where 100 needed
    // 7.
    gauges[0]->SetRange(1000);
    EXPECT_EQ(gauges[0]->GetFieldMask(), 0x3FFu << 2);
    EXPECT_EQ(gauges[0]->GetRange(), 1000);
    // 999 does not fit the former 7-bit field. A stale mask would cut it to 103, so this value
    // proves that the update cycle uses the new one.
    trace->wireOuts[1] = 999u << 2;
    RunUpdateCycle();
    EXPECT_EQ(gauges[0]->GetValue(), 999);

    EXPECT_EQ(gauges[1]->GetFieldMask(), 0u);
    // With an empty mask despite its range of 100, this gauge must be skipped by the update cycle;
    // otherwise the 40 would be overwritten with 0.
    gauges[1]->SetValue(40);
    RunUpdateCycle();
    EXPECT_EQ(gauges[1]->GetValue(), 40) << "a gauge without endpoint changes only through calls";
}

TEST_F(GaugeTest, TheElementAppliesStylesAndRegistersTheGauge)
{
    OpenRecordingDevice();
    const auto gauges = LoadGauges(R"(
        <object class="zpGauge"><endpoint>0x20</endpoint><bit>0</bit><range>10</range><label>Level</label>
          <style>VERTICAL</style><tooltip>Fill</tooltip></object>
        <object class="zpGauge"><endpoint>0x20</endpoint><bit>0</bit><style>HORIZONTAL</style></object>)");
    ASSERT_EQ(gauges.size(), 2u);
    EXPECT_TRUE(gauges[0]->IsVertical());
    EXPECT_FALSE(gauges[1]->IsVertical());
    // The profile names only VERTICAL, so the smooth flag is added without being asked for.
    EXPECT_TRUE(gauges[0]->HasFlag(wxGA_SMOOTH));
    EXPECT_EQ(gauges[0]->GetRange(), 10);
    EXPECT_EQ(gauges[1]->GetRange(), 0);
    ASSERT_NE(gauges[0]->GetToolTip(), nullptr);
    EXPECT_EQ(gauges[0]->GetToolTip()->GetTip(), "Fill");
    const auto& rows = window->GetRegisteredComponents();
    // Both gauges are registered, including the second one, which has no range and so no field.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].kind, zpCOMPONENT_GAUGE);
    EXPECT_EQ(rows[0].label, "Level");
}

TEST_F(GaugeTest, TheScriptSeesTheFieldAndMayKeepTheBar)
{
    OpenRecordingDevice();
    const auto gauges = LoadGauges(R"(
        <object class="zpGauge"><endpoint>0x20</endpoint><bit>4</bit><range>15</range>
          <functionname>onGauge</functionname></object>)");
    ASSERT_EQ(gauges.size(), 1u);
    ScriptCallRecorder script;
    script.Attach(*gauges[0]);
    std::vector<int32_t> values;
    bool prevent = false;
    // The lambda captures by reference, so changing prevent between cycles alters the answer of
    // the next call without attaching again. The cast relies on the event type that is checked by
    // name further down.
    script.onCall = [&](const RecordedScriptCall& call)
    {
        auto* event = static_cast<zpCGaugeCallbackEvent*>(call.event);
        values.push_back(event->GetValue());
        event->preventDefault = prevent;
    };
    trace->wireOuts[0] = 0xA5;
    RunUpdateCycle();
    prevent = true;
    // The field at bit 4 goes from 0xA to 0x3. The callback is handed the new 3, but because it
    // sets preventDefault the bar keeps 0xA.
    trace->wireOuts[0] = 0x35;
    RunUpdateCycle();
    ASSERT_EQ(script.calls.size(), 2u);
    EXPECT_EQ(script.calls[0].function, "onGauge");
    EXPECT_EQ(script.calls[0].component, static_cast<void*>(gauges[0]));
    EXPECT_EQ(script.calls[0].componentType, "zpCPanelGauge *");
    EXPECT_EQ(script.calls[0].eventType, "zpCGaugeCallbackEvent *");
    EXPECT_EQ(values, (std::vector<int32_t>{0xA, 0x3}));
    EXPECT_EQ(gauges[0]->GetValue(), 0xA);
}

} // namespace
