/*
 * Converts a SimDesign to the board's bitstream bytes and back. Building, parsing and length
 * reading share one set of layout constants and raw offsets, so a change of layout has to reach
 * all three. The parser takes only data that ends exactly at the checksum, so a caller holding a
 * padded design first cuts it to the length that SimBitstreamLength reports.
 */
#include "sim/common/bitstream.h"

#include "sim/common/bytes.h"

#include <algorithm>
#include <array>

namespace zpSim
{

namespace
{

constexpr std::array<uint8_t, 4> kSync = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::array<uint8_t, 4> kTag = {'T', 'V', 'D', 'S'};
constexpr uint8_t kVersion = 1;
constexpr size_t kFixedLength = 20;

// XORs each byte in before multiplying, and lets the product wrap at 32 bits. Empty input returns
// the starting value 2166136261.
uint32_t Fnv1a(const uint8_t* data, size_t length)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i)
    {
        hash ^= data[i];
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

std::vector<uint8_t> BuildSimBitstream(const SimDesign& design, size_t header, size_t filler)
{
    std::vector<uint8_t> out;
    out.reserve(header + kFixedLength + filler + 4);
    // A preamble that looks like a file header: printable, never 0xFF.
    for (size_t i = 0; i < header; ++i)
        out.push_back(static_cast<uint8_t>('a' + i % 26));

    const size_t start = out.size();
    // With 64 bytes of filler the design takes 20 + 64 + 4 = 88 bytes.
    out.resize(start + kFixedLength + filler + 4);
    uint8_t* p = out.data() + start;
    std::copy(kSync.begin(), kSync.end(), p);
    std::copy(kTag.begin(), kTag.end(), p + 4);
    p[8] = kVersion;
    p[9] = static_cast<uint8_t>((design.hasHostInterface ? 1 : 0) | (design.flashLoader ? 2 : 0) |
                                (design.demo ? 4 : 0));
    p[10] = design.hostInterfaceVersion;
    p[11] = 0;
    zpPutLE32(p + 12, design.wireInSeed);
    zpPutLE32(p + 16, static_cast<uint32_t>(filler));
    // Filler counts down so that it never forms a sync word and rarely ends on zero bytes.
    for (size_t i = 0; i < filler; ++i)
        p[kFixedLength + i] = static_cast<uint8_t>(0xA0 + i % 0x50);
    // The sum skips the sync word and covers the other 16 fixed bytes plus the filler, whose
    // values stay within 0xA0 to 0xEF.
    zpPutLE32(p + kFixedLength + filler, Fnv1a(p + 4, kFixedLength - 4 + filler));
    return out;
}

std::optional<SimDesign> ParseSimBitstream(std::span<const uint8_t> data, bool allowHeader)
{
    // The first run of four 0xFF bytes decides: if the checks below fail there, no later run is
    // tried.
    auto sync = std::search(data.begin(), data.end(), kSync.begin(), kSync.end());
    if (sync == data.end())
        return std::nullopt;
    const size_t start = static_cast<size_t>(sync - data.begin());
    if (start != 0 && !allowHeader)
        return std::nullopt;

    const std::span<const uint8_t> body = data.subspan(start);
    if (body.size() < kFixedLength + 4)
        return std::nullopt;
    const uint8_t* p = body.data();
    if (!std::equal(kTag.begin(), kTag.end(), p + 4) || p[8] != kVersion || p[11] != 0)
        return std::nullopt;
    const uint32_t filler = zpGetLE32(p + 16);
    // The exact size has to be settled before the checksum is read, because its position depends
    // on the filler field.
    if (body.size() != kFixedLength + static_cast<size_t>(filler) + 4)
        return std::nullopt;
    if (zpGetLE32(p + kFixedLength + filler) != Fnv1a(p + 4, kFixedLength - 4 + filler))
        return std::nullopt;
    // An unknown flag bit rejects the design even when its checksum matches.
    if ((p[9] & ~7u) != 0)
        return std::nullopt;

    SimDesign design;
    design.hasHostInterface = (p[9] & 1) != 0;
    design.hostInterfaceVersion = p[10];
    design.wireInSeed = zpGetLE32(p + 12);
    design.flashLoader = (p[9] & 2) != 0;
    design.demo = (p[9] & 4) != 0;
    return design;
}

std::optional<size_t> SimBitstreamLength(std::span<const uint8_t> data)
{
    if (data.size() < kFixedLength || !std::equal(kSync.begin(), kSync.end(), data.begin()) ||
        !std::equal(kTag.begin(), kTag.end(), data.begin() + 4))
        return std::nullopt;
    // The result can exceed data.size(), since only the fixed fields need to have arrived.
    return kFixedLength + static_cast<size_t>(zpGetLE32(data.data() + 16)) + 4;
}

} // namespace zpSim
