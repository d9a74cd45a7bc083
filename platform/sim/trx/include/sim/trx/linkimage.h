#pragma once
// The configuration image of the TRX boards' link FPGA: a design of the simulated boards' own
// bitstream format, the same bytes on every board. The program carries a copy generated from this
// at build time; the simulated board accepts nothing else into its link FPGA.

#include "sim/common/bitstream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zpSim
{

constexpr size_t kLinkImageSize = 1100037;

// The link FPGA's design: it holds the host interface through which the user FPGA is reached.
SimDesign LinkDesign();

// The whole image (kLinkImageSize bytes), built once.
const std::vector<uint8_t>& LinkImage();

} // namespace zpSim
