// The editable table: its add and remove buttons follow the model and the selection, an add
// selects the new row and opens the model's edit column, a removal changes the rows before the
// view hears of it, and the buttons' actions refuse a full model or a missing selection. Then the
// same buttons on the named settings page of a simulated board.

#include "SimUsb3Board.h"
#include "WindowTest.h"
#include "zpCDeviceSettingsModel.h"
#include "zpCDeviceSettingsWindow.h"
#include "zpCEditableTable.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include <string>
#include <vector>

namespace
{

// Rows of one text each.
class TextRows : public EditableTableModel
{
public:
    explicit TextRows(std::vector<wxString> initial) : rows(std::move(initial)) { Reset(rows.size()); }

    std::vector<wxString> rows;
    bool full = false;
    unsigned editColumn = 0;

    bool IsFull() const override { return full; }
    unsigned GetEditColumnOnAdd() const override { return editColumn; }
    void DoAddRow() override { rows.push_back("new"); }
    void DoRemoveRow(unsigned row) override { rows.erase(rows.begin() + row); }

    unsigned GetColumnCount() const override { return 1; }
    wxString GetColumnType(unsigned) const override { return "string"; }
    void GetValueByRow(wxVariant& value, unsigned row, unsigned) const override { value = rows.at(row); }
    bool SetValueByRow(const wxVariant& value, unsigned row, unsigned) override
    {
        rows.at(row) = value.GetString();
        return true;
    }
};

// What the rows held when the view was told that one of them was gone.
class DeletionWatch : public wxDataViewModelNotifier
{
public:
    DeletionWatch(const TextRows& model, std::vector<std::vector<wxString>>& seen)
        : m_model(model), m_seen(seen)
    {
    }
    bool ItemDeleted(const wxDataViewItem&, const wxDataViewItem&) override
    {
        m_seen.push_back(m_model.rows);
        return true;
    }
    bool ItemAdded(const wxDataViewItem&, const wxDataViewItem&) override { return true; }
    bool ItemChanged(const wxDataViewItem&) override { return true; }
    bool ValueChanged(const wxDataViewItem&, unsigned) override { return true; }
    bool Cleared() override { return true; }
    void Resort() override {}

private:
    const TextRows& m_model;
    std::vector<std::vector<wxString>>& m_seen;
};

// What a table's view hears as the table goes with a cell editor open (the board pulled while
// the user types closes the dialog around the table), in order, up to the view's own end: the
// editing must end while the view is whole, as the toolkit tells the view of it.
class TeardownLog
{
public:
    void Watch(wxDataViewCtrl* view)
    {
        view->Bind(wxEVT_DATAVIEW_ITEM_EDITING_DONE,
                   [this](wxDataViewEvent& event)
                   {
                       // The toolkit may say so more than once; the first word counts.
                       if (!m_viewGone && !m_editingEnded)
                           events.push_back(event.IsEditCancelled() ? "editing cancelled" : "editing done");
                       m_editingEnded = true;
                       event.Skip();
                   });
        view->Bind(wxEVT_DESTROY,
                   [this, view](wxWindowDestroyEvent& event)
                   {
                       if (event.GetEventObject() == view)
                       {
                           events.push_back("view destroyed");
                           m_viewGone = true;
                       }
                       event.Skip();
                   });
    }

    std::vector<std::string> events;

private:
    bool m_editingEnded = false;
    bool m_viewGone = false;
};

class EditableTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WindowTest::ClearAsserts();
        WindowTest::ClearLog();
        frame = new wxFrame(nullptr, wxID_ANY, "table");
    }
    void TearDown() override
    {
        frame->Destroy();
        WindowTest::Pump(20);
    }

    EditableTable* MakeTable(TextRows* model)
    {
        rows = model;
        table = new EditableTable(frame, model);
        view = table->GetDataView();
        view->AppendTextColumn("Text", 0, wxDATAVIEW_CELL_EDITABLE, 100);
        view->Bind(wxEVT_DATAVIEW_ITEM_EDITING_STARTED,
                   [this](wxDataViewEvent& event)
                   {
                       editedRows.push_back(rows->GetRow(event.GetItem()));
                       event.Skip();
                   });
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(table, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        ShowFrame();
        return table;
    }

    // A cell editor opens only in a view that has its room on the screen: under a window manager
    // the frame is mapped, and given its size, a while after it is shown.
    void ShowFrame() const { ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame)); }

    // The add and remove buttons: on this toolkit, tools of a tool bar beside the data view.
    wxToolBar* Tools() const
    {
        for (wxWindow* child : table->GetChildren())
            if (auto* tools = dynamic_cast<wxToolBar*>(child))
                return tools;
        ADD_FAILURE() << "no add and remove buttons";
        return nullptr;
    }
    // A button's enabled state as the next user-interface update leaves it.
    bool Enabled(int id) const
    {
        wxToolBar* tools = Tools();
        if (!tools)
            return false;
        WindowTest::RunIdleProcessing(tools);
        return tools->GetToolEnabled(id);
    }
    void Press(int id) const
    {
        wxToolBar* tools = Tools();
        ASSERT_TRUE(tools);
        wxCommandEvent click(wxEVT_TOOL, id);
        click.SetEventObject(tools);
        tools->ProcessWindowEvent(click);
    }
    static void Press(wxButton* button)
    {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }

    wxFrame* frame = nullptr;
    EditableTable* table = nullptr;
    wxDataViewCtrl* view = nullptr;
    TextRows* rows = nullptr;
    std::vector<unsigned> editedRows;
    // Outlives the frame, whose views it listens to.
    TeardownLog teardown;
};

TEST_F(EditableTableTest, TheButtonsFollowTheModelAndTheSelection)
{
    MakeTable(new TextRows({"a", "b"}));
    ASSERT_TRUE(Tools());
    EXPECT_EQ(Tools()->GetToolShortHelp(wxID_ADD), "Add a new entry");
    EXPECT_EQ(Tools()->GetToolShortHelp(wxID_REMOVE), "Remove the selected entry");

    EXPECT_TRUE(Enabled(wxID_ADD));
    EXPECT_FALSE(Enabled(wxID_REMOVE)) << "nothing selected";
    view->Select(rows->GetItem(1));
    EXPECT_TRUE(Enabled(wxID_REMOVE));
    rows->full = true;
    EXPECT_FALSE(Enabled(wxID_ADD));
}

TEST_F(EditableTableTest, AnAddSelectsTheNewRowAndOpensTheEditColumn)
{
    struct Case
    {
        unsigned editColumn;
        bool opens;
    };
    for (const Case& c : {Case{0, true}, Case{EditableTableModel::NoEditColumn, false}})
    {
        SCOPED_TRACE(c.editColumn);
        auto* model = new TextRows({"a", "b"});
        model->editColumn = c.editColumn;
        MakeTable(model);
        view->Select(rows->GetItem(0));
        editedRows.clear();

        Press(wxID_ADD);
        EXPECT_EQ(rows->rows, (std::vector<wxString>{"a", "b", "new"}));
        EXPECT_EQ(view->GetSelection(), rows->GetItem(2)) << "the new last row is selected";
        EXPECT_TRUE(editedRows.empty()) << "the editor opens on a later turn";
        if (c.opens)
        {
            EXPECT_TRUE(WindowTest::PumpUntil([&] { return !editedRows.empty(); }, 20000));
            EXPECT_EQ(editedRows, std::vector<unsigned>{2});
        }
        else
        {
            WindowTest::Pump(200);
            EXPECT_TRUE(editedRows.empty());
        }
        // Leave no editor open on the table that goes.
        view->Unselect(rows->GetItem(2));
        table->Destroy();
        frame->SetSizer(nullptr);
        WindowTest::Pump(20);
    }
}

TEST_F(EditableTableTest, ARemovalChangesTheRowsBeforeTheViewHearsOfIt)
{
    auto* model = new TextRows({"a", "b", "c"});
    std::vector<std::vector<wxString>> seen;
    model->AddNotifier(new DeletionWatch(*model, seen));
    MakeTable(model);

    view->Select(rows->GetItem(1));
    Press(wxID_REMOVE);
    EXPECT_EQ(rows->rows, (std::vector<wxString>{"a", "c"}));
    EXPECT_EQ(seen, (std::vector<std::vector<wxString>>{{"a", "c"}}));
    EXPECT_EQ(rows->GetCount(), 2u);
}

// The buttons are disabled in these cases; called all the same, the actions change nothing.
TEST_F(EditableTableTest, ActionsRefuseAFullModelAndAMissingSelection)
{
    auto* model = new TextRows({"a"});
    MakeTable(model);
    EditableDataViewAdaptor adaptor(*model, view);

    model->full = true;
    adaptor.OnAdd();
    view->UnselectAll();
    adaptor.OnRemove();

    EXPECT_EQ(rows->rows, std::vector<wxString>{"a"});
    const std::vector<wxString> asserts = WindowTest::RecordedAsserts();
    auto fired = [&](const char* text) {
        return std::any_of(asserts.begin(), asserts.end(),
                           [&](const wxString& a) { return a.Contains(text); });
    };
    EXPECT_TRUE(fired("Shouldn't be called if full"));
    EXPECT_TRUE(fired("Shouldn't be called if no selection"));
}

TEST_F(EditableTableTest, ATableDestroyedWhileATextCellIsEditedEndsTheEditingFirst)
{
    MakeTable(new TextRows({"a", "b"}));
    teardown.Watch(view);
    view->EditItem(rows->GetItem(1), view->GetColumn(0));
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return !editedRows.empty(); }, 20000));
    WindowTest::ClearGtkWarnings();

    table->Destroy();
    frame->SetSizer(nullptr);
    WindowTest::Pump(50);
    EXPECT_EQ(teardown.events, (std::vector<std::string>{"editing cancelled", "view destroyed"}));
    EXPECT_EQ(WindowTest::GtkWarnings(), std::vector<std::string>{});
    EXPECT_EQ(WindowTest::RecordedAsserts(), std::vector<wxString>{});
}

// The table on the named settings page of a board.
class SettingsPageTableTest : public EditableTableTest
{
protected:
    zpCDeviceSettingsWindow* MakePage(SimUsb3Board& board)
    {
        page = new zpCDeviceSettingsWindow(frame, board.Open());
        table = page->GetTable();
        view = table->GetDataView();
        frame->Show();
        ShowFrame();
        return page;
    }
    bool SaveEnabled() const
    {
        WindowTest::RunIdleProcessing(page);
        return page->GetSaveButton()->IsEnabled();
    }

    zpCDeviceSettingsWindow* page = nullptr;
};

TEST_F(SettingsPageTableTest, AddRemoveAndSaveOnTheBoard)
{
    SimUsb3Board board;
    const uint32_t code = zpFindDeviceSettingCode("ZP_TEST_PUBLIC_INT32");
    board.firmware->Settings().SetNumber(code, 5);
    board.firmware->Settings().Save();
    MakePage(board);
    zpCDeviceSettingsModel* model = page->GetModel();
    ASSERT_EQ(model->GetCount(), 1u);

    EXPECT_TRUE(Enabled(wxID_ADD));
    EXPECT_FALSE(SaveEnabled());
    Press(wxID_ADD);
    EXPECT_EQ(model->GetCount(), 2u);
    EXPECT_EQ(view->GetSelection(), model->GetItem(1));
    EXPECT_FALSE(SaveEnabled()) << "a row without a name is no change";

    // The new row's name opens for editing in a text control that completes known names and
    // takes the focus; what the user types there becomes the row's name.
    wxDataViewRenderer* names = view->GetColumn(0)->GetRenderer();
    ASSERT_TRUE(dynamic_cast<NameRenderer*>(names));
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return names->GetEditorCtrl() != nullptr; }, 20000));
    auto* typed = dynamic_cast<wxTextCtrl*>(names->GetEditorCtrl());
    ASSERT_TRUE(typed);
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return wxWindow::FindFocus() == typed; }))
        << "the editor takes the focus, so that the user types into it";
    typed->SetValue("zp_test_public_string");
    EXPECT_TRUE(names->FinishEditing());
    EXPECT_EQ(model->GetRows().at(1).name, "ZP_TEST_PUBLIC_STRING");
    EXPECT_TRUE(SaveEnabled());

    view->Select(model->GetItem(0));
    Press(wxID_REMOVE);
    EXPECT_EQ(model->GetCount(), 1u);
    EXPECT_TRUE(SaveEnabled());

    Press(page->GetSaveButton());
    EXPECT_FALSE(SaveEnabled());
    EXPECT_EQ(board.firmware->Settings().Saved().count(code), 0u) << "deleted and committed";
    const auto named =
        board.firmware->Settings().Saved().find(zpFindDeviceSettingCode("ZP_TEST_PUBLIC_STRING"));
    ASSERT_NE(named, board.firmware->Settings().Saved().end()) << "the named row is written";
    EXPECT_EQ(named->second.text, "");
}

TEST_F(SettingsPageTableTest, APageDestroyedWhileANameIsEditedEndsTheEditingFirst)
{
    SimUsb3Board board;
    board.firmware->Settings().SetNumber(zpFindDeviceSettingCode("ZP_TEST_PUBLIC_INT32"), 5);
    board.firmware->Settings().Save();
    MakePage(board);
    teardown.Watch(view);
    wxDataViewRenderer* names = view->GetColumn(0)->GetRenderer();
    view->EditItem(page->GetModel()->GetItem(0), view->GetColumn(0));
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return names->GetEditorCtrl() != nullptr; }, 20000));
    wxWeakRef<wxWindow> editor(names->GetEditorCtrl());
    WindowTest::ClearGtkWarnings();

    page->Destroy();
    WindowTest::Pump(50);
    EXPECT_EQ(teardown.events, (std::vector<std::string>{"editing cancelled", "view destroyed"}));
    EXPECT_FALSE(editor) << "the name's editor went with the table";
    EXPECT_EQ(WindowTest::GtkWarnings(), std::vector<std::string>{});
    EXPECT_EQ(WindowTest::RecordedAsserts(), std::vector<wxString>{});
}

TEST_F(SettingsPageTableTest, AnUnreadableListLeavesAddDisabled)
{
    SimUsb3Board board;
    zpSim::FaultRule refuse;
    refuse.kind = zpSim::TransferKind::ControlIn;
    refuse.request = 0xBB;
    board.bus.InjectFault(board.id, refuse);
    MakePage(board);
    EXPECT_FALSE(Enabled(wxID_ADD));
    EXPECT_EQ(page->GetModel()->GetCount(), 0u);
}

} // namespace
