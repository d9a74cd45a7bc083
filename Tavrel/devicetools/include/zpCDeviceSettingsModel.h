#pragma once
// The rows of the named device settings page: each setting the device lists, with its type,
// access mode and value, edited in the table and written back by Save. Every call on the
// device's settings object is made under the device lock.

#include "DeviceSetting.h"
#include "zpCDeviceSettingsImpl.h"
#include "zpCEditableTable.h"
#include "zpCStatusMessage.h"
#include "zpCTavrelMT.h"

#include <string>
#include <vector>

class wxStaticText;

class zpCDeviceSettingsModel : public EditableTableModel
{
public:
    enum Column : unsigned
    {
        NameColumn = 0,
        TypeColumn = 1,
        ValueColumn = 2,
        ColumnCount = 3,
    };

    struct Row
    {
        std::string name; // empty in a freshly added row
        uint32_t type = DeviceSetting::INT32;
        uint32_t access = DeviceSetting::NA;
        DeviceSetting::Value value;
        bool userValue = false; // the value was typed by the user, not read from the device
    };

    // Loads the device's settings; std::logic_error "Device must be opened to be used" without a
    // device. `status` may be null (then no messages are shown).
    zpCDeviceSettingsModel(const zpCTavrelMT& device, wxStaticText* status);
    ~zpCDeviceSettingsModel() override;

    // Writes every row to the device, deletes the names no row carries any more and commits.
    bool Save();

    bool IsValid() const { return m_valid; }
    bool IsModified() const { return m_modified; }
    const std::vector<Row>& GetRows() const { return m_rows; }
    const zpCStatusMessage& GetStatus() const { return m_status; }

    // EditableTableModel
    bool IsFull() const override { return !m_valid; }
    unsigned GetEditColumnOnAdd() const override { return NameColumn; }
    void DoAddRow() override;
    void DoRemoveRow(unsigned row) override;

    // wxDataViewIndexListModel
    unsigned GetColumnCount() const override { return ColumnCount; }
    wxString GetColumnType(unsigned column) const override;
    void GetValueByRow(wxVariant& variant, unsigned row, unsigned column) const override;
    bool SetValueByRow(const wxVariant& variant, unsigned row, unsigned column) override;
    bool IsEnabledByRow(unsigned row, unsigned column) const override;

private:
    void Load();
    bool SetName(Row& row, unsigned index, const wxString& text);
    bool SetRowValue(Row& row, const wxString& text);
    void Accepted();

    zpCTavrelMT m_device;
    zpCDeviceSettings m_settings;
    zpCStatusMessage m_status;
    std::vector<Row> m_rows;
    bool m_valid = false;
    bool m_modified = false;
};
