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

// Edits a name with completion over the known settings the user may write. The toolkit's text
// renderer edits in a native entry that takes no completion here, so the name is drawn and edited
// by a renderer of our own with a text control as its editor.
class NameRenderer : public wxDataViewCustomRenderer
{
public:
    NameRenderer();
    bool SetValue(const wxVariant& value) override;
    bool GetValue(wxVariant& value) const override;
    bool Render(wxRect cell, wxDC* dc, int state) override;
    wxSize GetSize() const override;
    bool HasEditorCtrl() const override { return true; }
    wxWindow* CreateEditorCtrl(wxWindow* parent, wxRect labelRect, const wxVariant& value) override;
    bool GetValueFromEditorCtrl(wxWindow* editor, wxVariant& value) override;

private:
    wxString m_text;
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
