// A PCI Express board that fails at any driver request, in any of the ways a driver request can
// fail: every call either fails or gives what the board holds (the wire and trigger calls, which
// answer 0 whatever happens, give zeroed words instead of stale or misplaced ones), nothing waits
// for ever, nothing stays open, a pulled board is dropped by the scan and not by the realm's
// notifications, and the board works again afterwards.
#include "FaultSweep.h"

#include "platform/messages.h"
#include "platform/pcie.h"
#include "platform/sim/pciedriver.h"
#include "sim/pcie/pcieboard.h"
#include "zpCPCITavrel.h"
#include "zpCTavrel.h"
#include "zpPCIeSimBoard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace
{

using Bytes = std::vector<uint8_t>;
using Words = std::array<uint32_t, zpSim::LoopbackDesign::kWords>;
using zpFaultSweep::Fault;
using zpFaultSweep::Outcome;

constexpr uint32_t kSeed = zpFaultSweep::kSweepSeed;
constexpr int32_t kPipeBytes = 4096;
constexpr const char* kDeviceId = "Simulated board";

// Wire-in i as the scenario sets it: unlike its neighbours, the seeded values and all ones.
uint32_t WireIn(size_t i)
{
    return 0x5A000000u + static_cast<uint32_t>(i) * 0x010101u;
}

// Hands every request to the board, which the sweep keeps after the driver let go of it, so
// that what a call did can still be checked once the fault unplugged it.
class KeptBoard : public zpSim::PciePersonality
{
public:
    explicit KeptBoard(std::shared_ptr<zpSim::PcieBoard> board) : m_board(std::move(board)) {}
    bool ReadMemory(uint32_t window, uint32_t offset, uint32_t width, uint32_t& value) override
    {
        return m_board->ReadMemory(window, offset, width, value);
    }
    bool WriteMemory(uint32_t window, uint32_t offset, uint32_t value) override
    {
        return m_board->WriteMemory(window, offset, value);
    }
    std::optional<uint64_t> Configure(std::span<const uint8_t> data) override
    {
        return m_board->Configure(data);
    }
    std::optional<zpSim::DmaCompletion> StartDma(std::span<uint8_t> buffer, uint32_t mode) override
    {
        return m_board->StartDma(buffer, mode);
    }
    void StayBusy() override { m_board->StayBusy(); }

private:
    std::shared_ptr<zpSim::PcieBoard> m_board;
};

// The rule that makes `fault` strike the request at `index` of a recorded log: the same request
// code, after as many of those as went before it. A short transfer or an unplug lets half through:
// half the data of a configuration or DMA request, half the answer of any other.
zpSim::PcieFaultRule RuleAt(const std::vector<zpSim::LoggedRequest>& log, size_t index, Fault fault)
{
    const zpSim::LoggedRequest& target = log[index];
    zpSim::PcieFaultRule rule;
    rule.request = static_cast<int>(target.request);
    for (size_t i = 0; i < index; ++i)
        rule.skip += log[i].request == target.request ? 1 : 0;
    if (target.request == zpPlatform::PCIE_REQUEST_CONFIGURE_FPGA)
        rule.bytes = target.In32(0) / 2;
    else if (target.request == zpPlatform::PCIE_REQUEST_DMA_TRANSFER)
        rule.bytes = target.In32(8) / 2 & ~7u;
    else
        rule.bytes = static_cast<uint32_t>(target.in.size() / 2);
    switch (fault)
    {
    case Fault::Stall:
        rule.fault = zpSim::PcieFaultKind::Fail;
        break;
    case Fault::Timeout:
        rule.fault = zpSim::PcieFaultKind::Timeout;
        break;
    case Fault::ShortTransfer:
        rule.fault = zpSim::PcieFaultKind::ShortTransfer;
        break;
    case Fault::BusyForever:
        rule.fault = zpSim::PcieFaultKind::BusyForever;
        break;
    case Fault::Unplug:
        rule.fault = zpSim::PcieFaultKind::UnplugMidRequest;
        break;
    }
    return rule;
}

// Every word either `now` or `before`: a write that failed may leave the old word, never another's.
bool OldOrNew(const Words& board, const Words& before, const Words& now)
{
    for (size_t i = 0; i < board.size(); ++i)
        if (board[i] != before[i] && board[i] != now[i])
            return false;
    return true;
}

// A user's session with the board, ending with the device still open as its window holds it.
std::unique_ptr<zpCTavrel> Scenario(const std::string& bitstream, zpSim::PcieBoard& board,
                                    const std::string& serial, Outcome& out)
{
    std::unique_ptr<zpCTavrelImpl> impl = zpCTavrel::OpenImplementation(serial);
    out.Answer("open", impl != nullptr);
    if (!impl)
        return nullptr;
    zpCTavrelImpl& kind = *impl;
    auto device = std::make_unique<zpCTavrel>(std::move(impl));

    // An EEPROM read that failed leaves a text empty, never cut short.
    zpTDeviceInfo info{};
    int32_t code = device->GetDeviceInfo(&info);
    out.Call("information", code,
             info.productID == ZP_PRODUCT_QB3100LX45 &&
                 (info.serialNumber[0] == 0 || std::string(info.serialNumber) == serial) &&
                 (info.deviceID[0] == 0 || std::string(info.deviceID) == kDeviceId));

    code = device->ConfigureFPGA(bitstream);
    out.Call("configure", code, board.Design() && board.Design()->Design().wireInSeed == kSeed);
    const bool enabled = device->IsTavrelEnabled();
    out.Answer("host interface", enabled, !enabled || board.Design());

    // Without a design nothing answers in the host interface: the window reads all ones.
    auto design = [&]() -> zpSim::LoopbackDesign* { return board.Design(); };
    const Words before = design() ? design()->WireIns() : Words{};
    Words set{};
    for (size_t i = 0; i < set.size(); ++i)
    {
        set[i] = WireIn(i);
        device->SetWireInValue(static_cast<int32_t>(i), set[i]);
    }
    code = device->UpdateWireIns();
    out.Call("wire-ins", code, !design() || OldOrNew(design()->WireIns(), before, set));

    out.Call("trigger-in", device->ActivateTriggerIn(0x41, 5));

    code = device->UpdateWireOuts();
    bool same = !design() || OldOrNew(design()->WireIns(), before, set);
    for (size_t i = 0; same && i < set.size(); ++i)
    {
        const uint32_t word = device->GetWireOutValue(static_cast<int32_t>(0x20 + i));
        same = word == 0 || word == (design() ? design()->WireOuts()[i] : 0xFFFFFFFF);
    }
    out.Call("wire-outs", code, same);

    // A trigger shows once, in its own word, whichever capture took it.
    auto onlyOurs = [&]
    {
        bool clean = true;
        for (int32_t e = 0x60; clean && e < 0x80; ++e)
        {
            const uint32_t word = device->GetTriggerOutVector(e);
            clean = (word & ~(e == 0x61 ? 1u << 5 : 0u)) == 0 || (!design() && word == 0xFFFFFFFF);
        }
        return clean;
    };
    code = device->UpdateTriggerOuts();
    const bool first = design() && device->IsTriggered(0x61, 1u << 5);
    out.Call("trigger-outs", code, onlyOurs());
    code = device->UpdateTriggerOuts();
    out.Call("trigger-outs again", code, onlyOurs() && !(first && device->IsTriggered(0x61, 1u << 5)));

    // Twice the bytes written come back: what went in, once, then the design's counter pattern.
    const Bytes sent = zpFaultSweep::Pattern(kPipeBytes, 3);
    const int32_t written = device->WriteToPipeIn(0x80, kPipeBytes, sent.data());
    out.Call("pipe-in", written, written == kPipeBytes);
    Bytes read(2 * kPipeBytes);
    code = device->ReadFromPipeOut(0xA0, static_cast<int32_t>(read.size()), read.data());
    Bytes loopback = sent;
    for (size_t c = 0; c < static_cast<size_t>(kPipeBytes); ++c)
        loopback.push_back(static_cast<uint8_t>((c / 4) >> (8 * (c % 4))));
    out.Call("pipe-out", code,
             code == static_cast<int32_t>(read.size()) &&
                 (written == kPipeBytes ? read == loopback : zpFaultSweep::IsLoopbackOf(read, sent)));

    // The kind has no registers: a batch is refused without a request.
    std::vector<zpTRegisterEntry> batch = {{0x10, 0x11110000}, {0x20, 0x22220000}};
    const int32_t writes = kind.WriteRegisters(batch);
    const int32_t reads = kind.ReadRegisters(batch);
    out.Answer("register batch",
               writes == zpCTavrelTypes::UnsupportedFeature && reads == zpCTavrelTypes::UnsupportedFeature);
    return device;
}

class PcieFaultSweep : public testing::Test
{
protected:
    zpFaultSweep::SoleKind m_kind{zpInstallPCIeKind};
    zpFaultSweep::DesignFile m_design{"pciesweep", zpFaultSweep::SweepDesign()};
};

TEST_F(PcieFaultSweep, EveryFaultAtEveryRequestFailsCleanlyOrCompletesCorrectly)
{
    const std::string serial = "SWEEPPCI01";
    const std::string& bitstream = m_design.path;
    zpSim::SimPcieDriver driver;
    zpPlatform::ScopedPcieDriverBackend useDriver(driver);
    zpSim::SimBus usb; // the realm's USB side: no board there
    zpPlatform::ScopedUsbBackend useUsb(usb);
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock(clock);
    zpFaultSweep::HangGuard guard(clock);
    zpFaultSweep::RealmReports realm;
    zpCTavrelManagerImplLocal local(realm);
    local.StartMonitoring();

    std::shared_ptr<zpSim::PcieBoard> board;
    auto plug = [&]
    {
        board = zpMakePCIeSimBoard(ZP_PRODUCT_QB3100LX45, serial);
        return driver.Plug(std::make_unique<KeptBoard>(board));
    };
    // The requests of one run, without the removal pass's and the scan's.
    std::vector<zpSim::LoggedRequest> log;
    // A session, then what the main window's scan does: a listed device that no longer answers
    // loses its window, and the enumeration lists what is present.
    // Only the runs that are compared with the recording keep their requests' buffers.
    auto session = [&](zpSim::PcieBoardId id, Outcome& out, bool expectPresent, bool logged)
    {
        driver.ClearLog();
        driver.SetLogContents(logged);
        std::unique_ptr<zpCTavrel> device = Scenario(bitstream, *board, serial, out);
        log = driver.LogOf(id);
        driver.SetLogContents(false);
        driver.ClearFaults();
        if (device)
        {
            EXPECT_EQ(device->IsOpen(), driver.IsPlugged(id)) << "the scan's removal pass";
            device->Close();
        }
        EXPECT_EQ(driver.OpenHandleCount(), 0u) << "handles left open after closing";
        zpCTavrel scanner;
        const int32_t count = scanner.EnumerateDevices();
        bool listed = false;
        for (int32_t i = 0; i < count; ++i)
            listed = listed || scanner.GetEnumeratedSerial(i) == serial;
        EXPECT_EQ(listed, expectPresent) << "the scan's enumeration";
        EXPECT_EQ(driver.OpenHandleCount(), 0u);
    };

    zpSim::PcieBoardId id = plug();
    guard.Begin("the recording");
    Outcome recorded;
    session(id, recorded, true, true);
    EXPECT_TRUE(recorded.AllSucceeded()) << recorded.Trail();
    const std::vector<zpSim::LoggedRequest> recording = log;

    zpFaultSweep::SweepFigures figures;
    figures.requests = recording.size();
    for (size_t n = 0; n < recording.size(); ++n)
    {
        for (const Fault fault : zpFaultSweep::kFaults)
        {
            const std::string running = std::string(zpFaultSweep::FaultName(fault)) + " at request " +
                                        std::to_string(n) + " (" + recording[n].ToString().substr(0, 40) +
                                        ")";
            SCOPED_TRACE(running);
            ++figures.runs;
            driver.Unplug(id);
            id = plug();
            zpPlatform::DispatchPendingMessages();
            guard.Begin(running);
            driver.InjectFault(id, RuleAt(recording, n, fault));

            const bool unplugged = fault == Fault::Unplug;
            Outcome outcome;
            // A hung board cannot give its serial number to the scan.
            session(id, outcome, !unplugged && fault != Fault::BusyForever, true);
            figures.longestWaitMs = std::max(figures.longestWaitMs, guard.Waited());
            const std::string wrong = outcome.WrongSuccesses();
            EXPECT_TRUE(wrong.empty()) << wrong << outcome.Trail();
            EXPECT_TRUE(log.size() > n && log[n].request == recording[n].request)
                << "the run left the recorded path before its fault";
            EXPECT_EQ(driver.IsPlugged(id), !unplugged);
            zpPlatform::DispatchPendingMessages();
            EXPECT_TRUE(realm.added.empty() && realm.removed.empty())
                << "the realm reports no PCI Express board coming or going";

            // A board whose logic hung is powered off and on again, as is one that was pulled.
            if (unplugged || fault == Fault::BusyForever)
            {
                driver.Unplug(id);
                id = plug();
            }
            guard.Begin(running + ", then again");
            Outcome again;
            session(id, again, true, false);
            EXPECT_TRUE(again.AllSucceeded()) << "the scenario after the fault: " << again.Trail();
        }
    }
    local.StopMonitoring();
    EXPECT_GT(figures.requests, 100u);
    zpFaultSweep::ReportFigures("PCI Express sweep", figures);
}

} // namespace
