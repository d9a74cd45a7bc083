/*
 * Converts GUIDs to and from the 38-character braced text form, in upper or lower case. Parsing
 * checks the length and punctuation first, so the fixed offsets used afterwards are in range.
 */
#include "platform/guid.h"

#include <cctype>
#include <cstdio>

namespace zpPlatform
{

namespace
{

std::string Format(const Guid& g, const char* pattern)
{
    // The text takes 38 characters and the terminator one more, so 40 bytes are enough.
    char text[40];
    std::snprintf(text, sizeof text, pattern, g.data1, g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2],
                  g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

// Accepts both cases and gives 0 for no digits. Callers pass at most 8 digits, which just fill 32
// bits.
std::optional<uint32_t> ParseHex(std::string_view digits)
{
    uint32_t value = 0;
    for (char c : digits)
    {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

} // namespace

std::string Guid::ToString() const
{
    return Format(*this, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}");
}

std::string ToLowerCaseString(const Guid& guid)
{
    return Format(guid, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}");
}

std::optional<Guid> Guid::Parse(std::string_view text)
{
    if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-')
        return std::nullopt;
    const auto d1 = ParseHex(text.substr(1, 8));
    const auto d2 = ParseHex(text.substr(10, 4));
    const auto d3 = ParseHex(text.substr(15, 4));
    if (!d1 || !d2 || !d3)
        return std::nullopt;
    Guid guid{*d1, static_cast<uint16_t>(*d2), static_cast<uint16_t>(*d3), {}};
    for (size_t i = 0; i < 8; ++i)
    {
        // The dash at 24 splits the last eight bytes: i = 0 and 1 read at 20 and 22, then i = 2
        // reads at 25 and i = 7 at 35.
        const size_t at = i < 2 ? 20 + 2 * i : 25 + 2 * (i - 2);
        const auto byte = ParseHex(text.substr(at, 2));
        if (!byte)
            return std::nullopt;
        guid.data4[i] = static_cast<uint8_t>(*byte);
    }
    return guid;
}

} // namespace zpPlatform
