#pragma once
// The USB 3.0 controller before it runs a board's firmware: the bare controller and the
// controller's own boot loader. Both answer only vendor request 0xA0, which writes and reads their
// RAM and, with no data, starts the program loaded there. Everything else is refused.

#include "sim/usb3/outcome.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zpSim
{

class Usb3Controller : public UsbPersonality
{
public:
    static constexpr uint32_t kRamBase = 0x40000000;
    static constexpr size_t kRamSize = 512 * 1024;
    static constexpr size_t kMaxChunk = 4096;

    Usb3Controller() : m_ram(kRamSize, 0) {}

    TransferResult Control(const zpPlatform::UsbSetupPacket& setup, std::span<uint8_t> data) override
    {
        return DispatchVendorRequest(*this, setup, data);
    }
    TransferResult BulkOut(uint8_t, std::span<const uint8_t>) override { return {TransferStatus::Stall, 0}; }
    TransferResult BulkIn(uint8_t, std::span<uint8_t>) override { return {TransferStatus::Stall, 0}; }

    UsbOutcome ControlOut(uint8_t request, uint16_t value, uint16_t index, std::span<const uint8_t> data);
    UsbOutcome ControlIn(uint8_t request, uint16_t value, uint16_t index, std::span<uint8_t> buffer,
                         size_t& transferred);

    // What tests look at and steer: the RAM from kRamBase, the entry point the program was started at.
    std::vector<uint8_t>& Ram() { return m_ram; }
    std::optional<uint32_t> StartedAt() const { return m_startedAt; }
    // Makes every read-back deliver this byte flipped at RAM offset `offset` (a failing RAM cell).
    void CorruptReadsAt(std::optional<size_t> offset) { m_corruptAt = offset; }

private:
    bool InRam(uint32_t address, size_t length) const
    {
        return address >= kRamBase && address - kRamBase <= kRamSize &&
               length <= kRamSize - (address - kRamBase);
    }

    std::vector<uint8_t> m_ram;
    std::optional<uint32_t> m_startedAt;
    std::optional<size_t> m_corruptAt;
};

} // namespace zpSim
