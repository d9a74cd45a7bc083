// The spreading of bitstream bytes over the configuration port, for every format, checked
// against the simulated board that takes it apart again. Formats no built-in model uses are
// reached only here.
#include "sim/usb3/configformat.h"
#include "zpUsb3ConfigData.h"

#include <gtest/gtest.h>

namespace
{

using Bytes = std::vector<uint8_t>;

// Spreads bytes with zpUsb3::Expand and checks the result twice: by letting the simulated board's
// UnpackConfigData restore them, and against layouts written out by hand. Both go through Wire,
// which sizes the output by ExpansionFactor. The last test covers the search for the sync word,
// which ends at offset 1000 or at the end of the data.
Bytes Wire(uint32_t format, const Bytes& data)
{
    const size_t factor = zpUsb3::ExpansionFactor(format);
    // Leaves room for one more input byte, so that a format laid out in pairs can write a full
    // last pair. Three bytes in 0x2042 go out as 24 bytes, from a buffer of 32.
    Bytes out((data.size() + 1) * factor);
    zpUsb3::Expand(format, data.data(), data.size(), out.data());
    out.resize(data.size() * factor); // what goes on the wire
    return out;
}

TEST(Usb3ConfigDataTest, EveryFormatSurvivesTheBoardsUnpacking)
{
    for (uint32_t format : {0x1022u, 0x1042u, 0x1041u, 0x2041u, 0x2042u})
        for (size_t length : {1u, 2u, 3u, 4u, 17u, 1000u})
        {
            Bytes data(length);
            for (size_t i = 0; i < length; ++i)
                data[i] = static_cast<uint8_t>(0xF1 - i * 13);
            EXPECT_EQ(zpSim::UnpackConfigData(format, Wire(format, data)), data)
                << std::hex << format << " length " << std::dec << length;
        }
}

TEST(Usb3ConfigDataTest, LaysOutTheBytesAsTheFormatSays)
{
    EXPECT_EQ(Wire(0x1022, {1, 2, 3}), (Bytes{1, 2, 3}));
    EXPECT_EQ(Wire(0x1042, {1, 2, 3}), (Bytes{1, 2, 0, 0, 3, 0}));
    EXPECT_EQ(Wire(0x1041, {1, 2}), (Bytes{0, 1, 0, 0, 0, 2, 0, 0}));
    EXPECT_EQ(Wire(0x2041, {1, 2}), (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(Wire(0x2042, {1, 2, 3}),
              (Bytes{1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0}));
    // An unknown format has factor 0, so callers can tell it from a real one.
    EXPECT_EQ(zpUsb3::ExpansionFactor(0x3041), 0u);
}

TEST(Usb3ConfigDataTest, FindsTheSyncWordOnlyBelowOffset1000)
{
    Bytes data(1100, 0x20);
    EXPECT_FALSE(zpUsb3::FindSyncWord(data.data(), 1100));
    std::fill_n(data.begin() + 999, 4, 0xFF);
    EXPECT_EQ(zpUsb3::FindSyncWord(data.data(), 1100), 999u);
    data[999] = 0;
    EXPECT_FALSE(zpUsb3::FindSyncWord(data.data(), 1100)) << "a run starting at 1000 is too late";
    EXPECT_FALSE(zpUsb3::FindSyncWord(data.data(), 3)) << "never looks past the end";
}

} // namespace
