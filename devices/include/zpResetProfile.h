#pragma once
// The reset profile as the devices store it: 4096 little-endian bytes at the offsets of
// zpTFPGAResetProfile, and the limits a profile must keep before a device accepts it.

#include "zpTavrelTypes.h"

#include <array>
#include <cstdint>

using zpTResetProfileBytes = std::array<uint8_t, ZP_RESETPROFILE_SIZE>;

zpTResetProfileBytes zpEncodeResetProfile(const zpTFPGAResetProfile& profile);
zpTFPGAResetProfile zpDecodeResetProfile(const zpTResetProfileBytes& bytes);

// Waits of at most 1,000,000 microseconds, at most 256 register and 32 trigger entries, and
// every used trigger entry on a trigger-in endpoint (0x40-0x5F).
bool zpIsValidResetProfile(const zpTFPGAResetProfile& profile);
