#include "zpCEditableTable.h"

#include "IdleEvents.h"

#include <wx/debug.h>

// After the toolkit's headers: the cell editors of the data view are closed through it.
#include <gtk/gtk.h>

void EditableTableModel::AddRow()
{
    wxCHECK_RET(!IsFull(), "Shouldn't be called if full");
    DoAddRow();
    RowAppended();
}

void EditableTableModel::RemoveRow(const wxDataViewItem& item)
{
    wxCHECK_RET(item.IsOk(), "Shouldn't be called if no selection");
    const unsigned row = GetRow(item);
    DoRemoveRow(row);
    RowDeleted(row);
}

bool EditableDataViewAdaptor::CanAdd() const
{
    return !m_model.IsFull();
}

bool EditableDataViewAdaptor::CanRemove() const
{
    return m_view->HasSelection();
}

void EditableDataViewAdaptor::OnAdd()
{
    if (m_model.IsFull())
    {
        m_model.AddRow(); // reports the misuse
        return;
    }
    m_model.AddRow();
    const wxDataViewItem item = m_model.GetItem(m_model.GetCount() - 1);
    m_view->SetCurrentItem(item);
    m_view->Select(item);

    const unsigned column = m_model.GetEditColumnOnAdd();
    if (column == EditableTableModel::NoEditColumn)
        return;
    // After the click has been handled, so the new row is drawn before its editor opens.
    wxDataViewCtrl* view = m_view;
    view->CallAfter(
        [view, item, column]
        {
            if (column < view->GetColumnCount())
                view->EditItem(item, view->GetColumn(column));
        });
}

void EditableDataViewAdaptor::OnRemove()
{
    m_model.RemoveRow(m_view->GetSelection());
}

EditableTable::EditableTable(wxWindow* parent, EditableTableModel* model)
    : wxAddRemoveCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "wxAddRemoveCtrl"),
      m_model(model)
{
    m_view = new wxDataViewCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_ROW_LINES,
                                wxDefaultValidator, "dataviewCtrl");
    m_view->EnableSystemTheme(false);
    m_view->AssociateModel(model);
    SetAdaptor(new EditableDataViewAdaptor(*model, m_view));
    // The toolkit enables the add and remove buttons from update-UI handlers of its own.
    for (wxWindow* child : GetChildren())
        if (child != m_view)
            MarkForUpdateUI(child);
    SetButtonsToolTips(_("Add a new entry"), _("Remove the selected entry"));
    m_view->SetFocus();
}

// A cell still being edited when the table goes (its dialog closed because the board was pulled)
// would be torn down with the table half destroyed, which the toolkit does not survive: the
// editing is cancelled while the table is whole.
EditableTable::~EditableTable()
{
    EndEditing();
}

void EditableTable::EndEditing()
{
    for (unsigned i = 0; i < m_view->GetColumnCount(); ++i)
    {
        wxDataViewColumn* column = m_view->GetColumn(i);
        // The editor of a text cell is the toolkit's own, which only the toolkit closes.
        if (GtkCellArea* area = gtk_cell_layout_get_area(GTK_CELL_LAYOUT(column->GetGtkHandle())))
            gtk_cell_area_stop_editing(area, TRUE);
        // The editor of a cell drawn here (a setting's name) is a window of ours.
        column->GetRenderer()->CancelEditing();
    }
}
