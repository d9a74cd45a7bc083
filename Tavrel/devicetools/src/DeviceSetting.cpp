/*
 * Converts device settings to and from the text a user edits. The getters give an empty string
 * without a settings store or when a read returns a non-zero code; the savers return true only
 * when the store answers 0. Numbers travel as unsigned 32-bit words and are shown and parsed as
 * signed ones.
 */
#include "DeviceSetting.h"

#include <cctype>
#include <limits>

namespace DeviceSetting
{

wxString ValueGetter::Int32()
{
    uint32_t value = 0;
    if (!m_settings || m_settings->GetInt(m_name, value) != 0)
        return wxString();
    // The stored word is read as two's complement, so 0xFFFFFFFF shows as -1.
    return wxString::Format("%d", static_cast<int32_t>(value));
}

wxString ValueGetter::String()
{
    std::string value;
    if (!m_settings || m_settings->GetString(m_name, value) != 0)
        return wxString();
    return wxString::FromUTF8(value);
}

bool ValueSaver::Int32()
{
    if (!m_settings || !m_value)
        return false;
    // Checked when it was entered; a value loaded from the device is its own "%d" text.
    const int32_t number = m_value->empty() ? 0 : ParseInt32(*m_value).value_or(0);
    return m_settings->SetInt(m_name, static_cast<uint32_t>(number)) == 0;
}

bool ValueSaver::String()
{
    if (!m_settings)
        return false;
    // A missing value is stored as an empty string here, whereas Int32() refuses it.
    const wxString text = m_value ? *m_value : wxString();
    return m_settings->SetString(m_name, std::string(text.utf8_str())) == 0;
}

std::optional<int32_t> ParseInt32(const wxString& text)
{
    const std::string bytes(text.utf8_str());
    size_t i = 0;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i])))
        ++i;
    bool negative = false;
    if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-'))
        negative = bytes[i++] == '-';
    if (i == bytes.size())
        return std::nullopt;
    int64_t magnitude = 0;
    for (; i < bytes.size(); ++i)
    {
        if (!std::isdigit(static_cast<unsigned char>(bytes[i])))
            return std::nullopt;
        magnitude = magnitude * 10 + (bytes[i] - '0');
        // Tested per digit so that long input cannot overflow the 64-bit sum. The extra 1 lets
        // -2147483648 through; the test after the loop rejects 2147483648 without a minus.
        if (magnitude > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return std::nullopt;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

} // namespace DeviceSetting
