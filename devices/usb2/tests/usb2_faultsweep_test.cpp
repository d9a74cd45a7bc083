// A USB 2.0 board that fails at any request, in any of the ways the bus can fail: every call
// either fails, or gives what the board holds, or (for the calls that answer 0 whatever their
// transfer gave) leaves zeros where the failed reply would have been; nothing waits for ever,
// nothing stays open, and the board works again afterwards. Both firmware generations take part:
// the endpoint requests and block transfers of the newer one, the command stream of the older.
#include "FaultSweep.h"

#include "sim/common/bitstream.h"
#include "sim/usb2/usb2firmware.h"
#include "zpCPLL22150.h"
#include "zpCPLL22393.h"
#include "zpCTavrel.h"
#include "zpCUsbTavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb2SimBoard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>

namespace
{

using Bytes = std::vector<uint8_t>;
using zpFaultSweep::Outcome;

constexpr uint32_t kSeed = zpFaultSweep::kSweepSeed;
constexpr uint32_t kWireIn = 0xA5A3;
constexpr int32_t kPipeBytes = 4096;
constexpr uint32_t kTriggerBit = 5;
const std::string kDeviceId = "Swept board";

struct Board
{
    const char* name;
    int32_t product;
    uint8_t firmwareMajor;
    uint8_t firmwareMinor;
    const char* serial;
};

// The transfers a call made, from the length the board's log had before it.
class Since
{
public:
    explicit Since(const zpFaultSweep::Session& session)
        : m_session(session), m_from(session.bus.LogOf(session.board).size())
    {
    }
    // Whether the call's traffic failed anywhere: a transfer refused, cut short or lost with the
    // board.
    bool Faulted() const
    {
        if (!m_session.Plugged())
            return true;
        const auto log = m_session.bus.LogOf(m_session.board);
        for (size_t i = m_from; i < log.size(); ++i)
            if (!log[i].ok || log[i].data.size() != log[i].requested)
                return true;
        return false;
    }

private:
    const zpFaultSweep::Session& m_session;
    size_t m_from;
};

std::string StoredDeviceId(zpSim::Usb2Firmware& fw)
{
    const char* at = reinterpret_cast<const char*>(fw.Eeprom().data() + fw.Config().deviceIdEepromAddress);
    return std::string(at, strnlen(at, 32));
}

template <typename Image, typename Model> Bytes ImageOf(const Model& pll)
{
    Image image{};
    pll.GetProgrammingInfo(image);
    return Bytes(image.begin(), image.end());
}

// The two clock chips: their models, images, the device's calls for them and the reference the
// board feeds the chip, which every read gives the model.
struct Chip22150
{
    using Model = zpCPLL22150;
    using Image = zpTPLL22150ProgramInfo;
    static constexpr auto readEeprom = &zpCTavrel::GetEepromPLL22150Configuration;
    static constexpr auto program = &zpCTavrel::SetPLL22150Configuration;
    static constexpr auto read = &zpCTavrel::GetPLL22150Configuration;
    static void Reference(Model& pll) { pll.SetReference(48.0, true); }
};

struct Chip22393
{
    using Model = zpCPLL22393;
    using Image = zpTPLL22393ProgramInfo;
    static constexpr auto readEeprom = &zpCTavrel::GetEepromPLL22393Configuration;
    static constexpr auto program = &zpCTavrel::SetPLL22393Configuration;
    static constexpr auto read = &zpCTavrel::GetPLL22393Configuration;
    static void Reference(Model& pll) { pll.SetReference(48.0); }
};

template <typename Chip> Bytes ImageOf(const typename Chip::Model& pll)
{
    typename Chip::Image image{};
    pll.GetProgrammingInfo(image);
    return Bytes(image.begin(), image.end());
}

// The model a read of `image` gives.
template <typename Chip> Bytes Decoded(std::span<const uint8_t> image)
{
    typename Chip::Image bytes{};
    std::copy_n(image.begin(), bytes.size(), bytes.begin());
    typename Chip::Model pll;
    pll.InitFromProgrammingInfo(bytes);
    Chip::Reference(pll);
    return ImageOf<Chip>(pll);
}

// The stored image read into a model, a changed image programmed into the chip, and the chip's
// image read back.
template <typename Chip> void ClockChip(zpCTavrel& device, const zpFaultSweep::Session& session, Outcome& out)
{
    auto& fw = *static_cast<zpSim::Usb2Firmware*>(session.firmware);
    const std::span<const uint8_t> stored(fw.Eeprom().data() + fw.Config().pllEepromAddress,
                                          sizeof(typename Chip::Image));
    typename Chip::Model pll;
    int32_t code = (device.*Chip::readEeprom)(pll);
    out.Call("clock chip from the EEPROM", code, ImageOf<Chip>(pll) == Decoded<Chip>(stored));

    pll.SetOutputEnable(1, true);
    const Since programming(session);
    code = (device.*Chip::program)(pll);
    out.Call("clock chip programmed", code,
             fw.ClockChipImage() == ImageOf<Chip>(pll) || programming.Faulted());

    typename Chip::Model back;
    code = (device.*Chip::read)(back);
    out.Call("clock chip read", code, ImageOf<Chip>(back) == Decoded<Chip>(fw.ClockChipImage()));
}

void Scenario(const Board& board, const std::string& bitstream, const zpFaultSweep::Session& session,
              Outcome& out)
{
    auto* fw = static_cast<zpSim::Usb2Firmware*>(session.firmware);
    const std::string& serial = session.serial;
    std::unique_ptr<zpCTavrelImpl> impl = zpCTavrel::OpenImplementation(serial);
    out.Answer("open", impl != nullptr);
    if (!impl)
        return;
    zpCTavrel device(std::move(impl));

    // An information step cut short leaves the record partly filled, never wrong.
    zpTDeviceInfo info{};
    int32_t code = device.GetDeviceInfo(&info);
    const std::string deviceId = zpFieldText(info.deviceID);
    out.Call("information", code,
             info.productID == board.product &&
                 (info.serialNumber[0] == 0 || std::string(info.serialNumber) == serial) &&
                 (info.usbSpeed == ZP_USBSPEED_UNKNOWN || info.usbSpeed == ZP_USBSPEED_HIGH) &&
                 (info.deviceMajorVersion == -1 || info.deviceMajorVersion == board.firmwareMajor) &&
                 StoredDeviceId(*fw).starts_with(deviceId));

    code = device.ConfigureFPGA(bitstream);
    out.Call("configure", code, fw->Design() && fw->Design()->Design().wireInSeed == kSeed);
    const bool enabled = device.IsTavrelEnabled();
    out.Answer("host interface", enabled, !enabled || fw->Design());

    // Wires and triggers answer 0 whatever their transfers gave: what they sent either arrived or
    // its transfer failed, and what they read is the board's or, after a failed transfer, zero.
    const uint32_t mask = fw->Config().width == 16 ? 0xFFFF : 0xFF;
    device.SetWireInValue(0x03, kWireIn);
    const Since wireIns(session);
    code = device.UpdateWireIns();
    out.Call("wire-ins", code,
             (fw->Design() && fw->Design()->WireIns()[3] == (kWireIn & mask)) || wireIns.Faulted());

    const Since wireOuts(session);
    code = device.UpdateWireOuts();
    bool fromBoard = fw->Design() != nullptr;
    bool zero = true;
    for (int32_t i = 0; i < 32; ++i)
    {
        const uint32_t got = device.GetWireOutValue(0x20 + i);
        fromBoard = fromBoard && got == (~fw->Design()->WireIns()[i] & mask);
        zero = zero && got == 0;
    }
    out.Call("wire-outs", code, fromBoard || (zero && wireOuts.Faulted()));

    const Since trigger(session);
    code = device.ActivateTriggerIn(0x41, kTriggerBit);
    out.Call("trigger-in", code);
    const bool triggered = !trigger.Faulted();
    const Since triggerOuts(session);
    code = device.UpdateTriggerOuts();
    bool expected = true;
    zero = true;
    for (int32_t e = 0x60; e < 0x80; ++e)
    {
        const uint32_t got = device.GetTriggerOutVector(e);
        expected = expected && got == (e == 0x61 && triggered ? 1u << kTriggerBit : 0u);
        zero = zero && got == 0;
    }
    out.Call("trigger-outs", code, expected || (zero && triggerOuts.Faulted()));

    const Bytes sent = zpFaultSweep::Pattern(kPipeBytes, 3);
    const int32_t written = device.WriteToPipeIn(0x80, kPipeBytes, sent.data());
    out.Call("pipe-in", written, written == kPipeBytes);
    Bytes read(kPipeBytes);
    code = device.ReadFromPipeOut(0xA0, kPipeBytes, read.data());
    out.Call("pipe-out", code,
             code == kPipeBytes &&
                 (written == kPipeBytes ? read == sent : zpFaultSweep::IsLoopbackOf(read, sent)));

    code = device.SetDeviceID(kDeviceId);
    out.Call("device ID", code, StoredDeviceId(*fw) == kDeviceId);

    if (fw->Config().pllImageLength == PLL22393_PROGRAM_LENGTH)
        ClockChip<Chip22393>(device, session, out);
    else
        ClockChip<Chip22150>(device, session, out);

    device.Close();
    out.Answer("closed", !device.IsOpen());
}

class Usb2FaultSweep : public testing::Test
{
protected:
    zpFaultSweep::SoleKind m_kind{zpInstallUsb2Kind};
    zpFaultSweep::DesignFile m_design{"usb2sweep", zpFaultSweep::SweepDesign()};
    const std::string& bitstream = m_design.path;
};

TEST_F(Usb2FaultSweep, EveryFaultAtEveryRequestFailsCleanlyOrCompletesCorrectly)
{
    const Board boards[] = {
        {"newer firmware", ZP_PRODUCT_QB3300LX45, 3, 0, "SWEEP20001"},
        {"command stream", ZP_PRODUCT_QB1100V2, 2, 0, "SWEEP20002"},
    };
    for (const Board& board : boards)
    {
        SCOPED_TRACE(board.name);
        zpFaultSweep::UsbKind kind;
        kind.make = [&board](const std::string& serial)
        {
            zpTUsb2SimBoardOptions options;
            options.firmwareMajor = board.firmwareMajor;
            options.firmwareMinor = board.firmwareMinor;
            return zpMakeUsb2SimBoard(board.product, serial, options);
        };
        kind.scenario = [this, &board](const zpFaultSweep::Session& session, Outcome& out)
        { Scenario(board, bitstream, session, out); };
        const zpFaultSweep::SweepFigures figures = zpFaultSweep::SweepUsb(kind, board.serial);
        EXPECT_GT(figures.requests, 20u);
        zpFaultSweep::ReportFigures(std::string("USB 2.0 sweep, ") + board.name, figures,
                                    std::string(board.name) + " ");
    }
}

} // namespace
