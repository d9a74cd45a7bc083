#pragma once
// A user's session with a USB 3.0 board for the fault sweeps: every call of it is checked against
// what the simulated board's firmware holds, so a call that reports success with a wrong result
// shows, whichever back end carries the transfers.
#include "FaultSweep.h"

#include "sim/usb3/bitstream.h"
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

inline constexpr uint32_t kSeed = 0xC0DE0000;
inline constexpr uint32_t kWireIn = 0xA5A50003;
inline constexpr uint32_t kFlashAddress = 16 * 65536; // the first user sector
inline constexpr int32_t kPipeBytes = 4096;

inline zpSim::SimDesign SweepDesign()
{
    zpSim::SimDesign design;
    design.wireInSeed = kSeed;
    return design;
}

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

    zpCUsb3Tavrel* usb3 = device.GetUsb3Implementation();
    const std::vector<zpTRegisterEntry> registers = {
        {0x10, 0x11110000}, {0x20, 0x22220000}, {0x30, 0x33330000}};
    code = usb3 ? usb3->WriteRegisters(registers) : -8;
    bool same = fw->Design() != nullptr;
    for (const auto& r : registers)
        same = same && fw->Design()->ReadRegister(r.address) == r.data;
    out.Call("register writes", code, same);
    std::vector<zpTRegisterEntry> back = {{0x10, 0xDEAD}, {0x20, 0xDEAD}, {0x30, 0xDEAD}};
    code = usb3 ? usb3->ReadRegisters(back) : -8;
    same = fw->Design() != nullptr;
    for (const auto& r : back)
        same = same && fw->Design()->ReadRegister(r.address) == r.data;
    out.Call("register reads", code, same);

    auto flash = [&](size_t length)
    {
        Bytes held(length);
        fw->SystemFlash().Read(kFlashAddress, held);
        return held;
    };
    code = device.FlashEraseSector(kFlashAddress);
    out.Call("flash erase", code, flash(65536) == Bytes(65536, 0xFF));
    const Bytes page = Pattern(512, 9);
    code = device.FlashWrite(kFlashAddress, 512, page.data());
    out.Call("flash write", code, flash(512) == page);
    Bytes got(512);
    code = device.FlashRead(kFlashAddress, 512, got.data());
    out.Call("flash read", code, flash(512) == got);

    device.Close();
    out.Answer("closed", !device.IsOpen());
}

} // namespace zpUsb3Sweep
