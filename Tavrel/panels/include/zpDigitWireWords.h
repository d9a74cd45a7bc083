#pragma once
// How a digit value of up to 64 bits lies in consecutive wire words of 8, 16 or 32 bits: bit 0
// of the value is bit `bit` of word `address`, the rest of that word holds the next bits, and each
// further word carries the next `width` bits, for as long as bits of the digit mask remain.

#include <cstdint>
#include <functional>
#include <vector>

struct DigitWireLayout
{
    uint32_t address = 0;
    uint32_t bit = 0;    // below the width
    uint32_t width = 32; // 8, 16 or 32
    uint64_t mask = 0;   // the digit mask

    // A reported width of 0 (unknown) or anything but 8 and 16 is 32. A bit at or above the
    // width counts modulo the width, as every single-word component counts its bit modulo 32.
    static uint32_t EffectiveWidth(int32_t reportedWidth);
    static DigitWireLayout Make(uint32_t address, uint32_t bit, int32_t reportedWidth, uint64_t mask);
    uint32_t WordMask() const;
};

struct DigitWireWrite
{
    int32_t endpoint;
    uint32_t value;
    uint32_t mask;
};

// The value from the words, AND the digit mask.
uint64_t AssembleDigitValue(const DigitWireLayout& layout,
                            const std::function<uint32_t(int32_t endpoint)>& word);
// The writes that put the value (two's complement when negative) under the digit mask.
std::vector<DigitWireWrite> SplitDigitValue(const DigitWireLayout& layout, int64_t value);
