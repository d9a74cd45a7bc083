/*
 * Runs two decoders on small byte vectors held in memory. UnpackConfigData turns the bytes as sent
 * on the wire into bitstream bytes, and ParseSimBitstream reads a SimDesign back out of what
 * BuildSimBitstream wrote. Both answer with an empty optional for input they refuse, so the
 * damaged inputs here expect that and no partial result.
 */
#include "sim/common/bitstream.h"
#include "sim/usb3/configformat.h"

#include <gtest/gtest.h>

using namespace zpSim;
using Bytes = std::vector<uint8_t>;

struct UnpackCase
{
    const char* name;
    uint32_t format;
    Bytes wire;
    // Empty when the wire bytes must be refused. An accepted case compares the whole unpacked
    // vector, its length included.
    std::optional<Bytes> data;
};

TEST(ConfigFormatTest, UnpacksEachLayoutAndRefusesWhatNoBitstreamProduces)
{
    const std::vector<UnpackCase> cases = {
        {"bytes", 0x1022, {1, 2, 3}, Bytes{1, 2, 3}},
        {"pairs", 0x1042, {1, 2, 0, 0, 3, 4, 0, 0}, Bytes{1, 2, 3, 4}},
        {"pairs, odd end cut in half", 0x1042, {1, 2, 0, 0, 3, 0}, Bytes{1, 2, 3}},
        {"pairs, padding lane set", 0x1042, {1, 2, 0, 9}, std::nullopt},
        {"pairs, cut end not zero-paired", 0x1042, {1, 2, 0, 0, 3, 5}, std::nullopt},
        {"pairs, impossible length", 0x1042, {1, 2, 0}, std::nullopt},
        {"second lane", 0x1041, {0, 7, 0, 0, 0, 8, 0, 0}, Bytes{7, 8}},
        {"second lane, first lane set", 0x1041, {1, 7, 0, 0}, std::nullopt},
        {"second lane, not whole groups", 0x1041, {0, 7, 0, 0, 0}, std::nullopt},
        {"first lane", 0x2041, {7, 0, 0, 0, 8, 0, 0, 0}, Bytes{7, 8}},
        {"first lane, third lane set", 0x2041, {7, 0, 1, 0}, std::nullopt},
        {"four pairs", 0x2042, {1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0}, Bytes{1, 2}},
        {"four pairs, copies disagree",
         0x2042,
         {1, 2, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1, 2, 0, 0},
         std::nullopt},
        {"four pairs, odd end",
         0x2042,
         {1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0},
         Bytes{1, 2, 5}},
        {"four pairs, odd end copies disagree", 0x2042, {5, 0, 0, 0, 6, 0, 0, 0}, std::nullopt},
        {"unknown format", 0x3041, {1, 2, 3, 4}, std::nullopt},
    };
    // With 0x2042 each pair stands on the wire four times, so 16 wire bytes give 2 data bytes. An
    // odd last byte takes two groups of four, 5 0 0 0 5 0 0 0, and gives the single byte 5.
    for (const auto& c : cases)
        EXPECT_EQ(UnpackConfigData(c.format, c.wire), c.data) << c.name;
}

TEST(SimBitstreamTest, ReadsTheDesignBehindAnyHeaderOnlyWhenHeadersAreAllowed)
{
    SimDesign design;
    design.hasHostInterface = false;
    design.hostInterfaceVersion = 0x34;
    design.wireInSeed = 77;
    const Bytes file = BuildSimBitstream(design, 999, 100);

    auto parsed = ParseSimBitstream(file, true);
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->hasHostInterface);
    EXPECT_EQ(parsed->hostInterfaceVersion, 0x34);
    EXPECT_EQ(parsed->wireInSeed, 77u);
    EXPECT_FALSE(ParseSimBitstream(file, false));
    // The design starts right behind the 999 header bytes, so cutting them off makes the file
    // acceptable with headers forbidden.
    EXPECT_TRUE(ParseSimBitstream(std::span(file).subspan(999), false));
}

TEST(SimBitstreamTest, RefusesDamagedShortOrOverlongData)
{
    const Bytes good = BuildSimBitstream(SimDesign{}, 0, 40);
    Bytes flipped = good;
    // A single changed bit must be enough for a refusal.
    flipped[30] ^= 1;
    Bytes longer = good;
    longer.push_back(0);
    const Bytes shorter(good.begin(), good.end() - 1);

    EXPECT_TRUE(ParseSimBitstream(good, false));
    EXPECT_FALSE(ParseSimBitstream(flipped, false));
    EXPECT_FALSE(ParseSimBitstream(longer, false));
    EXPECT_FALSE(ParseSimBitstream(shorter, false));
    EXPECT_FALSE(ParseSimBitstream(Bytes(64, 0), true));
}
