// The LED: its element, its lamp following one bit of a wire-out through the update cycle, its
// layout by label side, its colours and shapes as painted, and its script callback.

#include "DisplayTestHelpers.h"
#include "PanelTest.h"
#include "ScriptCallRecorder.h"
#include "zpCPanelLED.h"

#include <limits>

namespace
{

class LEDTest : public PanelTest
{
protected:
    // Wraps the objects in one panel and returns its lamps in document order. The check on the
    // load is non-fatal because a function that returns a value cannot use the fatal form, so
    // callers check the size before they index.
    std::vector<zpCPanelLED*> LoadLEDs(const std::string& objects)
    {
        EXPECT_TRUE(Load(WriteProfile("<object class=\"zpPanel\" name=\"panel1\">" + objects + "</object>")));
        return ComponentsIn<zpCPanelLED>(Panel(0));
    }
};

TEST_F(LEDTest, EachLampShowsItsBitOfTheWireOutWord)
{
    OpenRecordingDevice();
    const auto leds = LoadLEDs(R"(
        <object class="zpLED"><endpoint>0x20</endpoint><bit>0</bit></object>
        <object class="zpLED"><endpoint>0x20</endpoint><bit>31</bit></object>
        <object class="zpLED"><endpoint>0x21</endpoint><bit>5</bit></object>
        <object class="zpLED"><endpoint>0x21</endpoint><bit>37</bit></object>)");
    ASSERT_EQ(leds.size(), 4u) << LogText();

    // The trace holds wire-outs by offset from 0x20: wireOuts[0] is endpoint 0x20 and wireOuts[1]
    // is 0x21.
    struct Case
    {
        uint32_t word20, word21;
        bool expected[4];
    };
    // Bit 37 reads bit 5: the bit counts modulo 32.
    const Case cases[] = {
        {0x00000000, 0x00000000, {false, false, false, false}},
        {0x00000001, 0x00000020, {true, false, true, true}},
        {0x80000000, 0xFFFFFFDF, {false, true, false, false}},
        {0xFFFFFFFF, 0x00000000, {true, true, false, false}},
    };
    // The words are picked to isolate bits. 0x80000000 lights only the bit 31 lamp, 0x20 lights
    // both lamps on bit 5, and 0xFFFFFFDF has every bit but 5 set, so those two must go dark
    // again.
    for (const Case& c : cases)
    {
        trace->wireOuts[0] = c.word20;
        trace->wireOuts[1] = c.word21;
        // Changing the trace alone does not move a lamp; the update cycle carries the new words to
        // it.
        RunUpdateCycle();
        for (size_t i = 0; i < leds.size(); ++i)
            EXPECT_EQ(leds[i]->GetLEDState(), c.expected[i])
                << std::hex << c.word20 << " " << c.word21 << " led " << i;
    }
}

TEST_F(LEDTest, TheElementSetsLabelAlignmentColourShapeAndRegistersTheLamp)
{
    OpenRecordingDevice();
    const auto leds = LoadLEDs(R"(
        <object class="zpLED"><endpoint>0x20</endpoint><bit>3</bit><label align="top">Top</label>
          <color>#C86432</color><style>SQUARE</style><tooltip>tip</tooltip><size>60,40</size></object>
        <object class="zpLED" name="scripted"><label align="middle">Odd</label><style>ROUND</style></object>
        <object class="zpLED" name="plain"/>)");
    ASSERT_EQ(leds.size(), 3u) << LogText();
    EXPECT_FALSE(window->HadErrors()) << LogText();

    EXPECT_EQ(leds[0]->GetAlignment(), zpCPanelLED::AlignTop);
    EXPECT_EQ(leds[0]->GetShape(), zpCPanelLED::Square);
    EXPECT_EQ(leds[0]->GetOnColor(), wxColour(200, 100, 50));
    // The off colour is a third of the on colour, rounded down for each channel: 200, 100 and 50
    // give 66, 33 and 16. The default red, 255, gives 85.
    EXPECT_EQ(leds[0]->GetOffColor(), wxColour(66, 33, 16));
    ASSERT_NE(leds[0]->GetToolTip(), nullptr);
    EXPECT_EQ(leds[0]->GetToolTip()->GetTip(), "tip");
    EXPECT_EQ(leds[1]->GetAlignment(), zpCPanelLED::AlignLeft) << "an unknown side is left";
    EXPECT_EQ(leds[1]->GetShape(), zpCPanelLED::Round);
    EXPECT_EQ(leds[1]->GetName(), "scripted");
    EXPECT_EQ(leds[2]->GetOnColor(), wxColour(255, 0, 0));
    EXPECT_EQ(leds[2]->GetOffColor(), wxColour(85, 0, 0));
    ASSERT_NE(leds[2]->GetToolTip(), nullptr) << "a tool tip is attached even when empty";

    const auto& rows = window->GetRegisteredComponents();
    // Lamps without an endpoint are registered too, with the no-address marker in place of an
    // address, so there is one row for each element.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].kind, zpCOMPONENT_LED);
    EXPECT_EQ(rows[0].label, "Top");
    EXPECT_EQ(rows[0].address, 0x20u);
    EXPECT_EQ(rows[0].bit, 3u);
    EXPECT_EQ(rows[2].address, zpCOMPONENT_NO_ADDRESS);
    // Only the bound lamp listens to the device.
    EXPECT_EQ(leds[0]->GetSubscriptionCount(), 1u);
    EXPECT_EQ(leds[1]->GetSubscriptionCount(), 0u);
}

TEST_F(LEDTest, ABindingThatIsRejectedSkipsTheElement)
{
    OpenRecordingDevice();
    const auto leds = LoadLEDs(R"(
        <object class="zpLED" name="both"><endpoint>0x20</endpoint><bit>0</bit></object>
        <object class="zpLED"/>
        <object class="zpLED" name="nameonly"><functionname>f</functionname></object>
        <object class="zpLED" name="fine"/>)");
    // Only the last element survives. The first has both a name and an endpoint, the second has
    // neither, and the third has a function name but no endpoint to drive it. A name alone is
    // enough.
    ASSERT_EQ(leds.size(), 1u);
    EXPECT_EQ(leds[0]->GetName(), "fine");
    // The load itself still succeeds, so this flag and the log are how the skipped elements are
    // noticed.
    EXPECT_TRUE(window->HadErrors());
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error,
                                   "\"name\" attribute cannot be specified when \"endpoint\" is used."),
              1);
    // A rejected element leaves no row behind.
    EXPECT_EQ(window->GetRegisteredComponents().size(), 1u);
}

TEST_F(LEDTest, TheLampSitsBesideAboveOrBelowItsLabel)
{
    OpenWindowWithoutDevice();
    const auto leds = LoadLEDs(R"(
        <object class="zpLED" name="a"><size>100,30</size></object>
        <object class="zpLED" name="b"><label align="top"/><size>30,100</size></object>
        <object class="zpLED" name="c"><label>Label</label><size>100,30</size></object>
        <object class="zpLED" name="d"><label align="right">Label</label><size>100,30</size></object>
        <object class="zpLED" name="e"><label align="top">Label</label><size>100,60</size></object>
        <object class="zpLED" name="f"><label align="bottom">Label</label><size>100,60</size></object>)");
    ASSERT_EQ(leds.size(), 6u);
    int tw = 0;
    int th = 0;
    // The label is measured on one lamp and used for all, which relies on the lamps sharing a
    // font.
    leds[2]->GetTextExtent("Label", &tw, &th);
    // The gaps are in device-independent pixels and are converted as the control would, so the
    // numbers hold on scaled displays.
    const int gapH = leds[2]->FromDIP(3);
    const int gapV = leds[2]->FromDIP(1);

    struct Expected
    {
        int diameter;
        wxPoint centre;
        wxPoint label;
    };
    auto size = [&](size_t i) { return leds[i]->GetClientSize(); };
    // Sizes are read back from the controls instead of assumed. Lamps c and d ask for the same
    // size and share w and h; e and f ask for the same width, so they reuse w with their own
    // height H.
    const int w = size(2).x, h = size(2).y, H = size(4).y;
    // The lamp takes the largest circle that fits beside the label. With a 100 by 30 client area,
    // a 40 wide label and a gap of 3, the diameter is min(30, 57) = 30. A left label puts the
    // centre at x = 15 + 40 + 3 = 58, and a right label puts it at 15 with the text starting at
    // 33. Top and bottom do the same with heights. Without a label the lamp sits at the start of
    // the longer side.
    const Expected expected[] = {
        {std::min(size(0).x, size(0).y), {std::min(size(0).x, size(0).y) / 2, size(0).y / 2}, {0, 0}},
        {std::min(size(1).x, size(1).y), {size(1).x / 2, std::min(size(1).x, size(1).y) / 2}, {0, 0}},
        {std::min(h, w - gapH - tw),
         {std::min(h, w - gapH - tw) / 2 + tw + gapH, h / 2},
         {0, h / 2 - th / 2}},
        {std::min(h, w - gapH - tw),
         {std::min(h, w - gapH - tw) / 2, h / 2},
         {gapH + std::min(h, w - gapH - tw), h / 2 - th / 2}},
        {std::min(H - gapV - th, w),
         {w / 2, std::min(H - gapV - th, w) / 2 + th + gapV},
         {w / 2 - tw / 2, 0}},
        {std::min(H - gapV - th, w),
         {w / 2, std::min(H - gapV - th, w) / 2},
         {w / 2 - tw / 2, gapV + std::min(H - gapV - th, w)}},
    };
    for (size_t i = 0; i < leds.size(); ++i)
    {
        SCOPED_TRACE(leds[i]->GetName().utf8_string());
        EXPECT_EQ(leds[i]->GetDiameter(), expected[i].diameter);
        EXPECT_EQ(leds[i]->GetLampCentre(), expected[i].centre);
        // The first two lamps have no label text, so their label position is not compared.
        if (i >= 2)
        {
            EXPECT_EQ(leds[i]->GetLabelPosition(), expected[i].label);
        }
    }

    // A label wider than the control leaves no lamp at all.
    leds[0]->SetLabel(wxString('W', 200));
    // The room left for the lamp is negative here, and the diameter is held at 0 instead. The lamp
    // was already measured in the loop, so this also shows that a new label discards the old
    // measurement.
    EXPECT_EQ(leds[0]->GetDiameter(), 0);

    // A font given after the lamp was measured measures the label anew.
    wxFont larger = leds[2]->GetFont();
    larger.SetPointSize(larger.GetPointSize() * 2);
    leds[2]->SetFont(larger);
    int largerWidth = 0;
    leds[2]->GetTextExtent("Label", &largerWidth, nullptr);
    // If the doubled font did not widen the text, the old measurement would still fit and the
    // checks below would prove nothing.
    ASSERT_GT(largerWidth, tw);
    // The larger label may leave no room, so the expected value needs the same floor of 0. The
    // centre formula still holds then.
    const int largerDiameter = std::max(0, std::min(h, w - gapH - largerWidth));
    EXPECT_EQ(leds[2]->GetDiameter(), largerDiameter);
    EXPECT_EQ(leds[2]->GetLampCentre(), wxPoint(largerDiameter / 2 + largerWidth + gapH, h / 2));
}

// A lamp is measured when it is first laid out or shown: the lamps of a panel shown later, one of
// them given another label while hidden after it was measured, are laid out and drawn as those of
// the panel shown at once.
TEST_F(LEDTest, LampsOfAPanelShownLaterAreLaidOutAsThoseOfAPanelShownAtOnce)
{
    OpenWindowWithoutDevice();
    // Builds one panel with a lamp for each label side and one to be relabelled. Both panels come
    // from this text, so lamps at the same index differ only in name. The relabelled lamp must
    // stay last, because the test reaches it through back().
    const auto leds = [](const std::string& panel)
    {
        const std::string sides[][2] = {
            {"left", "<label>Left</label><size>100,30</size>"},
            {"right", "<label align=\"right\">Right</label><size>100,30</size>"},
            {"top", "<label align=\"top\">Top</label><size>60,60</size>"},
            {"bottom", "<label align=\"bottom\">Bottom</label><size>60,60</size>"},
            {"relabelled", "<label>Short</label><size>100,30</size>"},
        };
        std::string objects = "<object class=\"zpPanel\" name=\"" + panel + "\">";
        for (const auto& [name, properties] : sides)
            objects += "<object class=\"zpLED\" name=\"" + panel + name + "\">" + properties + "</object>";
        return objects + "</object>";
    };
    ASSERT_TRUE(Load(WriteProfile(leds("panel1") + leds("panel2")))) << LogText();
    ASSERT_EQ(LoadedPanels().size(), 2u) << LogText();
    // The comparison depends on the second panel starting hidden.
    ASSERT_FALSE(Panel(1)->IsShown());
    WaitUntilMapped(Panel(0));
    const auto shown = ComponentsIn<zpCPanelLED>(Panel(0));
    const auto later = ComponentsIn<zpCPanelLED>(Panel(1));
    ASSERT_EQ(shown.size(), 5u);
    ASSERT_EQ(later.size(), 5u);
    // The result is dropped on purpose: asking for it measures the lamp while its panel is hidden,
    // so the new label has to replace a measurement already taken.
    later.back()->GetDiameter();
    later.back()->SetLabel("A longer label");
    // The shown lamp gets the same label, so the pair stay comparable.
    shown.back()->SetLabel("A longer label");

    Panel(1)->Show();
    // Layout and drawing are compared only once the panel is really on screen.
    WaitUntilMapped(Panel(1));
    for (size_t i = 0; i < shown.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(later[i]->GetClientSize(), shown[i]->GetClientSize());
        EXPECT_EQ(later[i]->GetDiameter(), shown[i]->GetDiameter());
        EXPECT_EQ(later[i]->GetLampCentre(), shown[i]->GetLampCentre());
        EXPECT_EQ(later[i]->GetLabelPosition(), shown[i]->GetLabelPosition());
        EXPECT_TRUE(SameImage(Render(later[i]), Render(shown[i])));
    }
    // 30 is the height asked for, so a smaller diameter shows that the width left by the label is
    // what limits the lamp.
    EXPECT_LT(shown.back()->GetDiameter(), 30) << "the longer label leaves the lamp less room";
}

// A script may pass any integer as the alignment; one that names no side is kept as given and
// leaves the lamp and label where they were.
TEST_F(LEDTest, AnAlignmentOfNoSideKeepsTheLayout)
{
    OpenWindowWithoutDevice();
    const auto leds = LoadLEDs(
        R"(<object class="zpLED" name="a"><label align="right">Label</label><size>100,30</size></object>)");
    ASSERT_EQ(leds.size(), 1u);
    zpCPanelLED* led = leds[0];
    // The layout for a right label is taken as the reference before any odd value is set.
    const int diameter = led->GetDiameter();
    const wxPoint centre = led->GetLampCentre();
    const wxPoint label = led->GetLabelPosition();
    for (int value : {4, 15, -1, std::numeric_limits<int>::max()})
    {
        SCOPED_TRACE(value);
        led->SetAlignment(static_cast<zpCPanelLED::LabelAlignment>(value));
        // The value is stored unchanged even though the layout ignores it, so reading it back
        // gives what the script passed.
        EXPECT_EQ(static_cast<int>(led->GetAlignment()), value);
        EXPECT_EQ(led->GetDiameter(), diameter);
        EXPECT_EQ(led->GetLampCentre(), centre);
        EXPECT_EQ(led->GetLabelPosition(), label);
    }
    // A real side still works after the odd values. The label moves to x = 0 and keeps its y,
    // since left and right labels are centred vertically in the same way.
    led->SetAlignment(zpCPanelLED::AlignLeft);
    EXPECT_EQ(led->GetLabelPosition(), wxPoint(0, label.y));
}

TEST_F(LEDTest, PaintedLampUsesTheOnColourInsideAndTheOffColourAsOutline)
{
    OpenWindowWithoutDevice();
    const auto leds = LoadLEDs(R"(
        <object class="zpLED" name="round"><color>#C86432</color><size>21,21</size></object>
        <object class="zpLED" name="square"><style>SQUARE</style><size>21,21</size></object>)");
    ASSERT_EQ(leds.size(), 2u);
    zpCPanelLED* round = leds[0];
    zpCPanelLED* square = leds[1];
    const wxColour background = round->GetBackgroundColour();
    const int d = round->GetDiameter();
    // The lamp must be large enough for its centre, outline and corner to be separate pixels.
    ASSERT_GT(d, 6);
    const wxPoint c = round->GetLampCentre();

    wxImage off = Render(round);
    // While off, the fill has the same colour as the outline, the darker third of the on colour.
    EXPECT_EQ(PixelAt(off, c.x, c.y), wxColour(66, 33, 16));
    round->SetLEDState(true);
    EXPECT_TRUE(round->GetLEDState());
    wxImage on = Render(round);
    EXPECT_EQ(PixelAt(on, c.x, c.y), wxColour(200, 100, 50));
    // A round lamp leaves its box corners to the background; a square one fills them.
    EXPECT_EQ(PixelAt(on, c.x - d / 2, c.y - d / 2), background);
    const wxPoint s = square->GetLampCentre();
    wxImage squareOff = Render(square);
    EXPECT_EQ(PixelAt(squareOff, s.x, s.y), wxColour(85, 0, 0));
    // The outline stays the off colour while the lamp is on: the middle of its left edge.
    square->SetLEDState(true);
    wxImage squareOn = Render(square);
    EXPECT_EQ(PixelAt(squareOn, s.x, s.y), wxColour(255, 0, 0));
    // The square lamp was given the same size as the round one, so its diameter d is reused to
    // find the edge. For a diameter of 21 this is 10 pixels left of the centre.
    EXPECT_EQ(PixelAt(squareOn, s.x - d / 2, s.y), wxColour(85, 0, 0));
}

TEST_F(LEDTest, TheScriptRunsOnEveryCycleAndMayKeepThePreviousState)
{
    OpenRecordingDevice();
    const auto leds = LoadLEDs(R"(
        <object class="zpLED"><endpoint>0x22</endpoint><bit>4</bit><functionname>onLamp</functionname></object>)");
    ASSERT_EQ(leds.size(), 1u);
    zpCPanelLED* led = leds[0];
    EXPECT_EQ(led->GetFunctionName(), "onLamp");
    ScriptCallRecorder script;
    script.Attach(*led);
    // Just the address is kept, for comparison. The temporary returned by Lock ends with this
    // statement, so the device is not held while the cycles run.
    zpCTavrel* const device = holder.Lock().get();
    bool prevent = false;
    std::vector<int32_t> values;
    // prevent is captured by reference, so setting it between cycles changes what the next
    // callback does.
    script.onCall = [&](const RecordedScriptCall& call)
    {
        auto* event = static_cast<zpCLEDCallbackEvent*>(call.event);
        values.push_back(event->GetValue());
        EXPECT_EQ(event->device, device) << "the device of the update";
        event->preventDefault = prevent;
    };

    // Index 2 is endpoint 0x22, and 0x10 has just bit 4 set, the lamp's bit.
    trace->wireOuts[2] = 0x10;
    RunUpdateCycle();
    RunUpdateCycle();
    ASSERT_EQ(script.calls.size(), 2u) << "also when the bit did not change";
    EXPECT_EQ(script.calls[0].function, "onLamp");
    EXPECT_EQ(script.calls[0].component, static_cast<void*>(led));
    EXPECT_EQ(script.calls[0].componentType, "zpCPanelLED *");
    EXPECT_EQ(script.calls[0].eventType, "zpCLEDCallbackEvent *");
    EXPECT_TRUE(led->GetLEDState());

    prevent = true;
    // 0xEF has bit 4 clear and the rest of the low byte set, so the lamp would go dark if the
    // script allowed it.
    trace->wireOuts[2] = 0xEF;
    RunUpdateCycle();
    EXPECT_TRUE(led->GetLEDState()) << "the script prevented the change";
    // The event carries the bit just read, not the state the lamp keeps: the last value is 0
    // although the lamp stays lit.
    EXPECT_EQ(values, (std::vector<int32_t>{1, 1, 0}));
}

} // namespace
