#pragma once
// The simulated USB bus: boards plugged and unplugged at any time, each answering through its
// personality. Install it as the platform's USB back end (zpPlatform::ScopedUsbBackend) and the
// device code finds, opens and talks to the boards as it would to real ones. Plugging and
// unplugging raise the device-interface notifications; every transfer is counted and, when a test
// asks for it, logged with its bytes; faults can be injected per request.

#include "platform/guid.h"
#include "platform/sim/boardregistry.h"
#include "platform/sim/handletable.h"
#include "platform/sim/personality.h"
#include "platform/usb.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zpSim
{

struct UsbBoardRecord
{
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t bcdDevice = 0x0100;
    // The instance part of the device path. Usually the serial number, but the system makes up a
    // longer text for a device whose serial it cannot use, so it may differ from the descriptor.
    std::string instance;
    std::string serialNumber; // the serial-number string descriptor
    std::string manufacturer = "Zephlon";
    std::string product;
    uint8_t serialIndex = 3; // 0: the device has no serial-number descriptor
    uint8_t speed = zpPlatform::USB_SPEED_HIGH;
    bool heldByAnotherProcess = false;
    zpPlatform::Guid interfaceClass = zpPlatform::BOARD_USB_INTERFACE_CLASS;

    // A board whose path instance and serial descriptor agree.
    static UsbBoardRecord WithSerial(uint16_t vendorId, uint16_t productId, const std::string& serial);
};

// The standard descriptor a board answers (its device descriptor, the language list and its
// strings), or nullopt when it has none of that type and index.
std::optional<std::vector<uint8_t>> StandardDescriptor(const UsbBoardRecord& record, uint8_t type,
                                                       uint8_t index, uint16_t language);

enum class TransferKind
{
    ControlOut,
    ControlIn,
    BulkOut,
    BulkIn,
    PipeReset,
};

enum class FaultKind
{
    Stall,             // the request fails at once
    Timeout,           // the request fails after the time-out (ERROR_SEM_TIMEOUT)
    ShortTransfer,     // the request succeeds but moves only `bytes` (a control request IN is
                       // answered in full by the board, and only the first bytes of the reply
                       // arrive)
    UnplugMidTransfer, // `bytes` move, then the board is gone
    BusyForever,       // the request is answered, but from then on every busy state of the board
                       // stays set (UsbPersonality::StayBusy)
};

struct FaultRule
{
    TransferKind kind = TransferKind::ControlOut;
    FaultKind fault = FaultKind::Stall;
    int request = -1; // control transfers: only this request number; -1 any
    int pipe = -1;    // bulk transfers and resets: only this pipe; -1 any
    uint32_t bytes = 0;
    int skip = 0;  // matching transfers let through before the fault strikes
    int times = 1; // how often it strikes; -1 for ever
};

struct LoggedTransfer
{
    BoardId board = 0;
    TransferKind kind = TransferKind::ControlOut;
    zpPlatform::UsbSetupPacket setup; // control transfers
    uint8_t pipe = 0;                 // bulk transfers and resets
    uint32_t requested = 0;           // bytes asked for
    std::vector<uint8_t> data;        // bytes that moved (their first ones only, see SetLoggedBytes)
    uint32_t moved = 0;               // how many bytes moved
    uint32_t timeoutMs = 0;           // the pipe's time-out policy in effect (bulk)
    bool ok = true;
    uint32_t error = 0; // the last error of a failed transfer

    // One line for test messages: "CTRL OUT 40 b1 0000 0000 0004 ok [01 02 03 04]".
    std::string ToString() const;
};

// How many transfers the bus carried, whether or not their contents are logged.
struct TransferCounts
{
    std::array<uint64_t, 5> byKind{}; // indexed by TransferKind
    uint64_t failed = 0;
    uint64_t bytes = 0; // bytes that moved, both directions

    uint64_t Of(TransferKind kind) const { return byKind[static_cast<size_t>(kind)]; }
    uint64_t Total() const;
};

class SimBus : public zpPlatform::UsbBackend
{
public:
    SimBus();
    ~SimBus() override;
    SimBus(const SimBus&) = delete;
    SimBus& operator=(const SimBus&) = delete;

    // Raises the arrival notifications and returns the new board's id (never 0).
    BoardId Plug(UsbBoardRecord record, std::unique_ptr<UsbPersonality> personality);
    // Raises the removal notifications; every handle on the board fails from now on.
    bool Unplug(BoardId board);
    bool IsPlugged(BoardId board) const;
    std::vector<BoardId> PluggedBoards() const;
    UsbPersonality* Personality(BoardId board) const;
    std::optional<UsbBoardRecord> Record(BoardId board) const;
    // The path of the board's interface of that class, as enumeration and notifications give it.
    std::string DevicePath(BoardId board, const zpPlatform::Guid& classGuid) const;

    void InjectFault(BoardId board, const FaultRule& rule);
    void ClearFaults();

    // Whether each transfer is logged with its bytes. Off unless a test turns it on: a program
    // running on simulated boards for hours would keep every byte it ever moved. The counts stay.
    void SetLogContents(bool keep);
    // Each logged transfer keeps at most that many of its bytes (all of them by default), for
    // tests whose sessions move megabytes and look only at the requests.
    void SetLoggedBytes(size_t most);
    // The most the log holds (its entries and their bytes, kDefaultLogLimit unless set): past it
    // the oldest transfers go, so a test that turns the log on still runs in bounded memory.
    void SetLogLimit(size_t bytes);
    static constexpr size_t kDefaultLogLimit = 64u << 20;
    // What the log holds now, in bytes: its entries and the data they keep.
    size_t LogFootprint() const;
    std::vector<LoggedTransfer> Log() const;
    std::vector<LoggedTransfer> LogOf(BoardId board) const;
    TransferCounts Counts() const;
    // Empties the log and sets the counts back to zero.
    void ClearLog();
    // Files and USB interfaces opened and not yet released.
    size_t OpenHandleCount() const;

    // The platform's USB back end.
    bool EnumerateDeviceInterfaces(const zpPlatform::Guid& classGuid,
                                   std::vector<std::string>& devicePaths) override;
    zpPlatform::DeviceFileHandle OpenDeviceFile(const std::string& devicePath) override;
    bool CloseDeviceFile(zpPlatform::DeviceFileHandle file) override;
    zpPlatform::UsbDeviceHandle UsbInitialize(zpPlatform::DeviceFileHandle file) override;
    bool UsbFree(zpPlatform::UsbDeviceHandle device) override;
    bool UsbQueryDeviceSpeed(zpPlatform::UsbDeviceHandle device, uint8_t& speed) override;
    bool UsbGetDescriptor(zpPlatform::UsbDeviceHandle device, uint8_t type, uint8_t index, uint16_t language,
                          uint8_t* buffer, uint32_t bufferLength, uint32_t& transferred) override;
    bool UsbControlTransfer(zpPlatform::UsbDeviceHandle device, const zpPlatform::UsbSetupPacket& setup,
                            zpPlatform::UsbControlData data, uint32_t& transferred) override;
    bool UsbSetPipeTimeout(zpPlatform::UsbDeviceHandle device, uint8_t pipeId,
                           uint32_t milliseconds) override;
    bool UsbReadPipe(zpPlatform::UsbDeviceHandle device, uint8_t pipeId, uint8_t* buffer, uint32_t length,
                     uint32_t& transferred) override;
    bool UsbWritePipe(zpPlatform::UsbDeviceHandle device, uint8_t pipeId, const uint8_t* data,
                      uint32_t length, uint32_t& transferred) override;
    bool UsbResetPipe(zpPlatform::UsbDeviceHandle device, uint8_t pipeId) override;

private:
    struct Board;
    struct Interface;
    struct Transfer;

    std::shared_ptr<Board> FindBoardLocked(BoardId board) const;
    std::shared_ptr<Board> BoardOfInterface(zpPlatform::UsbDeviceHandle device,
                                            uint32_t* pipeTimeout = nullptr, uint8_t pipeId = 0);
    std::optional<FaultRule> TakeFault(Board& board, TransferKind kind, int request, int pipe);
    bool RunBulk(zpPlatform::UsbDeviceHandle device, TransferKind kind, uint8_t pipeId, uint8_t* buffer,
                 uint32_t length, uint32_t& transferred);
    bool Run(Transfer& transfer);
    void Record(const Transfer& transfer);
    void TrimLogLocked();
    std::vector<std::string> PathsLocked(const Board& board) const;

    mutable std::mutex m_mutex;
    SimBoardRegistry<Board, BoardId> m_boards;
    SimHandleTable<Board> m_files;
    std::map<uint64_t, std::unique_ptr<Interface>> m_interfaces;
    bool m_logContents = false;
    size_t m_loggedBytes = SIZE_MAX;
    size_t m_logLimit = kDefaultLogLimit;
    std::deque<LoggedTransfer> m_log;
    size_t m_logFootprint = 0;
    TransferCounts m_counts;
    uint64_t m_nextHandle = 1;
};

} // namespace zpSim
