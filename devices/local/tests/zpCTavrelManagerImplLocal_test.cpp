// The local realm against the simulated bus: the initial scan, notifications of boards coming
// and going, the monitoring loop, and the failures of setting monitoring up.

#include "IdleKind.h"
#include "zpCTavrelManagerImplLocal.h"

#include "WinUsbConnection.h"
#include "zpCTavrel.h"
#include "zpCustomDevices.h"
#include "zpCvTavrel.h"
#include "zpDeviceKinds.h"
#include "zpProductTables.h"

#include "platform/clock.h"
#include "platform/debugout.h"
#include "platform/faults.h"
#include "platform/lasterror.h"
#include "platform/messages.h"
#include "platform/sim/bus.h"
#include "platform/sim/generic.h"
#include "platform/system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zpPlatform;
using namespace zpSim;
using testing::ElementsAre;

namespace
{

// A USB kind as the real ones enumerate: every board row of its probe table, asked of the bus.
class ScanningKind : public IdleKind
{
public:
    // The probe table is built once here from the product rows given, for the USB bus only;
    // GetDeviceCount asks the bus with it on each scan.
    explicit ScanningKind(std::span<const zpTProductEntry> table)
    {
        m_probeTable = zpBuildProbeTable(table, zpEProbeBus::Usb);
    }

    int32_t GetDeviceCount() override
    {
        // Each scan starts from an empty list, so the count returned is of the boards on the bus
        // now and not the sum of several scans.
        ClearEnumeration();
        for (const zpTUsbBoardFound& board : EnumerateUsbProducts(m_probeTable))
            AddEnumeratedDevice(board.product, board.serial);
        return GetEnumeratedCount();
    }

    int32_t OpenBySerial(const std::string&) override { return DeviceNotOpen; }
    bool IsOpen() override { return false; }
    bool IsTavrelEnabled() override { return false; }
};

// One callback as the realm made it, with the thread it ran on, so that a test can check the
// delivering thread as well as the order.
struct Report
{
    std::string event;
    std::string serial;
    uint32_t thread;
    // Compares event, serial and thread together: a report with the right serial from the wrong
    // thread does not match.
    bool operator==(const Report&) const = default;
};

void PrintTo(const Report& r, std::ostream* os)
{
    *os << r.event << " " << r.serial << " on " << r.thread;
}

// Receives the realm's reports, from whichever thread they come.
class RecordingReports : public zpCRealmReports
{
public:
    void OnDeviceAdded(const std::string& serial) override { Record("added", serial); }
    void OnDeviceRemoved(const std::string& serial) override { Record("removed", serial); }

    std::vector<std::string> Serials(const std::string& event)
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> serials;
        for (const Report& report : m_reports)
        {
            if (report.event == event)
                serials.push_back(report.serial);
        }
        return serials;
    }
    std::vector<Report> Reports()
    {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    // Blocks until the total since construction reaches count, so a test waits for 1 and later for
    // 2, not for 1 twice. There is no time-out: a report that never comes hangs the test.
    void WaitForReports(size_t count)
    {
        std::unique_lock lock(m_mutex);
        // The condition is tested before the first wait, so reports recorded before this call are
        // not missed.
        m_changed.wait(lock, [&] { return m_reports.size() >= count; });
    }

private:
    void Record(const char* event, const std::string& serial)
    {
        std::lock_guard lock(m_mutex);
        // The thread id is taken inside the callback, so it names the thread that delivered the
        // report and not the one that reads it later.
        m_reports.push_back({event, serial, CurrentThreadId()});
        m_changed.notify_all();
    }

    // Guards m_reports, which a loop thread may fill while the test thread reads; the readers
    // return copies, so callers go through them without the lock.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Report> m_reports;
};

// Gives each test a simulated bus, three USB kinds that scan it, and a record of reports and
// debugger lines. The kinds and the debug sink are process-wide settings, so the destructor puts
// them back.
class LocalRealmTest : public testing::Test
{
protected:
    LocalRealmTest()
    {
        // The slot holds a factory, not an object. It is filled before a test body constructs its
        // realm, so the realm's scan finds the kinds in place.
        zpSetDeviceKind(zpEDeviceKindSlot::Usb2,
                        {[] { return std::make_unique<ScanningKind>(FX2Products()); }, {}});
        zpSetDeviceKind(zpEDeviceKindSlot::Usb3,
                        {[] { return std::make_unique<ScanningKind>(FX3Products()); }, {}});
        zpSetDeviceKind(zpEDeviceKindSlot::TRX,
                        {[] { return std::make_unique<ScanningKind>(TRXBuiltInProducts()); }, {}});
        previousSink = SetDebugSink(
            [this](std::string_view text)
            {
                // A debug line may come from a thread that runs the monitoring loop, so the sink
                // locks as DebugLines does.
                std::lock_guard lock(debugMutex);
                debugLines.emplace_back(text);
            });
    }
    ~LocalRealmTest() override
    {
        // A window whose destruction was made to fail keeps the realm's class registered, and
        // every later realm of this thread would fail to start.
        ClearWindowsAndClasses();
        // The sink captures this fixture, so it has to be replaced before debugLines and
        // debugMutex are destroyed.
        SetDebugSink(previousSink);
        for (int slot = 0; slot < ZP_DEVICE_KIND_SLOTS; ++slot)
            zpSetDeviceKind(static_cast<zpEDeviceKindSlot>(slot), {});
    }

    BoardId Plug(uint16_t vendorId, uint16_t productId, const std::string& serial)
    {
        return bus.Plug(UsbBoardRecord::WithSerial(vendorId, productId, serial),
                        std::make_unique<GenericPersonality>());
    }

    std::vector<std::string> DebugLines()
    {
        std::lock_guard lock(debugMutex);
        return debugLines;
    }

    // Declared before useBus, which refers to it, so the bus is constructed first and destroyed
    // last.
    SimBus bus;
    ScopedUsbBackend useBus{bus};
    ScopedCallFailures failures;
    RecordingReports reports;
    DebugSink previousSink;
    std::mutex debugMutex;
    std::vector<std::string> debugLines;
};

} // namespace

TEST_F(LocalRealmTest, TheInitialScanReportsTheKnownBoardsKindByKind)
{
    // The plug order differs from the expected report order: K160T-B goes in first but is reported
    // third, after the two USB 2.0 boards. Of the seven boards, UNKNOWN and BAREFX3 are not
    // reported.
    Plug(0x2F1D, 0x0126, "K160T-B");
    Plug(0x1234, 0x5678, "UNKNOWN");
    Plug(0x04B4, 0x00F3, "BAREFX3");
    Plug(0x2F1D, 0x0020, "QB1100-A");
    Plug(0x2F1D, 0x0135, "TRX-A");
    Plug(0x2F1D, 0x0121, "LX45-A");
    Plug(0x2F1D, 0x0126, "K160T-C");

    zpCTavrelManagerImplLocal realm(reports);
    realm.StartMonitoring();
    // USB 2.0, USB 3.0, then TRX; within a kind by table row, then as the bus lists them.
    EXPECT_THAT(reports.Serials("added"), ElementsAre("QB1100-A", "LX45-A", "K160T-B", "K160T-C", "TRX-A"));
    // StartMonitoring makes the initial reports before it returns, on the calling thread; no
    // message has to be dispatched for them.
    for (const Report& report : reports.Reports())
        EXPECT_EQ(report.thread, CurrentThreadId());
}

TEST_F(LocalRealmTest, KnownBoardsComingAndGoingAreReportedOnceEach)
{
    zpCTavrelManagerImplLocal realm(reports);
    realm.StartMonitoring();
    const BoardId known = Plug(0x2F1D, 0x0126, "K160T-B");
    const BoardId unknown = Plug(0x1234, 0x5678, "UNKNOWN");
    // The record says DESC, but with this instance the board is reported as ZPc2fe510a, on arrival
    // and again on removal, so the two reports can be matched.
    UsbBoardRecord generated = UsbBoardRecord::WithSerial(0x2F1D, 0x0020, "DESC");
    generated.instance = "6&2c3a1b7f&0&4";
    const BoardId longInstance = bus.Plug(generated, nullptr);
    EXPECT_TRUE(reports.Reports().empty()) << "nothing before the thread's queue is served";

    // Serves the arrivals while the boards are still plugged in; the removals below then form a
    // second batch with a dispatch of their own.
    DispatchPendingMessages();
    bus.Unplug(known);
    bus.Unplug(unknown);
    bus.Unplug(longInstance);
    DispatchPendingMessages();
    EXPECT_THAT(reports.Serials("added"), ElementsAre("K160T-B", "ZPc2fe510a"));
    EXPECT_THAT(reports.Serials("removed"), ElementsAre("K160T-B", "ZPc2fe510a"));
}

TEST_F(LocalRealmTest, OnlyDeviceInterfaceArrivalsAndRemovalsCount)
{
    zpCTavrelManagerImplLocal realm(reports);
    realm.StartMonitoring();
    // The serial is the part between the second and third # signs, here K160T, which is what the
    // last check expects to be reported.
    const std::string path = "\\\\?\\USB#VID_2F1D&PID_0126#K160T#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    BroadcastDeviceInterfaceChange(
        DEVICE_ARRIVAL, ZP_PCIE_DRIVER_INTERFACE_CLASS,
        "\\\\?\\PCI#VEN_2F1D&DEV_0020&SUBSYS_00000000#4&1&0#{c41d7b39-8e56-4a2f-9b03-6d2e5f1a7c84}");
    // Right class and right path, but an event code that is neither the arrival nor the completed
    // removal the realm reports.
    BroadcastDeviceInterfaceChange(static_cast<DeviceChangeEvent>(0x8001), USB_DEVICE_CLASS, path);
    // A known board's path, but in a broadcast of another type.
    for (const BroadcastType type : {BROADCAST_VOLUME, BROADCAST_PORT})
    {
        for (const DeviceChangeEvent event : {DEVICE_ARRIVAL, DEVICE_REMOVE_COMPLETE})
            BroadcastDeviceChange(event, std::make_shared<DeviceBroadcast>(type, USB_DEVICE_CLASS, path));
    }
    DispatchPendingMessages();
    EXPECT_TRUE(reports.Reports().empty());

    // The counter-check: the same path is reported once event, class and broadcast type all fit,
    // so the silence above was not due to the path.
    BroadcastDeviceInterfaceChange(DEVICE_ARRIVAL, USB_DEVICE_CLASS, path);
    DispatchPendingMessages();
    EXPECT_THAT(reports.Serials("added"), ElementsAre("K160T"));
}

TEST_F(LocalRealmTest, ReportsArriveOnTheThreadThatServesTheWindow)
{
    zpCTavrelManagerImplLocal realm(reports);
    uint32_t loopThread = 0;
    BoardId board = 0;
    // Starts at a value other than the expected 7, so a loop that never returned a result is
    // noticed.
    int32_t result = -1;
    std::thread loop(
        [&]
        {
            // Started on this thread and not where the realm was constructed, because a window's
            // messages go to the queue of the thread that created it. The loop has to run on that
            // same thread.
            realm.StartMonitoring();
            loopThread = CurrentThreadId();
            // Its arrival can only be reported once the loop serves the window.
            board = Plug(0x2F1D, 0x0126, "K160T-B");
            // A time-out of 0 sets no limit: the loop runs until ExitMonitoringLoop(7) below hands
            // it its result.
            result = realm.RunMonitoringLoop(nullptr, 0);
            realm.StopMonitoring();
        });
    // The first report proves that the loop is serving messages, so the refusals tested next do
    // not depend on how fast the thread starts.
    reports.WaitForReports(1);

    // The loop runs: a second one is refused, and stopping must wait for it.
    try
    {
        // With a time-out of 1, a second loop accepted by mistake would end by itself instead of
        // blocking the test.
        realm.RunMonitoringLoop(nullptr, 1);
        ADD_FAILURE() << "a second loop ran";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Monitoring loop is already running.");
    }
    try
    {
        realm.StopMonitoring();
        ADD_FAILURE() << "monitoring stopped under the loop";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Exit monitoring loop before stopping it.");
    }

    // The loop thread wrote board before it recorded the first report, and waiting for that report
    // under the same mutex makes the value visible here.
    bus.Unplug(board);
    // The removal has to be reported before the loop is told to exit; otherwise the loop could end
    // with that message still unserved.
    reports.WaitForReports(2);
    realm.ExitMonitoringLoop(7);
    // result and loopThread are plain variables written by the other thread, so they are read only
    // after the join.
    loop.join();

    EXPECT_EQ(result, 7);
    EXPECT_THAT(reports.Reports(), ElementsAre(Report{"added", "K160T-B", loopThread},
                                               Report{"removed", "K160T-B", loopThread}));
    EXPECT_NE(loopThread, CurrentThreadId());
}

TEST_F(LocalRealmTest, ALoopWithATimeOutEndsWithZeroWhenItRunsOut)
{
    // Time is simulated, so the loop's 500 milliseconds can be checked exactly and not as a lower
    // bound.
    VirtualClock clock;
    ScopedClock useClock(clock);
    zpCTavrelManagerImplLocal realm(reports);
    realm.StartMonitoring();
    Plug(0x2F1D, 0x0126, "K160T-B");

    const uint64_t start = NowMilliseconds();
    EXPECT_EQ(realm.RunMonitoringLoop(nullptr, 500), 0);
    EXPECT_EQ(NowMilliseconds() - start, 500u);
    EXPECT_THAT(reports.Serials("added"), ElementsAre("K160T-B")) << "messages are served while it waits";

    // The loop is over: there is nothing to exit, and monitoring can stop.
    try
    {
        realm.ExitMonitoringLoop(1);
        ADD_FAILURE() << "no loop runs";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Monitoring loop is not running.");
    }
    // Stopping would be refused while a loop runs, so this also shows that a time-out clears the
    // running state.
    EXPECT_NO_THROW(realm.StopMonitoring());
    EXPECT_EQ(realm.RunMonitoringLoop(nullptr, -1), 0) << "a negative time-out has already run out";
}

TEST_F(LocalRealmTest, AQuitFromElsewhereAlsoEndsTheLoop)
{
    zpCTavrelManagerImplLocal realm(reports);
    // The quit message is posted before the loop starts and waits in this thread's queue; the loop
    // takes it and returns its code. StartMonitoring is not needed for that.
    PostQuitMessage(3);
    EXPECT_EQ(realm.RunMonitoringLoop(nullptr, 0), 3);
    PostQuitMessage(4);
    EXPECT_EQ(realm.RunMonitoringLoop(nullptr, 0), 4) << "the ended loop no longer counts as running";
}

namespace
{

struct SetupFailure
{
    const char* name;
    PlatformCall call;
    // How many calls of that function succeed before one fails. The two notification rows differ
    // in this: 0 fails the USB registration, 1 lets it pass and fails the PCI one.
    int passFirst;
    const char* error;
    // Empty where the step has no debugger line to compare, as for the module handle; the check is
    // then skipped.
    const char* debugLine; // with the injected code 8
};

void PrintTo(const SetupFailure& f, std::ostream* os)
{
    *os << f.name;
}

class LocalRealmSetupTest : public LocalRealmTest, public testing::WithParamInterface<SetupFailure>
{
};

} // namespace

TEST_P(LocalRealmSetupTest, AFailedStepRaisesItsTextAndLeavesNothingBehind)
{
    const SetupFailure& f = GetParam();
    // On the bus before the start, so a scan that ran in spite of the failure would show up as a
    // report.
    Plug(0x2F1D, 0x0126, "K160T-B");
    InjectCallFailure(f.call, ERROR_NOT_ENOUGH_MEMORY, f.passFirst);
    {
        // The inner scope destroys the half-started realm before the next one is made, so its
        // destructor has to undo whichever steps had succeeded.
        zpCTavrelManagerImplLocal realm(reports);
        try
        {
            realm.StartMonitoring();
            ADD_FAILURE() << "StartMonitoring succeeded";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), f.error);
        }
        if (*f.debugLine)
        {
            EXPECT_THAT(DebugLines(), ElementsAre(f.debugLine));
        }
        EXPECT_TRUE(reports.Reports().empty()) << "no scan after a failure";
    }
    // The destructor removed what was set up: a new realm starts cleanly.
    EXPECT_TRUE(DebugLines().size() <= 1u);
    // The injected failure is used up by now. A window class left registered by the first realm
    // would make this start fail.
    zpCTavrelManagerImplLocal again(reports);
    again.StartMonitoring();
    EXPECT_THAT(reports.Serials("added"), ElementsAre("K160T-B"));
}

// The rows follow the order of the setup, so each later row leaves more for the destructor to
// undo. The row names become the last part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Steps, LocalRealmSetupTest,
    testing::Values(SetupFailure{"ModuleHandle", PlatformCall::GetModuleHandle, 0,
                                 "Failed to get the module handle.", ""},
                    SetupFailure{"WindowClass", PlatformCall::RegisterWindowClass, 0,
                                 "Failed to register window class.",
                                 "RegisterClass(\"ZephlonManagerWindow\") failed: 0x000008\r\n"},
                    SetupFailure{"Window", PlatformCall::CreateWindow, 0,
                                 "Failed to create device notification window.",
                                 "CreateWindow(): 0x000008\r\n"},
                    SetupFailure{"UsbNotification", PlatformCall::RegisterDeviceNotification, 0,
                                 "Registering USB device notification failed.",
                                 "Registering debug notification failed: 0x000008\r\n"},
                    SetupFailure{"PciNotification", PlatformCall::RegisterDeviceNotification, 1,
                                 "Registering PCI device notification failed.",
                                 "Registering debug notification failed: 0x000008\r\n"}),
    [](const testing::TestParamInfo<SetupFailure>& info) { return info.param.name; });

TEST_F(LocalRealmTest, StartingTwiceFailsAtTheWindowClassAndTheFirstStartStillMonitors)
{
    zpCTavrelManagerImplLocal realm(reports);
    realm.StartMonitoring();
    try
    {
        // The window class of the first start is still registered, so this start fails there. Its
        // error path must not take down the class, window or notifications that the first start
        // owns.
        realm.StartMonitoring();
        ADD_FAILURE() << "the second start succeeded";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Failed to register window class.");
    }
    // A board plugged in after the failed start is still reported, and so is its removal.
    const BoardId board = Plug(0x2F1D, 0x0126, "K160T-B");
    DispatchPendingMessages();
    bus.Unplug(board);
    DispatchPendingMessages();
    EXPECT_THAT(reports.Serials("added"), ElementsAre("K160T-B"));
    EXPECT_THAT(reports.Serials("removed"), ElementsAre("K160T-B"));
    // Stopping removes what the first start set up: the realm starts again.
    realm.StopMonitoring();
    // Would fail at the window class again if StopMonitoring had left the class registered.
    EXPECT_NO_THROW(realm.StartMonitoring());
}

TEST_F(LocalRealmTest, TeardownFailuresOnlyReachTheDebuggerOutput)
{
    {
        zpCTavrelManagerImplLocal realm(reports);
        realm.StartMonitoring();
        // Two failures are injected but three lines are expected. DestroyWindow fails with 5 and
        // leaves the window, so unregistering its class fails by itself with 0x584, the Windows
        // error for a class that still has windows. Teardown goes on after each failed step, and
        // the destructor adds no further line.
        InjectCallFailure(PlatformCall::UnregisterDeviceNotification, ERROR_INVALID_HANDLE);
        InjectCallFailure(PlatformCall::DestroyWindow, ERROR_ACCESS_DENIED);
        EXPECT_NO_THROW(realm.StopMonitoring());
    }
    EXPECT_THAT(DebugLines(),
                ElementsAre("Unregistering device notification failed: 0x000006\r\n",
                            "DestroyWindow(): 0x000005\r\n", "UnregisterClass() failed: 0x000584\r\n"));
    // The window left behind no longer reaches the realm that is gone.
    Plug(0x2F1D, 0x0126, "K160T-B");
    // The surviving window still belongs to this thread, so messages for it would be served here,
    // after the realm has been destroyed; a report now would mean it still pointed to that realm.
    DispatchPendingMessages();
    EXPECT_TRUE(reports.Reports().empty());
}

TEST(DebugLineTest, LongDiagnosticsAreCutAndStillEndTheLine)
{
    std::vector<std::string> lines;
    // The sink refers to the local lines, so the previous one is put back before the test returns.
    const DebugSink previous = SetDebugSink([&](std::string_view text) { lines.emplace_back(text); });
    OutputDebugLine("short %d", 5);
    // The longest text that passes whole: 1022 characters and the two of the line end make 1024.
    // The 5000 characters below are cut to the same 1022, and the line end is still added.
    OutputDebugLine("%s", std::string(1022, 'x').c_str());
    OutputDebugLine("%s", std::string(5000, 'y').c_str());
    SetDebugSink(previous);

    // An assertion that ends the test, because the lines below index the vector.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "short 5\r\n");
    EXPECT_EQ(lines[1], std::string(1022, 'x') + "\r\n");
    EXPECT_EQ(lines[2], std::string(1022, 'y') + "\r\n");
}
