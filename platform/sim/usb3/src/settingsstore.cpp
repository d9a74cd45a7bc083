/*
 * Keeps number and text settings in a working map keyed by code; the setters refuse a code whose
 * type bits do not match the kind being stored or whose low twelve bits are not zero, before they
 * touch the map.
 */
#include "sim/usb3/settingsstore.h"

namespace zpSim
{

namespace
{

constexpr uint32_t kTypeMask = 0xF000;
constexpr uint32_t kLowBits = 0x0FFF;

bool IsTextCode(uint32_t code)
{
    return (code & kTypeMask) == SettingsStore::kTypeText;
}

bool IsNumberCode(uint32_t code)
{
    return (code & kTypeMask) == 0;
}

} // namespace

bool SettingsStore::SetNumber(uint32_t code, uint32_t value)
{
    if (!IsNumberCode(code) || (code & kLowBits) != 0)
        return false;
    // A code already present is overwritten whole, so an earlier reported length does not linger.
    m_working[code] = StoredSetting{false, value, {}, std::nullopt};
    return true;
}

bool SettingsStore::SetText(uint32_t code, std::string text, std::optional<uint32_t> reportedLength)
{
    if (!IsTextCode(code) || (code & kLowBits) != 0)
        return false;
    m_working[code] = StoredSetting{true, 0, std::move(text), reportedLength};
    return true;
}

const StoredSetting* SettingsStore::Find(uint32_t code) const
{
    // The pointer leads into the map itself and must not be used after that entry is removed.
    const auto found = m_working.find(code);
    return found == m_working.end() ? nullptr : &found->second;
}

bool SettingsStore::Remove(uint32_t code)
{
    return m_working.erase(code) == 1;
}

std::vector<uint32_t> SettingsStore::Codes() const
{
    std::vector<uint32_t> codes;
    for (const auto& [code, setting] : m_working)
        codes.push_back(code);
    return codes;
}

} // namespace zpSim
