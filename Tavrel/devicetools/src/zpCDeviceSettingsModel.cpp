/*
 * Keeps a device's settings as table rows, checks the user's edits and writes the result back to
 * the device. Load fills the rows from the settings object fetched from the device; edits then
 * change only the rows. Save compares the rows with the names that object lists, hands over the
 * values due to be saved, deletes listed names no row holds, and commits everything with one final
 * call. A row needs a name accepted by SetName before its value can be edited, because the name
 * determines its type and access. m_modified records that there is something to save, and refused
 * edits are explained in the status text.
 */
#include "zpCDeviceSettingsModel.h"

#include "zpCTavrel.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <set>

namespace
{

// The longest text a setting keeps: the controller stores 255 bytes and a terminating zero.
constexpr size_t kMaxTextBytes = 255;

wxString Display(const std::string& name)
{
    return wxString::FromUTF8(name);
}

bool IsSettingNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

zpCDeviceSettingsModel::zpCDeviceSettingsModel(const zpCTavrelMT& device, wxStaticText* status)
    : m_device(device), m_status(status)
{
    Load();
}

zpCDeviceSettingsModel::~zpCDeviceSettingsModel() = default;

// Runs once, from the constructor. When the list can't be read the model stays without rows, and
// m_valid is set only after the loop has finished.
void zpCDeviceSettingsModel::Load()
{
    zpCTavrelMT::LockedDevice locked = m_device.Lock();
    std::vector<std::string> names;
    int32_t result = locked->GetDeviceSettings(m_settings);
    if (result == 0 && !m_settings.IsEmpty())
        result = m_settings->List(names);
    // The object is tested again because a zero result without an object skips the List call above
    // and would otherwise look like an empty list.
    if (result != 0 || m_settings.IsEmpty())
    {
        wxLogError(_("Failed to retrieve the device settings list."));
        return;
    }
    for (const std::string& name : names)
    {
        const uint32_t code = m_settings->GetCode(name);
        if (code == ZP_DEVICE_SETTING_UNKNOWN)
        {
            wxLogWarning(_("Unknown device setting \"%s\" returned by the device."), Display(name));
            continue;
        }
        Row row;
        row.name = name;
        // One code carries both the type and the access of a setting, and the two helpers take it
        // apart.
        row.type = zpDeviceSettingType(code);
        row.access = zpDeviceSettingAccess(code);
        // Visit turns the type known at run time into the matching typed read, so the getter needs
        // row.type to be set first.
        row.value = DeviceSetting::Visit(row.type, DeviceSetting::ValueGetter(m_settings.Get(), name));
        m_rows.push_back(std::move(row));
        // The view is told after the row is stored, since it may ask for the row's cells at once.
        RowAppended();
    }
    m_valid = true;
}

// Values go first, then deletions, then the commit. A value that fails ends the method before the
// commit, leaving m_modified set so that saving can be tried again; values handed over earlier
// stay in the settings object.
bool zpCDeviceSettingsModel::Save()
{
    zpCTavrelMT::LockedDevice locked = m_device.Lock();
    std::vector<std::string> listed;
    if (m_settings.IsEmpty() || m_settings->List(listed) != 0)
    {
        wxLogError(_("Failed to retrieve the device settings list."));
        return false;
    }
    // Starts with every listed name and loses those still in a row. With A, B and C listed and
    // rows A, C and D, only B is left to delete. A row renamed from A to B likewise leaves A in
    // the set, so the old setting is removed.
    std::set<std::string> toDelete(listed.begin(), listed.end());

    for (const Row& row : m_rows)
    {
        // A row as DoAddRow leaves it has no name yet and stands for no setting.
        if (row.name.empty())
            continue;
        // Taken out before the ShouldSave test: a row whose value is not sent must still keep its
        // setting from being deleted.
        toDelete.erase(row.name);
        if (!DeviceSetting::Visit(row.access, DeviceSetting::ShouldSave(row.userValue)))
            continue;
        if (!DeviceSetting::Visit(row.type, DeviceSetting::ValueSaver(m_settings.Get(), row.name, row.value)))
        {
            m_status.ShowError(
                wxString::Format(_("Saving the value of device setting \"%s\" failed."), Display(row.name)));
            return false;
        }
    }

    // std::set keeps its names in ascending byte order.
    for (const std::string& name : toDelete)
    {
        if (m_settings->Delete(name) != 0)
            wxLogWarning(_("Failed to delete device setting \"%s\"."), Display(name));
    }

    // This call makes the changes permanent. The flags below are cleared only once it succeeds, so
    // a failed commit leaves the edits marked as unsaved.
    if (m_settings->Save() != 0)
    {
        wxLogError(_("Saving the device settings to NVRAM failed."));
        return false;
    }

    m_modified = false;
    // Written now: a write-only value is not sent again until the user changes it.
    for (Row& row : m_rows)
        row.userValue = false;
    m_status.ShowMessage(_("Device settings successfully saved."));
    return true;
}

// The model is not marked as modified, because Save skips a row without a name; the mark comes
// with the first accepted edit. AddRow notifies the view afterwards.
void zpCDeviceSettingsModel::DoAddRow()
{
    m_status.Clear();
    m_rows.push_back(Row{});
}

// Only the row goes here. The setting itself is deleted by Save, which finds its name in no row.
void zpCDeviceSettingsModel::DoRemoveRow(unsigned row)
{
    m_status.Clear();
    if (row < m_rows.size())
        m_rows.erase(m_rows.begin() + row);
    m_modified = true;
}

wxString zpCDeviceSettingsModel::GetColumnType(unsigned column) const
{
    if (column < ColumnCount)
        return "string";
    wxFAIL_MSG("Unknown column index");
    return wxString();
}

void zpCDeviceSettingsModel::GetValueByRow(wxVariant& variant, unsigned index, unsigned column) const
{
    // An empty string is the default answer, so a row without a name or an index past the end
    // shows blank cells of the type GetColumnType promises.
    variant = wxString();
    if (index >= m_rows.size())
        return;
    const Row& row = m_rows[index];
    if (row.name.empty())
        return;
    switch (column)
    {
    case NameColumn:
        variant = Display(row.name);
        break;
    case TypeColumn:
        variant =
            wxString::Format("%s / %s", DeviceSetting::Visit(row.type, DeviceSetting::TypeNameVisitor()),
                             DeviceSetting::Visit(row.access, DeviceSetting::AccessNameVisitor()));
        break;
    case ValueColumn:
        // The value is optional: SetName drops it when the type changes, and the cell is then
        // blank.
        variant = row.value ? *row.value : wxString();
        break;
    }
}

// The name can be edited even in an empty row, since the other columns depend on it. The value
// opens only for a named row whose access allows writing.
bool zpCDeviceSettingsModel::IsEnabledByRow(unsigned index, unsigned column) const
{
    if (column == NameColumn)
        return true;
    if (index >= m_rows.size() || m_rows[index].name.empty())
        return false;
    if (column == ValueColumn)
        return DeviceSetting::Visit(m_rows[index].access, DeviceSetting::IsWritableVisitor());
    return true;
}

bool zpCDeviceSettingsModel::SetValueByRow(const wxVariant& variant, unsigned index, unsigned column)
{
    if (index >= m_rows.size())
        return false;
    Row& row = m_rows[index];
    switch (column)
    {
    case NameColumn:
        return SetName(row, index, variant.GetString());
    case ValueColumn:
        return SetRowValue(row, variant.GetString());
    default:
        wxFAIL_MSG("Shouldn't be called for uneditable column");
        Accepted();
        return true;
    }
}

// The checks run in the order form, duplicate, known to the device, and the row is changed only
// after all of them pass, so a refused name leaves the old name, type and value in place.
bool zpCDeviceSettingsModel::SetName(Row& row, unsigned index, const wxString& text)
{
    if (text.empty())
    {
        row.name.clear();
        return true;
    }
    // Names are compared and stored in upper case, so "abc_1" becomes "ABC_1". Letters outside A
    // to Z turn into UTF-8 bytes that the character test refuses.
    const std::string name(text.Upper().utf8_str());
    const bool wellFormed = !name.empty() && std::all_of(name.begin(), name.end(),
                                                         [](char c) { return IsSettingNameCharacter(c); });
    if (!wellFormed)
    {
        m_status.ShowError(wxString::Format(
            _("Invalid setting name \"%s\": only letters, digits and underscores are allowed."),
            text.Upper()));
        return false;
    }
    for (size_t other = 0; other < m_rows.size(); ++other)
    {
        // The row's own index is left out, so entering its present name again is accepted. The
        // message counts rows from one: index 0 is reported as row 1.
        if (other != index && m_rows[other].name == name)
        {
            m_status.ShowError(wxString::Format(_("Setting \"%s\" is already present in row %u"),
                                                Display(name), static_cast<unsigned>(other + 1)));
            return false;
        }
    }
    const uint32_t code = m_settings.IsEmpty() ? ZP_DEVICE_SETTING_UNKNOWN : m_settings->GetCode(name);
    if (code == ZP_DEVICE_SETTING_UNKNOWN)
    {
        m_status.ShowError(wxString::Format(_("Unknown setting \"%s\", please check the device user manual."),
                                            Display(name)));
        return false;
    }
    const uint32_t type = zpDeviceSettingType(code);
    // A value survives a change of name only if the type stays the same; text kept for a string
    // setting might not parse as a number.
    if (type != row.type)
    {
        row.value.reset();
        row.userValue = false;
    }
    row.name = name;
    row.type = type;
    row.access = zpDeviceSettingAccess(code);
    Accepted();
    return true;
}

bool zpCDeviceSettingsModel::SetRowValue(Row& row, const wxString& text)
{
    if (row.type == DeviceSetting::INT32 && !DeviceSetting::ParseInt32(text))
    {
        m_status.ShowError(
            wxString::Format(_("Setting \"%s\" must have a numeric value."), Display(row.name)));
        return false;
    }
    // The limit counts UTF-8 bytes, not characters: 127 two-byte characters make 254 bytes and
    // pass, while 128 make 256 and are refused.
    if (row.type == DeviceSetting::STRING && std::string(text.utf8_str()).size() > kMaxTextBytes)
    {
        m_status.ShowError(
            wxString::Format(_("The value of setting \"%s\" is too long: at most %u bytes are kept."),
                             Display(row.name), static_cast<unsigned>(kMaxTextBytes)));
        return false;
    }
    row.value = text;
    row.userValue = true;
    Accepted();
    return true;
}

void zpCDeviceSettingsModel::Accepted()
{
    m_modified = true;
    m_status.Clear();
}
