#pragma once
// The "Reset Profile" page of the device settings editor: the FPGA reset profile the device
// keeps for each configuration method, its five numbers in text fields and its three lists
// (wire-in values, register writes, trigger-ins) in editable tables, written back on a worker
// thread while a busy notice is shown.

#include "zpCEditableTable.h"
#include "zpCStatusMessage.h"
#include "zpCTavrelMT.h"
#include "zpTavrelTypes.h"

#include <wx/dataview.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <array>
#include <cstdint>

class wxButton;
class wxChoice;

// A text field bound to one 32-bit field of the edited profile through an unsigned integer
// validator. The panel's resource creates it by its class name.
class ProfileFieldTextCtrl : public wxTextCtrl
{
public:
    ProfileFieldTextCtrl() = default;
    ~ProfileFieldTextCtrl() override;

    // Once only. `maximum` 0 stands for 4294967295.
    void AssociateWith(uint32_t* field, uint32_t maximum);

    // The user typed a whole decimal number that differs from the bound field.
    bool IsModified() const override;

private:
    uint32_t* m_value = nullptr;

    wxDECLARE_DYNAMIC_CLASS(ProfileFieldTextCtrl);
};

// The rows of one of the profile's lists, stored in the edited profile itself.
class ResetProfileEntriesModel : public EditableTableModel
{
public:
    enum Column : unsigned
    {
        AddressColumn = 0,
        ValueColumn = 1,
    };

    explicit ResetProfileEntriesModel(zpTFPGAResetProfile* profile) : m_profile(profile) {}

    virtual bool AreAddressesEditable() const = 0;
    virtual unsigned GetMaxRows() const = 0;
    // The rows the profile holds now.
    virtual unsigned GetRowCount() const = 0;

    // EditableTableModel
    bool IsFull() const override { return GetCount() >= GetMaxRows(); }
    unsigned GetEditColumnOnAdd() const override { return NoEditColumn; }

    // wxDataViewIndexListModel
    unsigned GetColumnCount() const override { return 2; }
    wxString GetColumnType(unsigned column) const override;
    bool IsEnabledByRow(unsigned, unsigned) const override { return true; }

protected:
    zpTFPGAResetProfile& Profile() const { return *m_profile; }

private:
    zpTFPGAResetProfile* m_profile;
};

// The wire-in values from endpoint 0x00 up to the first zero value.
class WireInModel : public ResetProfileEntriesModel
{
public:
    using ResetProfileEntriesModel::ResetProfileEntriesModel;
    bool AreAddressesEditable() const override { return false; }
    unsigned GetMaxRows() const override { return 32; }
    unsigned GetRowCount() const override;
    void DoAddRow() override {}
    void DoRemoveRow(unsigned row) override;
    void GetValueByRow(wxVariant& variant, unsigned row, unsigned column) const override;
    bool SetValueByRow(const wxVariant& variant, unsigned row, unsigned column) override;
};

// The register writes: address and data.
class RegistersModel : public ResetProfileEntriesModel
{
public:
    using ResetProfileEntriesModel::ResetProfileEntriesModel;
    bool AreAddressesEditable() const override { return true; }
    unsigned GetMaxRows() const override { return ZP_RESETPROFILE_MAX_REGISTER_ENTRIES; }
    unsigned GetRowCount() const override { return Profile().registerEntryCount; }
    void DoAddRow() override;
    void DoRemoveRow(unsigned row) override;
    void GetValueByRow(wxVariant& variant, unsigned row, unsigned column) const override;
    bool SetValueByRow(const wxVariant& variant, unsigned row, unsigned column) override;
};

// The trigger-ins: endpoint address (0x40 to 0x5F) and the mask of bits to pulse.
class TriggersModel : public ResetProfileEntriesModel
{
public:
    using ResetProfileEntriesModel::ResetProfileEntriesModel;
    bool AreAddressesEditable() const override { return true; }
    unsigned GetMaxRows() const override { return ZP_RESETPROFILE_MAX_TRIGGER_ENTRIES; }
    unsigned GetRowCount() const override { return Profile().triggerEntryCount; }
    void DoAddRow() override;
    void DoRemoveRow(unsigned row) override;
    void GetValueByRow(wxVariant& variant, unsigned row, unsigned column) const override;
    bool SetValueByRow(const wxVariant& variant, unsigned row, unsigned column) override;
};

// Shows a 32-bit value as 0x and eight hexadecimal digits; an edit is taken in hexadecimal
// after a 0x or 0X prefix, else in decimal, and dropped unless the whole text is a number that
// fits 32 bits.
class HexRenderer : public wxDataViewTextRenderer
{
public:
    explicit HexRenderer(wxDataViewCellMode mode);

    static wxString Format(uint32_t value);
    // The number the text stands for, or false.
    static bool Parse(const wxString& text, uint32_t& value);

    bool Validate(wxVariant& value) override;
    bool SetValue(const wxVariant& value) override;
    wxWindow* CreateEditorCtrl(wxWindow* parent, wxRect labelRect, const wxVariant& value) override;
};

class HexColumn : public wxDataViewColumn
{
public:
    HexColumn(const wxString& title, wxDataViewCellMode mode, unsigned modelColumn, int width);
};

// An editable table of one list: an address column and a value column, both in hexadecimal.
class ResetProfileEntriesEditor : public EditableTable
{
public:
    // Adopts the caller's reference to `model`.
    ResetProfileEntriesEditor(wxWindow* parent, ResetProfileEntriesModel* model);
};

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
