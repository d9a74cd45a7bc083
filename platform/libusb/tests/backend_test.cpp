// The libusb back end against boards under umockdev: what it lists, how it opens, what its
// transfers move and how their failures reach the caller, and boards coming and going.
#include "platform/libusb/backend.h"
#include "platform/libusb/testbed.h"

#include "platform/devnotify.h"
#include "platform/lasterror.h"
#include "platform/messages.h"
#include "platform/sim/generic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <numeric>
#include <thread>

using namespace zpPlatform;
using namespace zpSim;

namespace
{

// Vendor the fixture's accept callback takes; tests plug 0x1234 for a foreign board. It shows as
// VID_2F1D in device paths and as 2f1d in the back end's reports.
constexpr uint16_t BoardVendor = 0x2F1D;
// Tail of a path listed under BOARD_USB_INTERFACE_CLASS; a full path is the USB prefix, vendor and
// product, serial or port name, then this.
const std::string BoardClass = "#{5e3a9c71-2b84-4d6f-a1c9-3f7e0b6d8a25}";
const std::string DeviceClass = "#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// SetUp builds the back end on top of the mocked bus and puts it in use, so the tests go through
// free functions such as OpenDeviceFile and never touch m_backend. Boards come from m_bed; what
// the back end does on its own shows in `reports` and `offeredToEventThread`.
class LibusbTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body but still runs TearDown, which copes
        // because resetting an empty unique_ptr does nothing.
        ASSERT_TRUE(m_bed.IsMocked()) << "run the program under tools/with-umockdev.sh (ctest does)";
        // libusb starts after the bed, so it finds the bed's /sys and /dev.
        m_backend = std::make_unique<LibusbBackend>(
            LibusbOptions{[this](uint16_t vendor, uint16_t)
                          {
                              // Calls made on the test's own thread, such as during a listing, are
                              // not counted, so a count above zero proves another thread was
                              // offered the board.
                              if (vendor == BoardVendor && std::this_thread::get_id() != m_testThread)
                                  ++offeredToEventThread;
                              // Read afresh on every call, so a test can make the back end ignore
                              // its boards and later accept them while it runs.
                              return acceptBoards && vendor == BoardVendor;
                          },
                          [this](const std::string& line) { reports.push_back(line); }, controlTimeoutMs});
        ASSERT_TRUE(m_backend->IsRunning());
        m_use = std::make_unique<ScopedUsbBackend>(*m_backend);
    }
    void TearDown() override
    {
        // The scope refers to the back end, so it has to end first. The back end then goes while
        // m_bed and the members its callbacks use are still alive.
        m_use.reset();
        m_backend.reset();
    }

    BoardId Plug(const std::string& serial, uint16_t vendor = BoardVendor, uint16_t product = 0x0126)
    {
        // Boards made this way report super speed, which the transfer test checks. The overload
        // taking a record leaves the speed as the caller set it.
        UsbBoardRecord record = UsbBoardRecord::WithSerial(vendor, product, serial);
        record.speed = USB_SPEED_SUPER;
        return Plug(record);
    }
    BoardId Plug(const UsbBoardRecord& record)
    {
        auto personality = std::make_unique<GenericPersonality>();
        // Taken before the move, which empties the unique_ptr. The bed owns the personality from
        // then on, and a second Plug makes `generic` point at the newer board's.
        generic = personality.get();
        return m_bed.Plug(record, std::move(personality));
    }

    std::vector<std::string> Paths(const Guid& classGuid)
    {
        std::vector<std::string> paths;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A failed listing fails the test, and whatever was collected is still
        // returned.
        EXPECT_TRUE(EnumerateDeviceInterfaces(classGuid, paths));
        return paths;
    }

    // Opens the first board of the boards' class with its interface.
    bool OpenFirst()
    {
        // Takes whichever path is listed first, so a test using this should have just one accepted
        // board plugged. With none listed it returns false and leaves both handles as they were.
        const std::vector<std::string> paths = Paths(BOARD_USB_INTERFACE_CLASS);
        if (paths.empty())
            return false;
        file = OpenDeviceFile(paths[0]);
        usb = file ? UsbInitialize(file) : UsbDeviceHandle{};
        return static_cast<bool>(usb);
    }
    void CloseFirst()
    {
        // The interface was made from the file handle, so it is freed before that handle is
        // closed.
        UsbFree(usb);
        CloseDeviceFile(file);
    }

    UmockdevUsbBus m_bed;
    // Personality of the board plugged last; not owned here, and null until the first Plug.
    GenericPersonality* generic = nullptr;
    std::vector<std::string> reports;
    std::atomic<bool> acceptBoards = true;                        // read on the back end's event thread
    std::atomic<int> offeredToEventThread = 0; // boards of the vendor its event thread was told of
    // SetUp copies this into the options once, so a later change has no effect; a derived fixture
    // sets it in its constructor.
    unsigned controlTimeoutMs = LibusbOptions{}.controlTimeoutMs; // before SetUp
    // Filled by OpenFirst. TearDown does not close these, so a test that opens a board ends with
    // CloseFirst.
    DeviceFileHandle file;
    UsbDeviceHandle usb;

private:
    const std::thread::id m_testThread = std::this_thread::get_id();
    // Declared after the members the callbacks capture through `this`, so it would be destroyed
    // before them even if TearDown had not reset it.
    std::unique_ptr<LibusbBackend> m_backend;
    std::unique_ptr<ScopedUsbBackend> m_use;
};

TEST_F(LibusbTest, ListsTheBoardsOfKnownVendorsWithTheirSerials)
{
    Plug("SER0000001");
    const BoardId foreign = Plug("FOREIGN001", 0x1234, 0x5678);
    UsbBoardRecord noSerial = UsbBoardRecord::WithSerial(BoardVendor, 0x0120, "");
    // Index 0 in a device descriptor means there is no serial string, so the path falls back to
    // the port. Ports follow plugging order: the foreign board takes 1-2, this one 1-3 and the
    // next 1-4.
    noSerial.serialIndex = 0;
    Plug(noSerial);
    // A serial the path cannot carry counts as none.
    Plug("BAD#SERIAL", BoardVendor, 0x0121);

    EXPECT_THAT(Paths(BOARD_USB_INTERFACE_CLASS),
                testing::UnorderedElementsAre("\\\\?\\USB#VID_2F1D&PID_0126#SER0000001" + BoardClass,
                                              "\\\\?\\USB#VID_2F1D&PID_0120#usbport-1-3" + BoardClass,
                                              "\\\\?\\USB#VID_2F1D&PID_0121#usbport-1-4" + BoardClass));
    // Contains, not an exact match: this test only asks that the same board also appears under the
    // general device class, with the same front part and another class at the end.
    EXPECT_THAT(Paths(USB_DEVICE_CLASS),
                testing::Contains("\\\\?\\USB#VID_2F1D&PID_0126#SER0000001" + DeviceClass));
    EXPECT_EQ(m_bed.OpenCount(foreign), 0) << "a foreign device is never opened";
    EXPECT_TRUE(reports.empty());
}

TEST_F(LibusbTest, OneHolderAtATime)
{
    Plug("SER0000001");
    UsbBoardRecord held = UsbBoardRecord::WithSerial(BoardVendor, 0x0127, "HELD000001");
    held.heldByAnotherProcess = true;
    Plug(held);

    const std::string free = "\\\\?\\USB#VID_2F1D&PID_0126#SER0000001" + BoardClass;
    const std::string taken = "\\\\?\\USB#VID_2F1D&PID_0127#HELD000001" + BoardClass;
    // A board held by another process is still listed, serial included; only opening it fails.
    EXPECT_THAT(Paths(BOARD_USB_INTERFACE_CLASS), testing::UnorderedElementsAre(free, taken));
    file = OpenDeviceFile(free);
    ASSERT_TRUE(file);
    struct Case
    {
        std::string path;
        uint32_t error;
    };
    // All three cases run while `file` holds the first board: one is taken by this program, one by
    // another process, and one does not exist.
    for (const Case& c : {Case{free, ERROR_ACCESS_DENIED}, Case{taken, ERROR_ACCESS_DENIED},
                          Case{"\\\\?\\USB#VID_2F1D&PID_0126#NOSUCHONE0" + BoardClass, ERROR_FILE_NOT_FOUND}})
    {
        // Two cases in a row expect ERROR_ACCESS_DENIED, so without the reset a code left by the
        // first could pass for the second's.
        SetLastError(0);
        EXPECT_FALSE(OpenDeviceFile(c.path)) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    CloseDeviceFile(file);
    DeviceFileHandle again = OpenDeviceFile(free);
    EXPECT_TRUE(again) << "closing gives the board back";
    CloseDeviceFile(again);
}

TEST_F(LibusbTest, TransfersMoveTheBytesBothWays)
{
    Plug("SER0000001");
    ASSERT_TRUE(OpenFirst());

    uint8_t speed = 0;
    ASSERT_TRUE(UsbQueryDeviceSpeed(usb, speed));
    EXPECT_EQ(speed, USB_SPEED_SUPER);
    uint8_t descriptor[18] = {};
    uint32_t got = 0;
    ASSERT_TRUE(
        UsbGetDescriptor(usb, USB_DEVICE_DESCRIPTOR, 0, USB_LANGUAGE_ENGLISH_US, descriptor, 18, got));
    EXPECT_EQ(got, 18u);
    // The vendor sits low byte first: 0x1D | 0x2F << 8 gives 0x2F1D, as the shift binds tighter
    // than the OR.
    EXPECT_EQ(descriptor[8] | descriptor[9] << 8, BoardVendor);
    EXPECT_EQ(descriptor[16], 3) << "serial-number index";
    uint8_t text[64] = {};
    ASSERT_TRUE(
        UsbGetDescriptor(usb, USB_STRING_DESCRIPTOR, 3, USB_LANGUAGE_ENGLISH_US, text, sizeof text, got));
    // Two header bytes plus the ten characters of SER0000001 at two bytes each make 22, and the
    // first character therefore starts at offset 2.
    EXPECT_EQ(got, 22u);
    EXPECT_EQ(text[2], 'S');

    uint8_t sent[4] = {1, 2, 3, 4};
    // The fields are request type, request, value, index and length. 0x40 is a vendor request to
    // the device and 0xC0 one from it; with request, value and index the same, the board hands
    // back the four bytes it was sent.
    ASSERT_TRUE(UsbControlTransfer(usb, {0x40, 0xB5, 0x1234, 0x0002, 4}, sent, got));
    uint8_t back[4] = {};
    ASSERT_TRUE(UsbControlTransfer(usb, {0xC0, 0xB5, 0x1234, 0x0002, 4}, back, got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(sent, sent + 4));

    std::vector<uint8_t> data(1 << 20);
    // The bytes count up from 7 and wrap to 0 at offset 249. What is written to pipe 0x02 comes
    // back on 0x82, so 1 MiB has to survive both directions in order.
    std::iota(data.begin(), data.end(), uint8_t{7});
    ASSERT_TRUE(UsbWritePipe(usb, 0x02, data.data(), static_cast<uint32_t>(data.size()), got));
    EXPECT_EQ(got, data.size());
    std::vector<uint8_t> read(data.size());
    ASSERT_TRUE(UsbReadPipe(usb, 0x82, read.data(), static_cast<uint32_t>(read.size()), got));
    EXPECT_EQ(got, data.size());
    EXPECT_EQ(read, data);

    ASSERT_TRUE(UsbResetPipe(usb, 0x82));
    EXPECT_EQ(generic->PipeResets(), 1);
    const std::vector<LoggedTransfer> log = m_bed.LogOf(1);
    ASSERT_FALSE(log.empty());
    // Looking at the last entry also shows that the reset reached the board after the transfers
    // and that nothing followed it.
    EXPECT_EQ(log.back().kind, TransferKind::PipeReset);
    EXPECT_EQ(log.back().pipe, 0x82);

    SetLastError(0);
    // Bit 7 of a pipe address marks the IN direction; 0x02 has it clear, so the read is refused as
    // a bad parameter.
    EXPECT_FALSE(UsbReadPipe(usb, 0x02, read.data(), 16, got)) << "an OUT pipe cannot be read";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseFirst();
}

TEST_F(LibusbTest, TimeOutsAndStallsKeepTheirCodes)
{
    const BoardId board = Plug("SER0000001");
    ASSERT_TRUE(OpenFirst());
    uint8_t buffer[512];
    uint32_t got = 0;

    // Nothing queued: the board never answers and the pipe's time-out ends the wait.
    ASSERT_TRUE(UsbSetPipeTimeout(usb, 0x82, 50));
    EXPECT_FALSE(UsbReadPipe(usb, 0x82, buffer, sizeof buffer, got));
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);

    // Control faults are picked by request number, here 0xB7; the bulk fault below gives -1 for
    // that and names pipe 0x02 instead. Both kinds of stall must give ERROR_GEN_FAILURE, distinct
    // from the time-out's code.
    m_bed.InjectFault(board, {TransferKind::ControlIn, FaultKind::Stall, 0xB7});
    EXPECT_FALSE(UsbControlTransfer(usb, {0xC0, 0xB7, 0, 0, 4}, buffer, got));
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    m_bed.InjectFault(board, {TransferKind::BulkOut, FaultKind::Stall, -1, 0x02});
    EXPECT_FALSE(UsbWritePipe(usb, 0x02, buffer, sizeof buffer, got));
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);

    // The board is still there after both.
    uint8_t speed = 0;
    EXPECT_TRUE(UsbQueryDeviceSpeed(usb, speed));
    CloseFirst();
}

// A request the board never answers, on a host whose control time-out is short, so the test takes
// little real time.
class LibusbControlTimeoutTest : public LibusbTest
{
protected:
    static constexpr unsigned kShortTimeoutMs = 200;
    // Runs after the base class has set its default and before gtest calls SetUp, which is when
    // the value is read.
    LibusbControlTimeoutTest() { controlTimeoutMs = kShortTimeoutMs; }
};

TEST_F(LibusbControlTimeoutTest, AControlRequestThatIsNeverAnsweredEndsAtItsTimeOut)
{
    // Reads a fresh LibusbOptions, not this fixture's shortened value, so the default stays
    // checked even though no test waits it out.
    EXPECT_EQ(LibusbOptions{}.controlTimeoutMs, 5000u) << "the host's own limit";
    const BoardId board = Plug("SER0000001");
    ASSERT_TRUE(OpenFirst());
    m_bed.InjectFault(board, {TransferKind::ControlIn, FaultKind::Timeout, 0xB7});
    const auto start = std::chrono::steady_clock::now();
    // Run on another thread so that the test can bound its wait. The error code is read on the
    // thread that made the call and returned as the result, with 0 standing for success.
    auto request = std::async(std::launch::async,
                              [&]
                              {
                                  uint8_t buffer[4];
                                  uint32_t got = 0;
                                  const bool ok = UsbControlTransfer(usb, {0xC0, 0xB7, 0, 0, 4}, buffer, got);
                                  return ok ? 0u : GetLastError();
                              });
    const bool ended = request.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // A future from std::async blocks in its destructor until its thread ends, so a failing ASSERT
    // below would hang the program if the request were still waiting.
    if (!ended)
        m_bed.Unplug(board, UmockdevUsbBus::PendingTransfers::Keep); // frees the waiting thread
    ASSERT_TRUE(ended) << "the request was never given up";
    EXPECT_EQ(request.get(), ERROR_SEM_TIMEOUT);
    // The lower bound shows that the request ran its full 200 ms and was not refused early with
    // the same code.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kShortTimeoutMs));

    // The board answers the next request as before.
    uint8_t sent[4] = {1, 2, 3, 4};
    uint32_t got = 0;
    EXPECT_TRUE(UsbControlTransfer(usb, {0x40, 0xB5, 0, 0, 4}, sent, got));
    CloseFirst();
}

// A window of the test's thread that keeps the device-change messages it gets.
class NotificationWindow
{
public:
    NotificationWindow()
    {
        // The address of a variable in this program identifies the module that owns the class; the
        // destructor passes the same one to unregister it.
        RegisterWindowClass({"LibusbTestWindow", &Procedure, GetModuleHandleFromAddress(&g_seen)});
        m_window = CreateMessageWindow("LibusbTestWindow", nullptr);
        m_registration = RegisterDeviceInterfaceNotification(m_window, BOARD_USB_INTERFACE_CLASS);
        // The list outlives each window, so entries left by an earlier one are dropped here.
        g_seen.clear();
    }
    ~NotificationWindow()
    {
        // Undone in the reverse order of the constructor: the registration names the window, and
        // the window uses the class.
        UnregisterDeviceNotification(m_registration);
        DestroyWindow(m_window);
        UnregisterWindowClass("LibusbTestWindow", GetModuleHandleFromAddress(&g_seen));
    }
    // Dispatches this thread's messages until `count` notifications came (real time, bounded:
    // they come from the back end's thread).
    std::vector<std::string> WaitFor(size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The count covers everything since construction, so WaitFor(2) after WaitFor(1) waits for
        // one more. After ten seconds it returns what there is, and the caller's comparison fails.
        while (g_seen.size() < count && std::chrono::steady_clock::now() < end)
        {
            DispatchPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return g_seen;
    }

private:
    static intptr_t Procedure(WindowHandle window, const Message& message)
    {
        if (message.code == MESSAGE_DEVICE_CHANGE)
        {
            // A message with no data, or data of another type, casts to null and is kept with "?"
            // as its path, so a comparison shows it.
            const auto* broadcast = dynamic_cast<const DeviceBroadcast*>(message.data.get());
            g_seen.push_back((message.wParam == DEVICE_ARRIVAL ? "arrival " : "removal ") +
                             (broadcast ? broadcast->devicePath : std::string("?")));
        }
        return DefaultWindowProcedure(window, message);
    }
    static inline std::vector<std::string> g_seen;
    WindowHandle m_window;
    NotificationHandle m_registration;
};

TEST_F(LibusbTest, ArrivalsAndRemovalsReachTheRegisteredWindow)
{
    // Created before the first Plug, since the arrival must find a registered window.
    NotificationWindow window;
    const BoardId board = Plug("SER0000001");
    Plug("FOREIGN001", 0x1234, 0x5678);
    const std::string path = "\\\\?\\USB#VID_2F1D&PID_0126#SER0000001" + BoardClass;
    EXPECT_EQ(window.WaitFor(1), std::vector<std::string>{"arrival " + path});
    m_bed.Unplug(board);
    // The foreign board was plugged before this removal, so an arrival wrongly sent for it would
    // show up as an extra entry in this exact comparison.
    EXPECT_EQ(window.WaitFor(2), (std::vector<std::string>{"arrival " + path, "removal " + path}));
    EXPECT_TRUE(Paths(BOARD_USB_INTERFACE_CLASS).empty());
}

TEST_F(LibusbTest, APulledBoardEndsTheTransferInFlightAndEveryHandle)
{
    struct Case
    {
        const char* what;
        UmockdevUsbBus::PendingTransfers pending;
    };
    for (const Case& c : {Case{"the kernel ends the transfer", UmockdevUsbBus::PendingTransfers::End},
                          Case{"the back end cancels it", UmockdevUsbBus::PendingTransfers::Keep}})
    {
        SCOPED_TRACE(c.what);
        const BoardId board = Plug("SER0000001");
        ASSERT_TRUE(OpenFirst());
        // Far beyond the wait below: only the pull can end this read in time, and a read the
        // pull leaves waiting still ends.
        ASSERT_TRUE(UsbSetPipeTimeout(usb, 0x82, 30000));
        auto reading = std::async(std::launch::async,
                                  [&]
                                  {
                                      uint8_t buffer[4096];
                                      uint32_t got = 0;
                                      const bool ok = UsbReadPipe(usb, 0x82, buffer, sizeof buffer, got);
                                      return ok ? 0u : GetLastError();
                                  });
        // Without this wait the pull could come before the read was submitted, and the test would
        // no longer cover a transfer in flight.
        ASSERT_TRUE(m_bed.WaitForPendingRequest(board, 10000));
        m_bed.Unplug(board, c.pending);
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(reading.get(), ERROR_DEVICE_NOT_CONNECTED);

        // The handles outlive the board: every later call on them reports the missing device until
        // CloseFirst frees them.
        uint8_t speed = 0;
        EXPECT_FALSE(UsbQueryDeviceSpeed(usb, speed));
        EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
        uint32_t got = 0;
        uint8_t buffer[4];
        EXPECT_FALSE(UsbControlTransfer(usb, {0xC0, 0xB5, 0, 0, 4}, buffer, got));
        EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
        CloseFirst();
        // The next case opens the first board listed: this one must be off the list by then.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Paths(BOARD_USB_INTERFACE_CLASS).empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(Paths(BOARD_USB_INTERFACE_CLASS).empty());
    }
}

TEST_F(LibusbTest, ABoardTheUserMayNotOpenIsListedRefusedAndReportedOnce)
{
    // Changing the file-system identity to another user's takes root, so the test is skipped for
    // anyone else.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to take on a file-system identity without access to the board";
    // libusb takes the board in while the back end still looks away from it. Its event thread
    // hears of the board some time after the plug, with root's rights: it must have looked away
    // too, or it reads the serial before this thread gives its rights up.
    acceptBoards = false;
    m_bed.DenyAccess(Plug("SER0000001"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (offeredToEventThread == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(offeredToEventThread, 0) << "the back end never heard of the board";
    EXPECT_TRUE(Paths(BOARD_USB_INTERFACE_CLASS).empty());
    // From here a listing may take up the board that libusb already knows, and the first one to do
    // so runs without access.
    acceptBoards = true;

    // This thread's file-system identity becomes one without access (root's rights go with it).
    std::vector<std::string> paths;
    // On Linux this identity belongs to the calling thread alone, so the back end's event thread
    // keeps its rights. No assertion stands between here and the switch back, because a fatal one
    // would return with the identity still changed.
    setfsuid(65534);
    const bool listed = EnumerateDeviceInterfaces(BOARD_USB_INTERFACE_CLASS, paths);
    const DeviceFileHandle denied = paths.empty() ? DeviceFileHandle{} : OpenDeviceFile(paths[0]);
    // Saved before setfsuid and the checks below run, so that nothing in between can replace the
    // code.
    const uint32_t error = GetLastError();
    setfsuid(0);

    ASSERT_TRUE(listed);
    EXPECT_EQ(paths, std::vector<std::string>{"\\\\?\\USB#VID_2F1D&PID_0126#usbport-1-1" + BoardClass})
        << "without access the serial cannot be read";
    EXPECT_FALSE(denied);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    // Both the listing and the open ran into the missing permission, yet only one line may be
    // reported.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("2f1d:0126"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("no permission"), std::string::npos) << reports[0];
}

} // namespace
