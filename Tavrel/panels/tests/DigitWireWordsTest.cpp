// How digit values are joined from and split into wire words of 8, 16 and 32 bits.

#include "zpDigitWireWords.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

// Checks the layout rules for digit values on wire words, then joining and splitting against fixed
// tables, and last that a split value joins back unchanged. Joining pulls its words through a
// callback, which this helper serves from a map keyed by endpoint. An endpoint absent from the map
// reads as zero, so a case lists just the words that matter to it.
uint64_t Assemble(const DigitWireLayout& layout, const std::map<int32_t, uint32_t>& words)
{
    return AssembleDigitValue(layout,
                              [&](int32_t endpoint)
                              {
                                  const auto found = words.find(endpoint);
                                  return found == words.end() ? 0u : found->second;
                              });
}

TEST(DigitWireWords, WidthZeroAndUnknownWidthsCountAs32AndTheBitCountsModuloTheWidth)
{
    EXPECT_EQ(DigitWireLayout::Make(0x20, 0, 0, 1).width, 32u);
    EXPECT_EQ(DigitWireLayout::Make(0x20, 0, 64, 1).width, 32u);
    EXPECT_EQ(DigitWireLayout::Make(0x20, 0, 16, 1).WordMask(), 0xFFFFu);
    EXPECT_EQ(DigitWireLayout::Make(0x20, 0, 8, 1).WordMask(), 0xFFu);
    // The bit wraps at the resolved width: 12 on an 8-bit wire becomes 4, while 40 with width 0
    // wraps at 32 and becomes 8.
    EXPECT_EQ(DigitWireLayout::Make(0x20, 12, 8, 1).bit, 4u);
    EXPECT_EQ(DigitWireLayout::Make(0x20, 40, 0, 1).bit, 8u);
}

TEST(DigitWireWords, ValuesAreJoinedFromAsManyWordsAsTheMaskNeeds)
{
    struct Case
    {
        const char* what;
        int32_t width;
        uint32_t bit;
        uint64_t mask;
        // Set bits above the mask, and words past the last one needed, must not reach the result,
        // so several cases fill them with ones.
        std::map<int32_t, uint32_t> words;
        uint64_t expected;
    };
    // At bit 4 of 16-bit wires, 0xABCD gives its upper 12 bits, 0xABC; the next word then starts
    // at value bit 12, and the 20-bit mask cuts 0xFF12ABC to 0x12ABC. At bit 3 of 8-bit wires the
    // first word gives 5 bits, so 63 bits take nine words.
    const Case cases[] = {
        {"32-bit, 40-bit value",
         32,
         0,
         (1ull << 40) - 1,
         {{0x20, 0x89ABCDEF}, {0x21, 0xFFFFFF12}, {0x22, 0xFF}},
         0x1289ABCDEFull},
        {"unknown width is 32", 0, 0, (1ull << 40) - 1, {{0x20, 0x89ABCDEF}, {0x21, 0x12}}, 0x1289ABCDEFull},
        {"16-bit at bit 4, 20-bit value",
         16,
         4,
         0xFFFFF,
         {{0x20, 0xABCD}, {0x21, 0xFF12}, {0x22, 0xFFFF}},
         0x12ABCull},
        {"8-bit, 20-bit value",
         8,
         0,
         0xFFFFF,
         {{0x20, 0x1234}, {0x21, 0x56}, {0x22, 0xF7}, {0x23, 0xFF}},
         0x75634ull},
        {"one word is enough", 32, 8, 0xFF, {{0x20, 0xFFFFABFF}, {0x21, 0xFFFFFFFF}}, 0xABull},
        {"32-bit at bit 31, 63-bit value",
         32,
         31,
         (1ull << 63) - 1,
         {{0x20, 0x80000000}, {0x21, 0xFFFFFFFF}, {0x22, 0xFFFFFFFF}},
         (1ull << 63) - 1},
        {"8-bit at bit 3, 63-bit value",
         8,
         3,
         (1ull << 63) - 1,
         {{0x20, 0xF8},
          {0x21, 0xFF},
          {0x22, 0xFF},
          {0x23, 0xFF},
          {0x24, 0xFF},
          {0x25, 0xFF},
          {0x26, 0xFF},
          {0x27, 0xFF},
          {0x28, 0xFF},
          {0x29, 0xFF}},
         (1ull << 63) - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Assemble(DigitWireLayout::Make(0x20, c.bit, c.width, c.mask), c.words), c.expected)
            << c.what;
}

TEST(DigitWireWords, ValuesAreSplitUnderTheMaskWordByWord)
{
    struct Case
    {
        const char* what;
        uint32_t address;
        // The tables list the width before the bit, but Make takes the bit first.
        int32_t width;
        uint32_t bit;
        uint64_t mask;
        int64_t value;
        // A value may have bits set outside its mask: -2 under a 20-bit mask gives a second word
        // of 0xFFFF with mask 0xF.
        std::vector<DigitWireWrite> expected;
    };
    const Case cases[] = {
        {"one byte at bit 8", 0x01, 32, 8, 0xFF, 0xAB, {{0x01, 0xAB00, 0xFF00}}},
        {"36 bits over two words",
         0x00,
         32,
         0,
         (1ull << 36) - 1,
         0x123456789,
         {{0x00, 0x23456789, 0xFFFFFFFF}, {0x01, 0x1, 0xF}}},
        {"negative on 16-bit wires", 0x02, 16, 0, 0xFFFFF, -2, {{0x02, 0xFFFE, 0xFFFF}, {0x03, 0xFFFF, 0xF}}},
        {"16-bit at bit 4", 0x00, 16, 4, 0xFFFFF, 0xABCDE, {{0x00, 0xBCDE0, 0xFFFF0}, {0x01, 0xAB, 0xFF}}},
        {"8-bit, 12 bits", 0x05, 8, 0, 0xFFF, 0x9A5, {{0x05, 0xA5, 0xFF}, {0x06, 0x9, 0xF}}},
    };
    for (const Case& c : cases)
    {
        const std::vector<DigitWireWrite> writes =
            SplitDigitValue(DigitWireLayout::Make(c.address, c.bit, c.width, c.mask), c.value);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the number
        // of writes.
        ASSERT_EQ(writes.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < writes.size(); ++i)
        {
            EXPECT_EQ(writes[i].endpoint, c.expected[i].endpoint) << c.what << " word " << i;
            EXPECT_EQ(writes[i].value, c.expected[i].value) << c.what << " word " << i;
            EXPECT_EQ(writes[i].mask, c.expected[i].mask) << c.what << " word " << i;
        }
    }
}

TEST(DigitWireWords, SplitAndJoinAgreeForEveryWidth)
{
    for (int32_t width : {8, 16, 32})
        for (uint32_t bit : {0u, 3u, 7u})
        {
            // Address 0 makes endpoint 0 the first word, which the loop below relies on to pick
            // the shifted mask.
            const DigitWireLayout layout = DigitWireLayout::Make(0x00, bit, width, (1ull << 50) - 1);
            const uint32_t wmask = layout.WordMask();
            std::map<int32_t, uint32_t> words;
            // Applies each write's mask as a device would, because the split leaves sign or higher
            // value bits outside it. Only the first word is shifted by the layout's bit; later
            // ones start at bit 0.
            for (const DigitWireWrite& write : SplitDigitValue(layout, 0x3123456789ABCll))
                words[write.endpoint] =
                    write.value & write.mask & (wmask << (write.endpoint == 0 ? layout.bit : 0));
            EXPECT_EQ(Assemble(layout, words), 0x3123456789ABCull) << width << " bit " << bit;
        }
}

} // namespace
