/*
 * Walks the text one sequence at a time, taking the length from the lead byte and checking the
 * bytes that follow, and returns the zero-based offset of the lead of the first bad sequence, or
 * nullopt when all of it, even empty text, is valid.
 */
#include "platform/utf8.h"

#include <cstdint>

namespace zpPlatform
{

std::optional<size_t> FirstInvalidUtf8(std::string_view text)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    size_t i = 0;
    while (i < text.size())
    {
        const uint8_t lead = byte(i);
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        size_t length = 0;
        // The range the second byte must lie in; it also rules out overlong forms, surrogates
        // and code points above U+10FFFF.
        uint8_t low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            // For example, E0 80 80 would be an overlong zero: 80 is below A0, so it is refused.
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        }
        else
            return i;
        // Must precede the reads below, which would run past the end of a cut-off sequence.
        if (text.size() - i < length)
            return i;
        if (byte(i + 1) < low || byte(i + 1) > high)
            return i;
        for (size_t k = 2; k < length; ++k)
            if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
                return i;
        i += length;
    }
    return std::nullopt;
}

} // namespace zpPlatform
