/*
 * Plays the part of a USB host in memory: it lists boards, opens them and carries transfers to
 * their personalities, with faults and a log on the way. A device path opens a file, the file
 * gives an interface handle, and that handle leads to the board. Each control or bulk call fills
 * in a Transfer and passes it to Run, which applies a fault or asks for the answer, records the
 * outcome and sets the last error. m_mutex guards the bus's tables, fault rules and log, and is
 * not held while a personality is called, so a personality may call back into the bus. A board's
 * own transferMutex keeps its transfers apart.
 */
#include "platform/sim/bus.h"

#include "platform/clock.h"
#include "platform/devnotify.h"
#include "platform/lasterror.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>

namespace zpSim
{

using namespace zpPlatform;

namespace
{

// What a USB host allows a control transfer before giving up on it.
constexpr uint32_t ControlTransferTimeoutMs = 5000;
constexpr uint8_t GetDescriptorRequest = 0x06;

// What one logged transfer holds in memory.
size_t Footprint(const LoggedTransfer& entry)
{
    // Capacity, not size, is what the heap block takes. Moving an entry into the log hands over
    // that same block, so trimming subtracts what recording added.
    return sizeof(LoggedTransfer) + entry.data.capacity();
}

// Low byte first, as USB descriptors want it: 0x1234 becomes 34 12.
void PutLittleEndian16(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// The fields are positional, so the order of the pushes is the layout and the total must stay at
// the 18 bytes declared first. The string indexes 1 and 2 must match those StandardDescriptor
// answers; 0 tells the host that there is no such string.
std::vector<uint8_t> DeviceDescriptor(const UsbBoardRecord& record)
{
    const bool super = record.speed >= USB_SPEED_SUPER;
    std::vector<uint8_t> d;
    d.push_back(18);
    d.push_back(USB_DEVICE_DESCRIPTOR);
    PutLittleEndian16(d, super ? 0x0300 : 0x0200); // bcdUSB
    d.push_back(0xFF);                             // vendor-specific class
    d.push_back(0x00);
    d.push_back(0x00);
    // At super speed 9 stands for 2 to the power 9, which is 512 bytes.
    d.push_back(super ? 9 : 64); // control endpoint size (a power of two exponent at super speed)
    PutLittleEndian16(d, record.vendorId);
    PutLittleEndian16(d, record.productId);
    PutLittleEndian16(d, record.bcdDevice);
    d.push_back(record.manufacturer.empty() ? 0 : 1);
    d.push_back(record.product.empty() ? 0 : 2);
    d.push_back(record.serialIndex);
    d.push_back(1); // configurations
    return d;
}

// Each byte of the text becomes one 16-bit unit after a two-byte header, so "abc" takes 8 bytes.
// The length has to fit in one byte and be even, which caps it at 254: 126 characters, with the
// rest cut off.
std::vector<uint8_t> StringDescriptor(const std::string& text)
{
    std::vector<uint8_t> d;
    d.push_back(static_cast<uint8_t>(std::min<size_t>(2 + 2 * text.size(), 254)));
    d.push_back(USB_STRING_DESCRIPTOR);
    // The cast to an unsigned byte keeps a char such as 0xE9 from being sign-extended to 0xFFE9.
    for (size_t i = 0; i < text.size() && d.size() < 254; ++i)
        PutLittleEndian16(d, static_cast<uint8_t>(text[i]));
    return d;
}

const char* KindName(TransferKind kind)
{
    switch (kind)
    {
    case TransferKind::ControlOut:
        return "CTRL OUT";
    case TransferKind::ControlIn:
        return "CTRL IN";
    case TransferKind::BulkOut:
        return "BULK OUT";
    case TransferKind::BulkIn:
        return "BULK IN";
    case TransferKind::PipeReset:
        return "RESET";
    }
    return "?";
}

} // namespace

// No value means that the board does not have the descriptor, which UsbGetDescriptor turns into a
// stall.
std::optional<std::vector<uint8_t>> StandardDescriptor(const UsbBoardRecord& record, uint8_t type,
                                                       uint8_t index, uint16_t language)
{
    if (type == USB_DEVICE_DESCRIPTOR && index == 0)
        return DeviceDescriptor(record);
    if (type != USB_STRING_DESCRIPTOR)
        return std::nullopt;
    // Index 0 is the list of languages, so it is answered before the language is checked: a host
    // asks for it to learn which language to use.
    if (index == 0)
        return std::vector<uint8_t>{4, USB_STRING_DESCRIPTOR, 0x09, 0x04};
    if (language != USB_LANGUAGE_ENGLISH_US)
        return std::nullopt;
    if (index == 1 && !record.manufacturer.empty())
        return StringDescriptor(record.manufacturer);
    if (index == 2 && !record.product.empty())
        return StringDescriptor(record.product);
    // The fixed indexes are tried first, so a serialIndex of 1 or 2 reaches the serial number only
    // if the manufacturer or product text is empty.
    if (record.serialIndex != 0 && index == record.serialIndex)
        return StringDescriptor(record.serialNumber);
    return std::nullopt;
}

// The serial doubles as the instance in the device path; a caller can change either one
// afterwards.
UsbBoardRecord UsbBoardRecord::WithSerial(uint16_t vendorId, uint16_t productId, const std::string& serial)
{
    UsbBoardRecord record;
    record.vendorId = vendorId;
    record.productId = productId;
    record.instance = serial;
    record.serialNumber = serial;
    return record;
}

// Pipe and data are in hex and the requested length in decimal, as in "BULK OUT 02 3 ok [01 02
// 03]". The data is what the log kept, which can be less than what was moved.
std::string LoggedTransfer::ToString() const
{
    char head[64];
    if (kind == TransferKind::ControlOut || kind == TransferKind::ControlIn)
        std::snprintf(head, sizeof head, "%s %02x %02x %04x %04x %04x", KindName(kind), setup.requestType,
                      setup.request, setup.value, setup.index, setup.length);
    else
        std::snprintf(head, sizeof head, "%s %02x %u", KindName(kind), pipe, requested);
    std::string text = head;
    text += ok ? " ok [" : " error " + std::to_string(error) + " [";
    for (size_t i = 0; i < data.size(); ++i)
    {
        // Room for a space, two digits and the terminating zero.
        char byte[4];
        std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", data[i]);
        text += byte;
    }
    return text + "]";
}

// Shared between the bus, open files, interfaces and running transfers, so a board that is
// unplugged stays in memory until the last of them lets go. The personality may be null, in which
// case control and bulk requests stall. The fault rules are guarded by the bus's m_mutex, not by
// transferMutex.
struct SimBus::Board
{
    BoardId id = 0;
    UsbBoardRecord record;
    std::unique_ptr<UsbPersonality> personality;
    bool plugged = true;
    int openHandles = 0;
    std::vector<FaultRule> faults;
    // One transfer at a time reaches the personality.
    std::mutex transferMutex;
};

// Holds the board itself, so transfers do not go back through the file handle. A pipe without an
// entry in pipeTimeouts has time-out 0, meaning no limit.
struct SimBus::Interface
{
    uint64_t file = 0;
    std::shared_ptr<Board> board;
    std::map<uint8_t, uint32_t> pipeTimeouts;
};

// Lives on the stack of the call that makes it. The answer captures that call's locals by
// reference and must not outlive it. The kind has no default and has to be set before Run or
// Record.
struct SimBus::Transfer
{
    std::shared_ptr<Board> board;
    TransferKind kind;
    UsbSetupPacket setup;
    uint8_t pipe = 0;
    uint8_t* buffer = nullptr; // the data stage; only read for OUT transfers
    uint32_t length = 0;
    uint32_t timeoutMs = 0;
    std::function<TransferResult(std::span<uint8_t>)> answer;
    uint32_t transferred = 0;
    bool ok = false;
    uint32_t error = 0;
};

SimBus::SimBus() = default;

// Detaches only itself; a backend set since then stays.
SimBus::~SimBus()
{
    if (GetUsbBackend() == this)
        SetUsbBackend(nullptr);
}

// The board is added first, as its id is needed by what follows. The personality hears of the bus
// before the arrival is announced, so it is set up when listeners react. Both happen without
// m_mutex, because either may lead to calls back into the bus.
BoardId SimBus::Plug(UsbBoardRecord record, std::unique_ptr<UsbPersonality> personality)
{
    auto board = std::make_shared<Board>();
    board->record = std::move(record);
    board->personality = std::move(personality);
    std::vector<std::string> paths;
    {
        std::lock_guard lock(m_mutex);
        m_boards.Add(board);
        paths = PathsLocked(*board);
    }
    if (board->personality)
        board->personality->Attached(*this, board->id);
    // PathsLocked gives at least one path, so the first element can be used unchecked.
    BroadcastDeviceInterfaceChange(DEVICE_ARRIVAL, USB_DEVICE_CLASS, paths[0]);
    if (paths.size() > 1)
        BroadcastDeviceInterfaceChange(DEVICE_ARRIVAL, board->record.interfaceClass, paths[1]);
    return board->id;
}

// False if the board is unknown or already gone. The notices go out in the reverse order of Plug,
// after the board has left the list, so a listener that enumerates no longer finds it. The local
// pointer keeps the record readable until then.
bool SimBus::Unplug(BoardId id)
{
    std::shared_ptr<Board> board;
    std::vector<std::string> paths;
    {
        std::lock_guard lock(m_mutex);
        board = m_boards.Remove(id);
        if (!board)
            return false;
        paths = PathsLocked(*board);
    }
    if (paths.size() > 1)
        BroadcastDeviceInterfaceChange(DEVICE_REMOVE_COMPLETE, board->record.interfaceClass, paths[1]);
    BroadcastDeviceInterfaceChange(DEVICE_REMOVE_COMPLETE, USB_DEVICE_CLASS, paths[0]);
    return true;
}

bool SimBus::IsPlugged(BoardId board) const
{
    std::lock_guard lock(m_mutex);
    return m_boards.Contains(board);
}

std::vector<BoardId> SimBus::PluggedBoards() const
{
    std::lock_guard lock(m_mutex);
    return m_boards.Ids();
}

// The board owns the personality and the plain pointer does not keep it alive: once the board is
// unplugged and its last handle closed, the pointer must not be used.
UsbPersonality* SimBus::Personality(BoardId board) const
{
    std::lock_guard lock(m_mutex);
    const auto found = FindBoardLocked(board);
    return found ? found->personality.get() : nullptr;
}

std::optional<UsbBoardRecord> SimBus::Record(BoardId board) const
{
    std::lock_guard lock(m_mutex);
    const auto found = FindBoardLocked(board);
    if (!found)
        return std::nullopt;
    return found->record;
}

// Empty if the board is not plugged in or does not offer the class.
std::string SimBus::DevicePath(BoardId board, const Guid& classGuid) const
{
    std::lock_guard lock(m_mutex);
    const auto found = FindBoardLocked(board);
    if (!found)
        return {};
    const std::vector<std::string> paths = PathsLocked(*found);
    if (classGuid == USB_DEVICE_CLASS)
        return paths[0];
    return paths.size() > 1 && classGuid == found->record.interfaceClass ? paths[1] : std::string();
}

// The first path is for the general USB device class; a second follows only if the board's own
// interface class differs, and callers rely on these positions. Ids 0x1234 and 0xABCD with
// instance S1 give \\?\USB#VID_1234&PID_ABCD#S1# and then the class in lower case. The instance is
// what tells two boards with the same ids apart.
std::vector<std::string> SimBus::PathsLocked(const Board& board) const
{
    char head[32];
    std::snprintf(head, sizeof head, "\\\\?\\USB#VID_%04X&PID_%04X#", board.record.vendorId,
                  board.record.productId);
    const std::string stem = head + board.record.instance + "#";
    std::vector<std::string> paths{stem + ToLowerCaseString(USB_DEVICE_CLASS)};
    if (board.record.interfaceClass != USB_DEVICE_CLASS)
        paths.push_back(stem + ToLowerCaseString(board.record.interfaceClass));
    return paths;
}

std::shared_ptr<SimBus::Board> SimBus::FindBoardLocked(BoardId board) const
{
    return m_boards.Find(board);
}

// Rules are kept in the order given, which is the order TakeFault tries them in. A rule for a
// board that is not plugged in is dropped silently.
void SimBus::InjectFault(BoardId board, const FaultRule& rule)
{
    std::lock_guard lock(m_mutex);
    if (const auto found = FindBoardLocked(board))
        found->faults.push_back(rule);
}

void SimBus::ClearFaults()
{
    std::lock_guard lock(m_mutex);
    for (const auto& [id, board] : m_boards.All())
        board->faults.clear();
}

uint64_t TransferCounts::Total() const
{
    uint64_t total = 0;
    for (const uint64_t n : byKind)
        total += n;
    return total;
}

// Without contents no entries are added at all, but the counts go on; entries already logged stay.
void SimBus::SetLogContents(bool keep)
{
    std::lock_guard lock(m_mutex);
    m_logContents = keep;
}

// Applies to later transfers; entries already logged keep their data.
void SimBus::SetLoggedBytes(size_t most)
{
    std::lock_guard lock(m_mutex);
    m_loggedBytes = most;
}

// Takes effect at once, and a limit of 0 empties the log.
void SimBus::SetLogLimit(size_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_logLimit = bytes;
    TrimLogLocked();
}

size_t SimBus::LogFootprint() const
{
    std::lock_guard lock(m_mutex);
    return m_logFootprint;
}

// Drops the oldest entries first. An entry larger than the whole limit pushes out all the others
// and then goes itself. Needs m_mutex held.
void SimBus::TrimLogLocked()
{
    while (!m_log.empty() && m_logFootprint > m_logLimit)
    {
        m_logFootprint -= Footprint(m_log.front());
        m_log.pop_front();
    }
}

TransferCounts SimBus::Counts() const
{
    std::lock_guard lock(m_mutex);
    return m_counts;
}

std::vector<LoggedTransfer> SimBus::Log() const
{
    std::lock_guard lock(m_mutex);
    return {m_log.begin(), m_log.end()};
}

std::vector<LoggedTransfer> SimBus::LogOf(BoardId board) const
{
    std::lock_guard lock(m_mutex);
    std::vector<LoggedTransfer> log;
    std::copy_if(m_log.begin(), m_log.end(), std::back_inserter(log),
                 [&](const LoggedTransfer& t) { return t.board == board; });
    return log;
}

// Resets the counts as well, so entries and totals start over together.
void SimBus::ClearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
    m_logFootprint = 0;
    m_counts = {};
}

// Files and interfaces both count: one opened device with its USB interface makes 2.
size_t SimBus::OpenHandleCount() const
{
    std::lock_guard lock(m_mutex);
    return m_files.Size() + m_interfaces.size();
}

// The list is replaced, not added to, and finding no board is still a success with an empty list.
bool SimBus::EnumerateDeviceInterfaces(const Guid& classGuid, std::vector<std::string>& devicePaths)
{
    std::lock_guard lock(m_mutex);
    devicePaths.clear();
    for (const auto& [id, board] : m_boards.All())
    {
        const std::vector<std::string> paths = PathsLocked(*board);
        if (classGuid == USB_DEVICE_CLASS)
            devicePaths.push_back(paths[0]);
        else if (paths.size() > 1 && classGuid == board->record.interfaceClass)
            devicePaths.push_back(paths[1]);
    }
    return true;
}

DeviceFileHandle SimBus::OpenDeviceFile(const std::string& devicePath)
{
    std::lock_guard lock(m_mutex);
    return DeviceFileHandle{m_files.Open(
        m_boards.All(), devicePath, [this](const Board& board) { return PathsLocked(board); }, m_nextHandle)};
}

bool SimBus::CloseDeviceFile(DeviceFileHandle file)
{
    std::lock_guard lock(m_mutex);
    return m_files.Close(file.value);
}

// The interface takes its own share of the board, and its handle comes from the same counter that
// OpenDeviceFile passes on.
UsbDeviceHandle SimBus::UsbInitialize(DeviceFileHandle file)
{
    std::lock_guard lock(m_mutex);
    const std::shared_ptr<Board> board = m_files.Find(file.value);
    if (!board)
        return {};
    if (!board->plugged)
    {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return {};
    }
    const uint64_t handle = m_nextHandle++;
    auto usbInterface = std::make_unique<Interface>();
    usbInterface->file = file.value;
    usbInterface->board = board;
    m_interfaces.emplace(handle, std::move(usbInterface));
    return UsbDeviceHandle{handle};
}

bool SimBus::UsbFree(UsbDeviceHandle device)
{
    std::lock_guard lock(m_mutex);
    if (m_interfaces.erase(device.value) == 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

// The gate for calls on an interface: it tells an unknown handle from a board that has been pulled
// out and sets the last error to match. The returned pointer keeps the board and its personality
// alive for the whole transfer, even if the board is unplugged meanwhile. The pipe's time-out is
// read under the same lock.
std::shared_ptr<SimBus::Board> SimBus::BoardOfInterface(UsbDeviceHandle device, uint32_t* pipeTimeout,
                                                        uint8_t pipeId)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_interfaces.find(device.value);
    if (it == m_interfaces.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!it->second->board->plugged)
    {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return nullptr;
    }
    if (pipeTimeout)
    {
        const auto policy = it->second->pipeTimeouts.find(pipeId);
        *pipeTimeout = policy == it->second->pipeTimeouts.end() ? 0 : policy->second;
    }
    return it->second->board;
}

bool SimBus::UsbQueryDeviceSpeed(UsbDeviceHandle device, uint8_t& speed)
{
    const auto board = BoardOfInterface(device);
    if (!board)
        return false;
    speed = board->record.speed;
    return true;
}

// The value is read when a bulk transfer starts, so a change leaves running transfers alone.
// Control transfers use their own fixed limit.
bool SimBus::UsbSetPipeTimeout(UsbDeviceHandle device, uint8_t pipeId, uint32_t milliseconds)
{
    if (!BoardOfInterface(device))
        return false;
    std::lock_guard lock(m_mutex);
    const auto it = m_interfaces.find(device.value);
    // Looked up again because BoardOfInterface has released the lock, and another thread may have
    // freed the handle since.
    if (it == m_interfaces.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    it->second->pipeTimeouts[pipeId] = milliseconds;
    return true;
}

// Finds the first rule that applies and uses up one of its turns. A negative request or pipe in a
// rule matches anything; Run passes -1 for whichever does not fit the transfer, so a rule that
// names a pipe never hits a control transfer. With skip 2 and times 1, two matching transfers
// pass, the third fails and the rule is gone. With times 0 it stays until cleared.
std::optional<FaultRule> SimBus::TakeFault(Board& board, TransferKind kind, int request, int pipe)
{
    std::lock_guard lock(m_mutex);
    for (auto it = board.faults.begin(); it != board.faults.end(); ++it)
    {
        if (it->kind != kind || (it->request >= 0 && it->request != request) ||
            (it->pipe >= 0 && it->pipe != pipe))
            continue;
        // A rule still skipping does not end the search, so a later rule can hit this same
        // transfer.
        if (it->skip > 0)
        {
            --it->skip;
            continue;
        }
        // Copied first, as erasing the rule invalidates the iterator.
        const FaultRule rule = *it;
        if (it->times > 0 && --it->times == 0)
            board.faults.erase(it);
        return rule;
    }
    return std::nullopt;
}

// Carries out one prepared transfer. The fault is taken before transferMutex is locked, so m_mutex
// and the board's lock are not nested here. Stall, time-out and unplug faults never reach the
// personality; the other cases call the answer under the board's lock.
bool SimBus::Run(Transfer& t)
{
    const bool control = t.kind == TransferKind::ControlOut || t.kind == TransferKind::ControlIn;
    const bool in = t.kind == TransferKind::ControlIn || t.kind == TransferKind::BulkIn;
    const std::optional<FaultRule> fault =
        TakeFault(*t.board, t.kind, control ? t.setup.request : -1, control ? -1 : t.pipe);
    std::span<uint8_t> stage(t.buffer, t.length);

    TransferResult result;
    bool unplugged = false;
    if (fault && fault->fault == FaultKind::Stall)
        result = {TransferStatus::Stall, 0};
    else if (fault && fault->fault == FaultKind::Timeout)
        result = {TransferStatus::Timeout, std::min(fault->bytes, t.length)};
    else if (fault && fault->fault == FaultKind::UnplugMidTransfer)
    {
        // The status says Ok only to carry the byte count; the unplugged flag below turns the
        // transfer into a failure. An IN buffer is zeroed for the bytes reported, as no
        // personality has filled them.
        result = {TransferStatus::Ok, std::min(fault->bytes, t.length)};
        if (in)
            std::fill_n(t.buffer, result.length, 0);
        // Unplug locks m_mutex and notifies listeners, so no lock may be held here.
        Unplug(t.board->id);
        unplugged = true;
    }
    else if (fault && fault->fault == FaultKind::ShortTransfer && control && in)
    {
        // The board answers the request in full; only the first bytes of its reply arrive.
        std::vector<uint8_t> reply(stage.begin(), stage.end());
        {
            std::lock_guard lock(t.board->transferMutex);
            result = t.answer(reply);
        }
        // The smallest of the three wins: an 18-byte answer with a fault at 8 bytes and room for
        // 64 delivers 8. The caller's buffer beyond that stays untouched.
        result.length = std::min({result.length, fault->bytes, t.length});
        std::copy_n(reply.begin(), result.length, t.buffer);
        stage = stage.first(result.length);
    }
    else
    {
        // Here the personality itself sees the shorter stage: of a 512-byte bulk write with a
        // fault at 100 bytes it receives only the first 100.
        if (fault && fault->fault == FaultKind::ShortTransfer)
            stage = stage.first(std::min(fault->bytes, t.length));
        // One lock covers both StayBusy and the answer, so no other transfer can slip in between.
        std::lock_guard lock(t.board->transferMutex);
        if (fault && fault->fault == FaultKind::BusyForever && t.board->personality)
            t.board->personality->StayBusy();
        result = t.answer(stage);
    }

    // Clamped in case a personality claims more than the stage holds; Record later copies up to
    // this many bytes from the buffer. The board's lock is free again by now, so other transfers
    // can reach the board while a time-out is waited for below.
    t.transferred = std::min<uint32_t>(result.length, static_cast<uint32_t>(stage.size()));
    t.ok = !unplugged && result.status == TransferStatus::Ok;
    if (unplugged)
        t.error = ERROR_DEVICE_NOT_CONNECTED;
    else if (result.status == TransferStatus::Stall)
        t.error = ERROR_GEN_FAILURE;
    else if (result.status == TransferStatus::Timeout)
    {
        // The host waits out the whole time-out before it gives up (0 is "no limit", which a
        // simulation cannot wait for: it gives up at once).
        SleepMilliseconds(control ? ControlTransferTimeoutMs : t.timeoutMs);
        t.error = ERROR_SEM_TIMEOUT;
    }
    Record(t);
    // Set last, so that neither the wait nor the logging can replace it. A success leaves the
    // previous value alone.
    if (!t.ok)
        SetLastError(t.error);
    return t.ok;
}

// Counts the transfer in any case and logs it only if contents are kept. The entry is built
// between two short locks, so copying the data does not hold up the rest of the bus.
void SimBus::Record(const Transfer& t)
{
    size_t kept = 0;
    {
        std::lock_guard lock(m_mutex);
        ++m_counts.byKind[static_cast<size_t>(t.kind)];
        m_counts.failed += t.ok ? 0 : 1;
        m_counts.bytes += t.transferred;
        if (!m_logContents)
            return;
        // Limits the copy, not the figures: of 4096 bytes moved with a limit of 64, the entry
        // holds 64 bytes and still says that 4096 were moved.
        kept = std::min<size_t>(t.transferred, m_loggedBytes);
    }
    LoggedTransfer entry;
    entry.board = t.board->id;
    entry.kind = t.kind;
    entry.setup = t.setup;
    entry.pipe = t.pipe;
    entry.requested = t.length;
    entry.data.assign(t.buffer, t.buffer + kept);
    entry.moved = t.transferred;
    entry.timeoutMs = t.timeoutMs;
    entry.ok = t.ok;
    entry.error = t.ok ? 0 : t.error;
    std::lock_guard lock(m_mutex);
    m_logFootprint += Footprint(entry);
    m_log.push_back(std::move(entry));
    TrimLogLocked();
}

// Answers from the board's record without asking the personality, so it works for a board that has
// none. It still goes through Run, so faults apply and it shows up in the log like other control
// transfers.
bool SimBus::UsbGetDescriptor(UsbDeviceHandle device, uint8_t type, uint8_t index, uint16_t language,
                              uint8_t* buffer, uint32_t bufferLength, uint32_t& transferred)
{
    transferred = 0;
    Transfer t;
    t.board = BoardOfInterface(device);
    if (!t.board)
        return false;
    t.kind = TransferKind::ControlIn;
    // Type and index share the value field: type 3 with index 2 gives 0x0302. The length field has
    // 16 bits, so a larger buffer is used only up to 0xFFFF bytes.
    t.setup = {0x80, GetDescriptorRequest, static_cast<uint16_t>(type << 8 | index), language,
               static_cast<uint16_t>(std::min<uint32_t>(bufferLength, 0xFFFF))};
    t.buffer = buffer;
    t.length = t.setup.length;
    const UsbBoardRecord record = t.board->record;
    t.answer = [&](std::span<uint8_t> stage) -> TransferResult
    {
        const auto descriptor = StandardDescriptor(record, type, index, language);
        if (!descriptor)
            return {TransferStatus::Stall, 0};
        // A buffer that is too small gets the first part and still succeeds: 8 bytes of room give
        // the first 8 of the 18-byte device descriptor.
        const size_t n = std::min(stage.size(), descriptor->size());
        std::memcpy(stage.data(), descriptor->data(), n);
        return {TransferStatus::Ok, static_cast<uint32_t>(n)};
    };
    const bool ok = Run(t);
    transferred = t.transferred;
    return ok;
}

bool SimBus::UsbControlTransfer(UsbDeviceHandle device, const UsbSetupPacket& setup, UsbControlData data,
                                uint32_t& transferred)
{
    // Only read for an OUT request: the personalities never write to an OUT data stage.
    uint8_t* buffer = setup.IsIn() ? data.in : const_cast<uint8_t*>(data.out);
    transferred = 0;
    Transfer t;
    t.board = BoardOfInterface(device);
    if (!t.board)
        return false;
    t.kind = setup.IsIn() ? TransferKind::ControlIn : TransferKind::ControlOut;
    t.setup = setup;
    t.buffer = buffer;
    // Without a buffer the stage is empty, whatever length the setup packet names; the personality
    // still sees the packet unchanged.
    t.length = buffer ? setup.length : 0;
    // Stays valid during the transfer, as t.board holds the board that owns it.
    UsbPersonality* personality = t.board->personality.get();
    t.answer = [&](std::span<uint8_t> stage) -> TransferResult
    {
        if (!personality)
            return {TransferStatus::Stall, 0};
        return personality->Control(setup, stage);
    };
    const bool ok = Run(t);
    transferred = t.transferred;
    return ok;
}

bool SimBus::UsbReadPipe(UsbDeviceHandle device, uint8_t pipeId, uint8_t* buffer, uint32_t length,
                         uint32_t& transferred)
{
    return RunBulk(device, TransferKind::BulkIn, pipeId, buffer, length, transferred);
}

bool SimBus::UsbWritePipe(UsbDeviceHandle device, uint8_t pipeId, const uint8_t* data, uint32_t length,
                          uint32_t& transferred)
{
    // Only read: OUT transfers never write to the data stage.
    return RunBulk(device, TransferKind::BulkOut, pipeId, const_cast<uint8_t*>(data), length, transferred);
}

// The common path of reads and writes. It fetches the pipe's time-out along with the board, so a
// time-out fault waits as long as this pipe was set to.
bool SimBus::RunBulk(UsbDeviceHandle device, TransferKind kind, uint8_t pipeId, uint8_t* buffer,
                     uint32_t length, uint32_t& transferred)
{
    transferred = 0;
    Transfer t;
    t.board = BoardOfInterface(device, &t.timeoutMs, pipeId);
    if (!t.board)
        return false;
    // The direction bit of the pipe has to match the transfer's.
    const bool in = kind == TransferKind::BulkIn;
    // Bit 7 of the address means IN: 0x81 can only be read and 0x02 only written. A mismatch
    // returns before Run, so it uses up no fault and is not logged.
    if (((pipeId & 0x80) != 0) != in)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    t.kind = kind;
    t.pipe = pipeId;
    t.buffer = buffer;
    t.length = length;
    UsbPersonality* personality = t.board->personality.get();
    t.answer = [&](std::span<uint8_t> stage) -> TransferResult
    {
        if (!personality)
            return {TransferStatus::Stall, 0};
        return in ? personality->BulkIn(pipeId, stage) : personality->BulkOut(pipeId, stage);
    };
    const bool ok = Run(t);
    transferred = t.transferred;
    return ok;
}

// Does not go through Run, so faults never hit a reset, but it is counted and logged as a success
// with no data.
bool SimBus::UsbResetPipe(UsbDeviceHandle device, uint8_t pipeId)
{
    const auto board = BoardOfInterface(device);
    if (!board)
        return false;
    {
        // Makes the reset wait for a transfer the personality is still answering.
        std::lock_guard lock(board->transferMutex);
        if (board->personality)
            board->personality->PipeReset(pipeId);
    }
    Transfer t;
    t.board = board;
    t.kind = TransferKind::PipeReset;
    t.pipe = pipeId;
    t.ok = true;
    Record(t);
    return true;
}

} // namespace zpSim
