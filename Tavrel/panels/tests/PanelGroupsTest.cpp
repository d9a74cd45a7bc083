// A panel's components in its second and later groups, met as a user meets them: the X server's
// pointer (xdotool), the real Tab key, the tooltips the toolkit shows and the screen's pixels. A
// component of a later group, or inside a static box, behaves as one of the first group does.
// Every test here moves the screen's pointer and reads the screen, so the program runs on an X
// server of its own (tavrel_panel_group_kinds_screen_test_*, and under a window manager
// tavrel_panel_group_kinds_desktop_test_*, each running a share of the tests).

#include "PanelTest.h"
#include "zpCComponentGroup.h"
#include "zpCPanelTriggerLog.h"

#include <wx/gauge.h>
#include <wx/listctrl.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// How long a test waits for what the pointer or a key should bring about (a press dispatched, the
// focus moved, a tooltip shown or gone): a loaded machine takes seconds where a quiet one takes
// milliseconds, and a wait ends as soon as it is met, so the limit only tells a fault from a slow
// machine.
constexpr int kPatienceMs = 30000;

void Pointer(const std::string& arguments)
{
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void MovePointer(const wxPoint& screen)
{
    // Asked to wait for a move that need not happen, xdotool waits its whole timeout.
    if (wxGetMousePosition() == screen)
        return;
    Pointer("mousemove --sync " + std::to_string(screen.x) + " " + std::to_string(screen.y));
}

wxPoint CentreOnScreen(wxWindow* window)
{
    return window->GetScreenRect().GetPosition() + window->GetSize() / 2;
}

// The widget each button press went to, as the toolkit dispatches it: every event passes here
// on its way to the toolkit's own handling.
class PressRecorder
{
public:
    PressRecorder() { gdk_event_handler_set(&PressRecorder::Handle, this, nullptr); }
    ~PressRecorder() { gdk_event_handler_set(&PressRecorder::Pass, nullptr, nullptr); }

    std::vector<GtkWidget*> pressed;

private:
    static void Handle(GdkEvent* event, gpointer data)
    {
        if (event->type == GDK_BUTTON_PRESS)
            static_cast<PressRecorder*>(data)->pressed.push_back(gtk_get_event_widget(event));
        Pass(event, nullptr);
    }
    // What the toolkit does with every event when no one comes between.
    static void Pass(GdkEvent* event, gpointer) { gtk_main_do_event(event); }
};

// The pixels of a screen image, to compare.
std::vector<unsigned char> Pixels(const wxImage& image)
{
    EXPECT_TRUE(image.IsOk());
    if (!image.IsOk())
        return {};
    return std::vector<unsigned char>(image.GetData(),
                                      image.GetData() + image.GetWidth() * image.GetHeight() * 3);
}

bool IsWithin(GtkWidget* widget, GtkWidget* ancestor)
{
    return widget && (widget == ancestor || gtk_widget_is_ancestor(widget, ancestor));
}

void CollectLabels(GtkWidget* widget, std::string& text)
{
    if (GTK_IS_LABEL(widget))
        text += gtk_label_get_text(GTK_LABEL(widget));
    else if (GTK_IS_CONTAINER(widget))
    {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next)
            CollectLabels(GTK_WIDGET(child->data), text);
        g_list_free(children);
    }
}

// The text of the tooltip window the toolkit shows, or empty when it shows none.
std::string ShownTooltip()
{
    std::string text;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next)
        if (gtk_widget_get_mapped(GTK_WIDGET(window->data)) &&
            std::string(G_OBJECT_TYPE_NAME(window->data)) == "GtkTooltipWindow")
            CollectLabels(GTK_WIDGET(window->data), text);
    g_list_free(windows);
    return text;
}

// The focused window's name and class, for failure messages.
std::string FocusName()
{
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus)
        return "nothing";
    return (focus->GetName() + " (" + focus->GetClassInfo()->GetClassName() + ")").utf8_string();
}

bool IsFocusIn(wxWindow* component)
{
    wxWindow* focus = wxWindow::FindFocus();
    return focus && (focus == component || component->IsDescendant(focus));
}

// One component kind: its element's body (no position, no size) and what a user meets on it.
struct Kind
{
    const char* element;
    const char* body;
    bool takesFocus;
    // A component with a native window takes the pointer's presses; the others let them through
    // to the content window, as static texts and displays drawn on it do.
    bool takesThePointer;
};

const Kind kKinds[] = {
    {"zpPushbutton", "<label>Push</label><endpoint>0x00</endpoint><bit>0</bit>", true, true},
    {"zpToggleButton", "<label>Toggle</label><endpoint>0x00</endpoint><bit>1</bit>", true, true},
    {"zpToggleCheck", "<label>Check</label><endpoint>0x00</endpoint><bit>2</bit>", true, true},
    {"zpTriggerButton", "<label>Fire</label><endpoint>0x40</endpoint><bit>0</bit>", true, true},
    {"zpSlider", "<endpoint>0x01</endpoint><bit>0</bit><maxvalue>100</maxvalue>", true, true},
    {"zpCombobox", "<endpoint>0x02</endpoint><bit>0</bit><options><item value=\"1\">One</item></options>",
     true, true},
    {"zpDigitEntry", "<endpoint>0x03</endpoint><bit>0</bit><maxvalue>99</maxvalue>", true, true},
    {"zpKeyPanel", "<label>Keys</label>", true, true},
    {"zpTriggerLog", "", true, true},
    {"zpFilePipe", "<label>Pipe</label><endpoint>0x80</endpoint>", true, true},
    // The displays drawn by the program have native windows but no keys: Tab passes them.
    {"zpLED", "<label>Lamp</label>", false, true},
    {"zpHex", "", false, true},
    {"zpDigitDisplay", "<maxvalue>99</maxvalue>", false, true},
    {"zpGauge", "<range>100</range>", false, false},
    {"zpTriggerMessage", "<label>Message</label>", false, false},
    {"zpStaticText", "<label>Text</label>", false, false},
    {"zpStaticBox", "<label>Box</label>", false, false},
};

std::string Place(const wxPoint& position, const wxSize& size)
{
    return "<position>" + std::to_string(position.x) + "," + std::to_string(position.y) +
           "</position><size>" + std::to_string(size.x) + "," + std::to_string(size.y) + "</size>";
}

// Static texts that fill the first group, out of the way in the panel's bottom right corner.
std::string Fillers(size_t count, const wxPoint& corner)
{
    std::string xml;
    for (size_t i = 0; i < count; ++i)
        xml += "<object class=\"zpStaticText\" name=\"filler\"><label>.</label>" +
               Place(corner, wxSize(4, 4)) + "</object>";
    return xml;
}

std::string Button(const std::string& name, const wxPoint& position, const wxSize& size = wxSize(40, 24))
{
    return "<object class=\"zpPushbutton\" name=\"" + name + "\"><label>" + name +
           "</label><endpoint>0x00</endpoint><bit>5</bit>" + Place(position, size) + "</object>";
}

class PanelGroupsTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        OpenRecordingDevice();
    }

    // Loads the panel and shows it, with the pointer away from it.
    zpCPanel* LoadAndShow(const std::string& body, const wxSize& size)
    {
        const std::string xml = "<object class=\"zpPanel\" name=\"panel1\"><title>Groups</title><size>" +
                                std::to_string(size.x) + "," + std::to_string(size.y) + "</size>" + body +
                                "</object>";
        EXPECT_TRUE(Load(WriteProfile(xml))) << LogText();
        zpCPanel* panel = Panel(0);
        if (!panel)
            return nullptr;
        panel->Show();
        WaitUntilMapped(panel);
        panel->Raise();
        RestPointer(panel);
        WindowTest::Pump(300);
        return panel;
    }

    // The pointer rests on an empty corner of the content: over the panel, so that on a screen
    // without a window manager the keys go to it too.
    static void RestPointer(zpCPanel* panel)
    {
        wxWindow* content = panel->GetContentWindow();
        MovePointer(
            content->ClientToScreen(wxPoint(content->GetClientSize().x - 3, content->GetClientSize().y - 3)));
    }

    // The group the component lies in, counted from 1 among those that hold components.
    static size_t GroupOf(zpCPanel* panel, wxWindow* component)
    {
        size_t number = 0;
        for (wxWindow* child : panel->GetContentWindow()->GetChildren())
        {
            if (dynamic_cast<zpCComponentGroup*>(child) && !child->GetChildren().empty())
                ++number;
            if (child == component->GetParent())
                return number;
        }
        return 0;
    }

    // Waits for the tooltip over the component, with the pointer at rest on it, then moves away
    // and waits until it is gone again. On a loaded machine the toolkit at times lets a rest of
    // the pointer pass without a tooltip, even one waited for half a minute; the pointer then
    // leaves and comes back, as a user's would. A component without the tooltip shows none however
    // often the pointer comes.
    std::string TooltipOver(wxWindow* component, const wxPoint& inside)
    {
        auto* panel = static_cast<zpCPanel*>(wxGetTopLevelParent(component));
        std::string shown;
        for (int visit = 0; visit < 6 && shown.empty(); ++visit)
        {
            if (visit > 0)
                RestPointer(panel);
            MovePointer(component->ClientToScreen(inside));
            WindowTest::Pump(50);
            Pointer("mousemove_relative --sync 1 1");
            WindowTest::PumpUntil([] { return !ShownTooltip().empty(); }, kPatienceMs / 6);
            shown = ShownTooltip();
        }
        RestPointer(panel);
        WindowTest::PumpUntil([] { return ShownTooltip().empty(); }, kPatienceMs);
        return shown;
    }
};

// Where a component of each kind is placed: its group, and whether it lies inside a static box.
struct Layout
{
    const char* name;
    size_t fillers;
    bool inBox;
    size_t group;
};

const Layout kLayouts[] = {
    {"AloneInAOneGroupPanel", 0, false, 1},
    {"FirstInTheSecondGroup", zpCComponentGroup::kCapacity - 1, false, 2},
    {"InTheThirdGroup", 2 * zpCComponentGroup::kCapacity + 3, false, 3},
    {"InAStaticBoxOfAOneGroupPanel", 0, true, 1},
    {"InAStaticBoxOfTheSecondGroup", zpCComponentGroup::kCapacity - 1, true, 2},
};

// One case of every kind in every layout, each a test of its own, so that the cases can be shared
// out among several programs that run side by side.
class PanelGroupKindTest : public PanelGroupsTest,
                           public testing::WithParamInterface<std::tuple<size_t, size_t>>
{
protected:
    static const Layout& LayoutOf(const std::tuple<size_t, size_t>& param)
    {
        return kLayouts[std::get<0>(param)];
    }
    static const Kind& KindOf(const std::tuple<size_t, size_t>& param) { return kKinds[std::get<1>(param)]; }
};

// Every kind, alone in a one-group panel and in a later group, on its own or inside a static
// box: the pointer's press goes where it goes in the one-group panel, its tooltip shows, and Tab from the
// button before it reaches it when it takes the focus and passes over it to the button after it otherwise.
// The button before it ends the group before it.
TEST_P(PanelGroupKindTest, DISABLED_TakesThePointerTooltipAndTabAsInAOneGroupPanel)
{
    const Layout& layout = LayoutOf(GetParam());
    const Kind& kind = KindOf(GetParam());
    const std::string tip = std::string("Tip of ") + kind.element;
    std::string body = Fillers(layout.fillers, wxPoint(250, 150)) + Button("before", wxPoint(10, 10));
    if (layout.inBox)
        body += "<object class=\"zpStaticBox\"><label>Box</label>" + Place(wxPoint(10, 30), wxSize(200, 80)) +
                "</object>";
    body += std::string("<object class=\"") + kind.element + "\" name=\"component\">" + kind.body +
            "<tooltip>" + tip + "</tooltip>" + Place(wxPoint(30, 50), wxSize(150, 40)) + "</object>";
    body += Button("after", wxPoint(60, 10));
    zpCPanel* panel = LoadAndShow(body, wxSize(260, 160));
    ASSERT_TRUE(panel);
    wxWindow* component = panel->FindControl("component");
    ASSERT_EQ(GroupOf(panel, component), layout.group);
    // Texts and boxes take no tooltip from the file; the program gives them one.
    if (component->GetToolTipText().empty())
        component->SetToolTip(tip);

    // A point of the component away from its edges, and from a slider's knob and a
    // combo box's arrow, which take the pointer as the rest of them does.
    const wxPoint inside(component->GetSize().x / 3, component->GetSize().y / 2);
    {
        PressRecorder presses;
        MovePointer(component->ClientToScreen(inside));
        Pointer("mousedown 1");
        WindowTest::PumpUntil([&] { return !presses.pressed.empty(); }, kPatienceMs);
        Pointer("mouseup 1");
        WindowTest::Pump(100);
        ASSERT_FALSE(presses.pressed.empty()) << "the press reached the program";
        if (kind.takesThePointer)
        {
            EXPECT_TRUE(IsWithin(presses.pressed.front(), component->m_widget))
                << "the component takes the press";
        }
        else
        {
            EXPECT_EQ(presses.pressed.front(), panel->GetContentWindow()->m_wxwindow)
                << "the press goes through to the content window";
        }
    }
    // A press may have opened a popup; Escape closes it.
    Pointer("key Escape");
    WindowTest::Pump(100);

    // Inside a box too: the component lies above it.
    EXPECT_EQ(TooltipOver(component, inside), tip);

    wxWindow* before = panel->FindControl("before");
    wxWindow* after = panel->FindControl("after");
    before->SetFocus();
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return wxWindow::FindFocus() == before; }, kPatienceMs));
    Pointer("key Tab");
    EXPECT_TRUE(
        WindowTest::PumpUntil([&] { return IsFocusIn(kind.takesFocus ? component : after); }, kPatienceMs))
        << "Tab went to " << FocusName();
}

INSTANTIATE_TEST_SUITE_P(EveryKindInEveryLayout, PanelGroupKindTest,
                         testing::Combine(testing::Range(size_t{0}, std::size(kLayouts)),
                                          testing::Range(size_t{0}, std::size(kKinds))),
                         [](const testing::TestParamInfo<std::tuple<size_t, size_t>>& info)
                         {
                             return std::string(kLayouts[std::get<0>(info.param)].name) + "_" +
                                    kKinds[std::get<1>(info.param)].element;
                         });

// Tab round a panel of every kind, from each component that takes the focus, goes to the next such
// component in file order and passes over the rest: a display, a text or a box would take a stop
// that shows nothing. The digit entry and the key panel take every key as their own, Tab too.
// Each stop's picture is kept with the test's artifacts.
TEST_F(PanelGroupsTest, DISABLED_TabRoundAPanelOfEveryKindStopsOnlyWhereKeysGo)
{
    std::string body;
    std::vector<std::string> stops;
    std::vector<bool> keepsTab;
    int index = 0;
    for (const Kind& kind : kKinds)
    {
        const std::string name = std::string("kind") + std::to_string(index);
        const wxPoint at(10 + (index % 3) * 170, 10 + (index / 3) * 50);
        body += std::string("<object class=\"") + kind.element + "\" name=\"" + name + "\">" + kind.body +
                Place(at, wxSize(150, 40)) + "</object>";
        if (kind.takesFocus)
        {
            stops.push_back(name);
            keepsTab.push_back(std::string(kind.element) == "zpDigitEntry" ||
                               std::string(kind.element) == "zpKeyPanel");
        }
        ++index;
    }
    zpCPanel* panel = LoadAndShow(body, wxSize(530, 320));
    ASSERT_TRUE(panel);
    ASSERT_GE(stops.size(), 2u);
    const std::string screen = std::getenv("TAVREL_WINDOW_MANAGER_SCREEN") ? "wm" : "bare";
    for (size_t stop = 0; stop < stops.size(); ++stop)
    {
        SCOPED_TRACE(stops[stop]);
        wxWindow* from = panel->FindControl(stops[stop]);
        from->SetFocus();
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return IsFocusIn(from); }, kPatienceMs)) << FocusName();
        WindowTest::Pump(150);
        WindowTest::SaveScreenshot(
            panel, ("panel-tab-stop-" + screen + "-" + std::to_string(stop) + "-" + stops[stop]).c_str());
        Pointer("key Tab");
        wxWindow* to = keepsTab[stop] ? from : panel->FindControl(stops[(stop + 1) % stops.size()]);
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return IsFocusIn(to); }, kPatienceMs))
            << "Tab went to " << FocusName();
    }
}

// A whole group of components that take no focus is passed over by one Tab, as each of them is.
TEST_F(PanelGroupsTest, DISABLED_AGroupOfComponentsThatTakeNoFocusTakesNoTabStop)
{
    const char* unfocused[] = {
        "<object class=\"zpStaticText\"><label>T</label>",
        "<object class=\"zpStaticBox\"><label>B</label>",
        "<object class=\"zpGauge\"><endpoint>0x20</endpoint><bit>0</bit><range>10</range>",
        "<object class=\"zpTriggerMessage\"><trigger><endpoint>0x60</endpoint><bit>0</bit>"
        "<message>M</message></trigger>",
    };
    // The first group ends with "from", the second holds only components without the focus,
    // the third begins with "to".
    std::string body =
        Fillers(zpCComponentGroup::kCapacity - 1, wxPoint(300, 180)) + Button("from", wxPoint(10, 10));
    for (size_t i = 0; i < zpCComponentGroup::kCapacity; ++i)
        body += std::string(unfocused[i % std::size(unfocused)]) +
                Place(wxPoint(10 + static_cast<int>(i % 16) * 18, 40 + static_cast<int>(i / 16) * 14),
                      wxSize(16, 12)) +
                "</object>";
    body += Button("to", wxPoint(60, 10));
    zpCPanel* panel = LoadAndShow(body, wxSize(320, 200));
    ASSERT_TRUE(panel);
    wxWindow* from = panel->FindControl("from");
    wxWindow* to = panel->FindControl("to");
    ASSERT_EQ(GroupOf(panel, from), 1u);
    ASSERT_EQ(GroupOf(panel, to), 3u);
    for (wxWindow* start : {from, to})
    {
        start->SetFocus();
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return wxWindow::FindFocus() == start; }, kPatienceMs));
        Pointer(start == from ? "key Tab" : "key shift+Tab");
        wxWindow* expected = start == from ? to : from;
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return wxWindow::FindFocus() == expected; }, kPatienceMs))
            << (start == from ? "Tab" : "Shift+Tab") << " went to " << FocusName();
    }
}

// The cases of the overlap test, each a test of its own.
constexpr size_t kOverlapCases = 5;
class PanelGroupOverlapTest : public PanelGroupsTest, public testing::WithParamInterface<size_t>
{
};

// Components that overlap across the boundary of two groups lie on each other as in one group:
// the later one is drawn above, takes the pointer where it has a native window and lets it
// through to what is below otherwise, and its tooltip shows.
TEST_P(PanelGroupOverlapTest, DISABLED_ComponentsOverlappingAcrossAGroupBoundaryLieAsInOneGroup)
{
    const auto gauge = [](const char* name, const wxPoint& position)
    {
        return std::string("<object class=\"zpGauge\" name=\"") + name + "\"><range>10</range>" +
               Place(position, wxSize(100, 40)) + "</object>";
    };
    const auto text = [](const char* name, const wxPoint& position)
    {
        return std::string("<object class=\"zpStaticText\" name=\"") + name + "\"><label>" + name +
               " text</label>" + Place(position, wxSize(100, 40)) + "</object>";
    };
    const auto button = [](const char* name, const wxPoint& position)
    { return Button(name, position, wxSize(100, 40)); };
    const wxPoint under(20, 20);
    const wxPoint over(60, 30);
    // The earlier one ends the first group, the later one begins the second.
    struct Case
    {
        const char* what;
        std::string earlier;
        std::string later;
        const char* takesThePress; // "earlier", "later" or "content"
    };
    const Case cases[] = {
        {"a button above a button", button("earlier", under), button("later", over), "later"},
        {"a text above a button", button("earlier", under), text("later", over), "earlier"},
        {"a button above a gauge", gauge("earlier", under), button("later", over), "later"},
        {"a gauge above a text", text("earlier", under), gauge("later", over), "content"},
        {"a gauge above a button", button("earlier", under), gauge("later", over), "earlier"},
    };
    static_assert(std::size(cases) == kOverlapCases);
    const wxRect both(wxPoint(14, 14), wxSize(152, 62));
    const Case& c = cases[GetParam()];
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> inOneGroup;
    for (const size_t fillers : {size_t{0}, zpCComponentGroup::kCapacity - 1})
    {
        SCOPED_TRACE(fillers ? "across the boundary" : "in one group");
        zpCPanel* panel =
            LoadAndShow(Fillers(fillers, wxPoint(250, 150)) + c.earlier + c.later, wxSize(260, 160));
        ASSERT_TRUE(panel);
        wxWindow* content = panel->GetContentWindow();
        wxWindow* earlier = panel->FindControl("earlier");
        wxWindow* later = panel->FindControl("later");
        ASSERT_EQ(GroupOf(panel, earlier), 1u);
        ASSERT_EQ(GroupOf(panel, later), fillers ? 2u : 1u);
        for (const char* name : {"earlier", "later"})
            if (auto* bar = dynamic_cast<wxGauge*>(panel->FindControl(name)))
                bar->SetValue(7);
        WindowTest::Pump(200);

        const std::vector<unsigned char> drawn = Pixels(
            WindowTest::ReadScreen(wxRect(content->ClientToScreen(both.GetPosition()), both.GetSize())));
        if (!fillers)
            inOneGroup = drawn;
        else
            EXPECT_TRUE(drawn == inOneGroup) << "drawn as in one group";

        const wxPoint overlap(90, 45);
        {
            PressRecorder presses;
            MovePointer(content->ClientToScreen(overlap));
            Pointer("click 1");
            WindowTest::PumpUntil([&] { return !presses.pressed.empty(); }, kPatienceMs);
            ASSERT_FALSE(presses.pressed.empty());
            const std::string who = c.takesThePress;
            GtkWidget* expected = who == "earlier" ? earlier->m_widget
                                  : who == "later" ? later->m_widget
                                                   : content->m_wxwindow;
            EXPECT_TRUE(who == "content" ? presses.pressed.front() == expected
                                         : IsWithin(presses.pressed.front(), expected))
                << "the press goes to the " << who;
        }
        earlier->SetToolTip("earlier");
        later->SetToolTip("later");
        EXPECT_EQ(TooltipOver(content, overlap), "later") << "the one on top shows its tooltip";
        window->UnloadProfile();
        WindowTest::Pump(100);
    }
}

INSTANTIATE_TEST_SUITE_P(EachPair, PanelGroupOverlapTest, testing::Range(size_t{0}, kOverlapCases));

// In a later group, FindControl finds a component by its name, and a key panel takes the real
// keys once it has the focus.
TEST_F(PanelGroupsTest, DISABLED_FindControlAndTheKeyPanelReachALaterGroup)
{
    std::string body = Fillers(2 * zpCComponentGroup::kCapacity, wxPoint(250, 150));
    body += R"(<object class="zpKeyPanel" name="keys"><label>Keys</label><keys>
                 <KeyTrigger keycode="KEY_P"><endpoint>0x40</endpoint><bit>1</bit></KeyTrigger></keys>)" +
            Place(wxPoint(20, 20), wxSize(120, 60)) + "</object>";
    zpCPanel* panel = LoadAndShow(body, wxSize(260, 160));
    ASSERT_TRUE(panel);
    wxWindow* keys = panel->FindControl("keys");
    ASSERT_TRUE(keys);
    EXPECT_EQ(GroupOf(panel, keys), 3u);
    EXPECT_EQ(panel->FindControl("filler"), panel->GetComponents().front()) << "the first of that name";
    MovePointer(CentreOnScreen(keys));
    Pointer("click 1");
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return IsFocusIn(keys); }, kPatienceMs))
        << "a click gives it the focus";
    Pointer("key p");
    EXPECT_TRUE(WindowTest::PumpUntil(
        [&] {
            return trace->triggerIns == std::vector<std::pair<int32_t, int32_t>>{{0x40, 1}};
        },
        kPatienceMs));
}

// A panel made larger than its file's size after its load draws the components that lie beyond
// its first size and gives them the pointer, in every group.
TEST_F(PanelGroupsTest, DISABLED_APanelEnlargedAfterItsLoadShowsAndReachesWhatLiesBeyondItsFirstSize)
{
    const auto gauge = [](const char* name, const wxPoint& position)
    {
        return std::string("<object class=\"zpGauge\" name=\"") + name + "\"><range>10</range>" +
               Place(position, wxSize(100, 20)) + "</object>";
    };
    // Beyond the first size, a gauge and a button in the first group and in the second.
    std::string body =
        gauge("gauge1", wxPoint(260, 20)) + Button("button1", wxPoint(260, 60), wxSize(60, 30));
    body += Fillers(zpCComponentGroup::kCapacity - 2, wxPoint(5, 5));
    body += gauge("gauge2", wxPoint(260, 120)) + Button("button2", wxPoint(260, 160), wxSize(60, 30));
    zpCPanel* panel = LoadAndShow(body, wxSize(200, 120));
    ASSERT_TRUE(panel);
    ASSERT_EQ(GroupOf(panel, panel->FindControl("gauge2")), 2u);
    // The gauges show a full bar, in a colour of their own.
    for (const char* name : {"gauge1", "gauge2"})
        static_cast<wxGauge*>(panel->FindControl(name))->SetValue(10);
    panel->SetSize(panel->GetSize() + wxSize(300, 200));
    wxWindow* content = panel->GetContentWindow();
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return content->GetClientSize().x > 400; }, kPatienceMs));
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(panel));
    RestPointer(panel);
    WindowTest::Pump(300);

    for (const char* name : {"gauge1", "gauge2"})
    {
        wxWindow* bar = panel->FindControl(name);
        // An empty place of the content beside it, of its size.
        const wxRect beside(content->ClientToScreen(wxPoint(380, bar->GetPosition().y)), bar->GetSize());
        EXPECT_NE(Pixels(WindowTest::ReadScreen(bar->GetScreenRect())),
                  Pixels(WindowTest::ReadScreen(beside)))
            << name << " is drawn";
    }
    for (const char* name : {"button1", "button2"})
    {
        wxWindow* button = panel->FindControl(name);
        PressRecorder presses;
        MovePointer(CentreOnScreen(button));
        Pointer("click 1");
        WindowTest::PumpUntil([&] { return !presses.pressed.empty(); }, kPatienceMs);
        ASSERT_FALSE(presses.pressed.empty());
        EXPECT_TRUE(IsWithin(presses.pressed.front(), button->m_widget)) << name << " takes the press";
    }
}

// The trigger log, in the first or a later group, alone or inside a static box: the wheel
// scrolls it and a click selects a row.
TEST_F(PanelGroupsTest, DISABLED_TheTriggerLogScrollsAndSelectsWhereverItLies)
{
    struct Case
    {
        const char* what;
        size_t fillers;
        bool inBox;
    };
    const Case cases[] = {
        {"alone in the first group", 0, false},
        {"in a box of the first group", 0, true},
        {"alone in the second group", zpCComponentGroup::kCapacity, false},
        {"in a box of the second group", zpCComponentGroup::kCapacity, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string body = Fillers(c.fillers, wxPoint(370, 320));
        if (c.inBox)
            body += "<object class=\"zpStaticBox\"><label>Trigger-outs</label>" +
                    Place(wxPoint(8, 8), wxSize(364, 132)) + "</object>";
        body += "<object class=\"zpTriggerLog\" name=\"log\">" + Place(wxPoint(20, 30), wxSize(340, 100)) +
                "</object>";
        zpCPanel* panel = LoadAndShow(body, wxSize(380, 330));
        ASSERT_TRUE(panel);
        auto* log = dynamic_cast<zpCPanelTriggerLog*>(panel->FindControl("log"));
        ASSERT_TRUE(log);
        for (int row = 0; row < 40; ++row)
            log->AddMessageFromScript("script", "row " + std::to_string(row));
        WindowTest::Pump(200);
        MovePointer(log->ClientToScreen(wxPoint(150, 60)));
        for (int step = 0; step < 6; ++step)
            Pointer("click 5");
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return log->GetTopItem() > 0; }, kPatienceMs))
            << "the wheel scrolls";
        const long top = log->GetTopItem();
        Pointer("click 1");
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return log->GetSelectedItemCount() == 1; }, kPatienceMs))
            << "a click selects a row";
        EXPECT_GE(log->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), top);
        window->UnloadProfile();
        WindowTest::Pump(100);
    }
}

} // namespace
