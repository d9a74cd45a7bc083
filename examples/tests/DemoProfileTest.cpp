// The demo profile on a simulated USB 3.0 board that runs the demo bitstream the build wrote:
// the counter panel moves by itself, and the wires panel reads back what its controls write.

#include "DeviceWindowProfileTest.h"
#include "DisplayTestHelpers.h"
#include "InputTest.h"
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "zpCPanelDigitDisplay.h"
#include "zpCPanelGauge.h"
#include "zpCPanelHexDisplay.h"
#include "zpCPanelLED.h"
#include "zpCPanelSlider.h"
#include "zpCPanelTriggerLog.h"
#include "zpCScriptDebugLog.h"
#include "zpCUsb3Tavrel.h"
#include "zpUsb3SimBoard.h"

#include <dlfcn.h>

#include <functional>

namespace
{

class DemoProfileTest : public DeviceWindowProfileTest, protected InputEvents
{
protected:
    DemoProfileTest() : useBus(bus), useClock(clock) { zpInstallUsb3Kind(); }
    void SetUp() override
    {
        DeviceWindowProfileTest::SetUp();
        zpTUsb3SimBoardOptions options;
        options.bootDesign.reset();
        zpSim::SimulatedBoard made = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "DEMO300001", options);
        bus.Plug(std::move(made.record), std::move(made.personality));
        ASSERT_TRUE(OpenWindow(zpCTavrel::OpenImplementation("DEMO300001")));
        // As `make run` does: the profile first, then the bitstream.
        ASSERT_TRUE(Load(TAVREL_EXAMPLES_DIR "/demo.xtr")) << LogText();
        ASSERT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0) << "the demo loads without errors:\n"
                                                            << LogText();
        ASSERT_EQ(holder.Lock()->ConfigureFPGA(TAVREL_DEMO_BITSTREAMS "/demo.bit"), 0);
        ASSERT_TRUE(holder.Lock()->IsTavrelEnabled());
    }

    // The lamps of the counter (the panel's first eight, bit 7 first), as 0/1.
    std::string CounterLamps() const
    {
        std::string lamps;
        const std::vector<zpCPanelLED*> leds = ComponentsIn<zpCPanelLED>(Panel(0));
        for (size_t i = 0; i < 8; ++i)
            lamps += i >= leds.size() ? '?' : leds[i]->GetLEDState() ? '1' : '0';
        return lamps;
    }
    // The index-th display of its kind on the panel, in the order of the panel file.
    template <class Component> Component* Nth(size_t index, size_t panel) const
    {
        const std::vector<Component*> found = ComponentsIn<Component>(Panel(panel));
        return index < found.size() ? found[index] : nullptr;
    }
    template <class Component> Component* InPanel(const char* name, size_t panel) const
    {
        return dynamic_cast<Component*>(FindInPanel(name, panel));
    }
    std::vector<std::string> ScriptLog() const
    {
        std::vector<std::string> messages;
        for (const LogEntry& entry : Session().GetScriptDebugLog()->GetModel()->GetEntries())
            messages.push_back(entry.message.utf8_string());
        return messages;
    }
    bool ScriptLogHas(const std::string& text) const
    {
        const std::vector<std::string> messages = ScriptLog();
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }

    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus;
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock;
};

// A GTK label inside a native control as the user sees it: its text, and whether it gets the
// height it needs (a squeezed label shows only a strip of its glyphs).
struct ShownLabel
{
    std::string text;
    bool whole = false;
};

// The labels GTK draws inside the control, in the order of its widget tree. GTK is reached
// through the library the toolkit has loaded, as the program does.
std::vector<ShownLabel> NativeLabels(wxWindow* control)
{
    struct GList
    {
        void* data;
        GList* next;
        GList* prev;
    };
    static const auto labelType =
        reinterpret_cast<unsigned long (*)()>(dlsym(RTLD_DEFAULT, "gtk_label_get_type"));
    static const auto containerType =
        reinterpret_cast<unsigned long (*)()>(dlsym(RTLD_DEFAULT, "gtk_container_get_type"));
    static const auto isA =
        reinterpret_cast<int (*)(void*, unsigned long)>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    static const auto children =
        reinterpret_cast<GList* (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_container_get_children"));
    static const auto freeList = reinterpret_cast<void (*)(GList*)>(dlsym(RTLD_DEFAULT, "g_list_free"));
    static const auto text =
        reinterpret_cast<const char* (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_label_get_text"));
    static const auto height =
        reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_height"));
    static const auto preferredHeight =
        reinterpret_cast<void (*)(void*, int*, int*)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_preferred_height"));
    static const auto translate = reinterpret_cast<int (*)(void*, void*, int, int, int*, int*)>(
        dlsym(RTLD_DEFAULT, "gtk_widget_translate_coordinates"));
    std::vector<ShownLabel> labels;
    if (!labelType || !containerType || !isA || !children || !freeList || !text || !height ||
        !preferredHeight || !translate)
        return labels;
    void* top = control->GetHandle();
    std::function<void(void*)> visit = [&](void* widget)
    {
        // An empty label shows nothing to read.
        if (isA(widget, labelType()) && *text(widget))
        {
            int minimum = 0;
            int natural = 0;
            preferredHeight(widget, &minimum, &natural);
            // GTK lets a child overflow a control given less than it needs; the overflow is cut.
            int x = 0;
            int y = 0;
            const bool placed = translate(widget, top, 0, 0, &x, &y) != 0;
            labels.push_back({text(widget), placed && height(widget) >= minimum && y >= 0 &&
                                                y + height(widget) <= height(top)});
        }
        if (!isA(widget, containerType()))
            return;
        GList* list = children(widget);
        for (GList* item = list; item; item = item->next)
            visit(item->data);
        freeList(list);
    };
    visit(top);
    return labels;
}

std::string Bits(uint32_t value)
{
    std::string bits;
    for (int bit = 7; bit >= 0; --bit)
        bits += (value >> bit) & 1 ? '1' : '0';
    return bits;
}

TEST_F(DemoProfileTest, TheCounterPanelMovesWithEveryUpdateCycle)
{
    ASSERT_EQ(Session().GetPanels().size(), 2u);
    auto* decimal = Nth<zpCPanelDigitDisplay>(0, 0);
    auto* low = Nth<zpCPanelHexDisplay>(1, 0);
    auto* gauge = Nth<zpCPanelGauge>(0, 0);
    ASSERT_TRUE(decimal && low && gauge) << LogText();

    // Start somewhere the lamps of higher bits change too.
    clock.Advance(1400);
    RunUpdateCycle();
    std::string lamps = CounterLamps();
    int64_t shown = decimal->GetValue();
    EXPECT_GE(shown, 14);
    for (int cycle = 1; cycle <= 3; ++cycle)
    {
        clock.Advance(100);
        RunUpdateCycle();
        SCOPED_TRACE(cycle);
        EXPECT_EQ(decimal->GetValue(), shown + 1);
        shown = decimal->GetValue();
        EXPECT_NE(CounterLamps(), lamps);
        lamps = CounterLamps();
        EXPECT_EQ(lamps, Bits(static_cast<uint32_t>(shown)));
        EXPECT_EQ(low->GetValue(), static_cast<uint32_t>(shown) & 0xF);
        EXPECT_EQ(gauge->GetValue(), shown & 0xFF);
    }
}

TEST_F(DemoProfileTest, TheTriggerLogShowsEachSecond)
{
    auto* log = InPanel<zpCPanelTriggerLog>("triggers", 0);
    ASSERT_TRUE(log);
    RunUpdateCycle();
    const int before = log->GetItemCount();
    clock.Advance(999);
    RunUpdateCycle();
    RunUpdateCycle();
    EXPECT_LE(log->GetItemCount(), before + 1) << "at most one second ended";
    const int after = log->GetItemCount();
    for (int second = 1; second <= 2; ++second)
    {
        clock.Advance(1000);
        RunUpdateCycle();
        ASSERT_EQ(log->GetItemCount(), after + second) << "each second once";
    }
    bool found = false;
    for (long row = 0; row < log->GetItemCount(); ++row)
        for (int column = 0; column < log->GetColumnCount(); ++column)
            found = found || log->GetItemText(row, column) == "One second passed";
    EXPECT_TRUE(found);
}

TEST_F(DemoProfileTest, ASliderWriteIsReadBackByItsDisplayAndTheScriptReportsIt)
{
    auto* slider = InPanel<zpCPanelSlider>("level", 1);
    auto* readBack = Nth<zpCPanelDigitDisplay>(0, 1);
    auto* gauge = Nth<zpCPanelGauge>(0, 1);
    ASSERT_TRUE(slider && readBack && gauge) << LogText();
    RunUpdateCycle();
    EXPECT_EQ(readBack->GetValue(), 0);

    slider->SetValue(640);
    Scroll(slider, wxEVT_SCROLL_THUMBRELEASE, 640);
    RunUpdateCycle();
    EXPECT_EQ(readBack->GetValue(), 640);
    EXPECT_EQ(gauge->GetValue(), 640);
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return ScriptLogHas("Wire-out 0x21 reads back 640"); }, 20000))
        << testing::PrintToString(ScriptLog());

    // The buttons' bits come back on wire-out 0x22.
    Mouse(FindInPanel("hold", 1), wxEVT_LEFT_DOWN);
    RunUpdateCycle();
    EXPECT_TRUE(Nth<zpCPanelLED>(0, 1)->GetLEDState());
    Mouse(FindInPanel("hold", 1), wxEVT_LEFT_UP);
    RunUpdateCycle();
    EXPECT_FALSE(Nth<zpCPanelLED>(0, 1)->GetLEDState());
}

// The slider's end labels show its range whole; given too little height, GTK squeezed them to a
// strip that read "-" and "- - - -".
TEST_F(DemoProfileTest, TheSlidersEndLabelsShowItsRange)
{
    auto* slider = InPanel<zpCPanelSlider>("level", 1);
    ASSERT_TRUE(slider);
    zpCPanel* panel = Panel(1);
    panel->Show();
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(panel));
    const std::vector<ShownLabel> labels = NativeLabels(slider);
    ASSERT_EQ(labels.size(), 2u) << "the minimum and the maximum";
    EXPECT_EQ(labels[0].text, "0");
    EXPECT_EQ(labels[1].text, "1000");
    for (const ShownLabel& label : labels)
        EXPECT_TRUE(label.whole) << label.text << " is squeezed";
    EXPECT_GE(slider->GetSize().GetHeight(), slider->GetBestSize().GetHeight());
}

} // namespace
