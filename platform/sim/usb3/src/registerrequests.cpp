/*
 * Carries out register writes at once and register reads in two steps: Out keeps the block of
 * addresses, and In looks them up and answers with the values. The pending batch and its count are
 * the only state between the two calls.
 */
#include "sim/usb3/registerrequests.h"

#include "sim/common/bytes.h"
#include "sim/usb3/usb3wire.h"

#include <algorithm>

namespace zpSim
{

UsbOutcome RegisterRequests::Out(uint8_t request, uint16_t value, uint16_t index,
                                 std::span<const uint8_t> data, LoopbackDesign* design)
{
    // Either limit fills the block: 32 pairs of 8 bytes or 64 addresses of 4.
    const size_t most = request == Usb3Wire::REQ_WRITE_REGISTERS ? 32 : 64;
    if ((request != Usb3Wire::REQ_WRITE_REGISTERS && request != Usb3Wire::REQ_READ_REGISTERS) || value != 0 ||
        index == 0 || index > most || data.size() != kBlock || !design)
        return UsbOutcome::Stall;
    if (request == Usb3Wire::REQ_WRITE_REGISTERS)
    {
        // index pairs of (address, data)
        for (size_t i = 0; i < index; ++i)
            design->WriteRegister(zpGetLE32(data.data() + 8 * i), zpGetLE32(data.data() + 8 * i + 4));
        return UsbOutcome::Ok;
    }
    m_batch.assign(data.begin(), data.end());
    m_count = index;
    return UsbOutcome::Ok;
}

UsbOutcome RegisterRequests::In(uint16_t value, uint16_t index, std::span<uint8_t> buffer,
                                size_t& transferred, const LoopbackDesign* design)
{
    // The index must repeat the count given to Out. A refusal leaves the batch pending.
    if (value != 1 || index != m_count || index == 0 || buffer.size() != kBlock || !design)
        return UsbOutcome::Stall;
    // Each value overwrites its own address; words past m_count go back as they were sent.
    for (size_t i = 0; i < m_count; ++i)
        zpPutLE32(m_batch.data() + 4 * i, design->ReadRegister(zpGetLE32(m_batch.data() + 4 * i)));
    std::copy(m_batch.begin(), m_batch.end(), buffer.begin());
    // A second In without a new Out is now refused.
    m_count = 0;
    transferred = buffer.size();
    return UsbOutcome::Ok;
}

} // namespace zpSim
