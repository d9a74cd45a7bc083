#pragma once
// How a bitstream travels to the FPGA of a USB 3.0 board: where the configuration data starts in
// a bitstream file and how each byte is spread over the lanes of the board's configuration port.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zpUsb3
{

// Formats whose files carry a header before the sync word; the header is not sent.
constexpr uint32_t CONFIG_FORMAT_SKIPS_HEADER = 0x1000;
// The sync word (four 0xFF bytes) must start below this offset.
constexpr uint32_t SYNC_SEARCH_LIMIT = 1000;

// Wire bytes per bitstream byte; 0 for a format this kind does not know.
size_t ExpansionFactor(uint32_t format);

// Spreads `length` bitstream bytes into `out` (length x factor bytes, rounded up to a whole group
// for the pair formats). A final odd byte of the pair formats is paired with zero; the caller
// sends only length x factor bytes, so that group goes out cut to half its size.
void Expand(uint32_t format, const uint8_t* in, size_t length, uint8_t* out);

// Offset of the first run of four 0xFF bytes that starts below the search limit, or none.
std::optional<uint32_t> FindSyncWord(const uint8_t* data, uint32_t length);

} // namespace zpUsb3
