// The slider: the field its range gives, the write at load, one write per scroll event, and the
// script callback around it.

#include "InputTest.h"
#include "zpCPanelSlider.h"

#include <stdexcept>

namespace
{

// Ones and zeros are mixed in every group of four bits, so a write that sets or clears bits
// outside its field is noticed.
constexpr uint32_t SEED = 0xA5A5A5A5;

class SliderTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        OpenRecordingDevice();
        // The lock is held until the method returns, so that all endpoints are filled under it.
        auto device = holder.Lock();
        // Every endpoint a test uses starts from the known word, and the bits a write must keep
        // can then be checked.
        for (int endpoint = 0; endpoint < 32; ++endpoint)
            device->SetWireInValue(endpoint, SEED);
    }
    static std::string Slider(const char* name, int endpoint, int bit, int value, int minValue, int maxValue,
                              const char* extra = "")
    {
        // A longer text would be cut off without an error, so name and extra properties must stay
        // short.
        char text[512];
        // The endpoint is written with the "0x" prefix that its reader insists on, the other
        // numbers in decimal.
        std::snprintf(text, sizeof text,
                      "<object class=\"zpSlider\" name=\"%s\"><endpoint>0x%02x</endpoint><bit>%d</bit>"
                      "<value>%d</value><minvalue>%d</minvalue><maxvalue>%d</maxvalue>%s</object>",
                      name, endpoint, bit, value, minValue, maxValue, extra);
        return text;
    }
};

TEST_F(SliderTest, TheRangeGivesTheSmallestFieldThatHoldsItAndLoadingWritesThePosition)
{
    struct Case
    {
        int bit, value, minValue, maxValue;
        uint32_t mask;
    };
    // The mask follows the upper end of the range: 100 needs 7 bits and gives 0x7F, 128 needs 8
    // and gives 0xFF. An upper end of zero or below gives one bit. The mask is shifted by the bit
    // and cut at 32: the ten bits for 1000 at bit 28 leave 0xF0000000, and at bit 40 nothing is
    // left.
    const Case cases[] = {
        {0, 50, 0, 100, 0x7F},       {0, 128, 0, 128, 0xFF}, {0, 200, 0, 255, 0xFF},
        {0, 1, 0, 1, 0x1},           {4, 5, 0, 100, 0x7F0},  {0, -1, -10, 10, 0xF},
        {0, -3, -10, 0, 0x1},        {0, -7, -10, -2, 0x1},  {28, 1000, 0, 1000, 0xF0000000},
        {31, 1, 0, 100, 0x80000000}, {40, 3, 0, 100, 0},     {0, 0x7FFFFFFF, 0, 0x7FFFFFFF, 0x7FFFFFFF},
    };
    std::string body;
    // The index serves as name and as endpoint, so each slider has a word of its own. There must
    // be no more cases than the 32 endpoints filled above.
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        body += Slider(("s" + std::to_string(i)).c_str(), static_cast<int>(i), c.bit, c.value, c.minValue,
                       c.maxValue);
    }
    LoadPanel(body);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0) << LogText();
    // The slider whose mask is 0 is counted too: it still sends its word, unchanged.
    ASSERT_EQ(Sends(), std::size(cases)) << "one write per bound slider";
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE("slider " + std::to_string(i));
        auto* slider = Find<zpCPanelSlider>(("s" + std::to_string(i)).c_str());
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->GetFieldMask(), c.mask);
        // The value goes through 32 unsigned bits first, so a negative one isn't extended. 1000 at
        // bit 28 gives 0x3E80000000, cut to 0x80000000.
        const uint32_t shifted =
            c.bit < 32 ? static_cast<uint32_t>(static_cast<uint64_t>(static_cast<uint32_t>(c.value)) << c.bit)
                       : 0;
        // For the first slider, 0xA5A5A5A5 without the bits of 0x7F is 0xA5A5A580, and with 50, or
        // 0x32, it becomes 0xA5A5A5B2.
        EXPECT_EQ(LastSent(static_cast<int>(i)), (SEED & ~c.mask) | (shifted & c.mask));
    }
}

TEST_F(SliderTest, EveryScrollEventWritesThePositionOnce)
{
    LoadPanel(Slider("s", 0x03, 8, 0, 0, 100));
    auto* slider = Find<zpCPanelSlider>("s");
    const wxEventType events[] = {wxEVT_SCROLL_TOP,        wxEVT_SCROLL_BOTTOM,       wxEVT_SCROLL_LINEUP,
                                  wxEVT_SCROLL_LINEDOWN,   wxEVT_SCROLL_PAGEUP,       wxEVT_SCROLL_PAGEDOWN,
                                  wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};
    int position = 0;
    for (wxEventType type : events)
    {
        SCOPED_TRACE(position);
        const size_t before = Sends();
        // Each event gets a new position, 10 to 90, all within the range, so a write of an old
        // value can't pass.
        slider->SetValue(++position * 10);
        EXPECT_EQ(Sends(), before) << "moving the thumb from a script writes nothing";
        Scroll(slider, type, position * 10);
        ASSERT_EQ(Sends(), before + 1);
        // The field of 7 bits sits at bit 8. Position 10 adds 0xA00 and gives 0xA5A58AA5.
        EXPECT_EQ(LastSent(3), (SEED & ~0x7F00u) | (static_cast<uint32_t>(position * 10) << 8));
    }
}

TEST_F(SliderTest, AWiderRangeFromAScriptWidensTheNextWriteOnly)
{
    LoadPanel(Slider("s", 0x00, 0, 100, 0, 100));
    auto* slider = Find<zpCPanelSlider>("s");
    const size_t before = Sends();
    // The mask is worked out from the new range at once, ten bits for 1000, but the device gets
    // nothing until the next scroll.
    slider->SetRange(0, 1000);
    EXPECT_EQ(Sends(), before);
    EXPECT_EQ(slider->GetFieldMask(), 0x3FFu);
    slider->SetValue(1000);
    Scroll(slider, wxEVT_SCROLL_CHANGED, 1000);
    // The bits of 0x3FF are cleared and 1000, or 0x3E8, put in, which gives 0xA5A5A7E8.
    EXPECT_EQ(LastSent(0), (SEED & ~0x3FFu) | 1000u);
}

TEST_F(SliderTest, TheScriptRunsOnScrollsNotAtLoadAndMayPreventOrMoveTheWrite)
{
    LoadPanel(Slider("s", 0x01, 0, 10, 0, 100));
    auto* slider = Find<zpCPanelSlider>("s");
    RecordingScriptEngine engine(holder);
    engine.Attach(*slider);
    // Captured by reference, so the same callback stops the first scroll and lets the second
    // through.
    bool prevent = true;
    engine.onCall = [&](const RecordedCallback& call)
    {
        EXPECT_EQ(call.component, static_cast<void*>(slider));
        EXPECT_EQ(call.componentType, "zpCPanelSlider *");
        EXPECT_EQ(call.eventType, "zpCCallbackEvent *");
        EXPECT_TRUE(call.deviceWasLocked);
        static_cast<zpCCallbackEvent*>(call.event)->preventDefault = prevent;
        // The script moves the slider away from the scrolled position 20, so the word sent tells
        // whether the value was read before or after it ran.
        slider->SetValue(77);
    };
    const size_t before = Sends();
    Scroll(slider, wxEVT_SCROLL_THUMBTRACK, 20);
    // A prevented event writes nothing, even though the script changed the value.
    EXPECT_EQ(Sends(), before);
    prevent = false;
    Scroll(slider, wxEVT_SCROLL_THUMBTRACK, 20);
    ASSERT_EQ(Sends(), before + 1);
    EXPECT_EQ(LastSent(1), (SEED & ~0x7Fu) | 77u) << "the value is read after the script ran";
    EXPECT_EQ(engine.calls.size(), 2u);

    // An exception from the script has to reach the caller, with no write made and with the device
    // lock, held during the call, released again.
    engine.onCall = [](const RecordedCallback&) { throw std::runtime_error("boom"); };
    EXPECT_THROW(Scroll(slider, wxEVT_SCROLL_THUMBTRACK, 20), std::runtime_error);
    EXPECT_EQ(Sends(), before + 1);
    EXPECT_TRUE(holder.TryLock());
}

TEST_F(SliderTest, UnboundSlidersWriteNothing)
{
    LoadPanel(R"(<object class="zpSlider" name="named"><value>5</value></object>
                 <object class="zpSlider" name="script"><functionname>f</functionname></object>)");
    EXPECT_EQ(Sends(), 0u) << "no write at load without an endpoint";
    auto* script = Find<zpCPanelSlider>("script");
    RecordingScriptEngine engine(holder);
    engine.Attach(*script);
    Scroll(script, wxEVT_SCROLL_CHANGED, 3);
    // No engine is attached to this slider, so the one recorded call comes from the other.
    Scroll(Find<zpCPanelSlider>("named"), wxEVT_SCROLL_CHANGED, 3);
    EXPECT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(Sends(), 0u);
}

TEST_F(SliderTest, PropertiesDefaultsAndStyles)
{
    // The four sliders show the defaults, the styles, unreadable properties, and an element with
    // nothing to bind it.
    LoadPanel(R"(<object class="zpSlider" name="d"><endpoint>0x00</endpoint><bit>0</bit></object>
                 <object class="zpSlider" name="v"><endpoint>0x01</endpoint><bit>0</bit>
                   <style>VERTICAL|SHOWLABELS</style><tooltip>T</tooltip></object>
                 <object class="zpSlider" name="bad"><endpoint>0x02</endpoint><bit>0</bit>
                   <value>x</value><maxvalue>4294967296</maxvalue><style>wxSL_INVERSE</style></object>
                 <object class="zpSlider"/>)");
    auto* d = Find<zpCPanelSlider>("d");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetValue(), 0);
    EXPECT_EQ(d->GetMin(), 0);
    EXPECT_EQ(d->GetMax(), 100);
    // This slider names no tool tip in its properties and has one all the same.
    ASSERT_NE(d->GetToolTip(), nullptr);
    auto* v = Find<zpCPanelSlider>("v");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->HasFlag(wxSL_VERTICAL));
    // The single style SHOWLABELS sets both label flags of the toolkit.
    EXPECT_TRUE(v->HasFlag(wxSL_MIN_MAX_LABELS));
    EXPECT_TRUE(v->HasFlag(wxSL_VALUE_LABEL));
    auto* bad = Find<zpCPanelSlider>("bad");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->GetValue(), 0);
    EXPECT_EQ(bad->GetMax(), 100) << "a number beyond 32 bits gives the default";
    EXPECT_FALSE(bad->HasFlag(wxSL_INVERSE));
    const std::vector<wxString> errors = ResourceErrors();
    // Errors are kept in the order of the elements, so the one of the last slider is at index 3.
    ASSERT_EQ(errors.size(), 4u) << LogText();
    EXPECT_TRUE(errors[3].Contains("At least one of \"endpoint\", \"name\" and \"functionname\""))
        << errors[3];
}

} // namespace
