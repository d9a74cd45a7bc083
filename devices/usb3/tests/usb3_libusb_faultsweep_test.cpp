// A USB 3.0 board reached through libusb that fails at any request, in each way the umockdev test
// bed can make it fail (a stall, a request the board never answers): every call either fails or
// gives what the board holds, nothing waits for ever, and the board works again afterwards.
#include "usb3_sweepscenario.h"

#include "platform/clock.h"
#include "platform/libusb/backend.h"
#include "platform/libusb/testbed.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

using zpFaultSweep::Fault;
using zpFaultSweep::Outcome;

// The host gives up on a request the board does not answer after this long (real time: libusb
// keeps its own). Short enough to keep the sweep in seconds, long enough that an answered request
// never reaches it on a loaded machine.
constexpr uint32_t kTimeoutMs = 1000;
constexpr Fault kFaults[] = {Fault::Stall, Fault::Timeout};

// The board's own requests in its log: vendor requests and pipe transfers. Pipe resets are carried
// without a fault, and standard requests are left out, as the back end's thread also reads the
// serial descriptor when it hears of the board, at a time of its own.
std::vector<zpSim::LoggedTransfer> Requests(const std::vector<zpSim::LoggedTransfer>& log)
{
    std::vector<zpSim::LoggedTransfer> requests;
    for (const auto& t : log)
    {
        const bool control =
            t.kind == zpSim::TransferKind::ControlOut || t.kind == zpSim::TransferKind::ControlIn;
        if (control ? (t.setup.requestType & 0x60) == 0x40 : t.kind != zpSim::TransferKind::PipeReset)
            requests.push_back(t);
    }
    return requests;
}

class Usb3LibusbFaultSweep : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bed.IsMocked()) << "run the program under tools/with-umockdev.sh (ctest does)";
        zpPlatform::LibusbOptions options;
        options.isBoard = [](uint16_t vendor, uint16_t product)
        { return zpCTavrel::FindUSBDeviceModel(vendor, product) != zpCTavrel::brdUnknown; };
        options.report = [](const std::string&) {};
        options.controlTimeoutMs = kTimeoutMs;
        m_backend = std::make_unique<zpPlatform::LibusbBackend>(std::move(options));
        m_use = std::make_unique<zpPlatform::ScopedUsbBackend>(*m_backend);
    }
    void TearDown() override
    {
        m_use.reset();
        m_backend.reset();
    }

    // A fresh board, as if just plugged, with a serial of its own so that no board the back end
    // may still be letting go of answers for it.
    zpSim::BoardId Plug()
    {
        char serial[16];
        std::snprintf(serial, sizeof serial, "LUSB%06d", ++m_plugged);
        m_serial = serial;
        zpSim::SimulatedBoard made = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, m_serial);
        m_firmware = std::move(made.personality);
        return m_bed.Plug(made.record, std::make_unique<zpFaultSweep::KeptPersonality>(m_firmware));
    }
    void Run(Outcome& outcome)
    {
        zpUsb3Sweep::Scenario(m_design.path, m_firmware.get(), m_serial, outcome,
                              [](zpCTavrel& device)
                              {
                                  if (zpCUsb3Tavrel* usb3 = device.GetUsb3Implementation())
                                      usb3->SetTimeout(kTimeoutMs);
                              });
    }

    zpFaultSweep::SoleKind m_kind{zpInstallUsb3Kind};
    zpFaultSweep::DesignFile m_design{"usb3libusbsweep", zpFaultSweep::SweepDesign()};
    zpSim::UmockdevUsbBus m_bed; // before libusb starts
    zpPlatform::VirtualClock m_clock;
    zpPlatform::ScopedClock m_useClock{m_clock};
    std::shared_ptr<zpSim::UsbPersonality> m_firmware;
    std::string m_serial;

private:
    int m_plugged = 0;
    std::unique_ptr<zpPlatform::LibusbBackend> m_backend;
    std::unique_ptr<zpPlatform::ScopedUsbBackend> m_use;
};

TEST_F(Usb3LibusbFaultSweep, EveryFaultAtEveryRequestFailsCleanlyOrCompletesCorrectly)
{
    const auto started = std::chrono::steady_clock::now();
    zpFaultSweep::HangGuard guard(m_clock);
    zpSim::BoardId board = Plug();
    guard.Begin("the recording");
    Outcome recorded;
    Run(recorded);
    ASSERT_TRUE(recorded.AllSucceeded()) << recorded.Trail();
    const std::vector<zpSim::LoggedTransfer> log = Requests(m_bed.LogOf(board));
    ASSERT_GT(log.size(), 20u);

    size_t runs = 0;
    for (size_t n = 0; n < log.size(); ++n)
    {
        for (const Fault fault : kFaults)
        {
            const std::string running = std::string(zpFaultSweep::FaultName(fault)) + " at request " +
                                        std::to_string(n) + " (" + log[n].ToString().substr(0, 40) + ")";
            SCOPED_TRACE(running);
            ++runs;
            m_bed.Unplug(board);
            board = Plug();
            m_bed.ClearLog();
            guard.Begin(running);
            m_bed.InjectFault(board, zpFaultSweep::RuleAt(log, n, fault));

            Outcome outcome;
            Run(outcome);
            const std::string wrong = outcome.WrongSuccesses();
            EXPECT_TRUE(wrong.empty()) << wrong << outcome.Trail();
            const std::vector<zpSim::LoggedTransfer> faulted = Requests(m_bed.LogOf(board));
            const bool struck = faulted.size() > n && faulted[n].kind == log[n].kind &&
                                faulted[n].setup.request == log[n].setup.request &&
                                faulted[n].pipe == log[n].pipe && !faulted[n].ok;
            EXPECT_TRUE(struck) << "the run left the recorded path before its fault";

            // The same board again: it opens only when the faulted run let go of its interface.
            static_cast<zpSim::Usb3Firmware&>(*m_firmware).SystemFlash().FinishErase();
            guard.Begin(running + ", then again");
            Outcome again;
            Run(again);
            EXPECT_TRUE(again.AllSucceeded()) << "the scenario after the fault: " << again.Trail();
        }
    }
    m_bed.Unplug(board);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("requests", static_cast<int>(log.size()));
    RecordProperty("runs", static_cast<int>(runs));
    std::printf("USB 3.0 sweep through libusb: %zu requests x %zu faults = %zu runs in %.1f s\n", log.size(),
                std::size(kFaults), runs, seconds);
}

} // namespace
