#pragma once
// The simulated PCI Express driver: boards plugged and unplugged at any time, each answering
// the driver's requests through its personality. Install it as the platform's PCI Express back
// end (zpPlatform::ScopedPcieDriverBackend) and the device code finds, opens and talks to the
// boards as it would through the real driver. Plugging and unplugging raise the driver class's
// device-interface notifications; every request is logged with its buffer going in and coming
// back; faults can be injected per request.
//
// The driver checks the buffer of every request (size, reserved fields, width codes, mode)
// before a board sees it; the board checks what the request asks of it.

#include "platform/event.h"
#include "platform/pcie.h"
#include "platform/sim/boardregistry.h"
#include "platform/sim/handletable.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zpSim
{

using PcieBoardId = uint32_t;

// When the board reports a started DMA transfer as done.
struct DmaCompletion
{
    std::optional<uint32_t> afterMs = 0; // none: never
};

class PciePersonality
{
public:
    virtual ~PciePersonality() = default;
    // A register access in one of the board's windows; false when the board refuses it.
    virtual bool ReadMemory(uint32_t window, uint32_t offset, uint32_t width, uint32_t& value) = 0;
    virtual bool WriteMemory(uint32_t window, uint32_t offset, uint32_t value) = 0;
    // Configuration data, or a status poll when `data` is empty; the status to return, or none
    // when the board refuses the request.
    virtual std::optional<uint64_t> Configure(std::span<const uint8_t> data) = 0;
    // A DMA transfer over the caller's buffer in the given mode; none when the board refuses it.
    virtual std::optional<DmaCompletion> StartDma(std::span<uint8_t> buffer, uint32_t mode) = 0;
    // From now on every busy state of the board stays set: its logic has hung.
    virtual void StayBusy() {}
};

struct PcieBoardRecord
{
    uint16_t pathDeviceId = 0x0020; // the device ID the interface path names
    std::string instance;           // the path's instance part; made up from the board id when empty
    bool heldByAnotherProcess = false;
};

// The requests that carry data by address (configuration data, a DMA buffer) are cut short in
// their data; every other request in its answer.
enum class PcieFaultKind
{
    Fail,        // the request fails at once; the board never sees it
    UnplugAfter, // the request is carried out, then the board is gone
    // The board never answers: the request fails with ERROR_SEM_TIMEOUT once the driver has
    // waited kPcieRequestTimeoutMs.
    Timeout,
    // A configuration or DMA request hands the board only the first `bytes` bytes of its data;
    // any other request is carried out and gives back only the first `bytes` bytes of its answer.
    ShortTransfer,
    // The request is answered; from then on the board stays busy (PciePersonality::StayBusy).
    BusyForever,
    // The board carries the request out (cut as a short transfer is) and leaves before it
    // answers: the request fails with ERROR_DEVICE_NOT_CONNECTED and gives nothing back.
    UnplugMidRequest,
};

// How long the driver waits for a board that does not answer a request.
inline constexpr uint32_t kPcieRequestTimeoutMs = 1000;

struct PcieFaultRule
{
    int request = -1; // only this request code; -1 any
    PcieFaultKind fault = PcieFaultKind::Fail;
    int skip = 0;       // matching requests let through before the fault strikes
    int times = 1;      // how often it strikes; -1 for ever
    uint32_t bytes = 0; // what a short transfer or an unplug mid-request lets through
};

struct LoggedRequest
{
    PcieBoardId board = 0;
    uint32_t request = 0;
    std::vector<uint8_t> in;  // the buffer as it was handed to the driver
    std::vector<uint8_t> out; // the buffer as the driver gave it back
    bool ok = true;
    uint32_t error = 0;    // the last error of a failed request
    uint32_t returned = 0; // the bytes of the answer the driver gave back

    // The u32 field at `offset` of the buffer going in / coming back (0 beyond the buffer).
    uint32_t In32(size_t offset) const;
    uint32_t Out32(size_t offset) const;
    // One line for test messages: "22E410 [00 00 00 00 90 00 ...] -> [...] ok".
    std::string ToString() const;
};

// How many requests of each code the driver served, and how many of them failed.
struct PcieRequestCounts
{
    std::map<uint32_t, uint64_t> byRequest;
    uint64_t failed = 0;
};

class SimPcieDriver : public zpPlatform::PcieDriverBackend
{
public:
    SimPcieDriver();
    ~SimPcieDriver() override;
    SimPcieDriver(const SimPcieDriver&) = delete;
    SimPcieDriver& operator=(const SimPcieDriver&) = delete;

    // Raises the arrival notification and returns the new board's id (never 0).
    PcieBoardId Plug(std::unique_ptr<PciePersonality> personality, PcieBoardRecord record = {});
    // Raises the removal notification; every handle on the board fails from now on, and a DMA
    // transfer still pending is completed (its event signalled), as a driver does on removal.
    bool Unplug(PcieBoardId board);
    bool IsPlugged(PcieBoardId board) const;
    std::vector<PcieBoardId> PluggedBoards() const;
    PciePersonality* Personality(PcieBoardId board) const;
    std::string DevicePath(PcieBoardId board) const;

    void InjectFault(PcieBoardId board, const PcieFaultRule& rule);
    void ClearFaults();

    std::vector<LoggedRequest> Log() const;
    std::vector<LoggedRequest> LogOf(PcieBoardId board) const;
    void ClearLog();
    // Whether each request is logged with its buffers. Off unless a test turns it on: a program
    // polling a simulated board for hours would keep every request it ever made. The counts stay.
    // The log holds at most kLogLimit bytes (its entries and their buffers); past it the oldest
    // requests go.
    void SetLogContents(bool keep);
    static constexpr size_t kLogLimit = 64u << 20;
    // What the log holds now, in bytes.
    size_t LogFootprint() const;
    PcieRequestCounts Counts() const;
    size_t OpenHandleCount() const;

    // The platform's PCI Express back end.
    bool EnumerateInterfaces(std::vector<std::string>& paths) override;
    zpPlatform::PcieDeviceHandle Open(const std::string& path) override;
    bool Close(zpPlatform::PcieDeviceHandle device) override;
    bool DeviceIoControl(zpPlatform::PcieDeviceHandle device, uint32_t request, uint8_t* buffer,
                         uint32_t length, uint32_t& returned) override;

private:
    struct Board;

    std::shared_ptr<Board> BoardOfHandle(zpPlatform::PcieDeviceHandle device);
    std::optional<PcieFaultRule> TakeFault(Board& board, uint32_t request);
    // Carries the request out on the board, handing it at most `dataLimit` bytes of the data a
    // configuration or DMA request points to; false with the last error to report.
    bool Serve(Board& board, uint32_t request, uint8_t* buffer, uint32_t length, uint32_t dataLimit,
               uint32_t& error);
    bool ServeDma(Board& board, uint8_t* buffer, uint32_t dataLimit, uint32_t& error);
    std::string PathLocked(const Board& board) const;

    mutable std::mutex m_mutex;
    SimBoardRegistry<Board, PcieBoardId> m_boards;
    SimHandleTable<Board> m_handles;
    std::deque<LoggedRequest> m_log;
    size_t m_logFootprint = 0;
    bool m_logContents = false;
    PcieRequestCounts m_counts;
    uint64_t m_nextHandle = 1;
};

} // namespace zpSim
