#pragma once
// Whether a bit of a trigger-out word fired. Panel files may name any bit up to 255; a 32-bit
// word has none above 31, so those never fire (and are never used as a shift count).

#include <cstdint>

inline bool IsTriggerBitSet(uint32_t word, uint32_t bit)
{
    return bit < 32 && ((word >> bit) & 1u) != 0;
}
