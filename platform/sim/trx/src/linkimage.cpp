#include "sim/trx/linkimage.h"

namespace zpSim
{

namespace
{

constexpr size_t kFixedFields = 24; // sync word to filler length, and the checksum

} // namespace

SimDesign LinkDesign()
{
    SimDesign design;
    design.hasHostInterface = true;
    design.hostInterfaceVersion = 0x21;
    design.wireInSeed = 0;
    return design;
}

const std::vector<uint8_t>& LinkImage()
{
    static const std::vector<uint8_t> image =
        BuildSimBitstream(LinkDesign(), 0, kLinkImageSize - kFixedFields);
    return image;
}

} // namespace zpSim
