/*
 * Answers a single vendor request, 0xA0, that writes RAM, reads it back or, when sent without
 * data, records an entry point as the started address.
 */
#include "sim/usb3/usb3controller.h"

#include <algorithm>

namespace zpSim
{

namespace
{

constexpr uint8_t kRamRequest = 0xA0;

uint32_t Address(uint16_t value, uint16_t index)
{
    // The index supplies the upper half: index 0x4000 with value 0x0100 gives 0x40000100.
    return uint32_t{index} << 16 | value;
}

} // namespace

UsbOutcome Usb3Controller::ControlOut(uint8_t request, uint16_t value, uint16_t index,
                                      std::span<const uint8_t> data)
{
    const uint32_t address = Address(value, index);
    if (request != kRamRequest || data.size() > kMaxChunk)
        return UsbOutcome::Stall;
    if (data.empty())
    {
        // No data: run the program from this entry point.
        if (!InRam(address, 1))
            return UsbOutcome::Stall;
        m_startedAt = address;
        return UsbOutcome::Ok;
    }
    // This check has to come before the subtraction of kRamBase, which would wrap for a lower
    // address.
    if (!InRam(address, data.size()))
        return UsbOutcome::Stall;
    std::copy(data.begin(), data.end(), m_ram.begin() + (address - kRamBase));
    return UsbOutcome::Ok;
}

UsbOutcome Usb3Controller::ControlIn(uint8_t request, uint16_t value, uint16_t index,
                                     std::span<uint8_t> buffer, size_t& transferred)
{
    const uint32_t address = Address(value, index);
    if (request != kRamRequest || buffer.empty() || buffer.size() > kMaxChunk ||
        !InRam(address, buffer.size()))
        return UsbOutcome::Stall;
    const size_t offset = address - kRamBase;
    std::copy_n(m_ram.begin() + offset, buffer.size(), buffer.begin());
    // m_corruptAt counts from the start of RAM. The flipped bit appears in the reply alone, so the
    // stored byte stays as written.
    if (m_corruptAt && *m_corruptAt >= offset && *m_corruptAt < offset + buffer.size())
        buffer[*m_corruptAt - offset] ^= 0x01;
    transferred = buffer.size();
    return UsbOutcome::Ok;
}

} // namespace zpSim
