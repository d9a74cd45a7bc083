/*
 * Fills in the parts of a device information record that are fixed for TRX boards, chiefly the
 * system flash layout.
 */
#include "zpTrxProducts.h"

namespace
{

constexpr uint32_t kSectorSize = 65536;
constexpr uint32_t kPageSize = 256;

} // namespace

void zpApplyTrxProductProperties(zpTDeviceInfo& info)
{
    info.isPLL22150Supported = false;
    info.isPLL22393Supported = false;
    // Sector 16 is the first user sector, so user data starts at byte 16 * 65536 = 1048576.
    info.flashSystem = {256, kSectorSize, kPageSize, 16, 255};
    info.flashFPGA = {};
    info.hasFMCEEPROM = false;
    info.hasResetProfiles = true;
    info.fpgaVendor = 0;
}
