#include "zpTestEnvironment.h"

#include "platform/system.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

zpTParsedNumber ParseDecimalNumber(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin)
        return {zpENumberParse::NotANumber, 0};
    // long long is wider than the result: the 32-bit range is checked here, not left to strtoll.
    if (errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return {zpENumberParse::OutOfRange, 0};
    return {zpENumberParse::Ok, static_cast<int32_t>(value)};
}

std::optional<zpTParsedNumber> ReadNumberVariable(const char* name)
{
    const std::optional<std::string> text = zpPlatform::GetEnvironmentVariable(name);
    if (!text)
        return std::nullopt;
    return ParseDecimalNumber(*text);
}
