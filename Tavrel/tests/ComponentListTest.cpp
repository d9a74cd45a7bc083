// The device window's component list: a row per component of the loaded panel file, shown and
// hidden from the panel menu, emptied when the file is unloaded.

#include "DeviceWindowControls.h"
#include "DeviceWindowProfileTest.h"
#include "zpCComponentList.h"

#include <wx/listctrl.h>
#include <wx/menu.h>

#include <functional>

namespace
{

// Adds two helpers to the profile fixture: one waits for a real show event, the other turns a list
// control into rows of text, so that a whole list can be compared in one expectation.
class ComponentListTest : public DeviceWindowProfileTest
{
protected:
    // Shows the frame through `show` and waits for the desktop to map it (a frame hidden before
    // that would be shown again when the map arrives).
    static void ShowAndWait(wxTopLevelWindow* frame, const std::function<void()>& show)
    {
        bool mapped = false;
        auto onShow = [&](wxShowEvent& event)
        {
            // Once set it stays set, so a hide event that follows does not undo it.
            mapped = mapped || event.IsShown();
            // Lets the frame's other handlers receive the event too.
            event.Skip();
        };
        // Bound before show is called, so that an event sent during the call is not missed.
        frame->Bind(wxEVT_SHOW, onShow);
        show();
        WindowTest::PumpUntil([&] { return mapped; }, 2000);
        // The handler refers to the local variable mapped, so it must be gone before this function
        // returns.
        frame->Unbind(wxEVT_SHOW, onShow);
    }
    static std::vector<std::vector<wxString>> Rows(wxListCtrl* list)
    {
        // Every row gets a cell for each column, empty ones included, so an expected row must name
        // all six texts.
        std::vector<std::vector<wxString>> rows;
        for (long row = 0; row < list->GetItemCount(); ++row)
        {
            std::vector<wxString> cells;
            for (int column = 0; column < list->GetColumnCount(); ++column)
                cells.push_back(list->GetItemText(row, column));
            rows.push_back(cells);
        }
        return rows;
    }
};

TEST_F(ComponentListTest, EveryComponentOfTheFileHasItsRowInLoadOrder)
{
    OpenRecordingDevice();
    ASSERT_TRUE(Load(Fixture("components.xtr")));
    // Other tests get a list from GetComponentList without loading anything, so whether the load
    // itself made one has to be asked before that call.
    ASSERT_TRUE(Session().HasComponentList());
    zpCComponentList* list = Session().GetComponentList();
    EXPECT_FALSE(list->IsShown()) << "made hidden";
    using Row = std::vector<wxString>;
    // Components without an address or bit, such as "Enable" and "Keys", keep their row with empty
    // cells. The comparison is exact and in order, so a change to components.xtr must be repeated
    // here and in the counts of 9 in the tests below.
    const std::vector<Row> expected = {
        {"zpPushbutton", "Start", "Wire In", "0x00", "3", ""},
        {"zpSlider", "", "Wire In", "0x1A", "4", ""},
        {"zpCombobox", "", "Wire In", "0x05", "0", ""},
        {"zpToggleButton", "Run", "Wire In", "0x01", "31", ""},
        {"zpToggleCheck", "Enable", "Wire In", "", "", ""},
        {"zpTriggerButton", "Fire", "Trigger In", "0x40", "2", ""},
        {"zpKeyPanel", "Keys", "Wire In", "", "", ""},
        {"zpTriggerSound", "Beep", "Trigger Out", "0x60", "1", ""},
        {"zpToggleCheck", "Second", "Wire In", "0x02", "0", ""},
    };
    EXPECT_EQ(Rows(list->GetListCtrl()), expected);
}

TEST_F(ComponentListTest, TheFrameHasItsColumnsAndTitle)
{
    OpenRecordingDevice();
    zpCComponentList* list = Session().GetComponentList();
    EXPECT_EQ(list->GetTitle(), "Loaded components");
    EXPECT_EQ(list->GetFrameLabel(), "Components list");
    EXPECT_EQ(list->GetName(), "frame");
    wxListCtrl* control = list->GetListCtrl();
    EXPECT_EQ(control->GetName(), "listCtrl");
    EXPECT_TRUE(control->InReportView());
    const char* headings[] = {"Type", "Label", "Endpoint", "Address", "Bit", "Other"};
    const int widths[] = {120, 100, 70, 60, 50};
    // Stops here on a different count, since the loop below asks for columns 0 to 5.
    ASSERT_EQ(control->GetColumnCount(), 6);
    for (int column = 0; column < 6; ++column)
    {
        wxListItem item;
        // GetColumn fills only the fields named in the mask; without this the heading would not be
        // fetched.
        item.SetMask(wxLIST_MASK_TEXT);
        control->GetColumn(column, item);
        EXPECT_EQ(item.GetText(), headings[column]);
        // The width table has five entries for six columns, so widths[5] would lie past its end.
        if (column == 5)
            continue;
        EXPECT_EQ(control->GetColumnWidth(column), widths[column]) << column;
    }
    EXPECT_EQ(list->GetStatusBar()->GetName(), "status_line");
}

TEST_F(ComponentListTest, AddressesAndBitsAreFormattedOrLeftEmpty)
{
    OpenWindowWithoutDevice();
    zpCComponentList* list = Session().GetComponentList();
    // Addresses are hexadecimal with at least two digits: 26 becomes 0x1A, 5 is padded to 0x05,
    // and 511 takes three digits as 0x1FF. Bits are decimal, and bit 0 is a real bit shown as "0";
    // only zpCOMPONENT_NO_ADDRESS leaves a cell empty. Address and bit are treated separately, so
    // row "b" has the one without the other.
    list->AddComponent(zpCOMPONENT_LED, "a", 26, 7, "x");
    list->AddComponent(zpCOMPONENT_FILEPIPE, "b", 5, zpCOMPONENT_NO_ADDRESS, "");
    list->AddComponent(zpCOMPONENT_TRIGGERLOG, "c", 511, 0, "");
    list->AddComponent(zpCOMPONENT_GAUGE, "d", zpCOMPONENT_NO_ADDRESS, zpCOMPONENT_NO_ADDRESS, "");
    // A kind without texts of its own still gets a row: type and endpoint are empty, while label,
    // address and bit are shown.
    list->AddComponent(static_cast<zpEComponentKind>(16), "e", 1, 1, "");
    using Row = std::vector<wxString>;
    EXPECT_EQ(Rows(list->GetListCtrl()), (std::vector<Row>{
                                             {"zpLED", "a", "Wire Out", "0x1A", "7", "x"},
                                             {"zpFilePipe", "b", "Pipe In/Out", "0x05", "", ""},
                                             {"zpTriggerLog", "c", "Trigger Out", "0x1FF", "0", ""},
                                             {"zpGauge", "d", "Wire Out", "", "", ""},
                                             {"", "e", "", "0x01", "1", ""},
                                         }));
    // These kinds appear in no row above, so their texts are asked for directly.
    const std::pair<zpEComponentKind, const char*> others[] = {
        {zpCOMPONENT_HEX, "zpHex"},
        {zpCOMPONENT_DIGITENTRY, "zpDigitEntry"},
        {zpCOMPONENT_DIGITDISPLAY, "zpDigitDisplay"},
        {zpCOMPONENT_TRIGGERMESSAGE, "zpTriggerMessage"},
    };
    for (const auto& [kind, type] : others)
        EXPECT_EQ(zpCComponentList::GetTypeText(kind), type);
    EXPECT_EQ(zpCComponentList::GetEndpointText(zpCOMPONENT_DIGITENTRY), "Wire In");
    EXPECT_EQ(zpCComponentList::GetEndpointText(zpCOMPONENT_DIGITDISPLAY), "Wire Out");
}

TEST_F(ComponentListTest, TheMenuShowsAndHidesItAndClosingOnlyHides)
{
    OpenRecordingDevice();
    ASSERT_TRUE(Load(Fixture("components.xtr")));
    // The menu is made anew at each call, because its label depends on whether the list is shown
    // at that moment.
    auto menuLabel = [&]
    { return window->CreatePanelMenu()->GetLabel(zpCDeviceWindow::MenuToggleComponents); };
    // The label names what choosing the item will do, not the present state, so a hidden list
    // gives "Show".
    EXPECT_EQ(menuLabel(), "Show &components");
    zpCComponentList* list = Session().GetComponentList();
    ShowAndWait(list,
                [&] { EXPECT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuToggleComponents)); });
    EXPECT_TRUE(list->IsShown());
    EXPECT_EQ(menuLabel(), "Hide &components");
    // Closed once it is on the screen, as a user closes it: a frame hidden before its map reached
    // the toolkit is shown again by the map, in the next turn of the event loop.
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(list));
    list->Close();
    EXPECT_FALSE(list->IsShown());
    // A destroyed top-level window first waits in wxPendingDelete and its pointer still works
    // until then, so only this check tells hiding from a pending deletion.
    EXPECT_FALSE(wxPendingDelete.Member(list)) << "closing does not destroy it";
    EXPECT_EQ(Session().GetComponentList(), list);
    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuToggleComponents));
    EXPECT_TRUE(list->IsShown());
    EXPECT_EQ(list->GetListCtrl()->GetItemCount(), 9) << "the same rows again";
    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuToggleComponents));
    EXPECT_FALSE(list->IsShown());
}

TEST_F(ComponentListTest, UnloadingEmptiesAndHidesItAndTheNextLoadFillsItAnew)
{
    OpenRecordingDevice();
    ASSERT_TRUE(Load(Fixture("components.xtr")));
    zpCComponentList* list = Session().GetComponentList();
    // The list is made hidden, so it has to be shown first for the unload to have something to
    // hide.
    ShowAndWait(list, [&] { list->Show(); });
    ASSERT_TRUE(ChoosePanelMenuItem(window, zpCDeviceWindow::MenuUnloadProfile));
    // The same pointer is used after the unload: the frame stays alive and only loses its rows.
    EXPECT_EQ(list->GetListCtrl()->GetItemCount(), 0);
    EXPECT_FALSE(list->IsShown());
    ASSERT_TRUE(Load(Fixture("components.xtr")));
    EXPECT_EQ(list->GetListCtrl()->GetItemCount(), 9);
    // No unload comes before this reload, so rows left from the previous load would make the count
    // 18.
    Session().ReloadProfile();
    EXPECT_EQ(Session().GetComponentList()->GetListCtrl()->GetItemCount(), 9) << "a reload lists each once";
}

TEST_F(ComponentListTest, TheListTakesTheDeviceColour)
{
    OpenRecordingDevice();
    zpCComponentList* list = Session().GetComponentList();
    EXPECT_EQ(list->GetColor(), window->GetDeviceColor());
    // Recolouring reaches the list's status bar without complaint.
    window->DoChangeDeviceColor(wxColour(1, 2, 3));
    // A complaint would be a wxWidgets assertion; the test helper records these, so the record
    // must be empty.
    EXPECT_TRUE(WindowTest::RecordedAsserts().empty());
}

} // namespace
