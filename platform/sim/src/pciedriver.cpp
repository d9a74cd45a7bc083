/*
 * Plays the PCIe driver in memory: boards are plugged under device paths, opened by path, and sent
 * requests that a personality answers. A request goes from its handle to the board, through the
 * format checks and the fault rules, then to Serve, and ends in the counters and the log. The
 * driver's mutex guards boards, handles, faults and log, while each board's requestMutex covers
 * the talk with its personality. The two are taken one after the other, never nested, and device
 * changes are broadcast with neither held.
 */
#include "platform/sim/pciedriver.h"

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/devnotify.h"
#include "platform/lasterror.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace zpSim
{

using namespace zpPlatform;

namespace
{

// What one logged request holds in memory.
size_t Footprint(const LoggedRequest& entry)
{
    // Capacity counts, not size, because that is the memory held. An entry must measure the same
    // when it joins the log and when it leaves, or the running total drifts.
    return sizeof(LoggedRequest) + entry.in.capacity() + entry.out.capacity();
}

bool AllZero(const uint8_t* bytes, size_t length)
{
    return std::all_of(bytes, bytes + length, [](uint8_t b) { return b == 0; });
}

uint32_t Field32(const std::vector<uint8_t>& bytes, size_t offset)
{
    // A field that does not fit whole reads as 0: in 16 bytes, offset 12 is the last that yields a
    // value.
    return offset + 4 <= bytes.size() ? zpGetLE32(bytes.data() + offset) : 0;
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        char byte[4];
        std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", bytes[i]);
        text += byte;
    }
    return text;
}

// Gives the exact buffer length a request must have. 0 marks an unknown request, which
// DeviceIoControl turns into ERROR_NOT_SUPPORTED, so a new request needs its case here as well as
// in Serve.
uint32_t RequestSize(uint32_t request)
{
    switch (request)
    {
    case PCIE_REQUEST_READ_MEMORY:
    case PCIE_REQUEST_WRITE_MEMORY:
        return PCIE_MEMORY_REQUEST_SIZE;
    case PCIE_REQUEST_CONFIGURE_FPGA:
        return PCIE_CONFIGURE_REQUEST_SIZE;
    case PCIE_REQUEST_DMA_TRANSFER:
        return PCIE_DMA_REQUEST_SIZE;
    case PCIE_REQUEST_LIVENESS:
        return PCIE_LIVENESS_REQUEST_SIZE;
    }
    return 0;
}

// Sizes the answer buffer in DeviceIoControl, so the size of a new request has to join this list.
constexpr uint32_t kLargestRequest = std::max({PCIE_MEMORY_REQUEST_SIZE, PCIE_CONFIGURE_REQUEST_SIZE,
                                               PCIE_DMA_REQUEST_SIZE, PCIE_LIVENESS_REQUEST_SIZE});

} // namespace

uint32_t LoggedRequest::In32(size_t offset) const
{
    return Field32(in, offset);
}

uint32_t LoggedRequest::Out32(size_t offset) const
{
    return Field32(out, offset);
}

std::string LoggedRequest::ToString() const
{
    char head[16];
    std::snprintf(head, sizeof head, "%06X [", request);
    return head + Hex(in) + "] -> [" + Hex(out) + (ok ? "] ok" : "] error " + std::to_string(error));
}

// Shared ownership lets a request in progress keep its board alive after Unplug has taken it off
// the list.
struct SimPcieDriver::Board
{
    PcieBoardId id = 0;
    PcieBoardRecord record;
    std::unique_ptr<PciePersonality> personality;
    bool plugged = true;
    int openHandles = 0;
    // Guarded by the driver's mutex and tried in the order of injection.
    std::vector<PcieFaultRule> faults;
    // The event of a DMA transfer the board has not reported done; signalled should it leave.
    EventHandle pendingDma;
    // One request at a time reaches the personality.
    std::mutex requestMutex;
};

SimPcieDriver::SimPcieDriver() = default;

SimPcieDriver::~SimPcieDriver()
{
    // Another backend may have been installed since, and that one must stay.
    if (GetPcieDriverBackend() == this)
        SetPcieDriverBackend(nullptr);
}

PcieBoardId SimPcieDriver::Plug(std::unique_ptr<PciePersonality> personality, PcieBoardRecord record)
{
    auto board = std::make_shared<Board>();
    board->record = std::move(record);
    board->personality = std::move(personality);
    std::string path;
    {
        std::lock_guard lock(m_mutex);
        // Comes before the naming below, which uses the board's id: id 1 gives the instance
        // "4&1d2c0001&0&00E0".
        m_boards.Add(board);
        if (board->record.instance.empty())
        {
            char instance[32];
            std::snprintf(instance, sizeof instance, "4&%08x&0&00E0", 0x1D2C0000u + board->id);
            board->record.instance = instance;
        }
        path = PathLocked(*board);
    }
    // Sent after the lock is released, so that a listener can call back into the driver.
    BroadcastDeviceInterfaceChange(DEVICE_ARRIVAL, PCIE_DRIVER_INTERFACE_CLASS, path);
    return board->id;
}

bool SimPcieDriver::Unplug(PcieBoardId id)
{
    std::shared_ptr<Board> board;
    std::string path;
    {
        std::lock_guard lock(m_mutex);
        // Off the list first, so a second Unplug of the same id returns false and broadcasts
        // nothing. The path is built here too, while the lock is held.
        board = m_boards.Remove(id);
        if (!board)
            return false;
        path = PathLocked(*board);
    }
    {
        // Waits for a request being served, so that an event it leaves in pendingDma is seen and
        // its waiter is woken.
        std::lock_guard lock(board->requestMutex);
        if (board->pendingDma)
            SetEvent(board->pendingDma); // the caller may have closed it already: then nothing
        board->pendingDma = {};
    }
    BroadcastDeviceInterfaceChange(DEVICE_REMOVE_COMPLETE, PCIE_DRIVER_INTERFACE_CLASS, path);
    return true;
}

bool SimPcieDriver::IsPlugged(PcieBoardId board) const
{
    std::lock_guard lock(m_mutex);
    return m_boards.Contains(board);
}

std::vector<PcieBoardId> SimPcieDriver::PluggedBoards() const
{
    std::lock_guard lock(m_mutex);
    return m_boards.Ids();
}

// The board keeps ownership, so the pointer must not be used once the board is gone. An unknown id
// gives null.
PciePersonality* SimPcieDriver::Personality(PcieBoardId board) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_boards.Find(board);
    return found ? found->personality.get() : nullptr;
}

std::string SimPcieDriver::DevicePath(PcieBoardId board) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_boards.Find(board);
    return found ? PathLocked(*found) : std::string();
}

// Call with m_mutex held. Open matches against the same text that enumeration and the broadcasts
// give out, so the path must be built in this one place.
std::string SimPcieDriver::PathLocked(const Board& board) const
{
    char head[64];
    std::snprintf(head, sizeof head, "\\\\?\\PCI#VEN_2F1D&DEV_%04X&SUBSYS_00000000#",
                  board.record.pathDeviceId);
    return head + board.record.instance + "#" + ToLowerCaseString(PCIE_DRIVER_INTERFACE_CLASS);
}

void SimPcieDriver::InjectFault(PcieBoardId board, const PcieFaultRule& rule)
{
    std::lock_guard lock(m_mutex);
    if (const auto found = m_boards.Find(board))
        found->faults.push_back(rule);
}

void SimPcieDriver::ClearFaults()
{
    std::lock_guard lock(m_mutex);
    for (const auto& [id, board] : m_boards.All())
        board->faults.clear();
}

std::vector<LoggedRequest> SimPcieDriver::Log() const
{
    std::lock_guard lock(m_mutex);
    return {m_log.begin(), m_log.end()};
}

size_t SimPcieDriver::LogFootprint() const
{
    std::lock_guard lock(m_mutex);
    return m_logFootprint;
}

std::vector<LoggedRequest> SimPcieDriver::LogOf(PcieBoardId board) const
{
    std::lock_guard lock(m_mutex);
    std::vector<LoggedRequest> log;
    std::copy_if(m_log.begin(), m_log.end(), std::back_inserter(log),
                 [&](const LoggedRequest& r) { return r.board == board; });
    return log;
}

void SimPcieDriver::ClearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
    m_logFootprint = 0;
}

void SimPcieDriver::SetLogContents(bool keep)
{
    std::lock_guard lock(m_mutex);
    m_logContents = keep;
}

PcieRequestCounts SimPcieDriver::Counts() const
{
    std::lock_guard lock(m_mutex);
    return m_counts;
}

size_t SimPcieDriver::OpenHandleCount() const
{
    std::lock_guard lock(m_mutex);
    return m_handles.Size();
}

bool SimPcieDriver::EnumerateInterfaces(std::vector<std::string>& paths)
{
    std::lock_guard lock(m_mutex);
    paths.clear();
    for (const auto& [id, board] : m_boards.All())
        paths.push_back(PathLocked(*board));
    return true;
}

PcieDeviceHandle SimPcieDriver::Open(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    return PcieDeviceHandle{m_handles.Open(
        m_boards.All(), path,
        [this](const Board& board) { return std::vector<std::string>{PathLocked(board)}; }, m_nextHandle)};
}

bool SimPcieDriver::Close(PcieDeviceHandle device)
{
    std::lock_guard lock(m_mutex);
    return m_handles.Close(device.value);
}

// The shared pointer returned keeps the board alive for the whole request, even if the handle is
// closed or the board unplugged meanwhile.
std::shared_ptr<SimPcieDriver::Board> SimPcieDriver::BoardOfHandle(PcieDeviceHandle device)
{
    std::lock_guard lock(m_mutex);
    return m_handles.Find(device.value);
}

// Picks the first rule that is due for this request and counts it down. With skip 2 and times 1,
// two matching requests pass, the third gets the fault and the rule is gone. A rule with times 0
// stays until ClearFaults.
std::optional<PcieFaultRule> SimPcieDriver::TakeFault(Board& board, uint32_t request)
{
    std::lock_guard lock(m_mutex);
    for (auto it = board.faults.begin(); it != board.faults.end(); ++it)
    {
        // A negative request number in a rule matches every request.
        if (it->request >= 0 && static_cast<uint32_t>(it->request) != request)
            continue;
        // A rule still skipping lets the search go on, so one request can count down several
        // rules. Rules behind the one that fires are not touched.
        if (it->skip > 0)
        {
            --it->skip;
            continue;
        }
        // Copied before the countdown, because erasing destroys the rule in the list.
        const PcieFaultRule rule = *it;
        if (it->times > 0 && --it->times == 0)
            board.faults.erase(it);
        return rule;
    }
    return std::nullopt;
}

// Runs one request from checks to log. The caller's buffer changes only on success, and a failure
// leaves returned at 0 and the reason in the last error.
bool SimPcieDriver::DeviceIoControl(PcieDeviceHandle device, uint32_t request, uint8_t* buffer,
                                    uint32_t length, uint32_t& returned)
{
    returned = 0;
    const std::shared_ptr<Board> board = BoardOfHandle(device);
    if (!board)
        return false;
    bool keep = false;
    {
        std::lock_guard lock(m_mutex);
        // Read once, so that a switch during the request cannot leave an entry with only half its
        // contents.
        keep = m_logContents;
    }
    LoggedRequest entry;
    entry.board = board->id;
    entry.request = request;
    if (buffer && keep)
        entry.in.assign(buffer, buffer + length);

    uint32_t error = 0;
    bool ok = false;
    bool unplug = false;
    std::optional<PcieFaultRule> fault;
    // Faults are drawn only after the checks have passed, so a malformed request uses up neither
    // skip nor times of a rule.
    if (!board->plugged)
        error = ERROR_DEVICE_NOT_CONNECTED;
    else if (RequestSize(request) == 0)
        error = ERROR_NOT_SUPPORTED;
    else if (!buffer || length != RequestSize(request))
        error = ERROR_INVALID_PARAMETER;
    else
        fault = TakeFault(*board, request);
    const auto is = [&](PcieFaultKind kind) { return fault && fault->fault == kind; };

    if (is(PcieFaultKind::Fail))
        error = ERROR_GEN_FAILURE;
    else if (is(PcieFaultKind::Timeout))
    {
        // No lock is held while sleeping, so other requests go on.
        SleepMilliseconds(kPcieRequestTimeoutMs);
        error = ERROR_SEM_TIMEOUT;
    }
    else if (error == 0)
    {
        // A cut shortens the data where a request carries some, and the answer otherwise. A DMA of
        // 4096 bytes cut to 512 reaches the board as 512 and still returns its full length, while
        // a memory read cut to 8 copies back 8 bytes, without the value at offset 12.
        const bool cut = is(PcieFaultKind::ShortTransfer) || is(PcieFaultKind::UnplugMidRequest);
        const bool carriesData =
            request == PCIE_REQUEST_CONFIGURE_FPGA || request == PCIE_REQUEST_DMA_TRANSFER;
        // The board answers into a copy, so that only what the driver gives back reaches the caller.
        std::array<uint8_t, kLargestRequest> answer{};
        std::copy_n(buffer, length, answer.begin());
        {
            std::lock_guard lock(board->requestMutex);
            if (is(PcieFaultKind::BusyForever) && board->personality)
                board->personality->StayBusy();
            // UINT32_MAX stands for no cut, since the smaller of it and the length asked is that
            // length.
            ok = Serve(*board, request, answer.data(), length, cut && carriesData ? fault->bytes : UINT32_MAX,
                       error);
        }
        unplug = is(PcieFaultKind::UnplugAfter) || is(PcieFaultKind::UnplugMidRequest);
        if (is(PcieFaultKind::UnplugMidRequest))
        {
            // The board has already acted on the request, but its answer is dropped.
            ok = false;
            error = ERROR_DEVICE_NOT_CONNECTED;
        }
        else if (ok)
        {
            returned = cut && !carriesData ? std::min(fault->bytes, length) : length;
            std::copy_n(answer.begin(), returned, buffer);
        }
    }

    // Taken from the caller's buffer, so a failed request logs the same bytes out as in.
    if (buffer && keep)
        entry.out.assign(buffer, buffer + length);
    entry.ok = ok;
    entry.error = ok ? 0 : error;
    entry.returned = returned;
    {
        std::lock_guard lock(m_mutex);
        // Counted whether or not contents are logged.
        ++m_counts.byRequest[request];
        m_counts.failed += ok ? 0 : 1;
        if (keep)
        {
            // Must be measured before the move, which takes the buffers out of the entry.
            m_logFootprint += Footprint(entry);
            m_log.push_back(std::move(entry));
            // Drops the oldest entries until the total fits. An entry bigger than the limit by
            // itself goes too, leaving an empty log.
            while (m_logFootprint > kLogLimit)
            {
                m_logFootprint -= Footprint(m_log.front());
                m_log.pop_front();
            }
        }
    }
    // Unplug takes both mutexes in turn, so neither may be held here.
    if (unplug)
        Unplug(board->id);
    // Comes last, so that nothing done during the unplugging can replace the code.
    if (!ok)
        SetLastError(error);
    return ok;
}

// Decodes the little-endian request, calls the personality and writes the answer into the same
// buffer. The caller holds requestMutex and passes a private copy. A false from the personality
// leaves the error set at the top, and malformed fields replace it.
bool SimPcieDriver::Serve(Board& board, uint32_t request, uint8_t* buffer, uint32_t length,
                          uint32_t dataLimit, uint32_t& error)
{
    PciePersonality* personality = board.personality.get();
    error = ERROR_GEN_FAILURE; // what a board that refuses a request makes the driver answer
    if (!personality)
        return false;
    switch (request)
    {
    case PCIE_REQUEST_READ_MEMORY:
    {
        const uint32_t width = zpGetLE32(buffer + 8);
        // The value field at offset 12 is filled by the answer and has to arrive as zero.
        if ((width != PCIE_WIDTH_16 && width != PCIE_WIDTH_32) || zpGetLE32(buffer + 12) != 0)
        {
            error = ERROR_INVALID_PARAMETER;
            return false;
        }
        uint32_t value = 0;
        if (!personality->ReadMemory(zpGetLE32(buffer), zpGetLE32(buffer + 4), width, value))
            return false;
        // A 16-bit read keeps the low half: 0x12345678 becomes 0x5678.
        zpPutLE32(buffer + 12, width == PCIE_WIDTH_16 ? value & 0xFFFF : value);
        return true;
    }
    case PCIE_REQUEST_WRITE_MEMORY:
        if (zpGetLE32(buffer + 8) != PCIE_WIDTH_32)
        {
            error = ERROR_INVALID_PARAMETER;
            return false;
        }
        return personality->WriteMemory(zpGetLE32(buffer), zpGetLE32(buffer + 4), zpGetLE32(buffer + 12));
    case PCIE_REQUEST_CONFIGURE_FPGA:
    {
        const uint32_t asked = zpGetLE32(buffer);
        const uint64_t address = zpGetLE64(buffer + 8);
        // A length of 0 asks for status only, and just then may the address be 0. The status field
        // at offset 16 must arrive empty.
        if (zpGetLE32(buffer + 4) != 0 || zpGetLE64(buffer + 16) != 0 || (asked != 0 && address == 0))
        {
            error = ERROR_INVALID_PARAMETER;
            return false;
        }
        // Data cut to nothing still reach the board as data, never as a status poll.
        const uint32_t dataLength = asked == 0 ? 0 : std::max(1u, std::min(asked, dataLimit));
        const auto* data = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
        const std::optional<uint64_t> status =
            personality->Configure(std::span<const uint8_t>(dataLength ? data : nullptr, dataLength));
        if (!status)
            return false;
        zpPutLE64(buffer + 16, *status);
        return true;
    }
    case PCIE_REQUEST_DMA_TRANSFER:
        return ServeDma(board, buffer, dataLimit, error);
    case PCIE_REQUEST_LIVENESS:
        // The request is also its own answer: the zeros go back unchanged.
        if (!AllZero(buffer, length))
        {
            error = ERROR_INVALID_PARAMETER;
            return false;
        }
        return true;
    }
    return false;
}

// Starts a transfer on the caller's memory and arranges when its event is signalled. True means
// the board accepted it, not that the data have moved.
bool SimPcieDriver::ServeDma(Board& board, uint8_t* buffer, uint32_t dataLimit, uint32_t& error)
{
    const uint64_t address = zpGetLE64(buffer);
    const uint32_t asked = zpGetLE32(buffer + 8);
    const uint32_t dataLength = asked == 0 ? 0 : std::max(1u, std::min(asked, dataLimit));
    const uint32_t mode = zpGetLE32(buffer + 12);
    const EventHandle event{zpGetLE64(buffer + 16)};
    if (address == 0 || asked == 0)
    {
        error = ERROR_INVALID_PARAMETER;
        return false;
    }
    // The driver takes hold of the caller's event and clears it before the transfer starts.
    if (!ResetEvent(event))
    {
        error = ERROR_INVALID_HANDLE;
        return false;
    }
    auto* data = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
    const std::optional<DmaCompletion> completion =
        board.personality->StartDma(std::span<uint8_t>(data, dataLength), mode);
    if (!completion)
        return false;
    // Tests whether a time is present, not whether it is 0. Without one the board never reports
    // done, so the event is kept for Unplug to signal; otherwise any earlier one is forgotten.
    board.pendingDma = completion->afterMs ? EventHandle{} : event;
    if (!completion->afterMs)
        return true;
    // A delay of 0 signals before the request returns. A delay of 50 at time 1000 signals at 1050.
    if (*completion->afterMs == 0)
        SetEvent(event);
    else
        SetEventAt(event, NowMilliseconds() + *completion->afterMs);
    return true;
}

} // namespace zpSim
