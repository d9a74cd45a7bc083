// A TRX board that fails at any request, in any of the ways the bus can fail: every call either
// fails or gives what the board holds, nothing waits for ever, nothing stays open, and the board
// works again afterwards. The link FPGA's configuration at opening is part of every run.
#include "FaultSweep.h"

#include "sim/common/bitstream.h"
#include "zpCTavrel.h"
#include "zpCUsbTRX.h"
#include "zpDeviceKinds.h"
#include "zpTrxSimBoard.h"

#include <gtest/gtest.h>

namespace
{

using Bytes = std::vector<uint8_t>;
using zpFaultSweep::IsLoopbackOf;
using zpFaultSweep::Outcome;
using zpFaultSweep::Pattern;

constexpr uint32_t kSeed = zpFaultSweep::kSweepSeed;
constexpr uint32_t kWireIn = 0xA5A50003;
constexpr uint32_t kFlashAddress = 16 * 65536; // the first user sector
constexpr int32_t kPipeBytes = 4096;

class TrxFaultSweep : public testing::Test
{
protected:
    zpFaultSweep::SoleKind m_kind{zpInstallTrxKind};
    // The design file has a file header and ends inside a 256-byte block, so the user FPGA's
    // configuration takes both the block pipe and the padded last block.
    zpFaultSweep::DesignFile m_design{"trxsweep", zpFaultSweep::SweepDesign()};
    const std::string& bitstream = m_design.path;
};

void Scenario(const std::string& bitstream, const zpFaultSweep::Session& session, Outcome& out)
{
    auto* fw = static_cast<zpSim::TrxFirmware*>(session.firmware);
    const std::string& serial = session.serial;
    // Every opening sends the link image, megabytes the sweep need not keep: it looks only at
    // which requests went out.
    session.bus.SetLoggedBytes(64);
    std::unique_ptr<zpCTavrelImpl> impl = zpCTavrel::OpenImplementation(serial);
    // A board whose link FPGA failed stays open; its user FPGA's calls then fail.
    out.Answer("open", impl != nullptr);
    if (!impl)
        return;
    zpCTavrel device(std::move(impl));

    // A handshake that failed leaves the information partly filled, never wrong.
    zpTDeviceInfo info{};
    int32_t code = device.GetDeviceInfo(&info);
    out.Call("information", code,
             info.productID == ZP_PRODUCT_TRXBARE &&
                 (info.serialNumber[0] == 0 || std::string(info.serialNumber) == serial) &&
                 (info.usbSpeed == 0 || info.usbSpeed == ZP_USBSPEED_SUPER));

    code = device.ConfigureFPGA(bitstream);
    zpSim::LoopbackDesign* user = fw->UserDesign();
    out.Call("configure", code, user && user->Design().wireInSeed == kSeed);

    device.SetWireInValue(0x03, kWireIn);
    code = device.UpdateWireIns();
    user = fw->UserDesign();
    out.Call("wire-ins", code, user && user->WireIns()[3] == kWireIn);

    zpFaultSweep::CheckLoopbackReadSide(device, user, kPipeBytes, out);

    zpCUsb3TavrelBase* base = device.GetUsb3BaseImplementation();
    zpFaultSweep::CheckRegisterBatch(
        base ? base->GetTRXImplementation() : nullptr, [&] { return fw->UserDesign(); }, out);
    zpFaultSweep::CheckSystemFlash(device, fw->Controller().SystemFlash(), kFlashAddress, out);

    // No link state outlives the transfer that failed: while the board's link is up, the next
    // call reaches the user FPGA again.
    if (session.Plugged() && fw->LinkUp())
    {
        code = device.UpdateWireOuts();
        // The fault may strike this very call; then the one after it must get through.
        if (code != 0 && session.Plugged())
            code = device.UpdateWireOuts();
        if (session.Plugged())
        {
            EXPECT_EQ(code, 0) << "a board whose link is up is refused: " << out.Trail();
        }
    }

    device.Close();
    out.Answer("closed", !device.IsOpen());
}

TEST_F(TrxFaultSweep, EveryFaultAtEveryRequestFailsCleanlyOrCompletesCorrectly)
{
    zpFaultSweep::UsbKind kind;
    kind.make = [](const std::string& serial) { return zpMakeTrxSimBoard(serial); };
    kind.scenario = [this](const zpFaultSweep::Session& session, Outcome& out)
    { Scenario(bitstream, session, out); };
    // An erase whose polls were cut short has finished by the time the user tries again.
    kind.settle = [](zpSim::UsbPersonality& firmware)
    { static_cast<zpSim::TrxFirmware&>(firmware).Controller().SystemFlash().FinishErase(); };
    const zpFaultSweep::SweepFigures figures = zpFaultSweep::SweepUsb(kind, "SWEEPTRX01");
    EXPECT_GT(figures.requests, 40u);
    zpFaultSweep::ReportFigures("TRX sweep", figures);
}

} // namespace
