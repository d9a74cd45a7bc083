#pragma once
// The fixed properties of the TRX base product (the "Bare TRX" row) that the information step
// applies and the simulated boards answer with, so both sides agree on them.

#include "zpTavrelTypes.h"

#include <cstdint>

// What the link FPGA's host interface reports as its identifier.
constexpr uint32_t ZP_TRX_LINK_HOST_INTERFACE_ID = 0x0E3A0030;
// How the link FPGA takes its image: each byte on the second of four lanes.
constexpr uint32_t ZP_TRX_LINK_CONFIG_FORMAT = 0x1041;

// Fills the per-model fields of an opened TRX board's information.
void zpApplyTrxProductProperties(zpTDeviceInfo& info);
