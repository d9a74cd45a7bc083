#pragma once
// A table the user edits row by row: a data view with an add and a remove button beside it,
// over an abstract row model. What a row holds, how many rows there may be and how cells are
// shown and checked belong to the derived model and to the columns the table's user appends.

#include <wx/addremovectrl.h>
#include <wx/dataview.h>

// The row model of an editable table. Derived models keep the rows; the table calls AddRow and
// RemoveRow, which change the storage through DoAddRow / DoRemoveRow and then tell the view.
class EditableTableModel : public wxDataViewIndexListModel
{
public:
    static constexpr unsigned NoEditColumn = 0xFFFFFFFF;

    // True when no further row may be added.
    virtual bool IsFull() const = 0;
    // The view position of the column opened for editing right after an add; NoEditColumn: none.
    virtual unsigned GetEditColumnOnAdd() const = 0;
    // Append one row / remove the row at `row` (later rows move up); no view notification.
    virtual void DoAddRow() = 0;
    virtual void DoRemoveRow(unsigned row) = 0;

    // Checked: a full model or an invalid item raise a debug assertion and change nothing.
    void AddRow();
    void RemoveRow(const wxDataViewItem& item);
};

// Connects the add/remove buttons to the model and the view.
class EditableDataViewAdaptor : public wxAddRemoveAdaptor
{
public:
    EditableDataViewAdaptor(EditableTableModel& model, wxDataViewCtrl* view) : m_model(model), m_view(view) {}

    wxWindow* GetItemsCtrl() const override { return m_view; }
    bool CanAdd() const override;
    bool CanRemove() const override;
    void OnAdd() override;
    void OnRemove() override;

private:
    EditableTableModel& m_model;
    wxDataViewCtrl* m_view;
};

class EditableTable : public wxAddRemoveCtrl
{
public:
    // Adopts the caller's reference to `model` (which must not be null).
    EditableTable(wxWindow* parent, EditableTableModel* model);
    ~EditableTable() override;

    // The users of the table append their columns to it and size it.
    wxDataViewCtrl* GetDataView() const { return m_view; }
    // Closes a cell editor that is open, dropping what was typed in it.
    void EndEditing();
    EditableTableModel* GetModel() const { return m_model.get(); }

private:
    wxObjectDataPtr<EditableTableModel> m_model;
    wxDataViewCtrl* m_view = nullptr;
};
