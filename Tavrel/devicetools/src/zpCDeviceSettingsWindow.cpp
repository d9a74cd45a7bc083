/*
 * Shows the device settings in an editable table with a Save button, and asks about unsaved
 * changes when the window's data is transferred. The constructor loads the panel, creates the
 * model and the table on it, and puts the table in the place of a placeholder control. Name cells
 * are drawn and edited by NameRenderer, the other columns by the toolkit's text renderer, and
 * accepted edits end up in the model. The model's modified flag drives both the Save button and
 * the closing question.
 */
#include "zpCDeviceSettingsWindow.h"

#include "FocusPassing.h"
#include "IdleEvents.h"
#include "Resources.h"
#include "zpCDeviceSettingsModel.h"
#include "zpCEditableTable.h"
#include "zpCMessageBox.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

NameColumn::NameColumn(const wxString& title, wxDataViewRenderer* renderer, unsigned modelColumn, int width)
    : wxDataViewColumn(title, renderer, modelColumn, width, wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE)
{
    // The starting width is also the minimum, so the user can widen the column but not shrink it
    // below that.
    SetMinWidth(width);
}

NameRenderer::NameRenderer() : wxDataViewCustomRenderer("string", wxDATAVIEW_CELL_EDITABLE) {}

bool NameRenderer::SetValue(const wxVariant& value)
{
    m_text = value.GetString();
    return true;
}

bool NameRenderer::GetValue(wxVariant& value) const
{
    value = m_text;
    return true;
}

bool NameRenderer::Render(wxRect cell, wxDC* dc, int state)
{
    RenderText(m_text, 0, cell, dc, state);
    return true;
}

wxSize NameRenderer::GetSize() const
{
    // A newly added row has an empty name; measuring "M" instead gives its cell the size of a real
    // character.
    return GetTextExtent(m_text.empty() ? wxString("M") : m_text);
}

wxWindow* NameRenderer::CreateEditorCtrl(wxWindow* parent, wxRect labelRect, const wxVariant& value)
{
    auto* editor = new wxTextCtrl(parent, wxID_ANY, value.GetString(), labelRect.GetPosition(),
                                  labelRect.GetSize(), wxTE_PROCESS_ENTER);
    editor->SetInsertionPointEnd();
    wxArrayString names;
    // Completion offers just the settings that can be read and written. Other names can still be
    // typed, and the model's SetName decides on them.
    for (const zpTDeviceSettingEntry& known : zpGetDeviceSettingsTable())
        if (zpDeviceSettingAccess(known.code) == DeviceSetting::RW)
            names.push_back(known.name);
    editor->AutoComplete(names);
    // The toolkit gives the editor the focus on its first idle event.
    MarkForIdleEvents(editor);
    return editor;
}

bool NameRenderer::GetValueFromEditorCtrl(wxWindow* editor, wxVariant& value)
{
    auto* text = dynamic_cast<wxTextCtrl*>(editor);
    if (!text)
        return false;
    value = text->GetValue();
    return true;
}

zpCDeviceSettingsWindow::zpCDeviceSettingsWindow(wxWindow* parent, const zpCTavrelMT& device)
{
    Resources::LoadPanel(this, parent, "IDP_DEVICESETTINGS");
    auto* status = Resources::GetControl<wxStaticText>(this, "settings_status");
    // The status control must be found before this, as the model takes it and already loads the
    // settings in its constructor; the table therefore starts with its rows in place.
    m_model = new zpCDeviceSettingsModel(device, status);
    m_table = new EditableTable(this, m_model);

    wxDataViewCtrl* view = m_table->GetDataView();
    const int w = view->GetCharWidth();
    const int h = view->GetCharHeight();
    // Sizes follow the font: the columns take 30 + 12 + 10 = 52 of the 60 character widths, which
    // leaves 8 to spare.
    view->SetInitialSize(wxSize(60 * w, 17 * h));
    view->AppendColumn(
        new NameColumn(_("Name"), new NameRenderer, zpCDeviceSettingsModel::NameColumn, 30 * w));
    view->AppendTextColumn(_("Type"), zpCDeviceSettingsModel::TypeColumn, wxDATAVIEW_CELL_INERT, 12 * w,
                           wxALIGN_NOT, wxDATAVIEW_COL_RESIZABLE);
    view->AppendTextColumn(_("Value"), zpCDeviceSettingsModel::ValueColumn, wxDATAVIEW_CELL_EDITABLE, 10 * w,
                           wxALIGN_NOT, wxDATAVIEW_COL_RESIZABLE);

    wxWindow* placeholder = Resources::GetControl<wxWindow>(this, "settings");
    // Replace comes before Destroy because the table takes over the placeholder's slot in the
    // sizer, and a destroyed control no longer has one.
    placeholder->GetContainingSizer()->Replace(placeholder, m_table);
    placeholder->Destroy();

    m_save = Resources::GetControl<wxButton>(this, "wxID_SAVE");
    BindUpdateUI(m_save, [this](wxUpdateUIEvent& event)
                 { EnablePassingFocus(event, m_save, m_model->IsModified()); });
    m_save->Bind(wxEVT_BUTTON, &zpCDeviceSettingsWindow::OnSave, this);

    SetInitialSize(GetBestSize());
    Layout();
}

zpCDeviceSettingsWindow::~zpCDeviceSettingsWindow() = default;

void zpCDeviceSettingsWindow::OnSave(wxCommandEvent&)
{
    // The result can be dropped because Save reports its own outcome; after a failure the modified
    // flag stays set and the button stays available.
    m_model->Save();
}

bool zpCDeviceSettingsWindow::TransferDataFromWindow()
{
    if (!m_model->IsModified())
        return wxPanel::TransferDataFromWindow();

    zpCMessageBox ask(
        this,
        _("Would you like to save the settings now?\n\nYou have made changes to the settings in "
          "this window but didn't save them to the device."),
        _("Tavrel: Save device settings?"), wxYES_NO | wxCANCEL | wxICON_QUESTION);
    ask.SetYesNoCancelLabels(_("&Save"), _("&Don't save"), _("Don't &close"));
    switch (ask.ShowModal())
    {
    case wxID_YES:
        // A failed save returns false, so the window is not accepted and the user's edits are
        // still there.
        return m_model->Save() && wxPanel::TransferDataFromWindow();
    case wxID_NO:
        return wxPanel::TransferDataFromWindow();
    // The third button and closing the question both end here, and the editor stays open with its
    // changes.
    default:
        return false;
    }
}
