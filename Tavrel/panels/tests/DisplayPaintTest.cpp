// What the display components paint and when: an update cycle repaints a display only when what
// it shows changed, and the colours, fonts and text extents a component keeps between paints
// follow a change of the appearance, the label, the font and the size, so that a component draws
// exactly what a freshly made one draws.

#include "DisplayTestHelpers.h"
#include "PanelTest.h"
#include "zpCPanelDigitDisplay.h"
#include "zpCPanelHexDisplay.h"
#include "zpCPanelLED.h"

#include <cstring>

namespace
{

bool SameImage(const wxImage& a, const wxImage& b)
{
    return a.GetSize() == b.GetSize() &&
           std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

// Counts the paint events of each window, which then go on to the window's own handler.
class PaintCounter
{
public:
    explicit PaintCounter(const std::vector<wxWindow*>& windows) : m_paints(windows.size(), 0)
    {
        for (size_t i = 0; i < windows.size(); ++i)
            windows[i]->Bind(wxEVT_PAINT,
                             [this, i](wxPaintEvent& event)
                             {
                                 ++m_paints[i];
                                 event.Skip();
                             });
    }
    const std::vector<int>& Paints() const { return m_paints; }

private:
    std::vector<int> m_paints;
};

class DisplayPaintTest : public PanelTest
{
protected:
    zpCPanel* LoadPanel(const std::string& objects)
    {
        EXPECT_TRUE(Load(WriteProfile("<object class=\"zpPanel\" name=\"panel1\"><size>300,200</size>" +
                                      objects + "</object>")))
            << LogText();
        return Panel(0);
    }
};

constexpr const char* DISPLAYS = R"(
    <object class="zpLED"><endpoint>0x20</endpoint><bit>0</bit><label>L</label>
      <position>10,10</position><size>60,30</size></object>
    <object class="zpHex"><endpoint>0x20</endpoint><bit>4</bit><label>H</label>
      <position>80,10</position><size>40,60</size></object>
    <object class="zpDigitDisplay"><endpoint>0x20</endpoint><bit>8</bit><maxvalue>255</maxvalue>
      <position>130,10</position><size>100,30</size></object>)";

TEST_F(DisplayPaintTest, AnUpdateCycleRepaintsOnlyTheDisplaysWhoseValueChanged)
{
    OpenRecordingDevice();
    zpCPanel* panel = LoadPanel(DISPLAYS);
    ASSERT_NE(panel, nullptr);
    const auto leds = ComponentsIn<zpCPanelLED>(panel);
    const auto hexes = ComponentsIn<zpCPanelHexDisplay>(panel);
    const auto digits = ComponentsIn<zpCPanelDigitDisplay>(panel);
    ASSERT_EQ(leds.size() + hexes.size() + digits.size(), 3u);
    PaintCounter counter({leds[0], hexes[0], digits[0]});
    WaitUntilMapped(panel);
    panel->Refresh();
    ASSERT_TRUE(WindowTest::PumpUntil(
        [&]
        {
            panel->Update();
            const auto& paints = counter.Paints();
            return std::count(paints.begin(), paints.end(), 0) == 0;
        }))
        << "the panel never came on the screen";
    // The first exposure may come in several parts: wait until nothing paints any more.
    std::vector<int> settled;
    do
    {
        settled = counter.Paints();
        WindowTest::Pump(100);
    } while (settled != counter.Paints());

    struct Case
    {
        const char* what;
        uint32_t word;
        std::vector<int> paints; // LED, hex display, digit display
    };
    // The LED shows bit 0, the hex display bits 4-7, the digit display bits 8-15.
    const Case cases[] = {
        {"the words the displays show already", 0x00000000, {0, 0, 0}},
        {"the LED's bit", 0x00000001, {1, 0, 0}},
        {"the same word again", 0x00000001, {0, 0, 0}},
        {"bits no display shows", 0xFFFF0001, {0, 0, 0}},
        {"the hex display's nibble", 0xFFFF00A1, {0, 1, 0}},
        {"the digit display's byte", 0xFFFF7BA1, {0, 0, 1}},
        {"all three", 0xFFFF8450, {1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<int> before = counter.Paints();
        trace->wireOuts[0] = c.word;
        RunUpdateCycle();
        // Paints what was invalidated, and nothing the X server may send meanwhile.
        panel->Update();
        std::vector<int> paints(before.size());
        for (size_t i = 0; i < before.size(); ++i)
            paints[i] = counter.Paints()[i] - before[i];
        EXPECT_EQ(paints, c.paints);
    }
}

TEST_F(DisplayPaintTest, ComponentsDrawWhatFreshOnesDrawAfterTheAppearanceChanged)
{
    OpenWindowWithoutDevice();
    const std::string objects = R"(
        <object class="zpLED" name="led"><label>Lamp</label><size>70,30</size></object>
        <object class="zpHex" name="hex"><label>Nib</label><size>40,60</size></object>
        <object class="zpDigitDisplay" name="digits"><maxvalue>255</maxvalue><size>100,30</size></object>)";
    auto renderAll = [this]
    {
        std::vector<wxImage> images;
        for (zpCPanelLED* led : ComponentsIn<zpCPanelLED>(Panel(0)))
            images.push_back(Render(led));
        for (zpCPanelHexDisplay* hex : ComponentsIn<zpCPanelHexDisplay>(Panel(0)))
            images.push_back(Render(hex));
        for (zpCPanelDigitDisplay* digits : ComponentsIn<zpCPanelDigitDisplay>(Panel(0)))
            images.push_back(Render(digits));
        return images;
    };
    std::vector<wxImage> light;
    std::vector<wxImage> darkKept;
    std::vector<wxImage> darkFresh;
    {
        ScopedAppearance lightAppearance(false);
        LoadPanel(objects);
        light = renderAll();
        ASSERT_EQ(light.size(), 3u);
    }
    {
        ScopedAppearance darkAppearance(true);
        // The components made under the light appearance, then fresh ones.
        darkKept = renderAll();
        LoadPanel(objects);
        darkFresh = renderAll();
    }
    ScopedAppearance lightAgain(false);
    const std::vector<wxImage> lightFromDark = renderAll();
    const char* names[] = {"LED", "hex display", "digit display"};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_FALSE(SameImage(light[i], darkFresh[i])) << "the appearance changes what it draws";
        EXPECT_TRUE(SameImage(darkKept[i], darkFresh[i]));
        EXPECT_TRUE(SameImage(lightFromDark[i], light[i]));
    }
}

TEST_F(DisplayPaintTest, ComponentsDrawWhatFreshOnesDrawAfterTheirLabelFontOrSizeChanged)
{
    OpenWindowWithoutDevice();
    zpCPanel* panel = LoadPanel(R"(
        <object class="zpHex" name="hex"><label>Nib</label><size>40,60</size></object>
        <object class="zpDigitDisplay" name="digits"><maxvalue>255</maxvalue><size>100,30</size></object>)");
    zpCPanelHexDisplay* hex = ComponentsIn<zpCPanelHexDisplay>(panel).at(0);
    zpCPanelDigitDisplay* digits = ComponentsIn<zpCPanelDigitDisplay>(panel).at(0);
    hex->SetValue(0xB);
    digits->SetValue(173);
    // Once drawn, so that whatever the components keep is kept.
    Render(hex);
    Render(digits);

    auto freshHex = [&](const wxString& label, const wxFont* font)
    {
        auto* fresh = new zpCPanelHexDisplay;
        fresh->Create(panel->GetContentWindow(), wxID_ANY, wxPoint(150, 0), hex->GetSize(), 0);
        fresh->SetLabel(label);
        if (font)
            fresh->SetFont(*font);
        fresh->SetValue(0xB);
        const wxImage image = Render(fresh);
        fresh->Destroy();
        return image;
    };
    hex->SetLabel("Longer label");
    EXPECT_TRUE(SameImage(Render(hex), freshHex("Longer label", nullptr)));
    const wxFont big(wxFontInfo(14).Bold());
    hex->SetFont(big);
    EXPECT_TRUE(SameImage(Render(hex), freshHex("Longer label", &big)));
    hex->SetLabel("");
    EXPECT_TRUE(SameImage(Render(hex), freshHex("", &big)));

    // A taller control needs a larger digit font.
    digits->SetSize(wxSize(100, 48));
    WindowTest::Pump(20);
    auto* fresh = new zpCPanelDigitDisplay;
    fresh->Create(panel->GetContentWindow(), wxID_ANY, wxPoint(0, 100), wxSize(100, 48),
                  zpCDigitEntry::DisplayOnlyStyle, "fresh");
    fresh->SetUpperLimit(255);
    fresh->SetValue(173);
    EXPECT_TRUE(SameImage(Render(digits), Render(fresh)));
    fresh->Destroy();
}

} // namespace
