// Simulated bitstreams: the first input byte picks how the rest reaches the board (as a file with
// or without its header, or spread over one of the configuration port layouts); any bytes are
// read or refused without a crash, and a design read back from a bitstream built for it is the
// same design.
#include "sim/common/bitstream.h"
#include "sim/usb3/configformat.h"

#include <cstdlib>
#include <span>

namespace
{

constexpr uint32_t kFormats[] = {zpSim::kConfigFormatBytes,      zpSim::kConfigFormatPairs,
                                 zpSim::kConfigFormatSecondLane, zpSim::kConfigFormatFirstLane,
                                 zpSim::kConfigFormatFourPairs,  0x9999};

void CheckRoundTrip(const zpSim::SimDesign& design)
{
    const std::vector<uint8_t> built = zpSim::BuildSimBitstream(design, 3, 5);
    const std::optional<zpSim::SimDesign> again = zpSim::ParseSimBitstream(built, true);
    if (!again || again->hasHostInterface != design.hasHostInterface ||
        again->hostInterfaceVersion != design.hostInterfaceVersion ||
        again->wireInSeed != design.wireInSeed || again->flashLoader != design.flashLoader ||
        again->demo != design.demo)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const std::span<const uint8_t> rest(data + 1, size - 1);
    std::optional<zpSim::SimDesign> design;
    if (mode < 2)
        design = zpSim::ParseSimBitstream(rest, mode == 1);
    else
    {
        const uint32_t format = kFormats[mode % std::size(kFormats)];
        if (const auto unpacked = zpSim::UnpackConfigData(format, rest))
            design = zpSim::ParseSimBitstream(*unpacked, !zpSim::ConfigFormatSkipsHeader(format));
    }
    if (design)
        CheckRoundTrip(*design);
    return 0;
}
