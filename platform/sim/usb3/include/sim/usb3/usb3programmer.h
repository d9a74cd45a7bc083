#pragma once
// The programmer firmware of the USB 3.0 controller: it writes the boot loader's memory (request
// 0xBA), erases and programs the boot flash (0xC4 erase and busy, 0xC2 write) and reads back its
// 4096-byte configuration pages (0xC3). A write of 4096 bytes addresses a configuration page, a
// shorter one a 256-byte flash page; both land in the same flash. The board requests with these
// numbers mean something else there, so this firmware answers only its own.

#include "sim/common/flashmemory.h"
#include "sim/usb3/outcome.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zpSim
{

class Usb3Programmer : public UsbPersonality
{
public:
    static constexpr size_t kFlashSize = 1u << 20;
    static constexpr size_t kSectorSize = 65536;
    static constexpr size_t kConfigPageSize = 4096;
    static constexpr size_t kFlashPageSize = 256;
    static constexpr size_t kBootLoaderSize = 65536;

    Usb3Programmer() : m_flash(kFlashSize, kSectorSize), m_bootLoader(kBootLoaderSize, 0xFF) {}

    TransferResult Control(const zpPlatform::UsbSetupPacket& setup, std::span<uint8_t> data) override
    {
        return DispatchVendorRequest(*this, setup, data);
    }
    TransferResult BulkOut(uint8_t, std::span<const uint8_t>) override { return {TransferStatus::Stall, 0}; }
    TransferResult BulkIn(uint8_t, std::span<uint8_t>) override { return {TransferStatus::Stall, 0}; }

    UsbOutcome ControlOut(uint8_t request, uint16_t value, uint16_t index, std::span<const uint8_t> data);
    UsbOutcome ControlIn(uint8_t request, uint16_t value, uint16_t index, std::span<uint8_t> buffer,
                         size_t& transferred);

    FlashMemory& Flash() { return m_flash; }
    std::vector<uint8_t>& BootLoader() { return m_bootLoader; }
    // The bytes of a configuration page as they stand in the flash.
    std::span<const uint8_t> ConfigPage(size_t page) const
    {
        return m_flash.Bytes().subspan(page * kConfigPageSize, kConfigPageSize);
    }

private:
    FlashMemory m_flash;
    std::vector<uint8_t> m_bootLoader;
};

} // namespace zpSim
