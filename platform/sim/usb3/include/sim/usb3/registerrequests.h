#pragma once
// The register requests of the firmware of the boards with a USB 3.0 controller, the TRX boards'
// included. 0xC9 writes up to 32 pairs of (address, data); 0xCA takes up to 64 addresses in its out
// half, and its in half gives their values in place of them. Each request moves one block of 256
// bytes, little-endian words, and is refused while no design with a host interface answers.

#include "sim/common/loopbackdesign.h"
#include "sim/usb3/outcome.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zpSim
{

class RegisterRequests
{
public:
    static constexpr size_t kBlock = 256;

    // The out halves, 0xC9 and 0xCA, on the design that answers (null while none does).
    UsbOutcome Out(uint8_t request, uint16_t value, uint16_t index, std::span<const uint8_t> data,
                   LoopbackDesign* design);
    // The in half of 0xCA: the values of the addresses its out half gave.
    UsbOutcome In(uint16_t value, uint16_t index, std::span<uint8_t> buffer, size_t& transferred,
                  const LoopbackDesign* design);

private:
    std::vector<uint8_t> m_batch; // addresses of the pending register read
    uint16_t m_count = 0;
};

} // namespace zpSim
