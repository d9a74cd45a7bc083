#pragma once
// How a board takes its configuration data apart again. The host spreads each bitstream byte
// over the lanes of the board's configuration port; the board keeps the data lanes and insists
// that every other lane is zero and every copy agrees.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zpSim
{

// Configuration port layouts a board can have.
enum ConfigFormat : uint32_t
{
    kConfigFormatNone = 0,
    kConfigFormatBytes = 0x1022,      // b
    kConfigFormatPairs = 0x1042,      // b0 b1 0 0
    kConfigFormatSecondLane = 0x1041, // 0 b 0 0
    kConfigFormatFirstLane = 0x2041,  // b 0 0 0
    kConfigFormatFourPairs = 0x2042,  // (b0 b1 0 0) x 4
};

// Whether the host skips the file header before sending (it then starts at the sync word).
bool ConfigFormatSkipsHeader(uint32_t format);

// The bitstream bytes that `wire` carries in `format`; nothing when the wire data is not a
// valid image of any bitstream (a non-zero padding lane, copies that disagree, a length the
// layout cannot produce) or the format is unknown.
std::optional<std::vector<uint8_t>> UnpackConfigData(uint32_t format, std::span<const uint8_t> wire);

} // namespace zpSim
