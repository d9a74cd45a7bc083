#pragma once
// Reading the numbers the simulated devices take from the environment.

#include <cstdint>
#include <optional>
#include <string>

enum class zpENumberParse
{
    Ok,
    NotANumber,
    OutOfRange,
};

struct zpTParsedNumber
{
    zpENumberParse status = zpENumberParse::NotANumber;
    int32_t value = 0;
};

// Decimal text to a 32-bit integer by the rules of std::stoi (leading blanks, a sign, digits;
// anything after the digits is ignored), reporting failures instead of throwing them.
zpTParsedNumber ParseDecimalNumber(const std::string& text);

// The variable converted as above; nullopt when it is not set.
std::optional<zpTParsedNumber> ReadNumberVariable(const char* name);
