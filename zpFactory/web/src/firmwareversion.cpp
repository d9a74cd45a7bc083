#include "zpFactory/firmwareversion.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>

namespace
{

// A whole decimal number of 32 bits, as the C conversion reads it: leading white space and a
// sign accepted, at least one digit, nothing left over.
std::optional<int32_t> ParseInt32(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(begin, &end, 10);
    if (end == begin || *end != '\0' || errno == ERANGE)
        return std::nullopt;
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(number);
}

} // namespace

std::string FirmwareVersion::ToString() const
{
    return std::to_string(major) + "." + std::to_string(minor);
}

FirmwareVersion FirmwareVersion::Parse(const std::string& text)
{
    const auto dot = text.find('.');
    const std::string majorPart = text.substr(0, dot);
    const std::string minorPart = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    const auto majorNumber = ParseInt32(majorPart);
    const auto minorNumber = ParseInt32(minorPart);
    if (!majorNumber || !minorNumber)
        throw std::runtime_error("Invalid firmware version string \"" + text + "\"");
    return FirmwareVersion{*majorNumber, *minorNumber};
}
