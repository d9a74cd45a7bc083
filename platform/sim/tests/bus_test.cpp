/*
 * Drives a simulated USB bus through the platform's device calls and checks return values, last
 * errors, byte counts, and the bus's log and counters. The fixture installs a virtual clock and
 * the bus as USB backend. A typical test plugs a board, opens it by path, moves data and releases
 * it. Fault rules injected after opening change the outcome of a later matching request.
 * Googletest builds a new fixture object per test, so bus, clock and handles start fresh, while
 * the two strings filled by Watcher are globals.
 */
#include "platform/sim/bus.h"
#include "platform/sim/generic.h"

#include "platform/clock.h"
#include "platform/devnotify.h"
#include "platform/lasterror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zpPlatform;
using namespace zpSim;

namespace
{

// A bus as the program has it: no transfer log.
class UnloggedSimBusTest : public testing::Test
{
protected:
    // The bus takes over the personality, so the raw pointer must be fetched before the move. A
    // second call overwrites generic, which then refers to the newest board.
    BoardId PlugGeneric(UsbBoardRecord record)
    {
        auto personality = std::make_unique<GenericPersonality>();
        generic = personality.get();
        return bus.Plug(std::move(record), std::move(personality));
    }

    // Opens the board's interface the way the device code does: path, file, USB interface.
    UsbDeviceHandle Open(BoardId board)
    {
        // The file handle stays in the fixture because the caller receives just the USB handle,
        // and Release needs both. Opening a second board would overwrite it.
        file = OpenDeviceFile(bus.DevicePath(board, BOARD_USB_INTERFACE_CLASS));
        return file ? UsbInitialize(file) : UsbDeviceHandle{};
    }

    // Undoes Open in reverse: the USB handle was made from the file handle, so it goes first. It
    // closes whatever file the last Open stored.
    void Release(UsbDeviceHandle device)
    {
        UsbFree(device);
        CloseDeviceFile(file);
    }

    // Declaration order matters here. Members are destroyed in reverse, so useClock goes before
    // clock and useBus before bus, and neither hook outlives the object it was given.
    VirtualClock clock;
    ScopedClock useClock{clock};
    SimBus bus;
    ScopedUsbBackend useBus{bus};
    GenericPersonality* generic = nullptr;
    DeviceFileHandle file;
};

// A bus whose test looks at the traffic.
class SimBusTest : public UnloggedSimBusTest
{
protected:
    // The base part, and with it the bus, is complete before this body runs, so logging is on
    // before a test plugs its first board.
    SimBusTest() { bus.SetLogContents(true); }
};

// Takes int so that plain literals can be listed without narrowing errors. Values are cut to their
// low eight bits, so 256 would become 0.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

// The window procedure is a plain function without access to the fixture, so it leaves the paths
// it sees in globals. They keep their values until the next notification overwrites them.
std::string g_lastArrival;
std::string g_lastRemoval;

intptr_t Watcher(WindowHandle window, const Message& message)
{
    if (message.code == MESSAGE_DEVICE_CHANGE)
    {
        // The reference form of dynamic_cast throws std::bad_cast if the message carries another
        // type of data. A wParam other than DEVICE_ARRIVAL is recorded as a removal.
        const auto& broadcast = dynamic_cast<const DeviceBroadcast&>(*message.data);
        (message.wParam == DEVICE_ARRIVAL ? g_lastArrival : g_lastRemoval) = broadcast.devicePath;
    }
    return DefaultWindowProcedure(window, message);
}

} // namespace

TEST_F(SimBusTest, BoardsAppearUnderBothClassesWithSystemFormPaths)
{
    const BoardId a = PlugGeneric(UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "A1"));
    UsbBoardRecord longInstance = UsbBoardRecord::WithSerial(0x04B4, 0x00F3, "SER");
    // An explicit instance takes the place of the serial number in the path: the expected string
    // below holds 6&2c3a1b7f&0&4 and not SER.
    longInstance.instance = "6&2c3a1b7f&0&4";
    const BoardId b = PlugGeneric(longInstance);

    std::vector<std::string> paths;
    ASSERT_TRUE(EnumerateDeviceInterfaces(BOARD_USB_INTERFACE_CLASS, paths));
    EXPECT_EQ(paths,
              (std::vector<std::string>{
                  "\\\\?\\USB#VID_2F1D&PID_0125#A1#{5e3a9c71-2b84-4d6f-a1c9-3f7e0b6d8a25}",
                  "\\\\?\\USB#VID_04B4&PID_00F3#6&2c3a1b7f&0&4#{5e3a9c71-2b84-4d6f-a1c9-3f7e0b6d8a25}"}));
    // The vector still holds the two paths of the other class. Checking element 0 therefore also
    // shows that the call replaces the contents instead of appending.
    ASSERT_TRUE(EnumerateDeviceInterfaces(USB_DEVICE_CLASS, paths));
    EXPECT_EQ(paths[0], "\\\\?\\USB#VID_2F1D&PID_0125#A1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");

    bus.Unplug(a);
    ASSERT_TRUE(EnumerateDeviceInterfaces(BOARD_USB_INTERFACE_CLASS, paths));
    EXPECT_EQ(paths.size(), 1u);
    EXPECT_EQ(bus.PluggedBoards(), std::vector<BoardId>{b});
}

TEST_F(SimBusTest, PlugAndUnplugRaiseTheNotificationsOfTheUsbDeviceClass)
{
    // The class is registered under the module that contains Watcher, and the same handle is
    // needed again to unregister it at the end.
    const ModuleHandle module = GetModuleHandleFromAddress(reinterpret_cast<const void*>(&Watcher));
    ASSERT_TRUE(RegisterWindowClass({"BusWatcher", Watcher, module}));
    const WindowHandle window = CreateMessageWindow("BusWatcher", nullptr);
    const NotificationHandle registration = RegisterDeviceInterfaceNotification(window, USB_DEVICE_CLASS);

    const BoardId board = PlugGeneric(UsbBoardRecord::WithSerial(0x2F1D, 0x0020, "XYZ"));
    // Watcher runs when messages are dispatched, so the queue is emptied before g_lastArrival is
    // compared. The same holds after Unplug.
    DispatchPendingMessages();
    EXPECT_EQ(g_lastArrival, bus.DevicePath(board, USB_DEVICE_CLASS));
    // Kept from the arrival so that the removal can be compared without asking the bus for the
    // path of a board that is gone.
    const std::string path = g_lastArrival;
    bus.Unplug(board);
    DispatchPendingMessages();
    EXPECT_EQ(g_lastRemoval, path);

    // Torn down in the reverse of setup, because the registration refers to the window and the
    // window belongs to the class.
    UnregisterDeviceNotification(registration);
    DestroyWindow(window);
    UnregisterWindowClass("BusWatcher", module);
}

TEST_F(SimBusTest, OpeningFailsForAHeldBoardAndForASecondHandle)
{
    UsbBoardRecord held = UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "H");
    held.heldByAnotherProcess = true;
    const BoardId heldBoard = PlugGeneric(held);
    // The path is valid and the board is listed, so the expected error is access denied. The
    // unknown path at the end of the test gives file not found instead.
    EXPECT_FALSE(OpenDeviceFile(bus.DevicePath(heldBoard, BOARD_USB_INTERFACE_CLASS)));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    const BoardId board = PlugGeneric(UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "F"));
    const UsbDeviceHandle device = Open(board);
    ASSERT_TRUE(device);
    EXPECT_FALSE(OpenDeviceFile(bus.DevicePath(board, BOARD_USB_INTERFACE_CLASS)));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The two handles are the device file and the USB handle made from it. Neither refused opening
    // adds to the count, and Release brings it to 0.
    EXPECT_EQ(bus.OpenHandleCount(), 2u);
    Release(device);
    EXPECT_EQ(bus.OpenHandleCount(), 0u);
    EXPECT_FALSE(OpenDeviceFile("\\\\?\\USB#VID_0000&PID_0000#none#{5e3a9c71-2b84-4d6f-a1c9-3f7e0b6d8a25}"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(SimBusTest, DescriptorsDescribeTheBoardAndTheirRequestsAreLogged)
{
    UsbBoardRecord record = UsbBoardRecord::WithSerial(0x2F1D, 0x0126, "1234ABCD");
    record.bcdDevice = 0x0105;
    const BoardId board = PlugGeneric(record);
    const UsbDeviceHandle device = Open(board);

    uint8_t descriptor[18] = {};
    uint32_t transferred = 0;
    ASSERT_TRUE(UsbGetDescriptor(device, USB_DEVICE_DESCRIPTOR, 0, USB_LANGUAGE_ENGLISH_US, descriptor, 18,
                                 transferred));
    EXPECT_EQ(transferred, 18u);
    // Descriptor fields are little-endian and the shift binds tighter than the OR: bytes 1D 2F
    // give 0x1D | 0x2F00 = 0x2F1D.
    EXPECT_EQ(descriptor[8] | descriptor[9] << 8, 0x2F1D);
    EXPECT_EQ(descriptor[10] | descriptor[11] << 8, 0x0126);
    EXPECT_EQ(descriptor[12] | descriptor[13] << 8, 0x0105);
    // Byte 16 of a device descriptor is the index of the serial number string, which is why string
    // 3 is the one requested next.
    EXPECT_EQ(descriptor[16], 3);

    uint8_t text[1024] = {};
    ASSERT_TRUE(
        UsbGetDescriptor(device, USB_STRING_DESCRIPTOR, 3, USB_LANGUAGE_ENGLISH_US, text, 1024, transferred));
    // A string descriptor has two header bytes followed by UTF-16 text: 2 + 8 characters * 2 = 18.
    // Although 1024 bytes were asked for, the count is the real length.
    EXPECT_EQ(transferred, 18u);
    EXPECT_EQ(text[0], 18);
    EXPECT_EQ(text[2], '1');
    EXPECT_EQ(text[3], 0);
    // The board has no string 9. The request fails but still reaches the log, as the third entry
    // with ok false.
    EXPECT_FALSE(
        UsbGetDescriptor(device, USB_STRING_DESCRIPTOR, 9, USB_LANGUAGE_ENGLISH_US, text, 1024, transferred));

    const auto log = bus.LogOf(board);
    ASSERT_EQ(log.size(), 3u);
    // Setup packets put the low byte first: value 0x0100 (descriptor type 1, index 0) becomes 00
    // 01, language 0x0409 becomes 09 04 and length 18 becomes 12 00.
    EXPECT_EQ(log[0].setup.ToBytes(),
              (std::array<uint8_t, 8>{0x80, 0x06, 0x00, 0x01, 0x09, 0x04, 0x12, 0x00}));
    // Type 3 and index 3 form the value 0x0303, and the length 1024 = 0x0400 appears as 00 04.
    EXPECT_EQ(log[1].setup.ToBytes(),
              (std::array<uint8_t, 8>{0x80, 0x06, 0x03, 0x03, 0x09, 0x04, 0x00, 0x04}));
    EXPECT_FALSE(log[2].ok);
    Release(device);
}

TEST_F(SimBusTest, VendorRequestsAndBulkDataReachTheGenericBoard)
{
    const BoardId board = PlugGeneric(UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "G"));
    const UsbDeviceHandle device = Open(board);
    uint32_t transferred = 0;

    std::vector<uint8_t> out = Bytes({1, 2, 3, 4});
    ASSERT_TRUE(UsbControlTransfer(device, {0x40, 0xB1, 0x1234, 0x0002, 4}, out.data(), transferred));
    std::vector<uint8_t> in(4);
    // Same request, value and index as the write, with just the direction bit changed (0x40 to
    // 0xC0). The generic board returns what was stored by the write.
    ASSERT_TRUE(UsbControlTransfer(device, {0xC0, 0xB1, 0x1234, 0x0002, 4}, in.data(), transferred));
    EXPECT_EQ(in, out);

    // Setting the time-out makes no log entry of its own, so the log has four entries. It shows up
    // as timeoutMs of the later write on pipe 0x02.
    ASSERT_TRUE(UsbSetPipeTimeout(device, 0x02, 250));
    ASSERT_TRUE(UsbWritePipe(device, 0x02, out.data(), 4, transferred));
    EXPECT_EQ(transferred, 4u);
    std::vector<uint8_t> back(4);
    // Bulk data written to pipe 0x02 comes back on pipe 0x82, so this read needs the write before
    // it.
    ASSERT_TRUE(UsbReadPipe(device, 0x82, back.data(), 4, transferred));
    EXPECT_EQ(back, out);

    const auto log = bus.LogOf(board);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].ToString(), "CTRL OUT 40 b1 1234 0002 0004 ok [01 02 03 04]");
    EXPECT_EQ(log[1].ToString(), "CTRL IN c0 b1 1234 0002 0004 ok [01 02 03 04]");
    EXPECT_EQ(log[2].ToString(), "BULK OUT 02 4 ok [01 02 03 04]");
    EXPECT_EQ(log[2].timeoutMs, 250u);
    Release(device);
}

// A write's data stage is only read: it goes out of a read-only buffer as it stands, and a
// read-only buffer is refused for a request that would fill it.
TEST_F(SimBusTest, AReadOnlyBufferCarriesAnOutRequestAndIsRefusedForAnInRequest)
{
    const BoardId board = PlugGeneric(UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "C"));
    const UsbDeviceHandle device = Open(board);
    uint32_t transferred = 0;

    static const uint8_t sent[4] = {9, 8, 7, 6};
    ASSERT_TRUE(UsbControlTransfer(device, {0x40, 0xB1, 0, 0, 4}, sent, transferred));
    EXPECT_EQ(transferred, 4u);
    std::vector<uint8_t> in(4);
    ASSERT_TRUE(UsbControlTransfer(device, {0xC0, 0xB1, 0, 0, 4}, in.data(), transferred));
    EXPECT_EQ(in, Bytes({9, 8, 7, 6}));

    // The setup is the one that just succeeded, so the read-only buffer alone causes the refusal.
    // The count was 4 before the call and must be reset to 0.
    EXPECT_FALSE(UsbControlTransfer(device, {0xC0, 0xB1, 0, 0, 4}, sent, transferred));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transferred, 0u);
    // The refused request never reached the board.
    EXPECT_EQ(bus.LogOf(board).size(), 2u);
    Release(device);
}

TEST_F(SimBusTest, WithoutLogContentsTheTransfersAreStillCounted)
{
    const BoardId board = PlugGeneric(UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "N"));
    const UsbDeviceHandle device = Open(board);
    // Switched off after opening. The total of 5 checked below also shows that opening a board
    // counts as no transfer.
    bus.SetLogContents(false);
    uint32_t transferred = 0;
    std::vector<uint8_t> out = Bytes({1, 2, 3, 4});
    ASSERT_TRUE(UsbControlTransfer(device, {0x40, 0xB1, 0, 0, 4}, out.data(), transferred));
    ASSERT_TRUE(UsbWritePipe(device, 0x02, out.data(), 4, transferred));
    ASSERT_TRUE(UsbWritePipe(device, 0x02, out.data(), 3, transferred));
    ASSERT_TRUE(UsbResetPipe(device, 0x82));
    bus.InjectFault(board, {TransferKind::BulkIn, FaultKind::Stall});
    EXPECT_FALSE(UsbReadPipe(device, 0x82, out.data(), 4, transferred));

    EXPECT_TRUE(bus.Log().empty());
    TransferCounts counts = bus.Counts();
    EXPECT_EQ(counts.Of(TransferKind::ControlOut), 1u);
    EXPECT_EQ(counts.Of(TransferKind::BulkOut), 2u);
    EXPECT_EQ(counts.Of(TransferKind::PipeReset), 1u);
    EXPECT_EQ(counts.Of(TransferKind::BulkIn), 1u);
    // One control write, two bulk writes, one pipe reset and one bulk read make 5. The stalled
    // read is counted both under its kind and as failed.
    EXPECT_EQ(counts.Total(), 5u);
    EXPECT_EQ(counts.failed, 1u);
    // 4 bytes of control data plus bulk writes of 4 and 3 give 11. The stalled read and the pipe
    // reset move none.
    EXPECT_EQ(counts.bytes, 11u);

    // Turning the log on does not bring back earlier transfers: it holds one entry while the
    // counters go on from 5 to 6.
    bus.SetLogContents(true);
    ASSERT_TRUE(UsbWritePipe(device, 0x02, out.data(), 4, transferred));
    EXPECT_EQ(bus.Log().size(), 1u);
    EXPECT_EQ(bus.Counts().Total(), 6u);
    // Clearing the log resets the counters as well, so counts must be read before this call.
    bus.ClearLog();
    EXPECT_EQ(bus.Counts().Total(), 0u);
    Release(device);
}

TEST_F(UnloggedSimBusTest, ABusKeepsNoTransferLogUnlessAsked)
{
    const BoardId board = PlugGeneric(UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "N"));
    const UsbDeviceHandle device = Open(board);
    std::vector<uint8_t> out(64 * 1024, 0x5A);
    uint32_t transferred = 0;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(UsbWritePipe(device, 0x02, out.data(), static_cast<uint32_t>(out.size()), transferred));
    EXPECT_TRUE(bus.Log().empty());
    EXPECT_EQ(bus.LogFootprint(), 0u);
    EXPECT_EQ(bus.Counts().Of(TransferKind::BulkOut), 100u);
    // 100 writes of 65536 bytes make 6553600 bytes counted, with a log footprint of 0.
    EXPECT_EQ(bus.Counts().bytes, 100u * out.size());
    Release(device);
}

// A board that takes bulk data and keeps none of it, so that megabytes move quickly.
class SinkPersonality : public GenericPersonality
{
public:
    // Reports the full length as taken without looking at the data, so the memory used in the log
    // tests comes from the log and not from the board.
    TransferResult BulkOut(uint8_t, std::span<const uint8_t> data) override
    {
        return {TransferStatus::Ok, static_cast<uint32_t>(data.size())};
    }
};

TEST_F(SimBusTest, ALogPastItsLimitDropsItsOldestTransfers)
{
    const BoardId board =
        bus.Plug(UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "N"), std::make_unique<SinkPersonality>());
    const UsbDeviceHandle device = Open(board);
    std::vector<uint8_t> out(1024);
    uint32_t transferred = 0;
    // Marks each transfer with its loop number in byte 0 so that survivors can be recognised; the
    // mark would wrap after 256 writes. Capturing by reference lets the later resize of out take
    // effect. A failed ASSERT_TRUE leaves just the lambda, not the test.
    auto write = [&](int count)
    {
        for (int i = 0; i < count; ++i)
        {
            out[0] = static_cast<uint8_t>(i);
            ASSERT_TRUE(
                UsbWritePipe(device, 0x02, out.data(), static_cast<uint32_t>(out.size()), transferred));
        }
    };
    // Enough for four of them.
    bus.SetLogLimit(4 * (sizeof(LoggedTransfer) + out.size()));
    // The marks run from 0 to 9. With room for four entries, 0 to 5 are dropped and 6 to 9 remain,
    // oldest first.
    write(10);
    std::vector<LoggedTransfer> log = bus.Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log.front().data[0], 6);
    EXPECT_EQ(log.back().data[0], 9);
    EXPECT_LE(bus.LogFootprint(), 4 * (sizeof(LoggedTransfer) + out.size()));
    EXPECT_EQ(bus.Counts().Of(TransferKind::BulkOut), 10u) << "the counts keep every transfer";

    // The limit a test gets without setting one.
    bus.ClearLog();
    EXPECT_EQ(bus.LogFootprint(), 0u);
    bus.SetLogLimit(SimBus::kDefaultLogLimit);
    // 80 writes of 1 MiB each must fill the default limit.
    out.resize(1 << 20);
    write(80);
    EXPECT_LE(bus.LogFootprint(), SimBus::kDefaultLogLimit);
    // The lower bound keeps the log from dropping too much: the footprint may fall short of the
    // limit by no more than one entry, its record plus its data.
    EXPECT_GE(bus.LogFootprint(), SimBus::kDefaultLogLimit - (sizeof(LoggedTransfer) + out.size()));
    log = bus.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().data[0], 79);
    EXPECT_EQ(log.back().data.size(), out.size());
    Release(device);
}

TEST_F(SimBusTest, ALoggedTransferCanKeepOnlyItsFirstBytes)
{
    const BoardId board = PlugGeneric(UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "N"));
    const UsbDeviceHandle device = Open(board);
    // The cap affects the stored data alone. The 4-byte write keeps bytes 1 and 2 but still
    // reports 4 requested and 4 moved, and the 1-byte write is stored whole.
    bus.SetLoggedBytes(2);
    uint32_t transferred = 0;
    std::vector<uint8_t> out = Bytes({1, 2, 3, 4});
    ASSERT_TRUE(UsbWritePipe(device, 0x02, out.data(), 4, transferred));
    ASSERT_TRUE(UsbWritePipe(device, 0x02, out.data(), 1, transferred));
    const auto log = bus.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].data, Bytes({1, 2}));
    EXPECT_EQ(log[0].moved, 4u);
    EXPECT_EQ(log[0].requested, 4u);
    EXPECT_EQ(log[1].data, Bytes({1}));
    EXPECT_EQ(log[1].moved, 1u);
    Release(device);
}

TEST_F(SimBusTest, ABulkTransferAgainstThePipesDirectionIsRefusedAndNotLogged)
{
    const BoardId board = PlugGeneric(UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "D"));
    const UsbDeviceHandle device = Open(board);
    std::vector<uint8_t> buffer = Bytes({1, 2, 3, 4});
    // Starts at a value the call cannot leave by accident, so reading 0 afterwards proves that the
    // refused call wrote the count.
    uint32_t transferred = 7;
    EXPECT_FALSE(UsbReadPipe(device, 0x02, buffer.data(), 4, transferred));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transferred, 0u);
    transferred = 7;
    EXPECT_FALSE(UsbWritePipe(device, 0x82, buffer.data(), 4, transferred));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transferred, 0u);
    EXPECT_TRUE(bus.LogOf(board).empty());
    Release(device);
}

TEST_F(SimBusTest, ABulkReadWithoutDataTimesOutAfterThePipeTimeOut)
{
    const BoardId board = PlugGeneric(UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "T"));
    const UsbDeviceHandle device = Open(board);
    // Two bytes for a read of eight: the read takes both, then waits for the rest until the pipe's
    // time-out.
    generic->QueueBulkInData(Bytes({9, 9}));
    UsbSetPipeTimeout(device, 0x82, 1500);
    const uint64_t start = NowMilliseconds();
    std::vector<uint8_t> buffer(8);
    uint32_t transferred = 0;
    EXPECT_FALSE(UsbReadPipe(device, 0x82, buffer.data(), 8, transferred));
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
    // A failed read can still have delivered data, so the count has to be looked at even when the
    // call returns false.
    EXPECT_EQ(transferred, 2u);
    // The difference can be exact because the fixture put a virtual clock in place, and just the
    // time-out moves it between the two readings.
    EXPECT_EQ(NowMilliseconds() - start, 1500u);
    Release(device);
}

struct FaultCase
{
    // Used both in failure messages and as the suffix of the test's name, so it must be unique
    // within the suite and a valid googletest name.
    const char* name;
    FaultRule rule;
    bool ok;
    // Compared only when the call is expected to fail and does; a case that succeeds leaves it at
    // 0.
    uint32_t error;
    // Bytes expected to arrive, which need not be 0 for a failure: the Unplug case fails after 3.
    uint32_t transferred;
    bool stillPlugged;
};

// Googletest finds this overload by the argument's type. Without it a failing case would be
// printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class SimBusFaultTest : public SimBusTest, public testing::WithParamInterface<FaultCase>
{
};

TEST_P(SimBusFaultTest, AnInjectedFaultStrikesTheMatchingRequestOnly)
{
    const FaultCase& c = GetParam();
    const BoardId board = PlugGeneric(UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "F"));
    const UsbDeviceHandle device = Open(board);
    // Enough data for the full 16-byte read, so that a short or failed read comes from the fault
    // and not from an empty queue.
    generic->QueueBulkInData(std::vector<uint8_t>(16, 0xAA));
    bus.InjectFault(board, c.rule);

    std::vector<uint8_t> buffer(16);
    uint32_t transferred = 0;
    // Another request is not touched.
    EXPECT_TRUE(UsbControlTransfer(device, {0x40, 0xB9, 0, 0, 2}, buffer.data(), transferred));

    bool ok;
    // The rule's kind picks the request that should be struck. Kinds other than BulkIn take the
    // control read 0xB2, so a case for a further kind needs its own branch here.
    if (c.rule.kind == TransferKind::BulkIn)
        ok = UsbReadPipe(device, 0x82, buffer.data(), 16, transferred);
    else
        ok = UsbControlTransfer(device, {0xC0, 0xB2, 0, 0, 16}, buffer.data(), transferred);
    EXPECT_EQ(ok, c.ok);
    if (!ok)
    {
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(transferred, c.transferred);
    EXPECT_EQ(bus.IsPlugged(board), c.stillPlugged);
    // A fault strikes once; the same request passes afterwards while the board is there.
    if (c.stillPlugged)
    {
        EXPECT_TRUE(UsbControlTransfer(device, {0xC0, 0xB2, 0, 0, 16}, buffer.data(), transferred));
    }
    Release(device);
}

// The control rules name request 0xB2. The bulk rules put -1 there and name pipe 0x82, and their
// last number is how many bytes move: 5 of 16 for Short, which still succeeds, and 3 for Unplug,
// which fails and removes the board.
INSTANTIATE_TEST_SUITE_P(
    Faults, SimBusFaultTest,
    testing::Values(
        FaultCase{
            "Stall", {TransferKind::ControlIn, FaultKind::Stall, 0xB2}, false, ERROR_GEN_FAILURE, 0, true},
        FaultCase{"Timeout",
                  {TransferKind::ControlIn, FaultKind::Timeout, 0xB2},
                  false,
                  ERROR_SEM_TIMEOUT,
                  0,
                  true},
        FaultCase{"Short", {TransferKind::BulkIn, FaultKind::ShortTransfer, -1, 0x82, 5}, true, 0, 5, true},
        FaultCase{"Unplug",
                  {TransferKind::BulkIn, FaultKind::UnplugMidTransfer, -1, 0x82, 3},
                  false,
                  ERROR_DEVICE_NOT_CONNECTED,
                  3,
                  false}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST_F(SimBusTest, AfterUnplugEveryCallOnAnOldHandleFailsButReleasing)
{
    const BoardId board = PlugGeneric(UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "U"));
    const UsbDeviceHandle device = Open(board);
    uint8_t speed = 0;
    ASSERT_TRUE(UsbQueryDeviceSpeed(device, speed));
    EXPECT_EQ(speed, USB_SPEED_HIGH);
    bus.Unplug(board);

    uint8_t buffer[18];
    uint32_t transferred = 0;
    EXPECT_FALSE(UsbQueryDeviceSpeed(device, speed));
    // Read directly after the first failing call, since a later call may replace the last error.
    // The calls that follow are checked for failure alone.
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_FALSE(UsbGetDescriptor(device, USB_DEVICE_DESCRIPTOR, 0, 0x0409, buffer, 18, transferred));
    // The cast gives the null pointer a definite read-only type, which a bare nullptr lacks. The
    // request has length 0, so no data stage needs a buffer.
    EXPECT_FALSE(
        UsbControlTransfer(device, {0x40, 0xB0, 0, 0, 0}, static_cast<const uint8_t*>(nullptr), transferred));
    EXPECT_FALSE(UsbWritePipe(device, 0x02, buffer, 4, transferred));
    EXPECT_FALSE(UsbReadPipe(device, 0x82, buffer, 4, transferred));
    EXPECT_FALSE(UsbResetPipe(device, 0x82));
    EXPECT_FALSE(UsbSetPipeTimeout(device, 0x82, 10));

    // Plugging the same board again makes a new device; the old handle stays dead.
    const BoardId again = PlugGeneric(UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "U"));
    // The identity in the record is the same, yet the bus gives out a new id, so an id cannot be
    // used to recognise a replugged board.
    EXPECT_NE(again, board);
    EXPECT_FALSE(UsbQueryDeviceSpeed(device, speed));
    // Both handles must still be released after the board is gone. Both calls succeed and the open
    // count returns to 0, although other calls on the handle fail.
    EXPECT_TRUE(UsbFree(device));
    EXPECT_TRUE(CloseDeviceFile(file));
    EXPECT_EQ(bus.OpenHandleCount(), 0u);
}

namespace
{

// Answers every request in full with the bytes 1, 2, 3, ... and counts the calls of StayBusy.
class CountingPersonality : public UsbPersonality
{
public:
    // Notes the length of the span it was handed, which lets a test compare what the board was
    // asked for with what reached the host. The fill value wraps to 0 at the 256th byte.
    TransferResult Control(const UsbSetupPacket&, std::span<uint8_t> data) override
    {
        asked = data.size();
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i + 1);
        return {TransferStatus::Ok, static_cast<uint32_t>(data.size())};
    }
    TransferResult BulkOut(uint8_t, std::span<const uint8_t> data) override
    {
        return {TransferStatus::Ok, static_cast<uint32_t>(data.size())};
    }
    TransferResult BulkIn(uint8_t, std::span<uint8_t> buffer) override
    {
        return {TransferStatus::Ok, static_cast<uint32_t>(buffer.size())};
    }
    void StayBusy() override { ++busy; }

    size_t asked = 0;
    int busy = 0;
};

} // namespace

// A board answers a control request IN for the length its setup asked; only part of the reply
// reaches the host, and the rest of the host's buffer keeps what it held.
TEST_F(SimBusTest, AShortControlReplyIsAnsweredInFullAndArrivesCut)
{
    auto personality = std::make_unique<CountingPersonality>();
    // Fetched before the move, as the bus owns the personality afterwards and the test still reads
    // its counters.
    CountingPersonality* board = personality.get();
    const BoardId id = bus.Plug(UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "S"), std::move(personality));
    const UsbDeviceHandle device = Open(id);
    // Strikes control request 0xC3; -1 stands in the pipe's place, and 3 is the number of bytes
    // that arrive.
    bus.InjectFault(id, {TransferKind::ControlIn, FaultKind::ShortTransfer, 0xC3, -1, 3});

    // The filler differs from the reply bytes 1 to 8, so the five bytes that never arrive can be
    // told from those that do.
    std::vector<uint8_t> buffer(8, 0xEE);
    uint32_t transferred = 0;
    ASSERT_TRUE(UsbControlTransfer(device, {0xC0, 0xC3, 0, 0, 8}, buffer.data(), transferred));
    EXPECT_EQ(board->asked, 8u);
    EXPECT_EQ(transferred, 3u);
    EXPECT_EQ(buffer, Bytes({1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    // The log keeps the three bytes that arrived, not the eight the board produced.
    EXPECT_EQ(bus.LogOf(id).back().data, Bytes({1, 2, 3}));
    Release(device);
}

TEST_F(SimBusTest, BusyForEverReachesTheBoardOnceAndItsRequestIsStillAnswered)
{
    auto personality = std::make_unique<CountingPersonality>();
    CountingPersonality* board = personality.get();
    const BoardId id = bus.Plug(UsbBoardRecord::WithSerial(0x2F1D, 0x0125, "B"), std::move(personality));
    const UsbDeviceHandle device = Open(id);
    // The final 1 lets one matching write pass first, so the fault strikes the second write on
    // pipe 0x02.
    bus.InjectFault(id, {TransferKind::BulkOut, FaultKind::BusyForever, -1, 0x02, 0, 1});

    const std::vector<uint8_t> data(4, 0x55);
    uint32_t transferred = 0;
    ASSERT_TRUE(UsbWritePipe(device, 0x02, data.data(), 4, transferred));
    EXPECT_EQ(board->busy, 0) << "the second write is the one the fault strikes";
    ASSERT_TRUE(UsbWritePipe(device, 0x02, data.data(), 4, transferred));
    EXPECT_EQ(transferred, 4u);
    EXPECT_EQ(board->busy, 1);
    // A third write succeeds without another StayBusy call: the rule was used up by the second
    // one.
    ASSERT_TRUE(UsbWritePipe(device, 0x02, data.data(), 4, transferred));
    EXPECT_EQ(board->busy, 1);
    Release(device);
}
