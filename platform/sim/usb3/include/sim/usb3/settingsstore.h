#pragma once
// The typed store of named settings a simulated board keeps in its controller: each setting is
// known by its code (number, access class and type; the low twelve bits are zero) and holds a
// 32-bit number or a text. The working set changes at once; Save copies it to the set that would
// survive a power cycle. Listing gives the codes in ascending order.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zpSim
{

struct StoredSetting
{
    bool isText = false;
    uint32_t number = 0;
    std::string text;
    // The length word a text read reports; none: the text's own length. Lets a test stand in for
    // firmware that reports a wrong length.
    std::optional<uint32_t> reportedLength;

    bool operator==(const StoredSetting&) const = default;
};

class SettingsStore
{
public:
    static constexpr uint32_t kTypeText = 0x1000;

    // The type bits of the code must agree with the value's kind; false (nothing stored) otherwise.
    bool SetNumber(uint32_t code, uint32_t value);
    bool SetText(uint32_t code, std::string text, std::optional<uint32_t> reportedLength = std::nullopt);
    const StoredSetting* Find(uint32_t code) const;
    bool Remove(uint32_t code);
    void Save() { m_saved = m_working; }

    std::vector<uint32_t> Codes() const;
    const std::map<uint32_t, StoredSetting>& Working() const { return m_working; }
    const std::map<uint32_t, StoredSetting>& Saved() const { return m_saved; }

private:
    std::map<uint32_t, StoredSetting> m_working;
    std::map<uint32_t, StoredSetting> m_saved;
};

} // namespace zpSim
