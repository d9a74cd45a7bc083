#pragma once
// The built-in configuration image of the TRX boards' link FPGA, compiled into the program (the
// source is generated at build time). Sent to the link FPGA at every opening.

#include <cstddef>
#include <cstdint>
#include <span>

std::span<const uint8_t> zpTrxLinkImage();
