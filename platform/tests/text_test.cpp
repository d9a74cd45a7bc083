/*
 * Checks SameTextIgnoringCase on pairs of strings, each in both orders, so that a result depending
 * on which argument comes first shows up.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace
{

struct TextPair
{
    const char* a;
    const char* b;
    bool same;
};

class SameTextIgnoringCaseTest : public ::testing::TestWithParam<TextPair>
{
};

TEST_P(SameTextIgnoringCaseTest, ComparesLettersInEitherCase)
{
    const TextPair& pair = GetParam();
    EXPECT_EQ(zpPlatform::SameTextIgnoringCase(pair.a, pair.b), pair.same) << pair.a << " / " << pair.b;
    EXPECT_EQ(zpPlatform::SameTextIgnoringCase(pair.b, pair.a), pair.same) << pair.b << " / " << pair.a;
}

// The last pair differs only in the bit 0x20 of its second byte, a4 against 84, just as ASCII
// letters differ by case; folding that bit without checking for a letter would call them the same.
INSTANTIATE_TEST_SUITE_P(Paths, SameTextIgnoringCaseTest,
                         ::testing::Values(TextPair{"", "", true},
                                           TextPair{"\\\\?\\usb#VID_151F", "\\\\?\\USB#vid_151f", true},
                                           TextPair{"abc", "abd", false},
                                           // A prefix is not the same text.
                                           TextPair{"usb", "usb#", false},
                                           // Bytes above ASCII are compared as they are.
                                           TextPair{"\xc3\xa4", "\xc3\x84", false}));

} // namespace
