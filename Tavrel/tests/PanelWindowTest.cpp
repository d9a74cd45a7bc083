// The panel window: its contents, finding components, static texts and boxes, placement across
// DPI changes, frame styles, closing, and trigger sounds.

#include "DeviceWindowProfileTest.h"
#include "NativeFocusChain.h"
#include "TavrelApp.h"
#include "zpCComponentGroup.h"
#include "zpCControlCreation.h"
#include "zpCPreferences.h"
#include "zpXmlResourceHandler.h"

#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>


#include <fstream>
#include <iostream>
#include <stdexcept>

namespace
{

// Each fixture test writes or picks an XML profile, loads it into the main window with Load, and
// then reads the resulting panel back through Panel(0), FindControl and GetComponents. What the
// profile got wrong shows in two places: the captured log, counted with CountLog, and the main
// window's status text. The device is opened in SetUp, before a test loads its profile, so the
// components have a device behind them from the start. The sound tests build on the same fixture:
// they put words into the device's trace, run an update cycle and read what the recording sound
// back end played. Tests that need real focus or pointer input first show the panel and pump
// events until the toolkit has caught up.
class PanelWindowTest : public DeviceWindowProfileTest
{
protected:
    // The base fixture comes first, since the window and the device holder the tests use come from
    // it. TriggerSoundTest inherits this order unchanged.
    void SetUp() override
    {
        DeviceWindowProfileTest::SetUp();
        OpenRecordingDevice();
    }
    // Turns FindControl's exception into a value a test can compare: the message when the lookup
    // throws a runtime_error, an empty string when it succeeds. An exception of another type still
    // passes through and fails the test.
    std::string FindError(const std::string& name)
    {
        try
        {
            Panel(0)->FindControl(name);
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
        return "";
    }
};

TEST_F(PanelWindowTest, APanelHasAStatusLineAndAContentWindowHoldingItsElements)
{
    ASSERT_TRUE(Load(Fixture("structure.xtr")));
    zpCPanel* panel = Panel(0);
    ASSERT_TRUE(panel);
    // The profile's title and the panel's numbered label are separate texts: the first names the
    // panel, the second counts from 1 although Panel() counts from 0.
    EXPECT_EQ(panel->GetTitle(), "Structure");
    EXPECT_EQ(panel->GetFrameLabel(), "Panel #1");
    ASSERT_TRUE(panel->GetStatusBar());
    EXPECT_EQ(panel->GetStatusBar()->GetName(), "status_line");
    EXPECT_EQ(panel->GetContentWindow()->GetName(), "panel");
    EXPECT_EQ(panel->GetContentWindow()->GetParent(), panel);
    EXPECT_EQ(panel->GetDeviceForScript(), holder.Lock().get());
    // With this flag the content window gets keys such as Tab and Return itself, which the toolkit
    // would otherwise use up for dialog navigation.
    EXPECT_TRUE(panel->GetContentWindow()->HasFlag(wxWANTS_CHARS));
}

TEST_F(PanelWindowTest, StaticTextsTakeTheirAlignmentAndNames)
{
    ASSERT_TRUE(Load(Fixture("structure.xtr")));
    // An alignment of 0 means that neither right nor centre is set. The text named "-1" has no
    // name in the profile; that is the name such a text ends up with.
    struct Case
    {
        const char* name;
        const char* label;
        long alignment;
    };
    const Case cases[] = {
        {"left", "Left", 0},         {"right", "Right", wxALIGN_RIGHT}, {"centre", "Centre", wxALIGN_CENTER},
        {"capital", "Capital C", 0}, // the comparison is exact
        {"-1", "No name", 0},
    };
    for (const Case& c : cases)
    {
        auto* text = dynamic_cast<wxStaticText*>(Panel(0)->FindControl(c.name));
        ASSERT_TRUE(text) << c.name;
        EXPECT_EQ(text->GetLabel(), c.label);
        // The mask drops the other style bits, such as borders, so the comparison sees the
        // alignment alone.
        EXPECT_EQ(text->GetWindowStyleFlag() & (wxALIGN_RIGHT | wxALIGN_CENTER), c.alignment) << c.name;
    }
    wxWindow* left = Panel(0)->FindControl("left");
    EXPECT_EQ(left->GetPosition(), wxPoint(10, 20));
    EXPECT_EQ(left->GetSize(), wxSize(100, 30));
    // Two texts share this name, and a duplicate is not refused: the lookup stops at the first one
    // created.
    EXPECT_EQ(Panel(0)->FindControl("twice")->GetLabel(), "First of two") << "the first in creation order";
    // This position is given in dialog units, which depend on the font. The expected pixels are
    // therefore converted through the content window here and not written as fixed numbers.
    EXPECT_EQ(Panel(0)->FindControl("dialog")->GetPosition(),
              Panel(0)->GetContentWindow()->ConvertDialogToPixels(wxPoint(5, 5)));
    EXPECT_EQ(Panel(0)->FindControl("badpos")->GetPosition(), wxPoint(0, 0)) << "the default position";
    // A coordinate that is no number costs one error and the position, not the component: "badpos"
    // above was still created, at the origin.
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "ten,20"), 1);
}

// A refused style name or an ignored child does not stop the load. The box is still made with its
// label and size, and the trouble shows in the log and the status text.
TEST_F(PanelWindowTest, StaticBoxesRefuseEveryStyleNameAndCreateNoChildren)
{
    ASSERT_TRUE(Load(Fixture("structure.xtr")));
    auto* box = dynamic_cast<wxStaticBox*>(Panel(0)->FindControl("box"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetLabel(), "Group");
    EXPECT_EQ(box->GetSize(), wxSize(150, 80));
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "BORDER"), 1);
    // A static box is a plain frame here: an object nested in it in the profile is never created,
    // so no lookup by its name can succeed.
    EXPECT_EQ(FindInPanel("inbox"), nullptr);
    EXPECT_EQ(window->GetStatusText(), "Tavrel profile loaded but with some errors.");
}

TEST_F(PanelWindowTest, FindControlReportsWhatItCannotGive)
{
    ASSERT_TRUE(Load(Fixture("structure.xtr")));
    // "panel" is the content window's own name, so the search does find a window, but that window
    // is no wxControl. This is a different failure from a name that matches nothing, and a script
    // sees a different message.
    EXPECT_EQ(FindError("panel"), "Panel element \"panel\" cannot be cast to wxControl.");
    EXPECT_EQ(FindError("nothing"), "Panel element \"nothing\" not found.");
    EXPECT_EQ(FindError("left"), "");
}

// Two kinds of missing name are kept apart. Bound components get the empty name, while a static
// text gets "-1", so looking up the empty name passes over the text although it stands first in
// the profile.
TEST_F(PanelWindowTest, BoundComponentsWithoutANameHaveTheEmptyName)
{
    ASSERT_TRUE(Load(WriteProfile(R"(<object class="zpPanel" name="panel1">
        <object class="zpStaticText"><label>plain</label></object>
        <object class="zpPushbutton"><label>first</label><endpoint>0x40</endpoint><bit>0</bit></object>
        <object class="zpToggleCheck"><label>second</label><endpoint>0x00</endpoint><bit>1</bit></object>
      </object>)")));
    wxWindow* found = Panel(0)->FindControl("");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetLabel(), "first") << "the first unnamed component, not the static text";
    const std::vector<wxWindow*> children = Panel(0)->GetComponents();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0]->GetName(), "-1") << "a static text is not bound";
    // The toggle has the empty name too, so the lookup above had two candidates and took the
    // earlier one.
    EXPECT_EQ(children[2]->GetName(), "");
}

// Covers a full size, a size with one side left open as -1, and no size at all. An open side is
// filled from the label's best size, so "wide" is 100 across and as high as its text.
TEST_F(PanelWindowTest, StaticTextsTakeTheirGivenSizeOrTheirLabelsAndFitALaterLabel)
{
    ASSERT_TRUE(Load(WriteProfile(R"(<object class="zpPanel" name="panel1">
        <object class="zpStaticText" name="given"><label>C1</label><size>100,30</size></object>
        <object class="zpStaticText" name="wide"><label>C2</label><size>100,-1</size></object>
        <object class="zpStaticText" name="fitted"><label>Fitted</label></object>
      </object>)")));
    wxWindow* given = Panel(0)->FindControl("given");
    EXPECT_EQ(given->GetSize(), wxSize(100, 30));
    EXPECT_EQ(Panel(0)->FindControl("wide")->GetSize(),
              wxSize(100, Panel(0)->FindControl("wide")->GetBestSize().y));
    wxWindow* fitted = Panel(0)->FindControl("fitted");
    EXPECT_EQ(fitted->GetSize(), fitted->GetBestSize());
    // The size from the profile holds only until the label changes: the new text replaces 100 by
    // 30 with its own best size.
    given->SetLabel("A label that a script gives later");
    EXPECT_EQ(given->GetSize(), given->GetBestSize()) << "a new label sizes the text to it";
}

TEST_F(PanelWindowTest, SizesLargerThanAnyScreenAreHeldToTheLargestSideWithAnError)
{
    // "3000200" has no comma, and the toolkit reads it as 3000200 by 3000200.
    ASSERT_TRUE(Load(WriteProfile(R"(<object class="zpPanel" name="panel1"><size>3000200</size>
        <object class="zpStaticText" name="wide"><label>W</label><size>100000,30</size></object>
        <object class="zpStaticText" name="largest"><label>L</label><size>8192,8192</size></object>
      </object>)")));
    const int side = zpXmlResourceHandler::kLargestSide;
    // Both sides were read as 3000200 and both are cut down. The limit applies to the area for the
    // components, so the frame comes out higher by its status line.
    EXPECT_EQ(Panel(0)->GetSize().x, side);
    EXPECT_EQ(Panel(0)->GetSize().y, side + Panel(0)->GetStatusBar()->GetSize().y) << "with its status line";
    // The sides are held one by one: 100000 becomes the limit while the height of 30 stays.
    EXPECT_EQ(Panel(0)->FindControl("wide")->GetSize(), wxSize(side, 30));
    EXPECT_EQ(Panel(0)->FindControl("largest")->GetSize(), wxSize(side, side))
        << "the largest side is allowed";
    // One error for the panel and one for "wide". The panel has two sides over the limit but logs
    // once, and "largest", exactly at the limit, logs nothing.
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "is held to it"), 2);
}

// The focusable components in the order Tab visits them: the content window's chain holds its
// groups of components, and each group's chain its own components.
std::vector<GtkWidget*> ComponentFocusChain(wxWindow* content)
{
    std::vector<GtkWidget*> chain;
    // The native chain yields bare GTK widgets, so each is matched back to a child window through
    // m_widget before that group's own chain is read. A widget that belongs to no child adds
    // nothing.
    for (GtkWidget* widget : ReadNativeFocusChain(content))
        for (wxWindow* group : content->GetChildren())
            if (group->m_widget == widget)
                for (GtkWidget* component : ReadNativeFocusChain(group))
                    chain.push_back(component);
    return chain;
}

TEST_F(PanelWindowTest, TabMovesThroughTheComponentsInFileOrderWhereverTheyStand)
{
    // Right to left and bottom to top, so that an order by place would differ.
    ASSERT_TRUE(Load(WriteProfile(R"(<object class="zpPanel" name="panel1"><size>400,200</size>
        <object class="zpPushbutton" name="a"><label>A</label><endpoint>0x40</endpoint><bit>0</bit>
          <position>300,150</position></object>
        <object class="zpStaticText" name="t"><label>text</label><position>200,100</position>
          <size>40,20</size></object>
        <object class="zpToggleCheck" name="b"><label>B</label><endpoint>0x00</endpoint><bit>1</bit>
          <position>100,50</position></object>
        <object class="zpSlider" name="c"><endpoint>0x01</endpoint><bit>0</bit><position>5,5</position></object>
      </object>)")));
    wxWindow* content = Panel(0)->GetContentWindow();
    const std::vector<wxWindow*> children = Panel(0)->GetComponents();
    // GetComponents lists the static text as well, in file order. That is why the expected chain
    // below picks the indices 0, 2 and 3.
    ASSERT_EQ(children.size(), 4u);
    const char* names[] = {"a", "t", "b", "c"};
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(children[i]->GetName(), names[i]);
    EXPECT_TRUE(content->HasFlag(wxTAB_TRAVERSAL));
    EXPECT_TRUE(content->AcceptsFocusRecursively()) << "the panel knows it holds focusable children";
    // The native chain is rebuilt from the children on the next idle.
    Panel(0)->Show();
    // The chain can be read only once the panel is on the screen and an idle has passed; before
    // that it may still lack the components or hold them in another order.
    WaitUntilMapped(Panel(0));
    WindowTest::Pump();
    // The static text takes no focus.
    const std::vector<GtkWidget*> expected = {children[0]->m_widget, children[2]->m_widget,
                                              children[3]->m_widget};
    EXPECT_EQ(ComponentFocusChain(content), expected);
}

// A panel holds its components in groups of a bounded size, each a window over the whole
// content: the components of an earlier group still show through the later ones, take the
// pointer, and Tab goes on from one group to the next in file order. The real pointer and the
// screen are read, so it runs on an X server of its own (tavrel_panel_groups_screen_test), where
// no window of a test running beside it comes over the panel.
TEST_F(PanelWindowTest, DISABLED_ComponentsBeyondTheFirstGroupShowTakeThePointerAndTabOnInFileOrder)
{
    // Eight more than a group holds, so a second group must be opened whatever the capacity is.
    // The fixed position expected for the last button further down does depend on the capacity
    // being 128.
    const size_t count = zpCComponentGroup::kCapacity + 8;
    const int columns = 20;
    std::string body = R"(<object class="zpPanel" name="panel1"><size>820,220</size>)";
    // Lays the buttons out row by row, 20 to a row, 40 pixels apart across and 26 down. Button 21
    // is in column 1 of row 1 and so stands at 45,31.
    for (size_t i = 0; i < count; ++i)
        body += "<object class=\"zpPushbutton\" name=\"b" + std::to_string(i) +
                "\"><label>B</label><endpoint>0x40</endpoint><bit>0</bit><position>" +
                std::to_string(5 + static_cast<int>(i) % columns * 40) + "," +
                std::to_string(5 + static_cast<int>(i) / columns * 26) +
                "</position><size>36,22</size></object>";
    ASSERT_TRUE(Load(WriteProfile(body + "</object>")));
    zpCPanel* panel = Panel(0);
    const std::vector<wxWindow*> buttons = panel->GetComponents();
    ASSERT_EQ(buttons.size(), count);
    ASSERT_NE(buttons.front()->GetParent(), buttons.back()->GetParent())
        << "the panel fills more than one group";
    EXPECT_EQ(buttons[0]->GetPosition(), wxPoint(5, 5)) << "in the content's coordinates";
    // With 136 buttons the last index is 135, which is column 15 of row 6: 605,161. It lies in the
    // second group, yet its position counts from the content's corner, because each group covers
    // the whole content.
    EXPECT_EQ(buttons.back()->GetPosition(), wxPoint(5 + 15 * 40, 5 + 6 * 26));
    panel->Show();
    WaitUntilMapped(panel);
    WindowTest::Pump(200);

    std::vector<GtkWidget*> fileOrder;
    for (wxWindow* button : buttons)
        fileOrder.push_back(button->m_widget);
    EXPECT_EQ(ComponentFocusChain(panel->GetContentWindow()), fileOrder);

    // The pointer rests on an empty place of the content, below the last row.
    wxWindow* content = panel->GetContentWindow();
    wxUIActionSimulator input;
    // The last column ends at 801 and the last row at 183, so this point touches no button. A
    // button under the pointer may be drawn highlighted, which would spoil the pixel comparison
    // below.
    const wxPoint empty = content->ClientToScreen(wxPoint(810, 210));
    input.MouseMove(empty);
    WindowTest::Pump(200);
    // Copies the image's RGB bytes, three to a pixel, so that two pictures can be compared as
    // vectors.
    auto pixels = [](const wxImage& image)
    {
        EXPECT_TRUE(image.IsOk());
        return std::vector<unsigned char>(image.GetData(),
                                          image.GetData() + image.GetWidth() * image.GetHeight() * 3);
    };
    auto picture = [&](wxWindow* window)
    { return pixels(WindowTest::ReadScreen(wxRect(window->GetScreenPosition(), window->GetSize()))); };
    // Button 1 is covered by the second group's window, and the one compared with it belongs to
    // that group. Both have the same label and size, so their pixels match only if the covered
    // button shows through.
    const auto first = picture(buttons[1]);
    EXPECT_EQ(first, picture(buttons[zpCComponentGroup::kCapacity + 1]))
        << "a button under a later group shows as one of that group";
    // Two blank areas would also be equal, so the button is compared with a piece of empty content
    // of its own size, at 600,190 below the last row.
    EXPECT_NE(first, pixels(WindowTest::ReadScreen(
                         wxRect(content->ClientToScreen(wxPoint(600, 190)), buttons[1]->GetSize()))))
        << "the button is drawn";

    // One button of the covered group and one of the group on top: a click must reach both.
    for (size_t index : {size_t{0}, zpCComponentGroup::kCapacity + 1})
    {
        bool pressed = false;
        auto press = [&pressed](wxMouseEvent& event)
        {
            pressed = true;
            // Without Skip the handler would swallow the press and the button's own handling of it
            // would not run.
            event.Skip();
        };
        buttons[index]->Bind(wxEVT_LEFT_DOWN, press);
        input.MouseMove(buttons[index]->GetScreenRect().GetPosition() + wxPoint(10, 10));
        WindowTest::Pump(100);
        input.MouseClick();
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return pressed; })) << "button " << index;
        // The handler refers to `pressed`, which ends with this turn of the loop, so it must not
        // stay bound. Unbind finds a functor by its address, which is why the lambda has a name
        // and is not written in place twice.
        buttons[index]->Unbind(wxEVT_LEFT_DOWN, press);
    }

    // The pointer leaves the buttons again, so the keyboard part does not depend on where the last
    // click was.
    input.MouseMove(empty);
    const size_t lastOfFirst = zpCComponentGroup::kCapacity - 1;
    // The focus is set by hand on the last button of the first group, and the wait makes sure it
    // has arrived before the key is sent: an earlier Tab would start from another window.
    buttons[lastOfFirst]->SetFocus();
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return wxWindow::FindFocus() == buttons[lastOfFirst]; }));
    input.Char(WXK_TAB);
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return wxWindow::FindFocus() == buttons[lastOfFirst + 1]; }))
        << "Tab goes from the last component of a group to the first of the next";
}

// The DPI change is simulated by handing the events straight to the control, so the test needs no
// screen of a second resolution.
TEST_F(PanelWindowTest, ControlsKeepTheirPlaceAcrossDpiChanges)
{
    ASSERT_TRUE(Load(Fixture("structure.xtr")));
    wxWindow* left = Panel(0)->FindControl("left");
    const wxSize created = left->GetDPI();
    ASSERT_GT(created.x, 0);
    // One and a half times the resolution, for example 96 to 144, which takes 10,20 to 15,30 and
    // 100 by 30 to 150 by 45.
    const wxSize higher(created.x * 3 / 2, created.y * 3 / 2);
    wxDPIChangedEvent up(created, higher);
    up.SetEventObject(left);
    left->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(left->GetPosition(), wxPoint(15, 30));
    EXPECT_EQ(left->GetSize(), wxSize(150, 45));
    wxDPIChangedEvent back(higher, created);
    left->GetEventHandler()->ProcessEvent(back);
    EXPECT_EQ(left->GetPosition(), wxPoint(10, 20)) << "rescaled from the creation geometry, not the current";
    EXPECT_EQ(left->GetSize(), wxSize(100, 30));

    // Value, new DPI, old DPI, result. 7 * 120 / 96 is 8.75 and rounds to 9; -1 stands for a
    // default coordinate and is not scaled. The last case multiplies to 192000000000 on the way,
    // beyond 32 bits, although its result still fits an int.
    const std::tuple<int, int, int, int> scales[] = {
        {10, 144, 96, 15}, {-1, 144, 96, -1}, {7, 120, 96, 9}, {1000000000, 192, 96, 2000000000}};
    for (const auto& [value, newDpi, oldDpi, expected] : scales)
        EXPECT_EQ(ScaleCoordinate(value, newDpi, oldDpi), expected) << value;
}

TEST_F(PanelWindowTest, FramesStayOutOfTheTaskbarUnlessThePreferenceSaysSo)
{
    // The whole style is compared, so a flag added to or dropped from the taskbar style fails
    // here, not just the two flags tested below.
    EXPECT_EQ(zpCPanel::GetFrameStyle(true), 0x20481E40);
    EXPECT_TRUE(zpCPanel::GetFrameStyle(false) & wxFRAME_TOOL_WINDOW);
    EXPECT_TRUE(zpCPanel::GetFrameStyle(false) & wxFRAME_NO_TASKBAR);

    ASSERT_TRUE(Load(Fixture("panels-1-2-4.xtr")));
    EXPECT_TRUE(Panel(0)->HasFlag(wxFRAME_TOOL_WINDOW)) << "the preference is off by default";
    zpCPreferences preferences;
    preferences.ShowPanelsInTaskbar = true;
    // The application gets the new preferences first, and then the main window is told. The panels
    // already open change their style then, without a reload of the profile.
    wxGetApp().UpdatePreferences(preferences);
    frame->preferencesChanged(preferences);
    EXPECT_FALSE(Panel(0)->HasFlag(wxFRAME_TOOL_WINDOW));
    EXPECT_FALSE(Panel(1)->HasFlag(wxFRAME_TOOL_WINDOW));
    EXPECT_TRUE(Panel(0)->IsShown()) << "a shown panel is shown again";
    EXPECT_FALSE(Panel(1)->IsShown()) << "a hidden panel is only restyled";
}

// Closing is no destruction: the session keeps the same panel object, and the toggle can bring it
// back with its components.
TEST_F(PanelWindowTest, ClosingHidesThePanelAndReleasesItsToggle)
{
    ASSERT_TRUE(Load(Fixture("panels-1-2-4.xtr")));
    zpCPanel* panel = Panel(0);
    wxToggleButton* toggle = Session().GetPanelToggle(0);
    ASSERT_TRUE(panel->IsShown());
    ASSERT_TRUE(toggle->GetValue());
    // The panel is closed only once it is really on the screen, as it would be when a user closes
    // it.
    WaitUntilMapped(panel);
    EXPECT_TRUE(panel->Close());
    WindowTest::Pump(20);

    EXPECT_FALSE(panel->IsShown());
    EXPECT_FALSE(toggle->GetValue());
    ASSERT_EQ(Session().GetPanels().size(), 2u);
    EXPECT_EQ(Panel(0), panel) << "never destroyed";

    // SetValue changes the button without sending an event, so the toggle event that a click would
    // cause is built and sent by hand.
    toggle->SetValue(true);
    wxCommandEvent toggled(wxEVT_TOGGLEBUTTON, toggle->GetId());
    toggled.SetEventObject(toggle);
    toggle->GetEventHandler()->ProcessEvent(toggled);
    EXPECT_TRUE(panel->IsShown());
    EXPECT_NE(panel->GetContentWindow()->FindWindow("first"), nullptr) << "its components are intact";
}

// Adds what a trigger test needs: sound files to name in a profile, and a way to raise trigger
// bits as the device would.
class TriggerSoundTest : public PanelWindowTest
{
protected:
    // A file the recording back end takes for a sound.
    std::string SoundFile(const char* name)
    {
        const std::string path = TestFolder() + "/" + name;
        std::ofstream(path) << "RIFF";
        return path;
    }
    // The trace keeps the trigger words from endpoint 0x60 on, so 0x61 goes to index 1 and a lower
    // endpoint would index before the array. The update cycle then lets the components see the
    // word.
    void Fire(int32_t endpoint, uint32_t word)
    {
        trace->triggerOuts[endpoint - 0x60] = word;
        RunUpdateCycle();
    }
};

TEST_F(TriggerSoundTest, SoundsPlayOnTheirBitAndTheBellRingsWithoutOne)
{
    const std::string beep = SoundFile("beep.wav");
    const std::string chime = SoundFile("chime.wav");
    ASSERT_TRUE(Load(WriteProfile(R"(
        <object class="zpPanel" name="panel1">
          <object class="zpTriggerSound"><label>Beep</label><endpoint>0x60</endpoint><bit>1</bit><soundfile>)" +
                                  beep + R"(</soundfile></object>
          <object class="zpTriggerSound"><label>Chime</label><endpoint>0x60</endpoint><bit>1</bit><soundfile>)" +
                                  chime + R"(</soundfile></object>
          <object class="zpTriggerSound"><label>Bell</label><endpoint>0x61</endpoint><bit>33</bit></object>
        </object>)")));
    EXPECT_EQ(window->GetStatusText(), "Tavrel profile loaded successfully.");

    // Bit 1 has the mask 0x2, so 0x1 raises only bit 0, which no component here listens to.
    Fire(0x60, 0x1);
    EXPECT_TRUE(sounds->played.empty()) << "another bit";
    Fire(0x60, 0x2);
    EXPECT_EQ(sounds->played, (std::vector<wxString>{beep, chime})) << "both, once each, in order";
    // The record grows with each sound played, so it is emptied before the next trigger is
    // checked.
    sounds->played.clear();
    // Bit numbers wrap at the 32 bits of a word: 33 leaves 1, whose mask is 0x2. This component
    // names no sound file, so the bell rings.
    Fire(0x61, 0x2);
    EXPECT_EQ(sounds->played, std::vector<wxString>{"bell"}) << "bit 33 is bit 1";

    // A row holds the wrapped-down facts a user sees of a component: kind, label, address, bit
    // and, for a sound, its file. There is one row for each of the three components, in file
    // order.
    const std::vector<zpCProfileSession::RegisteredComponent>& rows = Session().GetRegisteredComponents();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].kind, zpCOMPONENT_TRIGGERSOUND);
    EXPECT_EQ(rows[0].label, "Beep");
    EXPECT_EQ(rows[0].address, 0x60u);
    EXPECT_EQ(rows[0].bit, 1u);
    EXPECT_EQ(rows[0].extra, wxString::FromUTF8(beep)) << "the file as written";
}

// Three ways to fail, each on a bit of its own: a relative name the lookup cannot find, a file
// that is there but does not load, and an absolute name that leads nowhere. The first is reported
// as not found, the other two as not loaded.
TEST_F(TriggerSoundTest, MissingAndUnplayableSoundsAreReportedAndRingTheBell)
{
    // This file holds the same four bytes as the sounds that do load, so nothing but its name sets
    // it apart.
    const std::string text = SoundFile("notes.txt");
    const std::string absentAbsolute = TestFolder() + "/absent.wav";
    ASSERT_TRUE(Load(WriteProfile(R"(
        <object class="zpPanel" name="panel1">
          <object class="zpTriggerSound"><endpoint>0x60</endpoint><bit>0</bit><soundfile>no_such_sound.wav</soundfile></object>
          <object class="zpTriggerSound"><endpoint>0x60</endpoint><bit>1</bit><soundfile>)" +
                                  text + R"(</soundfile></object>
          <object class="zpTriggerSound"><endpoint>0x60</endpoint><bit>2</bit><soundfile>)" +
                                  absentAbsolute + R"(</soundfile></object>
        </object>)")));
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Trigger sound file \"no_such_sound.wav\" not found."), 1);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Trigger sound file \"" + text + "\" couldn't be loaded."),
              1);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error,
                                   "Trigger sound file \"" + absentAbsolute + "\" couldn't be loaded."),
              1)
        << "an absolute name is not looked up";
    EXPECT_EQ(window->GetStatusText(), "Tavrel profile loaded but with some errors.");
    // 0x7 raises bits 0, 1 and 2 in one cycle. A component whose sound failed to load stays in
    // place and rings the bell, hence three bells.
    Fire(0x60, 0x7);
    EXPECT_EQ(sounds->played, (std::vector<wxString>{"bell", "bell", "bell"}));
}

TEST(SoundFiles, RelativeNamesAreLookedUpInSoundsBesideTheProgramThenOneFolderUp)
{
    // The process id keeps the tree apart from that of another run in the same home folder.
    const std::string root = WindowTest::TestHome() + "/sounds-" + std::to_string(::getpid());
    // The program's folder is passed to the lookup as an argument, so this tree can stand in for
    // an installation.
    const wxString program = wxString::FromUTF8(root + "/opt/tavrel/bin");
    for (const char* folder :
         {"/opt/tavrel/bin/Sounds/alarms", "/opt/tavrel/bin/alarms/Sounds", "/opt/tavrel/Sounds/alarms"})
        wxFileName::Mkdir(wxString::FromUTF8(root + folder), 0755, wxPATH_MKDIR_FULL);
    for (const char* file :
         {"/opt/tavrel/bin/Sounds/near.wav", "/opt/tavrel/bin/Sounds/both.wav", "/opt/tavrel/Sounds/both.wav",
          "/opt/tavrel/Sounds/far.wav", "/opt/tavrel/bin/alarms/Sounds/siren.wav",
          "/opt/tavrel/bin/Sounds/horn.wav", "/opt/tavrel/bin/Sounds/alarms/bell.wav",
          "/opt/tavrel/Sounds/alarms/bell.wav", "/opt/tavrel/bin/outside.wav", "/opt/tavrel/outside.wav",
          "/opt/Sounds/outside.wav"})
        std::ofstream(root + file) << "RIFF";
    const wxString near = wxString::FromUTF8(root + "/opt/tavrel/bin/Sounds/");
    const wxString far = wxString::FromUTF8(root + "/opt/tavrel/Sounds/");

    // An empty `found` means that the lookup gives no file; `why` is printed when a case fails.
    struct Case
    {
        const char* name;
        wxString found;
        const char* why;
    };
    // A name's folder is tried first with its own Sounds inside, then the bare file name in the
    // program's Sounds, then in the parent's. So "alarms/horn.wav" ends at Sounds/horn.wav, with
    // the folder dropped. Going up and down inside a name is worked out before that, and a name
    // that ends outside the program's folder gives nothing.
    const Case cases[] = {
        {"near.wav", near + "near.wav", "in the program's own Sounds"},
        {"both.wav", near + "both.wav", "the program's own Sounds comes first"},
        {"far.wav", far + "far.wav", "not beside the program, so in the parent's Sounds"},
        {"alarms/siren.wav", program + "/alarms/Sounds/siren.wav", "a name's folder holds its own Sounds"},
        {"alarms/horn.wav", near + "horn.wav", "not in the folder's Sounds, so in the program's"},
        {"alarms/bell.wav", "", "a folder inside Sounds is not where a name's folder is looked for"},
        {"./near.wav", near + "near.wav", "the current folder is no folder"},
        {"alarms/../near.wav", near + "near.wav", "a folder left again is no folder"},
        {"../outside.wav", "", "a name that climbs out of the program's folder"},
        {"alarms/../../outside.wav", "", "a name that climbs out through a folder of its own"},
        {"../Sounds/far.wav", "", "a name that climbs out to a Sounds folder"},
        {"none.wav", "", "in neither"},
        {"/no/such/file.wav", "/no/such/file.wav", "an absolute name is not looked up"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zpCProfileSession::FindSoundFileIn(program, c.name), c.found) << c.name << ": " << c.why;

    // With the folder gone the lookup must still go on to the parent's Sounds. "near.wav" was in
    // the removed folder alone, so the name found a moment ago now gives nothing: earlier answers
    // are not kept.
    wxFileName::Rmdir(program + "/Sounds", wxPATH_RMDIR_RECURSIVE);
    EXPECT_EQ(zpCProfileSession::FindSoundFileIn(program, "far.wav"), far + "far.wav")
        << "the program has no Sounds of its own";
    EXPECT_EQ(zpCProfileSession::FindSoundFileIn(program, "near.wav"), "");
}

// A script's call differs from a trigger: a sound that cannot be played throws, so that the script
// learns of it, and does not fall back to the bell.
TEST_F(PanelWindowTest, PlaySoundRingsForNothingAndFailsForWhatItCannotPlay)
{
    Session().ScriptPlaySound("");
    EXPECT_EQ(sounds->played, std::vector<wxString>{"bell"});
    try
    {
        Session().ScriptPlaySound("no_such_sound.wav");
        // Reached only if the call did not throw; without it a silent failure would pass the test.
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Failed to play the sound \"no_such_sound.wav\".");
    }
    const std::string path = TestFolder() + "/ping.wav";
    std::ofstream(path) << "RIFF";
    Session().ScriptPlaySound(path);
    // The bell from the first call is still in the record, so the last entry is the one compared.
    EXPECT_EQ(sounds->played.back(), wxString::FromUTF8(path));
}

} // namespace
