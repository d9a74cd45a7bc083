#pragma once
// What a simulated board's firmware does with the traffic it gets. One personality per kind of
// board; the bus handles everything a USB controller answers by itself (descriptors, speed,
// handles, time-out policies, faults and the log) and passes the rest here.

#include "platform/usb.h"

#include <cstdint>
#include <span>

namespace zpSim
{

class SimBus;
using BoardId = uint32_t;

enum class TransferStatus
{
    Ok,
    Stall,   // the board refused the request
    Timeout, // the board did not answer in time (a bulk IN with no data, a busy pipe)
};

struct TransferResult
{
    TransferStatus status = TransferStatus::Ok;
    uint32_t length = 0; // bytes moved, also before a failure
};

class UsbPersonality
{
public:
    virtual ~UsbPersonality() = default;

    // Called once when the board is plugged, so a personality that re-enumerates or unplugs
    // itself can reach the bus. The bus outlives every board on it.
    virtual void Attached(SimBus& bus, BoardId board) {}

    // A vendor or class request. `data` is the data stage: the bytes sent (OUT) or the buffer to
    // fill (IN), setup.length bytes long.
    virtual TransferResult Control(const zpPlatform::UsbSetupPacket& setup, std::span<uint8_t> data) = 0;
    virtual TransferResult BulkOut(uint8_t pipeId, std::span<const uint8_t> data) = 0;
    virtual TransferResult BulkIn(uint8_t pipeId, std::span<uint8_t> buffer) = 0;
    virtual void PipeReset(uint8_t pipeId) {}
    // From now on every busy state the board's protocol has (a flash still erasing, an FPGA still
    // configuring, data not yet taken) stays set and never clears, as on a board whose logic hung.
    // Only a new board (a replug) clears it. A board without busy states ignores it.
    virtual void StayBusy() {}
};

} // namespace zpSim
