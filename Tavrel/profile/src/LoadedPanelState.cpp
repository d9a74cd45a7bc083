/*
 * Holds a panel's geometry in memory as named integers across a reload; saving a name again
 * replaces its value.
 */
#include "LoadedPanelState.h"

bool LoadedPanelState::SaveField(const wxString& name, int value) const
{
    m_fields[name.ToStdWstring()] = value;
    return true;
}

bool LoadedPanelState::RestoreField(const wxString& name, int* value)
{
    const auto field = m_fields.find(name.ToStdWstring());
    if (field == m_fields.end())
        return false;
    *value = field->second;
    return true;
}
