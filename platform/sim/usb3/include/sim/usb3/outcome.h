#pragma once
// What a simulated USB 3.0 controller answers to one transfer, and how that reaches the bus.

#include "platform/sim/personality.h"

#include <cstddef>

namespace zpSim
{

// Outcome of one transfer as the board's side sees it.
enum class UsbOutcome
{
    Ok,      // done (an IN transfer may deliver fewer bytes than asked: a short packet)
    Stall,   // the board refused the request
    Timeout, // the board never answered (NAK until the host gives up)
};

inline TransferResult ResultOf(UsbOutcome outcome, size_t transferred)
{
    switch (outcome)
    {
    case UsbOutcome::Ok:
        return {TransferStatus::Ok, static_cast<uint32_t>(transferred)};
    case UsbOutcome::Stall:
        return {TransferStatus::Stall, static_cast<uint32_t>(transferred)};
    default:
        return {TransferStatus::Timeout, static_cast<uint32_t>(transferred)};
    }
}

// The vendor request of a setup packet: OUT carries `data`, IN fills it and sets `transferred`.
// Anything but a vendor request is refused.
template <class Controller>
TransferResult DispatchVendorRequest(Controller& controller, const zpPlatform::UsbSetupPacket& setup,
                                     std::span<uint8_t> data)
{
    size_t transferred = 0;
    if (setup.requestType == 0x40)
        return ResultOf(controller.ControlOut(setup.request, setup.value, setup.index, data), data.size());
    if (setup.requestType == 0xC0)
    {
        const UsbOutcome outcome =
            controller.ControlIn(setup.request, setup.value, setup.index, data, transferred);
        return ResultOf(outcome, transferred);
    }
    return {TransferStatus::Stall, 0};
}

} // namespace zpSim
