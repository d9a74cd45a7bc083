/*
 * Works on a private copy of the device settings, loaded from the shared store on construction.
 * Gets, sets and deletes touch this copy alone until Save writes it back, so other settings
 * objects see the changes only if they are created afterwards. Integers and strings live in
 * separate maps, and one name may be in both.
 */
#include "zpCTestDeviceSettingsImpl.h"

#include "zpCTavrelTypes.h"

zpCTestDeviceSettingsImpl::zpCTestDeviceSettingsImpl()
{
    zpCTestDeviceStore::Instance().LoadSettings(m_ints, m_strings);
}

int32_t zpCTestDeviceSettingsImpl::GetString(const std::string& name, std::string& value)
{
    const auto found = m_strings.find(name);
    if (found == m_strings.end())
        return zpCTavrelTypes::InvalidParameter;
    value = found->second;
    return zpCTavrelTypes::NoError;
}

int32_t zpCTestDeviceSettingsImpl::GetInt(const std::string& name, uint32_t& value)
{
    const auto found = m_ints.find(name);
    if (found == m_ints.end())
        return zpCTavrelTypes::InvalidParameter;
    value = found->second;
    return zpCTavrelTypes::NoError;
}

int32_t zpCTestDeviceSettingsImpl::SetString(const std::string& name, const std::string& value)
{
    m_strings[name] = value;
    return zpCTavrelTypes::NoError;
}

int32_t zpCTestDeviceSettingsImpl::SetInt(const std::string& name, uint32_t value)
{
    m_ints[name] = value;
    return zpCTavrelTypes::NoError;
}

int32_t zpCTestDeviceSettingsImpl::List(std::vector<std::string>& names)
{
    // Old contents of the list are dropped. String names come first, and a name held in both maps
    // appears twice.
    names.clear();
    for (const auto& [name, value] : m_strings)
        names.push_back(name);
    for (const auto& [name, value] : m_ints)
        names.push_back(name);
    return zpCTavrelTypes::NoError;
}

int32_t zpCTestDeviceSettingsImpl::Delete(const std::string& name)
{
    // The short circuit removes one entry per call: the integer of the same name goes only when no
    // string was found.
    if (m_strings.erase(name) == 1 || m_ints.erase(name) == 1)
        return zpCTavrelTypes::NoError;
    return zpCTavrelTypes::InvalidParameter;
}

int32_t zpCTestDeviceSettingsImpl::Save()
{
    // Save replaces both stored maps as a whole and does not merge them with what others have
    // saved since the load.
    zpCTestDeviceStore::Instance().SaveSettings(m_ints, m_strings);
    return zpCTavrelTypes::NoError;
}
