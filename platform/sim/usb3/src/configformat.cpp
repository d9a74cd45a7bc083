#include "sim/usb3/configformat.h"

#include <cstring>

namespace zpSim
{

namespace
{

using Data = std::optional<std::vector<uint8_t>>;

// One data byte per four wire bytes, on lane `lane`; the other three lanes zero.
Data UnpackOneLane(std::span<const uint8_t> wire, size_t lane)
{
    if (wire.size() % 4 != 0)
        return std::nullopt;
    // Plain pointers and no inner loop: images run to megabytes, also in unoptimised builds.
    const size_t count = wire.size() / 4;
    std::vector<uint8_t> out(count);
    const uint8_t* group = wire.data();
    uint8_t* to = out.data();
    for (size_t i = 0; i < count; ++i, group += 4)
    {
        // The other lanes are all zero exactly when their sum is.
        if (group[0] + group[1] + group[2] + group[3] - group[lane] != 0)
            return std::nullopt;
        to[i] = group[lane];
    }
    return out;
}

// Two data bytes per group of `copies` x (b0 b1 0 0). A final odd byte travels as the first
// half of its group: (b 0) for one copy, (b 0 0 0) x copies/2 for more.
Data UnpackPairs(std::span<const uint8_t> wire, size_t copies)
{
    const size_t group = 4 * copies;
    const size_t whole = wire.size() / group;
    const size_t rest = wire.size() % group;
    if (rest != 0 && rest != group / 2)
        return std::nullopt;

    std::vector<uint8_t> out;
    out.reserve(2 * whole + (rest ? 1 : 0));
    for (size_t g = 0; g < whole; ++g)
    {
        const uint8_t* p = wire.data() + g * group;
        if (p[2] != 0 || p[3] != 0)
            return std::nullopt;
        for (size_t c = 1; c < copies; ++c)
            if (std::memcmp(p, p + 4 * c, 4) != 0)
                return std::nullopt;
        out.push_back(p[0]);
        out.push_back(p[1]);
    }
    if (rest != 0)
    {
        // The cut group: the odd byte paired with zero, then as much of its copies as fits.
        const uint8_t* p = wire.data() + whole * group;
        const uint8_t expected[4] = {p[0], 0, 0, 0};
        for (size_t i = 1; i < rest; ++i)
            if (p[i] != expected[i % 4])
                return std::nullopt;
        out.push_back(p[0]);
    }
    return out;
}

} // namespace

bool ConfigFormatSkipsHeader(uint32_t format)
{
    return (format & 0x1000) != 0;
}

std::optional<std::vector<uint8_t>> UnpackConfigData(uint32_t format, std::span<const uint8_t> wire)
{
    switch (format)
    {
    case kConfigFormatBytes:
        return std::vector<uint8_t>(wire.begin(), wire.end());
    case kConfigFormatPairs:
        return UnpackPairs(wire, 1);
    case kConfigFormatSecondLane:
        return UnpackOneLane(wire, 1);
    case kConfigFormatFirstLane:
        return UnpackOneLane(wire, 0);
    case kConfigFormatFourPairs:
        return UnpackPairs(wire, 4);
    default:
        return std::nullopt;
    }
}

} // namespace zpSim
