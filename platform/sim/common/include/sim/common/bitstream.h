#pragma once
// The simulated boards' bitstream format. A file may start with a header of any bytes that
// holds no run of four 0xFF bytes; the configuration data proper starts at that sync word:
//
//   offset  width  field
//   0       4      sync word FF FF FF FF
//   4       4      tag "TVDS"
//   8       1      format version (1)
//   9       1      flags: bit 0 = the design holds the host interface,
//                         bit 1 = the design is the flash loader (fpgaflash.h),
//                         bit 2 = the design is the demo design (loopbackdesign.h)
//   10      1      host-interface version (high four bits major, low four bits minor)
//   11      1      0
//   12      4      wire-in seed (u32 LE): wire-in i starts at seed + i
//   16      4      filler length N (u32 LE)
//   20      N      filler (ignored by the board; lets tests size a bitstream)
//   20+N    4      checksum (u32 LE): FNV-1a over bytes 4 .. 20+N
//
// Nothing may follow the checksum: a board that receives more or fewer bytes than the
// design takes refuses to come up.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zpSim
{

struct SimDesign
{
    bool hasHostInterface = true;
    uint8_t hostInterfaceVersion = 0x12; // 1.2
    uint32_t wireInSeed = 0x5EED0000;
    bool flashLoader = false;
    bool demo = false;
};

// Builds a bitstream file: `header` bytes of file header (a text-like preamble without 0xFF),
// then the design with `filler` bytes of filler.
std::vector<uint8_t> BuildSimBitstream(const SimDesign& design, size_t header = 0, size_t filler = 64);

// Finds the sync word and reads the design; nothing when the data is not a complete, intact
// design. Bytes before the sync word are skipped only when `allowHeader` is set.
std::optional<SimDesign> ParseSimBitstream(std::span<const uint8_t> data, bool allowHeader);

// The length of the design that starts at offset 0 of `data` (sync word to checksum), read from
// its filler field; nothing when `data` does not start with a design's fixed fields. Lets a board
// that receives a design padded to whole blocks find where it ends.
std::optional<size_t> SimBitstreamLength(std::span<const uint8_t> data);

} // namespace zpSim
