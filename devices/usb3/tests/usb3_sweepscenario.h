#pragma once
// A user's session with a USB 3.0 board for the fault sweeps: every call of it is checked against
// what the simulated board's firmware holds, so a call that reports success with a wrong result
// shows, whichever back end carries the transfers.
#include "FaultSweep.h"

#include "sim/common/bitstream.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpUsb3SimBoard.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zpUsb3Sweep
{

using zpFaultSweep::IsLoopbackOf;
using zpFaultSweep::Outcome;
using zpFaultSweep::Pattern;
using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kSeed = zpFaultSweep::kSweepSeed;
inline constexpr uint32_t kWireIn = 0xA5A50003;
inline constexpr uint32_t kFlashAddress = 16 * 65536; // the first user sector
inline constexpr int32_t kPipeBytes = 4096;

// `prepare` sets the opened device up without a request (a back end's time-outs).
inline void Scenario(const std::string& bitstream, zpSim::UsbPersonality* firmware, const std::string& serial,
                     Outcome& out, const std::function<void(zpCTavrel&)>& prepare = {})
{
    auto* fw = static_cast<zpSim::Usb3Firmware*>(firmware);
    std::unique_ptr<zpCTavrelImpl> impl = zpCTavrel::OpenImplementation(serial);
    out.Answer("open", impl != nullptr);
    if (!impl)
        return;
    zpCTavrel device(std::move(impl));
    if (prepare)
        prepare(device);

    // A handshake that failed leaves the information partly filled, never wrong.
    zpTDeviceInfo info{};
    int32_t code = device.GetDeviceInfo(&info);
    out.Call("information", code,
             info.productID == ZP_PRODUCT_QB4100K160T &&
                 (info.serialNumber[0] == 0 || std::string(info.serialNumber) == serial) &&
                 (info.usbSpeed == 0 || info.usbSpeed == ZP_USBSPEED_SUPER));

    code = device.ConfigureFPGA(bitstream);
    out.Call("configure", code, fw->Design() && fw->Design()->Design().wireInSeed == kSeed);

    device.SetWireInValue(0x03, kWireIn);
    code = device.UpdateWireIns();
    out.Call("wire-ins", code, fw->Design() && fw->Design()->WireIns()[3] == kWireIn);

    zpFaultSweep::CheckLoopbackReadSide(device, fw->Design(), kPipeBytes, out);

    zpFaultSweep::CheckRegisterBatch(
        device.GetUsb3Implementation(), [&] { return fw->Design(); }, out);
    zpFaultSweep::CheckSystemFlash(device, fw->SystemFlash(), kFlashAddress, out);

    device.Close();
    out.Answer("closed", !device.IsOpen());
}

} // namespace zpUsb3Sweep
