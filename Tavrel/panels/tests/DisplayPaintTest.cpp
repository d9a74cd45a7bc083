// What the display components paint and when: an update cycle repaints a display only when what
// it shows changed, and the colours, fonts and text extents a component keeps between paints
// follow a change of the appearance, the label, the font and the size, so that a component draws
// exactly what a freshly made one draws.

#include "DisplayTestHelpers.h"
#include "PanelTest.h"
#include "zpCDrawingTiles.h"
#include "zpCPanelDigitDisplay.h"
#include "zpCPanelDigitEntry.h"
#include "zpCPanelGauge.h"
#include "zpCPanelHexDisplay.h"
#include "zpCPanelLED.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

namespace
{

// Counts the paint events of each window, which then go on to the window's own handler. The
// handlers share the counts, so a window that paints after the test, while it is torn down, still
// counts into something that exists.
class PaintCounter
{
public:
    explicit PaintCounter(const std::vector<wxWindow*>& windows)
        : m_paints(std::make_shared<std::vector<int>>(windows.size(), 0))
    {
        for (size_t i = 0; i < windows.size(); ++i)
            windows[i]->Bind(wxEVT_PAINT,
                             [paints = m_paints, i](wxPaintEvent& event)
                             {
                                 ++(*paints)[i];
                                 event.Skip();
                             });
    }
    const std::vector<int>& Paints() const { return *m_paints; }

private:
    std::shared_ptr<std::vector<int>> m_paints;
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
    // What the screen shows of a panel of SCREEN_DISPLAYS after each step of a run.
    std::vector<wxImage> ShowRun(zpCPanel* panel);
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
    const auto settle = [&]
    {
        std::vector<int> settled;
        do
        {
            settled = counter.Paints();
            WindowTest::Pump(100);
        } while (settled != counter.Paints());
    };
    settle();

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
    // The paints of one update cycle to `word`.
    const auto paintsOfCycle = [&](uint32_t word)
    {
        const std::vector<int> before = counter.Paints();
        trace->wireOuts[0] = word;
        RunUpdateCycle();
        // Paints what was invalidated.
        panel->Update();
        std::vector<int> paints(before.size());
        for (size_t i = 0; i < before.size(); ++i)
            paints[i] = counter.Paints()[i] - before[i];
        return paints;
    };
    uint32_t shown = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The screen is shared with other tests' windows, and one of them uncovering this panel
        // repaints every display in it. A cycle that painted other than expected is tried again
        // from the word shown before, a few times: only what the cycle itself paints is the same
        // each time.
        std::vector<int> paints = paintsOfCycle(c.word);
        for (int retry = 0; retry < 3 && paints != c.paints; ++retry)
        {
            paintsOfCycle(shown);
            settle();
            paints = paintsOfCycle(c.word);
        }
        EXPECT_EQ(paints, c.paints);
        shown = c.word;
    }
}

TEST(RepaintColumnTest, APartRepaintsItsColumnsOverTheControlUnlessTheyReachTheLabel)
{
    struct Case
    {
        const char* what;
        wxRect part;
        wxRect labelInk;
        wxRect repainted;
    };
    const wxSize client(56, 26);
    const Case cases[] = {
        {"no label", {20, 4, 16, 18}, {}, {20, 0, 16, 26}},
        {"a label beside the part", {20, 4, 16, 18}, {0, 7, 12, 12}, {20, 0, 16, 26}},
        {"a label under the part", {20, 4, 16, 14}, {18, 19, 20, 7}, {20, 4, 16, 14}},
        {"a label just above the part's columns", {20, 10, 16, 10}, {36, 0, 10, 8}, {20, 0, 16, 26}},
        {"a part reaching past the control's edge", {-1, 3, 10, 20}, {}, {0, 0, 9, 26}},
        {"no part", {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RepaintColumn(c.part, client, c.labelInk), c.repainted);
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

// The background the theme gives a control that sets none, on the panel: what a plain control of
// the toolkit, asked afresh, answers.
wxColour ThemeBackground(zpCPanel* panel)
{
    auto* plain = new wxControl(panel->GetContentWindow(), wxID_ANY);
    const wxColour background = plain->GetBackgroundColour();
    plain->Destroy();
    return background;
}

// The background each LED and hex display of the panel draws where neither it nor its panel sets
// one, in the order of the components.
std::vector<wxColour> DrawnBackgrounds(zpCPanel* panel)
{
    std::vector<wxColour> drawn;
    for (zpCPanelLED* led : ComponentsIn<zpCPanelLED>(panel))
        drawn.push_back(PixelAt(Render(led), 1, 1));
    for (zpCPanelHexDisplay* hex : ComponentsIn<zpCPanelHexDisplay>(panel))
        drawn.push_back(PixelAt(Render(hex), 2, 2));
    return drawn;
}

// The components of a kind share one answer of the theme: a change of appearance reaches every
// one of them, on a panel shown or not, and one made after a change that no component of its kind
// was left to hear of asks the theme again. Each draws the theme's background of the moment.
TEST_F(DisplayPaintTest, EveryComponentOfAKindFollowsTheAppearance)
{
    OpenWindowWithoutDevice();
    std::string twoOfEach;
    for (const std::string n : {"1", "2"})
        twoOfEach += R"(
        <object class="zpLED" name="led)" +
                     n + R"("><label>Lamp</label><size>70,30</size></object>
        <object class="zpHex" name="hex)" +
                     n + R"("><label>Nib</label><size>40,60</size></object>
        <object class="zpDigitDisplay" name="digits)" +
                     n + R"("><maxvalue>255</maxvalue><size>100,30</size></object>
        <object class="zpDigitEntry" name="entry)" +
                     n + R"("><maxvalue>255</maxvalue><size>100,30</size></object>)";
    const char* names[] = {"LED", "hex display", "digit display", "digit entry"};
    // Each panel's components, two of each kind, in the order of `names`.
    auto renderAll = [](zpCPanel* panel)
    {
        std::vector<wxImage> images;
        for (zpCPanelLED* led : ComponentsIn<zpCPanelLED>(panel))
            images.push_back(Render(led));
        for (zpCPanelHexDisplay* hex : ComponentsIn<zpCPanelHexDisplay>(panel))
            images.push_back(Render(hex));
        for (zpCPanelDigitDisplay* digits : ComponentsIn<zpCPanelDigitDisplay>(panel))
            images.push_back(Render(digits));
        for (zpCPanelDigitEntry* entry : ComponentsIn<zpCPanelDigitEntry>(panel))
            images.push_back(Render(entry));
        return images;
    };
    // Each LED and hex display of the panel draws the theme's background.
    const auto expectThemeBackground = [](zpCPanel* panel, const char* when)
    {
        const wxColour theme = ThemeBackground(panel);
        EXPECT_EQ(DrawnBackgrounds(panel), std::vector<wxColour>(4, theme)) << when;
    };
    std::vector<wxImage> light;
    std::vector<wxImage> darkShown;
    std::vector<wxImage> darkHidden;
    std::vector<wxImage> darkFresh;
    {
        ScopedAppearance lightAppearance(false);
        ASSERT_TRUE(Load(WriteProfile("<object class=\"zpPanel\" name=\"panel1\"><size>300,200</size>" +
                                      twoOfEach + "</object><object class=\"zpPanel\" name=\"panel2\">" +
                                      "<size>300,200</size>" + twoOfEach + "</object>")))
            << LogText();
        ASSERT_EQ(LoadedPanels().size(), 2u);
        EXPECT_TRUE(Panel(0)->IsShown());
        EXPECT_FALSE(Panel(1)->IsShown());
        light = renderAll(Panel(0));
        ASSERT_EQ(light.size(), 8u) << LogText();
        EXPECT_EQ(renderAll(Panel(1)).size(), 8u);
        expectThemeBackground(Panel(0), "light");
    }
    {
        ScopedAppearance darkAppearance(true);
        darkShown = renderAll(Panel(0));
        darkHidden = renderAll(Panel(1));
        expectThemeBackground(Panel(0), "dark, made before");
        expectThemeBackground(Panel(1), "dark, made before on the panel not shown");
        LoadPanel(twoOfEach);
        darkFresh = renderAll(Panel(0));
        expectThemeBackground(Panel(0), "dark, made after");
        window->UnloadProfile();
        // Gone before the appearance changes back, so that none is left to hear of it.
        ASSERT_TRUE(WindowTest::PumpUntil(
            []
            {
                return std::none_of(wxTopLevelWindows.begin(), wxTopLevelWindows.end(),
                                    [](wxWindow* top) { return dynamic_cast<zpCPanel*>(top); });
            }));
    }
    // Back to the light appearance with no component left, then a fresh one of each kind.
    LoadPanel(twoOfEach);
    const std::vector<wxImage> lightFresh = renderAll(Panel(0));
    expectThemeBackground(Panel(0), "light, made after");
    ASSERT_EQ(darkFresh.size(), 8u);
    ASSERT_EQ(lightFresh.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(std::string(names[i / 2]) + (i % 2 ? ", the second" : ", the first"));
        EXPECT_FALSE(SameImage(light[i], darkFresh[i])) << "the appearance changes what it draws";
        EXPECT_TRUE(SameImage(darkShown[i], darkFresh[i])) << "on the panel shown";
        EXPECT_TRUE(SameImage(darkHidden[i], darkFresh[i])) << "on the panel not shown";
        EXPECT_TRUE(SameImage(lightFresh[i], light[i])) << "made after the change";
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

namespace
{

// Displays of every kind in their looks: lamps round and square with labels on each side, none,
// and one that leaves no room; hex displays with and without labels, in small and large sizes;
// digit displays with a sign, a decimal point, more digits than fit and a value out of range;
// digit entries over positive and negative ranges, one of them disabled for a while.
constexpr const char* SCREEN_DISPLAYS = R"(
    <object class="zpLED" name="led0"><label>Lamp</label><position>5,5</position><size>70,30</size></object>
    <object class="zpLED" name="led1"><label align="right">Right</label><color>#C86432</color>
      <position>80,5</position><size>71,31</size></object>
    <object class="zpLED" name="led2"><label align="top">Top</label><style>SQUARE</style>
      <position>160,5</position><size>40,50</size></object>
    <object class="zpLED" name="led3"><label align="bottom">Bottom text</label><color>#2040F0</color>
      <position>205,5</position><size>60,61</size></object>
    <object class="zpLED" name="led4"><position>270,5</position><size>25,25</size></object>
    <object class="zpLED" name="led5"><style>SQUARE</style><color>#00C000</color>
      <position>300,5</position><size>33,21</size></object>
    <object class="zpLED" name="led6"><label>L</label><position>340,5</position><size>56,26</size></object>
    <object class="zpLED" name="led7"><label>A label far too long</label>
      <position>400,5</position><size>40,20</size></object>
    <object class="zpHex" name="hex0"><position>5,70</position><size>40,60</size></object>
    <object class="zpHex" name="hex1"><label>Nib</label><color>#0000FF</color>
      <position>50,70</position><size>40,60</size></object>
    <object class="zpHex" name="hex2"><position>95,70</position><size>56,26</size></object>
    <object class="zpHex" name="hex3"><label>Tiny</label><position>155,70</position><size>30,30</size></object>
    <object class="zpHex" name="hex4"><label>Wide label</label><position>190,70</position><size>90,80</size></object>
    <object class="zpDigitDisplay" name="digits0"><radix>16</radix><maxvalue>4095</maxvalue>
      <position>5,160</position><size>56,26</size></object>
    <object class="zpDigitDisplay" name="digits1"><decimalpointlocation>2</decimalpointlocation>
      <minvalue>-100</minvalue><maxvalue>100</maxvalue><position>70,160</position><size>120,30</size></object>
    <object class="zpDigitDisplay" name="digits2"><maxvalue>99999</maxvalue>
      <position>200,160</position><size>40,24</size></object>
    <object class="zpDigitDisplay" name="digits3"><radix>2</radix><maxvalue>255</maxvalue>
      <position>250,160</position><size>150,20</size></object>
    <object class="zpDigitDisplay" name="digits4"><maxvalue>100</maxvalue>
      <position>5,200</position><size>100,40</size></object>
    <object class="zpDigitEntry" name="entry0"><radix>16</radix><maxvalue>4095</maxvalue><value>291</value>
      <position>120,200</position><size>80,26</size></object>
    <object class="zpDigitEntry" name="entry1"><minvalue>-999</minvalue><maxvalue>999</maxvalue>
      <value>-42</value><position>210,200</position><size>90,30</size></object>
    <object class="zpDigitEntry" name="entry2"><maxvalue>9999</maxvalue><value>77</value>
      <position>310,200</position><size>70,26</size></object>)";

// What the components of SCREEN_DISPLAYS show in one step of a run: lamps on and off in turn,
// digits and numbers that move by different amounts, some out of the display's range.
struct DisplayStep
{
    int step;
    void Apply(zpCPanel* panel) const
    {
        int i = 0;
        for (zpCPanelLED* led : ComponentsIn<zpCPanelLED>(panel))
            led->SetLEDState(((step + i++) % 3) != 0);
        i = 0;
        for (zpCPanelHexDisplay* hex : ComponentsIn<zpCPanelHexDisplay>(panel))
            hex->SetValue(static_cast<uint32_t>(step * 7 + i++ * 5));
        static const int64_t values[][5] = {{0, 0, 0, 0, 0},
                                            {0xABC, -57, 12345, 0xA5, 99},
                                            {0xABD, 57, 12346, 0x5A, 150},
                                            {0x123, -100, 7, 0xFF, 100},
                                            {0xFFF, 3, 99999, 0x01, 42},
                                            {0x000, -3, 6, 0x80, 101}};
        const auto& row = values[step % 6];
        i = 0;
        for (zpCDigitEntry* digits : ComponentsIn<zpCPanelDigitDisplay>(panel))
            digits->SetValue(row[i++ % 5]);
        for (zpCPanelDigitEntry* entry : ComponentsIn<zpCPanelDigitEntry>(panel))
            entry->SetValue(entry->GetLowerLimit() < 0 ? -row[1] * 7 : row[0]);
    }
};

// The run also changes labels, colours, fonts and sizes on the way.
std::vector<wxImage> DisplayPaintTest::ShowRun(zpCPanel* panel)
{
    std::vector<wxImage> shots;
    panel->SetClientSize(460, 260);
    panel->Show();
    WaitUntilMapped(panel);
    wxWindow* content = panel->GetContentWindow();
    auto capture = [&]
    {
        // Paints what was invalidated, lets the X server draw it, then paints what that exposed.
        panel->Update();
        WindowTest::Pump(30);
        panel->Update();
        shots.push_back(WindowTest::ReadScreen(content->GetScreenRect()));
    };
    content->Refresh();
    capture();
    for (int step = 1; step < 12; ++step)
    {
        DisplayStep{step}.Apply(panel);
        capture();
        if (step == 3 || step == 6)
            FindInPanel("entry2")->Enable(step == 6);
        if (step == 4)
        {
            auto* led = static_cast<zpCPanelLED*>(FindInPanel("led0"));
            led->SetLabel("New");
            auto* hex = static_cast<zpCPanelHexDisplay*>(FindInPanel("hex4"));
            hex->SetLabel("Other");
            hex->SetColor(*wxGREEN);
            static_cast<zpCPanelLED*>(FindInPanel("led1"))->SetColor(wxColour(10, 200, 200));
            // An LED shows a new label or colour from its next paint on; the program's callers
            // refresh it, and so do both runs here, so that an exposure in one alone does not
            // decide what the screen shows.
            for (const char* name : {"led0", "led1", "hex4"})
                FindInPanel(name)->Refresh();
        }
        if (step == 7)
        {
            const wxFont big(wxFontInfo(13).Bold());
            FindInPanel("led3")->SetFont(big);
            FindInPanel("hex1")->SetFont(big);
            FindInPanel("led2")->SetSize(wxSize(44, 54));
            FindInPanel("digits1")->SetSize(wxSize(110, 34));
            for (const char* name : {"led3", "hex1"})
                FindInPanel(name)->Refresh();
        }
    }
    return shots;
}

// The reference draws every paint in full and repaints whole components: what the screen shows
// through kept tiles and partial repaints must be that, pixel for pixel, in both appearances.
// It reads the screen, so it needs a screen of its own: windows of tests that run beside it on a
// shared one come over the panel. ctest runs it on an X server of its own (tests/CMakeLists.txt).
TEST_F(DisplayPaintTest, DISABLED_TheScreenShowsWhatFullRepaintsShowThroughEveryChange)
{
    OpenWindowWithoutDevice();
    zpCDrawingTiles::Shared().Clear();
    // The dark run finds the tiles the light one left: none of them may serve it.
    for (const bool dark : {false, true})
    {
        SCOPED_TRACE(dark ? "dark" : "light");
        ScopedAppearance appearance(dark);
        zpCPanel* fast = LoadPanel(std::string("<position>0,0</position>") + SCREEN_DISPLAYS);
        ASSERT_NE(fast, nullptr);
        const std::vector<wxImage> shown = ShowRun(fast);
        EXPECT_GT(zpCDrawingTiles::Shared().Count(), 0u) << "the run never drew through a tile";

        zpCDrawingTiles::SetEnabled(false);
        zpCPanel* full = LoadPanel(std::string("<position>0,0</position>") + SCREEN_DISPLAYS);
        ASSERT_NE(full, nullptr);
        const std::vector<wxImage> reference = ShowRun(full);
        zpCDrawingTiles::SetEnabled(true);

        ASSERT_EQ(shown.size(), reference.size());
        for (size_t i = 0; i < shown.size(); ++i)
        {
            ASSERT_TRUE(shown[i].IsOk() && reference[i].IsOk());
            EXPECT_TRUE(SameImage(shown[i], reference[i])) << "after step " << i;
        }
        // The run shows something new in every step: a comparison of unchanged screens proves nothing.
        for (size_t i = 1; i < reference.size(); ++i)
            EXPECT_FALSE(SameImage(reference[i - 1], reference[i])) << "step " << i;
    }
}

} // namespace

namespace
{

// A component of one of the display kinds alone on a panel, bound to wire-out 0x20 (the digit
// entry to wire-in 0x00), and what one of the panel module's setters does to it while the wire
// word stays the same.
struct SetterCase
{
    std::string what;
    const char* element;
    uint32_t word; // of wire-out 0x20
    std::function<void(wxWindow*)> apply;
    // The setter does not repaint: the screen shows the old look until something else repaints.
    bool keepsOldLook = false;
    // The setting changes what the control looks like after the update cycle.
    bool visible = true;
    // The toolkit's gauge draws a new fill of its bar only at its next layout, which this X
    // server gives it only on a resize: its range is compared instead of its pixels.
    bool toolkitRedrawsLater = false;
};

// The panel's first component.
wxWindow* TheComponent(zpCPanel* panel)
{
    return panel && !panel->GetComponents().empty() ? panel->GetComponents().front() : nullptr;
}

template <class T> std::function<void(wxWindow*)> On(std::function<void(T*)> apply)
{
    return [apply](wxWindow* window) { apply(dynamic_cast<T*>(window)); };
}

// The setters of the panel module's Control class, on a component of any kind.
std::vector<SetterCase> ControlSetters(const char* kind, const char* element, uint32_t word, bool drawsLabel,
                                       bool paintsBackground)
{
    auto name = [kind](const char* setter) { return std::string(kind) + " " + setter; };
    return {
        {name("SetLabel"), element, word,
         [](wxWindow* w) { static_cast<wxControl*>(w)->SetLabel("Changed"); }, false, drawsLabel},
        // The control shows the same at its new place.
        {name("Move"), element, word, [](wxWindow* w) { w->Move(30, 40); }, false, false},
        {name("SetSize"), element, word,
         [](wxWindow* w) { w->SetSize(-1, -1, w->GetSize().x + 24, w->GetSize().y + 12); }},
        {name("SetBackgroundColor"), element, word,
         [](wxWindow* w) { w->SetBackgroundColour(wxColour(250, 230, 60)); }, false, paintsBackground},
        {name("SetForegroundColor"), element, word,
         [](wxWindow* w) { w->SetForegroundColour(wxColour(0, 120, 0)); }, false, false},
        {name("SetToolTip"), element, word, [](wxWindow* w) { w->SetToolTip("A tip"); }, false, false},
    };
}

constexpr const char* ABOVE_MAXIMUM = R"(<object class="zpDigitDisplay"><endpoint>0x20</endpoint><bit>0</bit>
    <maxvalue>100</maxvalue><position>10,10</position><size>120,30</size></object>)";
constexpr const char* BELOW_MINIMUM = R"(<object class="zpDigitDisplay"><endpoint>0x20</endpoint><bit>0</bit>
    <minvalue>50</minvalue><maxvalue>100</maxvalue><position>10,10</position><size>120,30</size></object>)";
constexpr const char* ENTRY = R"(<object class="zpDigitEntry"><endpoint>0x00</endpoint><bit>0</bit>
    <maxvalue>100</maxvalue><value>16</value><position>10,10</position><size>120,30</size></object>)";
constexpr const char* LAMP = R"(<object class="zpLED"><endpoint>0x20</endpoint><bit>0</bit><label>Lamp</label>
    <position>10,10</position><size>70,30</size></object>)";
constexpr const char* NIBBLE =
    R"(<object class="zpHex"><endpoint>0x20</endpoint><bit>4</bit><label>Nib</label>
    <position>10,10</position><size>40,60</size></object>)";
constexpr const char* BAR = R"(<object class="zpGauge"><endpoint>0x20</endpoint><bit>0</bit><range>255</range>
    <position>10,10</position><size>100,20</size></object>)";

std::vector<SetterCase> SetterCases()
{
    using Digits = zpCDigitEntry;
    // 120 is above the display's maximum of 100, 20 below its minimum of 50.
    std::vector<SetterCase> cases = {
        {"digit display SetRadix", ABOVE_MAXIMUM, 120, On<Digits>([](Digits* d) { d->SetRadix(16); })},
        {"digit display SetDecimalPointLocation", ABOVE_MAXIMUM, 120,
         On<Digits>([](Digits* d) { d->SetDecimalPointLocation(1); })},
        {"digit display SetUpperLimit", ABOVE_MAXIMUM, 120,
         On<Digits>([](Digits* d) { d->SetUpperLimit(200); })},
        {"digit display SetFloatUpperLimit", ABOVE_MAXIMUM, 120,
         On<Digits>([](Digits* d) { d->SetFloatUpperLimit(200.0); })},
        {"digit display SetLowerLimit", BELOW_MINIMUM, 20,
         On<Digits>([](Digits* d) { d->SetLowerLimit(10); })},
        {"digit display SetFloatLowerLimit", BELOW_MINIMUM, 20,
         On<Digits>([](Digits* d) { d->SetFloatLowerLimit(10.0); })},
        // The cycle shows the word's value again.
        {"digit display SetValue", ABOVE_MAXIMUM, 120, On<Digits>([](Digits* d) { d->SetValue(7); }), false,
         false},
        {"digit display SetFloatValue", ABOVE_MAXIMUM, 120,
         On<Digits>([](Digits* d) { d->SetFloatValue(7.0); }), false, false},

        {"digit entry SetRadix", ENTRY, 0, On<Digits>([](Digits* d) { d->SetRadix(16); })},
        {"digit entry SetDecimalPointLocation", ENTRY, 0,
         On<Digits>([](Digits* d) { d->SetDecimalPointLocation(2); })},
        {"digit entry SetValue", ENTRY, 0, On<Digits>([](Digits* d) { d->SetValue(42); })},
        {"digit entry SetFloatValue", ENTRY, 0, On<Digits>([](Digits* d) { d->SetFloatValue(42.0); })},
        {"digit entry SetUpperLimit", ENTRY, 0, On<Digits>([](Digits* d) { d->SetUpperLimit(10); })},
        {"digit entry SetFloatUpperLimit", ENTRY, 0,
         On<Digits>([](Digits* d) { d->SetFloatUpperLimit(10.0); })},
        {"digit entry SetLowerLimit", ENTRY, 0, On<Digits>([](Digits* d) { d->SetLowerLimit(20); })},
        {"digit entry SetFloatLowerLimit", ENTRY, 0,
         On<Digits>([](Digits* d) { d->SetFloatLowerLimit(20.0); })},
        {"digit entry SetPrescaleFactor", ENTRY, 0,
         On<zpCPanelDigitEntry>([](zpCPanelDigitEntry* d) { d->SetPrescaleFactor(2.0); }), false, false},

        {"LED SetColor", LAMP, 1, On<zpCPanelLED>([](zpCPanelLED* l) { l->SetColor(wxColour(0, 0, 255)); }),
         true},
        {"LED SetAlignment", LAMP, 1,
         On<zpCPanelLED>([](zpCPanelLED* l) { l->SetAlignment(zpCPanelLED::AlignRight); }), true},
        {"LED SetLEDState", LAMP, 1, On<zpCPanelLED>([](zpCPanelLED* l) { l->SetLEDState(false); }), false,
         false},

        {"hex display SetColor", NIBBLE, 0xA0,
         On<zpCPanelHexDisplay>([](zpCPanelHexDisplay* h) { h->SetColor(wxColour(0, 0, 255)); }), true},
        {"hex display SetValue", NIBBLE, 0xA0,
         On<zpCPanelHexDisplay>([](zpCPanelHexDisplay* h) { h->SetValue(3); }), false, false},

        {"gauge SetRange", BAR, 0x40, On<zpCPanelGauge>([](zpCPanelGauge* g) { g->SetRange(100); }), false,
         true, true},
        {"gauge SetValue", BAR, 0x40, On<zpCPanelGauge>([](zpCPanelGauge* g) { g->SetValue(200); }), false,
         false},
    };
    // Only the LED and the hex display draw their labels, and the gauge is drawn on its background.
    for (const auto& [kind, element, word, theirOwn] :
         {std::tuple{"digit display", ABOVE_MAXIMUM, 120u, false},
          std::tuple{"digit entry", ENTRY, 0u, false}, std::tuple{"LED", LAMP, 1u, true},
          std::tuple{"hex display", NIBBLE, 0xA0u, true}, std::tuple{"gauge", BAR, 0x40u, false}})
        for (SetterCase& c : ControlSetters(kind, element, word, theirOwn, theirOwn || element == BAR))
            cases.push_back(std::move(c));
    return cases;
}

// What the screen shows of the component once what was invalidated is painted and drawn: the
// toolkit's own controls draw at the next frame of their clock, so the screen is read until it
// stays the same.
wxImage ScreenOf(zpCPanel* panel, wxWindow* component)
{
    wxImage shown;
    for (int read = 0; read < 20; ++read)
    {
        panel->Update();
        WindowTest::Pump(30);
        panel->Update();
        wxImage now = WindowTest::ReadScreen(component->GetScreenRect());
        if (shown.IsOk() && SameImage(now, shown))
            break;
        shown = now;
    }
    return shown;
}

// Every setter that scripts have for the display components, applied while the wire word stays
// the same: after the next update cycle the screen shows what a component made with the new
// setting shows, or, for a setter that does not repaint, what it showed before. It reads the
// screen and runs on an X server of its own, as the comparison above.
TEST_F(DisplayPaintTest, DISABLED_AfterTheNextUpdateCycleTheScreenShowsWhatEverySetterSet)
{
    OpenRecordingDevice();
    auto show = [&](const SetterCase& c, bool applyFirst)
    {
        trace->wireOuts[0] = c.word;
        zpCPanel* panel = LoadPanel(c.element);
        wxWindow* component = TheComponent(panel);
        if (applyFirst && component)
            c.apply(component);
        RunUpdateCycle();
        return std::pair{panel, component};
    };
    for (const SetterCase& c : SetterCases())
    {
        SCOPED_TRACE(c.what);
        // A component made with the setting.
        auto [freshPanel, fresh] = show(c, true);
        ASSERT_NE(fresh, nullptr);
        freshPanel->Show();
        WaitUntilMapped(freshPanel);
        const wxImage made = ScreenOf(freshPanel, fresh);
        // Of a gauge: its value and range.
        std::pair<int, int> madeGauge;
        if (auto* gauge = dynamic_cast<wxGauge*>(fresh))
            madeGauge = {gauge->GetValue(), gauge->GetRange()};

        auto [panel, component] = show(c, false);
        ASSERT_NE(component, nullptr);
        panel->Show();
        WaitUntilMapped(panel);
        const wxImage before = ScreenOf(panel, component);
        c.apply(component);
        RunUpdateCycle();
        const wxImage after = ScreenOf(panel, component);

        ASSERT_TRUE(made.IsOk() && before.IsOk() && after.IsOk());
        if (auto* gauge = dynamic_cast<wxGauge*>(component))
        {
            EXPECT_EQ(std::pair(gauge->GetValue(), gauge->GetRange()), madeGauge);
        }
        if (c.toolkitRedrawsLater)
            continue;
        EXPECT_EQ(SameImage(made, before), !c.visible) << "the setting changes the look";
        if (c.keepsOldLook)
            EXPECT_TRUE(SameImage(after, before));
        else
            EXPECT_TRUE(SameImage(after, made));
    }
}

} // namespace
