// A USB 3.0 board reached through libusb: the simulated board's firmware answers under umockdev
// as the kernel's usbfs would, and the device code runs unchanged on the libusb back end, up to
// the local realm that hears of the board coming and going.
#include "RealmUnderTest.h"
#include "platform/clock.h"
#include "platform/lasterror.h"
#include "platform/libusb/backend.h"
#include "platform/libusb/testbed.h"
#include "platform/messages.h"
#include "sim/common/bitstream.h"
#include "zpCTavrel.h"
#include "zpCTavrelManagerImplLocal.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace
{

using Bytes = std::vector<uint8_t>;
using zpSim::TransferKind;

// Runs the device code on the libusb back end against a simulated board and checks both the
// results and the transfers the board logged. The fixture installs the USB 3.0 device kind and
// makes a fresh back end current for each test. Plug puts a board on the mocked bus, Open reaches
// it by serial, and Trail turns the log of the latest board into short strings to compare. The
// realm tests start monitoring before they plug a board, then dispatch messages until the expected
// reports have come.
class Usb3LibusbTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a bus
        // that is not mocked.
        ASSERT_TRUE(m_bed.IsMocked()) << "run the program under tools/with-umockdev.sh (ctest does)";
        // Read before the install below overwrites the slot; TearDown puts this value back.
        m_savedKind = zpGetDeviceKind(zpEDeviceKindSlot::Usb3);
        zpInstallUsb3Kind();
        // The first option admits a vendor and product pair only when the product table knows it,
        // and the second drops the back end's report text.
        m_backend = std::make_unique<zpPlatform::LibusbBackend>(zpPlatform::LibusbOptions{
            [](uint16_t vendor, uint16_t product)
            { return zpCTavrel::FindUSBDeviceModel(vendor, product) != zpCTavrel::brdUnknown; },
            [](const std::string&) {}});
        m_use = std::make_unique<zpPlatform::ScopedUsbBackend>(*m_backend);
    }
    void TearDown() override
    {
        // The scoped use refers to the back end, so it has to end before the back end is
        // destroyed.
        m_use.reset();
        m_backend.reset();
        zpSetDeviceKind(zpEDeviceKindSlot::Usb3, m_savedKind);
        std::error_code ignored;
        // The error_code overload does not throw, so tests that wrote no bitstream pass through
        // here as well.
        std::filesystem::remove(m_bitstream, ignored);
    }

    zpSim::BoardId Plug(const std::string& serial = "SIM0000001", const zpTUsb3SimBoardOptions& options = {})
    {
        zpSim::SimulatedBoard board = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, serial, options);
        // Taken before the move below empties the pointer. The bed owns the firmware from then on,
        // so this pointer must not outlive it there. A second Plug turns both firmware and board_
        // to the newer board.
        firmware = static_cast<zpSim::Usb3Firmware*>(board.personality.get());
        board_ = m_bed.Plug(board.record, std::move(board.personality));
        return board_;
    }
    std::unique_ptr<zpCTavrel> Open(const std::string& serial = "SIM0000001")
    {
        std::unique_ptr<zpCTavrelImpl> impl = zpCTavrel::OpenImplementation(serial);
        // A failed open gives null instead of an empty device object, so tests can check a refusal
        // with EXPECT_FALSE(Open()).
        return impl ? std::make_unique<zpCTavrel>(std::move(impl)) : nullptr;
    }
    std::string WriteBitstream(const Bytes& bytes)
    {
        // The process id keeps test programs running side by side from writing the same file.
        m_bitstream = testing::TempDir() + "usb3-libusb-" + std::to_string(::getpid()) + ".bit";
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the path is handed to a reader.
        std::ofstream(m_bitstream, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return m_bitstream;
    }
    // The vendor requests and pipe traffic in the order the board saw them.
    std::vector<std::string> Trail()
    {
        std::vector<std::string> out;
        for (const zpSim::LoggedTransfer& t : m_bed.LogOf(board_))
        {
            char text[32];
            if (t.kind == TransferKind::ControlOut || t.kind == TransferKind::ControlIn)
            {
                // Bits 5 and 6 of the request type hold its class, and 0x40 means vendor. A type
                // of 0xC0 gives 0x40 and is kept; 0x80, a standard read, gives 0 and is skipped.
                if ((t.setup.requestType & 0x60) != 0x40)
                    continue;
                std::snprintf(text, sizeof text, "%02X %s", t.setup.request, t.setup.IsIn() ? "IN" : "OUT");
            }
            else
                std::snprintf(text, sizeof text,
                              t.kind == TransferKind::PipeReset ? "reset %02X" : "bulk %02X", t.pipe);
            out.push_back(text);
        }
        return out;
    }

    // As a member the bed exists before SetUp makes the libusb back end, and it goes only after
    // TearDown has destroyed that back end.
    zpSim::UmockdevUsbBus m_bed;
    zpPlatform::VirtualClock m_clock;
    // Declared after m_clock, which it refers to, so it is destroyed first.
    zpPlatform::ScopedClock m_useClock{m_clock};
    zpSim::Usb3Firmware* firmware = nullptr;
    zpSim::BoardId board_ = 0;

private:
    zpTDeviceKind m_savedKind;
    std::unique_ptr<zpPlatform::LibusbBackend> m_backend;
    std::unique_ptr<zpPlatform::ScopedUsbBackend> m_use;
    std::string m_bitstream;
};

TEST_F(Usb3LibusbTest, TheBoardIsFoundOpenedAndDescribed)
{
    zpTUsb3SimBoardOptions options;
    options.deviceId = "Bench through libusb";
    Plug("SIM0000001", options);

    std::vector<std::string> paths;
    ASSERT_TRUE(zpPlatform::EnumerateDeviceInterfaces(zpPlatform::BOARD_USB_INTERFACE_CLASS, paths));
    // The back end names a board by a path in the Windows form, with the vendor and product ids
    // and then the serial between the # signs.
    EXPECT_EQ(paths, std::vector<std::string>{"\\\\?\\USB#VID_2F1D&PID_0126#SIM0000001#"
                                              "{5e3a9c71-2b84-4d6f-a1c9-3f7e0b6d8a25}"});
    zpCUsb3Tavrel counting;
    ASSERT_EQ(counting.GetDeviceCount(), 1);
    EXPECT_EQ(counting.GetEnumeratedSerial(0), "SIM0000001");
    EXPECT_EQ(counting.GetEnumeratedModel(0), uint32_t(ZP_PRODUCT_QB4100K160T));

    auto device = Open();
    ASSERT_TRUE(device);
    zpTDeviceInfo info{};
    ASSERT_EQ(device->GetDeviceInfo(&info), 0);
    EXPECT_EQ(info.productID, ZP_PRODUCT_QB4100K160T);
    EXPECT_STREQ(info.serialNumber, "SIM0000001");
    EXPECT_STREQ(info.deviceID, "Bench through libusb");
    EXPECT_EQ(info.usbSpeed, ZP_USBSPEED_SUPER);
    EXPECT_EQ(info.deviceMajorVersion, 2);
    EXPECT_TRUE(info.isTavrelEnabled);
    EXPECT_FALSE(Open()) << "the board is held by the first device object";
}

TEST_F(Usb3LibusbTest, ABoardWithoutASerialIsNamedAfterItsPortAndOpens)
{
    zpSim::SimulatedBoard board = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "", {});
    // In a USB device descriptor a serial index of 0 means that there is no serial string, so the
    // back end has to supply a name itself.
    board.record.serialIndex = 0;
    board_ = m_bed.Plug(board.record, std::move(board.personality));

    zpCUsb3Tavrel counting;
    ASSERT_EQ(counting.GetDeviceCount(), 1);
    // Only the form of the supplied name is fixed here, ten characters starting with ZP. Opening
    // by that same name then shows that enumeration and opening agree on it.
    const std::string serial = counting.GetEnumeratedSerial(0);
    EXPECT_EQ(serial.size(), 10u);
    EXPECT_EQ(serial.substr(0, 2), "ZP") << serial;
    auto device = Open(serial);
    ASSERT_TRUE(device);
    zpTDeviceInfo info{};
    ASSERT_EQ(device->GetDeviceInfo(&info), 0);
    EXPECT_EQ(info.productID, ZP_PRODUCT_QB4100K160T);
}

TEST_F(Usb3LibusbTest, ConfigurationWiresTriggersAndPipes)
{
    zpTUsb3SimBoardOptions options;
    // Without a boot design the board starts unconfigured, so IsTavrelEnabled has to change from
    // false to true through ConfigureFPGA alone.
    options.bootDesign.reset();
    Plug("SIM0000001", options);
    auto device = Open();
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->IsTavrelEnabled());
    ASSERT_EQ(device->ConfigureFPGA(WriteBitstream(zpSim::BuildSimBitstream(zpSim::SimDesign{}))), 0);
    EXPECT_TRUE(firmware->IsConfigured());
    EXPECT_TRUE(device->IsTavrelEnabled());

    ASSERT_EQ(device->SetWireInValue(0x03, 0x12345678), 0);
    ASSERT_EQ(device->UpdateWireIns(), 0);
    ASSERT_EQ(device->UpdateWireOuts(), 0);
    // The simulated design returns the complement of wire-in 0x03 on wire-out 0x23: 0x12345678
    // comes back as 0xEDCBA987. A plain echo or a stale zero would fail.
    EXPECT_EQ(device->GetWireOutValue(0x23), ~0x12345678u);

    // Bit 3 of trigger-in 0x45 comes back as bit 3 of trigger-out 0x65, hence the mask 1 << 3,
    // which is 8.
    ASSERT_EQ(device->ActivateTriggerIn(0x45, 3), 0);
    ASSERT_EQ(device->UpdateTriggerOuts(), 0);
    EXPECT_TRUE(device->IsTriggered(0x65, 1u << 3));

    // 16 MiB each way, in the pieces the device code cuts them into.
    Bytes sent(16 << 20);
    // i * 7 alone repeats every 256 bytes. Adding i >> 12 makes neighbouring 4096-byte blocks
    // differ, so a swapped pair shows: byte 0 is 0, while byte 4096 is 28672 + 1, which is 1 in
    // its low eight bits.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    // Cleared here so that the earlier transfers of this test do not count in the sum below.
    m_bed.ClearLog();
    ASSERT_EQ(device->WriteToPipeIn(0x80, static_cast<int32_t>(sent.size()), sent.data()),
              int32_t(sent.size()));
    Bytes got(sent.size());
    ASSERT_EQ(device->ReadFromPipeOut(0xA0, static_cast<int32_t>(got.size()), got.data()),
              int32_t(got.size()));
    EXPECT_TRUE(got == sent);
    // Sums bytes, not transfers, so the check holds however the data is cut. Only the
    // host-to-board direction counts; a piece sent twice would make the sum too large.
    size_t bulkOut = 0;
    for (const zpSim::LoggedTransfer& t : m_bed.LogOf(board_))
        bulkOut += t.kind == TransferKind::BulkOut ? t.data.size() : 0;
    EXPECT_EQ(bulkOut, sent.size()) << "every byte crossed usbfs once";
}

TEST_F(Usb3LibusbTest, ATimeOutAndAStallReachTheDeviceCodeWithTheirCodes)
{
    Plug();
    auto device = Open();
    ASSERT_TRUE(device);
    Bytes buffer(65536);

    // The board never answers the read: libusb gives up after the pipe time-out and discards it.
    ASSERT_EQ(device->GetUsb3Implementation()->SetTimeout(100), 0);
    // The third field selects a control request and is -1 for a pipe transfer, which has none; the
    // last one names the pipe, 0x82.
    m_bed.InjectFault(board_, {TransferKind::BulkIn, zpSim::FaultKind::Timeout, -1, 0x82});
    m_bed.ClearLog();
    EXPECT_EQ(device->ReadFromPipeOut(0xA0, 4096, buffer.data()), -2);
    EXPECT_EQ(device->GetLastErrorCode(), -2);
    // The order is part of the check: after the bulk read on 82 times out, that same pipe is reset
    // before the C8 and B0 requests go out.
    EXPECT_EQ(Trail(), (std::vector<std::string>{"C6 OUT", "bulk 82", "reset 82", "C8 OUT", "B0 OUT"}));

    m_bed.InjectFault(board_, {TransferKind::ControlIn, zpSim::FaultKind::Stall, 0xC3});
    // A stall gives -1, where the time-out above gave -2, so callers can tell the two apart.
    EXPECT_EQ(device->UpdateWireOuts(), -1);
    m_bed.ClearLog();
    EXPECT_EQ(device->UpdateWireOuts(), 0) << "the board answers again after the stall";
    // No pipe reset appears between the requests: a stalled control request leaves nothing to
    // clear before the next call.
    EXPECT_EQ(Trail(), (std::vector<std::string>{"C1 IN", "C3 IN"}));
}

// Keeps additions and removals in one list, so their order relative to each other can be checked
// too.
class Reports : public zpCRealmReports
{
public:
    void OnDeviceAdded(const std::string& serial) override { seen.push_back("added " + serial); }
    void OnDeviceRemoved(const std::string& serial) override { seen.push_back("removed " + serial); }
    // Dispatches the monitoring thread's messages until `count` reports came (real time,
    // bounded: the notifications come from the back end's thread).
    std::vector<std::string> WaitFor(size_t count)
    {
        // Uses the steady clock because the tests' own clock is virtual. At the deadline the loop
        // ends with whatever has come, and the caller's comparison fails. The result holds all
        // reports so far, not just the new ones.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (seen.size() < count && std::chrono::steady_clock::now() < end)
        {
            zpPlatform::DispatchPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return seen;
    }
    std::vector<std::string> seen;
};
using RecordingRealm = RealmUnderTest<Reports, zpCTavrelManagerImplLocal>;

TEST_F(Usb3LibusbTest, TheLocalRealmHearsOfBoardsComingAndGoing)
{
    RecordingRealm realm;
    testing::internal::CaptureStderr();
    // Started with no board plugged, so each board below has to arrive as a notification and not
    // through a first listing.
    realm.StartMonitoring();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no boards is no problem";
    EXPECT_TRUE(realm.seen.empty());

    const zpSim::BoardId board = Plug("SIM0000007");
    Plug("SIM0000009");
    EXPECT_EQ(realm.WaitFor(2), (std::vector<std::string>{"added SIM0000007", "added SIM0000009"}));
    {
        std::unique_ptr<zpCTavrel> device = realm.Open("SIM0000007");
        ASSERT_TRUE(device && device->IsOpen());
        // Pulled in the middle of a read the board never answers and that has no time-out: only
        // the pull can end it.
        ASSERT_EQ(device->GetUsb3Implementation()->SetTimeout(0), 0);
        m_bed.InjectFault(board, {TransferKind::BulkIn, zpSim::FaultKind::Timeout, -1, 0x82});
        Bytes buffer(4096);
        // The read blocks until the pull, so it needs a thread of its own. The future is declared
        // after the device and the buffer and is therefore destroyed first; its destructor waits
        // for the thread, which uses both.
        auto reading = std::async(std::launch::async,
                                  [&] { return device->ReadFromPipeOut(0xA0, 4096, buffer.data()); });
        // Without this wait the pull could come before the read has reached the board, and the
        // test would no longer cover a transfer in flight.
        ASSERT_TRUE(m_bed.WaitForPendingRequest(board, 10000));
        m_bed.Unplug(board);
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // A pulled board ends the read with -1, not with the -2 of a time-out.
        EXPECT_EQ(reading.get(), -1);
        EXPECT_EQ(realm.WaitFor(3).back(), "removed SIM0000007");
        EXPECT_FALSE(device->IsOpen()) << "the pulled board's handles fail";
        EXPECT_LT(device->UpdateWireOuts(), 0);
    }
}

TEST_F(Usb3LibusbTest, ABoardOfAForeignVendorIsNeitherListedNorReported)
{
    RecordingRealm realm;
    realm.StartMonitoring();
    zpSim::UsbBoardRecord foreign = zpSim::UsbBoardRecord::WithSerial(0x1234, 0x0126, "FOREIGN001");
    // The product id 0x0126 is that of a known board, so only the vendor id can rule this one out.
    const zpSim::BoardId id = m_bed.Plug(foreign, nullptr);
    Plug("SIM0000008");
    // The foreign board was plugged first and a known one after it, so the known board's report
    // shows that the back end is listening.
    EXPECT_EQ(realm.WaitFor(1), std::vector<std::string>{"added SIM0000008"});
    // The foreign board must not even be opened, which a check of the reports alone would not
    // show.
    EXPECT_EQ(m_bed.OpenCount(id), 0);
}

} // namespace
