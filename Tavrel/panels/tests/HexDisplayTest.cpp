// The hex display: its nibble of a wire-out through the update cycle, its element, the digit and
// frame as painted in both appearances, and its script callback.

#include "DisplayTestHelpers.h"
#include "PanelTest.h"
#include "ScriptCallRecorder.h"
#include "zpCPanelHexDisplay.h"

namespace
{

// These tests load digits from a small profile, then drive them through wire-out words and an
// update cycle, by direct SetValue calls, or by rendering them to an image. Tests that depend on
// wire-outs open a recording device; those for SetValue and painting need only a window.
class HexDisplayTest : public PanelTest
{
protected:
    // A failed load is recorded but does not stop the test here, so callers assert the number of
    // digits before indexing. The digits are expected in profile order.
    std::vector<zpCPanelHexDisplay*> LoadHex(const std::string& objects)
    {
        EXPECT_TRUE(Load(WriteProfile("<object class=\"zpPanel\" name=\"panel1\">" + objects + "</object>")));
        return ComponentsIn<zpCPanelHexDisplay>(Panel(0));
    }
};

TEST_F(HexDisplayTest, EachDigitShowsTheNibbleAtItsBit)
{
    OpenRecordingDevice();
    const auto hex = LoadHex(R"(
        <object class="zpHex"><endpoint>0x20</endpoint><bit>0</bit></object>
        <object class="zpHex"><endpoint>0x20</endpoint><bit>28</bit></object>
        <object class="zpHex"><endpoint>0x20</endpoint><bit>30</bit></object>
        <object class="zpHex"><endpoint>0x3F</endpoint><bit>6</bit></object>)");
    ASSERT_EQ(hex.size(), 4u) << LogText();
    struct Case
    {
        uint32_t word20, word3F;
        uint32_t expected[4];
    };
    // Bit 30 has only two bits above it.
    const Case cases[] = {
        {0xA0000000, 0x00000000, {0x0, 0xA, 0x2, 0x0}},
        {0xFFFFFFFF, 0x000003C0, {0xF, 0xF, 0x3, 0xF}},
        {0x1234567B, 0x00000140, {0xB, 0x1, 0x0, 0x5}},
    };
    // The digit at bit 30 overlaps the top of the one at bit 28: with 0xA0000000 the latter shows
    // 0xA and the former 2, the missing upper bits counting as zero. Index 31 is endpoint 0x3F,
    // the last of the 32 words from 0x20, and 0x140 shifted down by 6 gives 5.
    for (const Case& c : cases)
    {
        trace->wireOuts[0] = c.word20;
        trace->wireOuts[31] = c.word3F;
        RunUpdateCycle();
        for (size_t i = 0; i < hex.size(); ++i)
            EXPECT_EQ(hex[i]->GetValue(), c.expected[i]) << std::hex << c.word20 << " digit " << i;
    }
}

TEST_F(HexDisplayTest, TheElementSetsColourAndToolTipAndRegistersTheDigit)
{
    OpenRecordingDevice();
    const auto hex = LoadHex(R"(
        <object class="zpHex"><endpoint>0x21</endpoint><bit>8</bit><label>Nibble</label>
          <color>#00FF00</color></object>
        <object class="zpHex" name="scripted"><color>not a colour</color></object>
        <object class="zpHex" name="both"><endpoint>0x21</endpoint><bit>8</bit></object>)");
    // Three elements yield two digits: the one with both a name and an endpoint is left out, while
    // either alone is accepted.
    ASSERT_EQ(hex.size(), 2u) << LogText();
    EXPECT_EQ(hex[0]->GetColor(), wxColour(0, 255, 0));
    EXPECT_EQ(hex[0]->GetLabel(), "Nibble");
    EXPECT_EQ(hex[1]->GetColor(), wxColour(200, 0, 0)) << "a rejected colour keeps the default";
    // This digit has no tooltip element, yet it must still get a tooltip. The check stands for a
    // digit without an endpoint too.
    ASSERT_NE(hex[1]->GetToolTip(), nullptr);
    const auto& rows = window->GetRegisteredComponents();
    // The digit that has only a name is registered as well, so rows are not limited to components
    // with an endpoint.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].kind, zpCOMPONENT_HEX);
    EXPECT_EQ(rows[0].label, "Nibble");
    EXPECT_EQ(rows[0].address, 0x21u);
    EXPECT_EQ(rows[0].bit, 8u);
    // Errors in the profile are noted without giving up the load: the flag is set although two
    // digits exist.
    EXPECT_TRUE(window->HadErrors());
}

TEST_F(HexDisplayTest, SetValueKeepsTheLowNibble)
{
    OpenWindowWithoutDevice();
    const auto hex = LoadHex(R"(<object class="zpHex" name="h"/>)");
    ASSERT_EQ(hex.size(), 1u);
    // 27 is 0x1B, so the upper part is dropped and 0xB remains; the value is masked, not clamped
    // to 15. The second call shows that a large number with an empty low nibble gives 0.
    hex[0]->SetValue(27);
    EXPECT_EQ(hex[0]->GetValue(), 0xBu);
    hex[0]->SetValue(0xFFFFFFF0);
    EXPECT_EQ(hex[0]->GetValue(), 0u);
}

TEST_F(HexDisplayTest, TheFrameFollowsTheAppearanceAndTheDigitIsDrawnInItsColour)
{
    OpenWindowWithoutDevice();
    const auto hex =
        LoadHex(R"(<object class="zpHex" name="h"><color>#0000FF</color><size>40,60</size></object>)");
    ASSERT_EQ(hex.size(), 1u);
    hex[0]->SetValue(8);
    // Counts pixels of exactly the digit's blue, leaving out the outermost row and column on each
    // side, where the frame is drawn. Blended edge pixels do not match, which is why the test asks
    // for a minimum and not an exact count.
    auto countDigitPixels = [](const wxImage& image)
    {
        int n = 0;
        for (int y = 1; y < image.GetHeight() - 1; ++y)
            for (int x = 1; x < image.GetWidth() - 1; ++x)
                n += PixelAt(image, x, y) == wxColour(0, 0, 255);
        return n;
    };
    {
        // The appearance object has to stay alive while the digit renders. Separate blocks make
        // sure the light one is destroyed before the dark one is created.
        ScopedAppearance light(false);
        const wxImage image = Render(hex[0]);
        // The samples are taken at the middle of the edges, so the result does not depend on how
        // the corners are painted.
        EXPECT_EQ(PixelAt(image, image.GetWidth() / 2, 0), wxColour(200, 200, 200));
        EXPECT_EQ(PixelAt(image, 0, image.GetHeight() / 2), wxColour(200, 200, 200));
        EXPECT_EQ(PixelAt(image, image.GetWidth() - 1, image.GetHeight() / 2), wxColour(200, 200, 200));
        EXPECT_GT(countDigitPixels(image), 20);
    }
    {
        ScopedAppearance dark(true);
        const wxImage image = Render(hex[0]);
        EXPECT_EQ(PixelAt(image, image.GetWidth() / 2, 0), wxColour(50, 50, 50));
        EXPECT_EQ(PixelAt(image, 0, image.GetHeight() / 2), wxColour(50, 50, 50));
    }
}

TEST_F(HexDisplayTest, TheScriptSeesTheNibbleAndMayKeepThePreviousDigit)
{
    OpenRecordingDevice();
    const auto hex = LoadHex(R"(
        <object class="zpHex"><endpoint>0x20</endpoint><bit>4</bit><functionname>onHex</functionname></object>)");
    ASSERT_EQ(hex.size(), 1u);
    ScriptCallRecorder script;
    // The recorder is attached before the first cycle so that both cycles are recorded.
    script.Attach(*hex[0]);
    std::vector<uint32_t> values;
    bool prevent = false;
    // The handler reads the event's value before answering, so values holds what was offered even
    // when the digit refuses it.
    script.onCall = [&](const RecordedScriptCall& call)
    {
        auto* event = static_cast<zpCHexDisplayCallbackEvent*>(call.event);
        values.push_back(event->GetValue());
        event->preventDefault = prevent;
    };
    trace->wireOuts[0] = 0x70;
    RunUpdateCycle();
    prevent = true;
    // The nibble at bit 4 changes from 7 to 9. The script sees both, but the second call prevents
    // the default, so the digit still holds 7 at the end.
    trace->wireOuts[0] = 0x90;
    RunUpdateCycle();
    ASSERT_EQ(script.calls.size(), 2u);
    EXPECT_EQ(script.calls[0].function, "onHex");
    EXPECT_EQ(script.calls[0].component, static_cast<void*>(hex[0]));
    EXPECT_EQ(script.calls[0].componentType, "zpCPanelHexDisplay *");
    EXPECT_EQ(script.calls[0].eventType, "zpCHexDisplayCallbackEvent *");
    EXPECT_EQ(values, (std::vector<uint32_t>{7, 9}));
    EXPECT_EQ(hex[0]->GetValue(), 7u);
}

} // namespace
