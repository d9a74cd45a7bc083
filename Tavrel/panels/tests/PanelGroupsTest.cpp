// A panel's components in its second and later groups, met as a user meets them: the X server's
// pointer (xdotool) and the real keys. A component of a later group, or inside a static box,
// behaves as one of the first group does. Every test here moves the screen's pointer, so the
// program runs on an X server of its own (tavrel_panel_group_kinds_screen_test, and under a
// window manager tavrel_panel_group_kinds_desktop_test).

#include "PanelTest.h"
#include "zpCComponentGroup.h"
#include "zpCPanelTriggerLog.h"

#include <wx/listctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

void Pointer(const std::string& arguments)
{
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void MovePointer(const wxPoint& screen)
{
    Pointer("mousemove --sync " + std::to_string(screen.x) + " " + std::to_string(screen.y));
}

wxPoint CentreOnScreen(wxWindow* window)
{
    return window->GetScreenRect().GetPosition() + window->GetSize() / 2;
}

bool IsFocusIn(wxWindow* component)
{
    wxWindow* focus = wxWindow::FindFocus();
    return focus && (focus == component || component->IsDescendant(focus));
}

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

    // The group the component lies in, counted from 1.
    static size_t GroupOf(zpCPanel* panel, wxWindow* component)
    {
        size_t number = 0;
        for (wxWindow* child : panel->GetContentWindow()->GetChildren())
        {
            if (dynamic_cast<zpCComponentGroup*>(child))
                ++number;
            if (child == component->GetParent())
                return number;
        }
        return 0;
    }
};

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
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return IsFocusIn(keys); }, 2000)) << "a click gives it the focus";
    Pointer("key p");
    EXPECT_TRUE(WindowTest::PumpUntil(
        [&] {
            return trace->triggerIns == std::vector<std::pair<int32_t, int32_t>>{{0x40, 1}};
        },
        2000));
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
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return log->GetTopItem() > 0; }, 2000))
            << "the wheel scrolls";
        const long top = log->GetTopItem();
        Pointer("click 1");
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return log->GetSelectedItemCount() == 1; }, 2000))
            << "a click selects a row";
        EXPECT_GE(log->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), top);
        window->UnloadProfile();
        WindowTest::Pump(100);
    }
}

} // namespace
