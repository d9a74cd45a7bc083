#pragma once
// The "Device Settings" page of the device settings editor: the named settings a device keeps
// in its non-volatile memory, in an editable table, and a Save button that writes them back.

#include <wx/dataview.h>
#include <wx/panel.h>

class zpCDeviceSettingsModel;
class zpCTavrelMT;
class wxButton;
class EditableTable;

// The Name column: never narrower than it starts.
class NameColumn : public wxDataViewColumn
{
public:
    NameColumn(const wxString& title, wxDataViewRenderer* renderer, unsigned modelColumn, int width);
};

// Edits a name with completion over the known settings the user may write.
class NameRenderer : public wxDataViewTextRenderer
{
public:
    NameRenderer();
    wxWindow* CreateEditorCtrl(wxWindow* parent, wxRect labelRect, const wxVariant& value) override;
};

class zpCDeviceSettingsWindow : public wxPanel
{
public:
    zpCDeviceSettingsWindow(wxWindow* parent, const zpCTavrelMT& device);
    ~zpCDeviceSettingsWindow() override;

    // With unsaved changes, asks whether to save them; false keeps the editor open.
    bool TransferDataFromWindow() override;

    zpCDeviceSettingsModel* GetModel() const { return m_model; }
    EditableTable* GetTable() const { return m_table; }
    wxButton* GetSaveButton() const { return m_save; }

private:
    void OnSave(wxCommandEvent& event);

    zpCDeviceSettingsModel* m_model = nullptr; // the table holds its reference
    EditableTable* m_table = nullptr;
    wxButton* m_save = nullptr;
};
