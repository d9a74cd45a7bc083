/*
 * Stretches configuration bytes into the wider layout a format code asks for, and finds the first
 * run of four 0xFF bytes. ExpansionFactor and Expand switch on the same codes, so a code added to
 * one needs adding to the other.
 */
#include "zpUsb3ConfigData.h"

#include <cstring>

namespace zpUsb3
{

size_t ExpansionFactor(uint32_t format)
{
    switch (format)
    {
    case 0x1022:
        return 1;
    case 0x1042:
        return 2;
    case 0x1041:
    case 0x2041:
        return 4;
    case 0x2042:
        return 8;
    default:
        return 0;
    }
}

void Expand(uint32_t format, const uint8_t* in, size_t length, uint8_t* out)
{
    switch (format)
    {
    case 0x1042:
    case 0x2042:
    {
        // 0x1042 turns bytes A B into A B 0 0; 0x2042 writes that group four times, so 2 bytes
        // become 16, a factor of 8.
        const size_t copies = format == 0x1042 ? 1 : 4;
        for (size_t i = 0; i < length; i += 2)
        {
            const uint8_t b0 = in[i];
            const uint8_t b1 = i + 1 < length ? in[i + 1] : 0;
            for (size_t c = 0; c < copies; ++c, out += 4)
            {
                out[0] = b0;
                out[1] = b1;
                out[2] = 0;
                out[3] = 0;
            }
        }
        break;
    }
    case 0x1041:
    case 0x2041:
    {
        const size_t lane = format == 0x1041 ? 1 : 0;
        std::memset(out, 0, 4 * length);
        for (size_t i = 0; i < length; ++i)
            out[4 * i + lane] = in[i];
        break;
    }
    default:
        std::memcpy(out, in, length);
        break;
    }
}

std::optional<uint32_t> FindSyncWord(const uint8_t* data, uint32_t length)
{
    // The limit bounds where a match may start; p + 4 <= length keeps the reads inside the data.
    for (uint32_t p = 0; p < SYNC_SEARCH_LIMIT && p + 4 <= length; ++p)
        if (data[p] == 0xFF && data[p + 1] == 0xFF && data[p + 2] == 0xFF && data[p + 3] == 0xFF)
            return p;
    return std::nullopt;
}

} // namespace zpUsb3
