/*
 * Maps a value of up to 64 bits onto consecutive device words of 8, 16 or 32 bits, starting at a
 * given bit of the first word. AssembleDigitValue reads the words through a callback, and
 * SplitDigitValue yields the address, value and mask of each write. Both walk the layout's mask,
 * which decides how many words take part.
 */
#include "zpDigitWireWords.h"

uint32_t DigitWireLayout::EffectiveWidth(int32_t reportedWidth)
{
    // Any other reported width, zero and negative ones included, counts as 32.
    return (reportedWidth == 8 || reportedWidth == 16) ? static_cast<uint32_t>(reportedWidth) : 32;
}

DigitWireLayout DigitWireLayout::Make(uint32_t address, uint32_t bit, int32_t reportedWidth, uint64_t mask)
{
    DigitWireLayout layout;
    layout.address = address;
    layout.width = EffectiveWidth(reportedWidth);
    // Keeps the bit below the width, so the first word always supplies at least one bit and the
    // shifts stay defined; bit 10 at width 8 becomes 2.
    layout.bit = bit % layout.width;
    layout.mask = mask;
    return layout;
}

uint32_t DigitWireLayout::WordMask() const
{
    return width == 8 ? 0xFFu : width == 16 ? 0xFFFFu : 0xFFFFFFFFu;
}

uint64_t AssembleDigitValue(const DigitWireLayout& layout, const std::function<uint32_t(int32_t)>& word)
{
    const uint32_t wmask = layout.WordMask();
    uint64_t v = ((wmask << layout.bit) & word(static_cast<int32_t>(layout.address))) >> layout.bit;
    uint32_t s = layout.width - layout.bit;
    // With width 8, bit 4 and mask 0xFFF, the first word gives the low four bits and the second
    // the upper eight, shifted by 4.
    uint64_t rest = layout.mask >> s;
    for (uint32_t k = 1; rest > 0; ++k)
    {
        // Bits remain only below bit 64, so s stays below 64 here.
        v |= (static_cast<uint64_t>(word(static_cast<int32_t>(layout.address + k))) & rest & wmask) << s;
        s += layout.width;
        rest >>= layout.width;
    }
    return v & layout.mask;
}

std::vector<DigitWireWrite> SplitDigitValue(const DigitWireLayout& layout, int64_t value)
{
    const uint32_t wmask = layout.WordMask();
    const uint64_t wmask64 = layout.width == 32 ? ~uint64_t(0) : wmask;
    const uint64_t bits = static_cast<uint64_t>(value);
    std::vector<DigitWireWrite> writes;
    // For width 32, bit 28, mask 0xFF and value 0xAB, this write is 0xB0000000 under mask
    // 0xF0000000, and the loop adds 0xA under mask 0xF.
    writes.push_back({static_cast<int32_t>(layout.address),
                      static_cast<uint32_t>((bits & wmask64) << layout.bit),
                      static_cast<uint32_t>((layout.mask & wmask64) << layout.bit)});
    const uint32_t s = layout.width - layout.bit;
    // Arithmetic shifts: a negative value carries its sign bits into the higher words.
    int64_t vrest = value >> s;
    uint64_t mrest = layout.mask >> s;
    // The remaining mask ends the loop, not the value, which for a negative number never shifts
    // down to zero.
    for (uint32_t k = 1; mrest > 0; ++k)
    {
        writes.push_back({static_cast<int32_t>(layout.address + k), static_cast<uint32_t>(vrest) & wmask,
                          static_cast<uint32_t>(mrest) & wmask});
        mrest >>= layout.width;
        vrest >>= layout.width;
    }
    return writes;
}
