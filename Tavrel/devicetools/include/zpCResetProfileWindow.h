#pragma once
// The "Reset Profile" page of the device settings editor: the FPGA reset profile the device
// keeps for each configuration method, its five numbers in text fields and its three lists
// (wire-in values, register writes, trigger-ins) in editable tables, written back on a worker
// thread while a busy notice is shown.

#include "ProfileFieldTextCtrl.h"
#include "ResetProfileEntriesEditor.h"
#include "ResetProfileEntriesModel.h"
#include "zpCStatusMessage.h"
#include "zpCTavrelMT.h"
#include "zpTavrelTypes.h"

#include <wx/dataview.h>
#include <wx/panel.h>

#include <array>
#include <cstdint>

class wxButton;
class wxChoice;

class zpCResetProfileWindow : public wxPanel
{
public:
    static constexpr uint32_t MinTriggerAddress = 0x40;
    static constexpr uint32_t MaxTriggerAddress = 0x5F;

    // Resources::Exception when the panel or one of its controls is missing. No device traffic.
    zpCResetProfileWindow(wxWindow* parent, const zpCTavrelMT& device);
    ~zpCResetProfileWindow() override;

    // Reads the profile of the chosen method; false (with the reason in the status line) when
    // the device refuses or the profile cannot be shown.
    bool TransferDataToWindow() override;
    // Saves an edited profile; false when the fields are not valid or the save failed.
    bool TransferDataFromWindow() override;
    // Writes the edited profile on a worker thread and shows the outcome.
    bool DoSave();

    // Unsaved edits in the fields or the tables (what enables Save).
    bool HasChanges() const;

    const zpTFPGAResetProfile& GetEditedProfile() const { return m_edited; }
    const zpTFPGAResetProfile& GetLoadedProfile() const { return m_loaded; }
    const zpCStatusMessage& GetStatus() const { return m_status; }
    ResetProfileEntriesModel* GetModel(unsigned table) const { return m_models[table]; }
    ResetProfileEntriesEditor* GetEditor(unsigned table) const { return m_editors[table]; }
    ProfileFieldTextCtrl* GetField(unsigned field) const { return m_fields[field]; }
    wxButton* GetSaveButton() const { return m_save; }
    wxChoice* GetMethodChoice() const { return m_method; }

private:
    // The fields into the edited profile; false, with the field named, when one cannot be stored.
    bool TransferFieldsFromWindow();
    void OnSave(wxCommandEvent& event);
    void OnTriggerEdited(wxDataViewEvent& event);
    void ResizeTables();

    zpCTavrelMT m_device;
    zpTFPGAResetProfile m_loaded{};
    zpTFPGAResetProfile m_edited{};
    // Wire-ins, registers, triggers; the editors hold the references.
    std::array<ResetProfileEntriesModel*, 3> m_models{};
    std::array<ResetProfileEntriesEditor*, 3> m_editors{};
    // Location, length, done wait, register wait, reset wait.
    std::array<ProfileFieldTextCtrl*, 5> m_fields{};
    zpCStatusMessage m_status;
    wxButton* m_save = nullptr;
    wxChoice* m_method = nullptr;
};
