/*
 * Serves the program's USB calls through libusb: devices become boards with device paths, boards
 * are opened as files, and control and bulk transfers run on them, with failures left as a
 * last-error code. Describe finds or makes the record of a board, a File holds an open libusb
 * handle on it, and an Interface refers to a File; callers see the last two only as numbers. A
 * thread started by the constructor handles libusb's events and turns queued hotplug notices into
 * arrival and removal broadcasts. One mutex guards the records, the in-flight sets and the hotplug
 * queue, and it is let go before a transfer is awaited or a change is broadcast. Once a board is
 * marked gone, new transfers on its files are refused, and its removal cancels those still
 * running.
 */
#include "platform/libusb/backend.h"

#include "platform/byteorder.h"
#include "platform/devnotify.h"
#include "platform/lasterror.h"
#include "platform/text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>

namespace zpPlatform
{

namespace
{

// Claimed on open and released on close, so both sides must name the same interface.
constexpr int BoardInterface = 0;
constexpr uint8_t GetDescriptorRequest = 0x06;
// Size of the array given to libusb_get_port_numbers. A longer chain of hubs gives an error there,
// not a shortened list, and InstanceOf then falls back to the device address.
constexpr size_t MaxPortDepth = 8;
// As long as the host's own string descriptor read waits.
constexpr unsigned StringDescriptorTimeoutMs = 1000;
// How long the event thread waits for an event before it looks at its queue again anyway.
constexpr int EventSliceMicroseconds = 100000;

// A serial the device path can carry as it stands: printable, and free of the path's separator.
bool IsUsableSerial(const std::string& serial)
{
    // Where `char` is signed, bytes from 0x80 up are negative and fail the first comparison.
    // "AB-12" passes; "AB 12" does not, because a space is 0x20 and the test asks for more than
    // that.
    return !serial.empty() &&
           std::all_of(serial.begin(), serial.end(),
                       [](char c) { return c > 0x20 && c < 0x7F && c != '#' && c != '\\'; });
}

// Unknown speed gives 0. A code that is not listed, such as one for a rate above super speed, is
// reported as super speed, so faster links still get a value the device code knows.
uint8_t SpeedOf(int libusbSpeed)
{
    switch (libusbSpeed)
    {
    case LIBUSB_SPEED_LOW:
        return USB_SPEED_LOW;
    case LIBUSB_SPEED_FULL:
        return USB_SPEED_FULL;
    case LIBUSB_SPEED_HIGH:
        return USB_SPEED_HIGH;
    case LIBUSB_SPEED_UNKNOWN:
        return 0;
    default:
        return USB_SPEED_SUPER;
    }
}

// The error a failed libusb call leaves for the device code.
uint32_t ErrorOf(int libusbError)
{
    // Lack of permission and a board claimed elsewhere end in the same code, so a caller that must
    // tell them apart has to look at the libusb error first, as OpenDeviceFile does. Codes that
    // are not listed, such as a plain I/O error, become ERROR_GEN_FAILURE.
    switch (libusbError)
    {
    case LIBUSB_ERROR_TIMEOUT:
        return ERROR_SEM_TIMEOUT;
    case LIBUSB_ERROR_NO_DEVICE:
        return ERROR_DEVICE_NOT_CONNECTED;
    case LIBUSB_ERROR_ACCESS:
    case LIBUSB_ERROR_BUSY:
        return ERROR_ACCESS_DENIED;
    case LIBUSB_ERROR_NOT_FOUND:
        return ERROR_FILE_NOT_FOUND;
    case LIBUSB_ERROR_INVALID_PARAM:
        return ERROR_INVALID_PARAMETER;
    case LIBUSB_ERROR_NO_MEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return ERROR_NOT_SUPPORTED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Lets a failing function set the last error and return in one statement: the result is false, a
// null pointer or a value-initialised handle, depending on T. T appears only as the return type,
// so each call has to spell it out.
template <typename T> T Fail(uint32_t error)
{
    SetLastError(error);
    return T{};
}

// The transfer's callback sets `completed` atomically, from whichever thread handles the completion
// (often the event thread), and its caller waits on it in AwaitCompletion. libusb's own synchronous
// calls keep that flag in a plain int: the thread that then frees the transfer is not ordered after
// the one that completed it, which still held the transfer's lock a moment before. So every transfer
// here, the serial's too, goes through this flag.
void ArmCompletion(libusb_transfer* transfer, int& completed)
{
    // Must run after the libusb_fill_* helpers, which overwrite the callback and the user data,
    // and before the transfer is submitted. The flag lives on the caller's stack, so the caller
    // may not return while the transfer is still running.
    transfer->user_data = &completed;
    transfer->callback = [](libusb_transfer* done)
    { std::atomic_ref<int>(*static_cast<int*>(done->user_data)).store(1); };
}

// Frees a transfer on every path.
struct TransferHolder
{
    // Control and bulk transfers have no isochronous packets, hence 0. The allocation can fail, so
    // users check for null before filling it; libusb_free_transfer accepts null.
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    ~TransferHolder() { libusb_free_transfer(transfer); }
};

} // namespace

// One attached board, kept in m_boards under its libusb device. Files share ownership, so the
// record can outlive its place in the map.
struct LibusbBackend::Board
{
    libusb_device* device = nullptr; // referenced while the record lives
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    libusb_device_descriptor descriptor{};
    // The serial, or a name made from the port when no usable serial can be read (see InstanceOf).
    // It tells apart boards with the same vendor and product ids.
    std::string instance;
    // Never goes back to false. Besides BoardLeft, a transfer or pipe reset that finds the device
    // missing sets it, which can happen before the hotplug notice is handled.
    bool gone = false;
    // Limits the permission message to one for each record, however often opening is tried.
    bool permissionReported = false;

    // Under the USB device class first, then under the boards' class.
    std::string Path(const Guid& classGuid) const
    {
        // The head has a fixed length of 26 characters plus the terminator, because %04X of a
        // 16-bit id is exactly four digits. Vendor 0x1A2B and product 0x00C3 give
        // \\?\USB#VID_1A2B&PID_00C3#, followed by the instance, # and the class.
        char head[32];
        std::snprintf(head, sizeof head, "\\\\?\\USB#VID_%04X&PID_%04X#", vendorId, productId);
        return head + instance + "#" + ToLowerCaseString(classGuid);
    }
    bool HasPath(const std::string& path) const
    {
        // Either class's path opens the same board. Path mixes upper-case ids with a lower-case
        // class, so ignoring case lets a path match that was folded to one case on the way.
        return SameTextIgnoringCase(path, Path(USB_DEVICE_CLASS)) ||
               SameTextIgnoringCase(path, Path(BOARD_USB_INTERFACE_CLASS));
    }
};

// An open libusb handle with the board's interface claimed. The record does not close the handle
// when it is destroyed; CloseDeviceFile or the back end's destructor does.
struct LibusbBackend::File
{
    std::shared_ptr<Board> board;
    libusb_device_handle* handle = nullptr;
    std::set<libusb_transfer*> inFlight; // under the back end's mutex
};

// What a UsbDeviceHandle stands for. It has no libusb state of its own: interfaces made on one
// file share that file's handle and differ only in their time-outs.
struct LibusbBackend::Interface
{
    std::shared_ptr<File> file;
    // The file's number, by which CloseDeviceFile finds the interfaces that must go with it.
    uint64_t fileHandle = 0;
    // In milliseconds by pipe id. A pipe without an entry has a time-out of 0, which is no limit.
    std::map<uint8_t, uint32_t> pipeTimeouts;
};

// Carries a notice from libusb's callback to the event thread.
struct LibusbBackend::HotplugEvent
{
    libusb_device* device; // referenced until handled
    bool arrived;
};

// When libusb does not start, the object remains usable: the context stays null, no thread runs,
// and PresentBoards returns an empty list, so enumeration finds nothing and opening fails with
// ERROR_FILE_NOT_FOUND.
LibusbBackend::LibusbBackend(LibusbOptions options) : m_options(std::move(options))
{
    const int started = libusb_init(&m_context);
    if (started != LIBUSB_SUCCESS)
    {
        m_context = nullptr;
        if (m_options.report)
            m_options.report(std::string("USB boards cannot be reached: libusb did not start (") +
                             libusb_error_name(started) + ")");
        return;
    }
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
    {
        // Without the enumerate flag, boards that are already plugged in raise no arrival here;
        // they are found when somebody enumerates.
        m_hotplug = libusb_hotplug_register_callback(
                        m_context,
                        static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                                          LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
                        LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                        LIBUSB_HOTPLUG_MATCH_ANY, &LibusbBackend::HotplugCallback, this,
                        &m_hotplugHandle) == LIBUSB_SUCCESS;
    }
    // Runs without hotplug support too; the queue then stays empty and the thread only helps to
    // complete transfers.
    m_events = std::thread([this] { RunEvents(); });
}

// The order matters: the event thread ends first, then the callback goes, then handles are closed,
// device references dropped and the context released, since libusb wants its handles closed before
// libusb_exit. No other call may be running on this object by then.
LibusbBackend::~LibusbBackend()
{
    // Leaves the global slot first so that new callers no longer find this object. A different
    // back end installed there is not touched.
    if (GetUsbBackend() == this)
        SetUsbBackend(nullptr);
    if (!m_context)
        return;
    {
        std::lock_guard lock(m_mutex);
        // An int because RunEvents passes its address to libusb as a completion flag, which ends
        // the event wait once it is non-zero.
        m_stop = 1;
    }
    // Wakes the thread from its wait; otherwise the join could last up to a whole slice of 100 ms.
    libusb_interrupt_event_handler(m_context);
    m_events.join();
    if (m_hotplug)
        libusb_hotplug_deregister_callback(m_context, m_hotplugHandle);
    for (auto& [id, usbInterface] : m_interfaces)
        usbInterface.reset();
    for (auto& [id, file] : m_files)
    {
        libusb_release_interface(file->handle, BoardInterface);
        libusb_close(file->handle);
    }
    m_files.clear();
    for (auto& [device, board] : m_boards)
        libusb_unref_device(device);
    m_boards.clear();
    // Notices that were queued but not handled still own the reference taken in HotplugCallback.
    for (const HotplugEvent& event : m_hotplugEvents)
        libusb_unref_device(event.device);
    libusb_exit(m_context);
}

int LIBUSB_CALL LibusbBackend::HotplugCallback(libusb_context*, libusb_device* device,
                                               libusb_hotplug_event event, void* self)
{
    // libusb allows no blocking calls here: the event thread handles the event once libusb lets go.
    auto* backend = static_cast<LibusbBackend*>(self);
    std::lock_guard lock(backend->m_mutex);
    // The added reference keeps the device valid after libusb's callback has returned, until
    // HandleHotplugEvents is done with it.
    backend->m_hotplugEvents.push_back(
        {libusb_ref_device(device), event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED});
    // Zero keeps the callback registered; libusb removes a callback that returns 1.
    return 0;
}

void LibusbBackend::RunEvents()
{
    for (;;)
    {
        timeval slice{0, EventSliceMicroseconds};
        // A thread waiting in AwaitCompletion may be the one that runs HotplugCallback, which does
        // not wake this thread. The bounded slice makes sure the queue is looked at soon
        // afterwards anyway.
        libusb_handle_events_timeout_completed(m_context, &slice, &m_stop);
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
        }
        HandleHotplugEvents();
    }
}

void LibusbBackend::HandleHotplugEvents()
{
    std::vector<HotplugEvent> events;
    {
        std::lock_guard lock(m_mutex);
        // The swap empties the queue under the lock and leaves the handling outside it, because
        // BoardArrived and BoardLeft take the mutex themselves and new notices may come in
        // meanwhile.
        events.swap(m_hotplugEvents);
    }
    for (const HotplugEvent& event : events)
    {
        if (event.arrived)
            BoardArrived(event.device);
        else
            BoardLeft(event.device);
        libusb_unref_device(event.device);
    }
}

void LibusbBackend::BoardArrived(libusb_device* device)
{
    // This may open the board and wait for its serial, which is why it runs on this thread and not
    // in the callback. A record that an enumeration made earlier is returned as it is, and the
    // arrival is still announced.
    const std::shared_ptr<Board> board = Describe(device);
    if (!board)
        return;
    BroadcastDeviceInterfaceChange(DEVICE_ARRIVAL, USB_DEVICE_CLASS, board->Path(USB_DEVICE_CLASS));
    BroadcastDeviceInterfaceChange(DEVICE_ARRIVAL, BOARD_USB_INTERFACE_CLASS,
                                   board->Path(BOARD_USB_INTERFACE_CLASS));
}

void LibusbBackend::BoardLeft(libusb_device* device)
{
    std::shared_ptr<Board> board;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_boards.find(device);
        if (it == m_boards.end())
            return; // never a board, or never seen
        board = it->second;
        // Set under the lock that Transfer holds while submitting, so each transfer is either in a
        // set cancelled below or sees the flag and is refused.
        board->gone = true;
        m_boards.erase(it);
        // Transfers waiting on the board end now, whatever their time-out.
        for (const auto& [id, file] : m_files)
        {
            if (file->board == board)
            {
                // Cancelling is only a request. The thread waiting in Transfer gets the completion
                // and takes the transfer out of the set itself, for which it needs this mutex, so
                // the set cannot change during the loop.
                for (libusb_transfer* transfer : file->inFlight)
                    libusb_cancel_transfer(transfer);
            }
        }
    }
    // Broadcast after the lock is gone, so that a listener calling back into this object does not
    // block on it. The classes go in the reverse order of the arrival.
    BroadcastDeviceInterfaceChange(DEVICE_REMOVE_COMPLETE, BOARD_USB_INTERFACE_CLASS,
                                   board->Path(BOARD_USB_INTERFACE_CLASS));
    BroadcastDeviceInterfaceChange(DEVICE_REMOVE_COMPLETE, USB_DEVICE_CLASS, board->Path(USB_DEVICE_CLASS));
    // Gives back the reference Describe took when it added the record.
    libusb_unref_device(board->device);
}

// Returns the device's record, or null if it is no board or its descriptor cannot be read. The
// mutex is not held while the board is opened and its serial is read, so two threads can build a
// record for one device; the one added first wins and both get it.
std::shared_ptr<LibusbBackend::Board> LibusbBackend::Describe(libusb_device* device)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_boards.find(device);
        if (it != m_boards.end())
            return it->second;
    }
    auto board = std::make_shared<Board>();
    if (libusb_get_device_descriptor(device, &board->descriptor) != LIBUSB_SUCCESS)
        return nullptr;
    board->vendorId = board->descriptor.idVendor;
    board->productId = board->descriptor.idProduct;
    // Without a filter no device counts as a board. The test comes before InstanceOf so that
    // devices which are not boards are never opened.
    if (!m_options.isBoard || !m_options.isBoard(board->vendorId, board->productId))
        return nullptr;
    board->device = device;
    board->instance = InstanceOf(*board);

    std::lock_guard lock(m_mutex);
    // Another thread may have described it meanwhile; one record per device.
    const auto [it, added] = m_boards.emplace(device, board);
    // Only the thread whose record was kept takes a reference, which matches the single release in
    // BoardLeft or the destructor.
    if (added)
        libusb_ref_device(device);
    return it->second;
}

std::string LibusbBackend::InstanceOf(Board& board)
{
    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(board.device, &handle);
    // Not fatal: the board is still listed, under a name made from its port, and the user is told
    // why it cannot be opened.
    if (opened == LIBUSB_ERROR_ACCESS)
        ReportNoPermission(board);
    std::string serial;
    if (opened == LIBUSB_SUCCESS)
    {
        if (board.descriptor.iSerialNumber != 0)
        {
            uint8_t text[255]{}; // read only as far as the board answered, nothing when it did not
            const int length =
                ReadStringDescriptor(handle, board.descriptor.iSerialNumber, text, sizeof text);
            // The low byte of each character, as the device code reads the descriptor.
            for (int i = 2; i + 1 < std::min<int>(length, text[0]); i += 2)
                serial.push_back(static_cast<char>(text[i]));
        }
        libusb_close(handle);
    }
    if (IsUsableSerial(serial))
        return serial;
    // The port the board sits in stands for its serial.
    uint8_t ports[MaxPortDepth];
    const int depth = libusb_get_port_numbers(board.device, ports, static_cast<int>(MaxPortDepth));
    // A board on bus 1, in port 4 of a hub in port 2, becomes "usbport-1-2.4". The name stays the
    // same when the board is plugged into the same port again.
    std::string instance = "usbport-" + std::to_string(libusb_get_bus_number(board.device)) + "-";
    for (int i = 0; i < depth; ++i)
        instance += (i ? "." : "") + std::to_string(ports[i]);
    // No port numbers, or an error from libusb: the device address is used, as in "usbport-1-a7".
    // Unlike the port, the address is assigned anew at each plugging.
    if (depth <= 0)
        instance += "a" + std::to_string(libusb_get_device_address(board.device));
    return instance;
}

// Returns the number of bytes put into `text`, or 0 on any failure, without touching the last
// error. No File exists yet at this point, so the transfer is in no in-flight set and BoardLeft
// cannot cancel it; its own time-out bounds the wait.
int LibusbBackend::ReadStringDescriptor(libusb_device_handle* handle, uint8_t index, uint8_t* text,
                                        uint16_t size)
{
    TransferHolder holder;
    if (!holder.transfer)
        return 0;
    std::vector<uint8_t> stage(LIBUSB_CONTROL_SETUP_SIZE + size);
    // The request value has the descriptor type in the high byte and the index in the low byte:
    // string 3 is 0x0303.
    libusb_fill_control_setup(stage.data(), LIBUSB_ENDPOINT_IN, GetDescriptorRequest,
                              static_cast<uint16_t>(LIBUSB_DT_STRING << 8 | index), USB_LANGUAGE_ENGLISH_US,
                              size);
    libusb_fill_control_transfer(holder.transfer, handle, stage.data(), nullptr, nullptr,
                                 StringDescriptorTimeoutMs);
    int completed = 0;
    ArmCompletion(holder.transfer, completed);
    if (libusb_submit_transfer(holder.transfer) != LIBUSB_SUCCESS)
        return 0;
    AwaitCompletion(holder.transfer, completed);
    if (holder.transfer->status != LIBUSB_TRANSFER_COMPLETED)
        return 0;
    // For a control transfer libusb counts only the data stage here, not the setup bytes in front
    // of it.
    const int length = std::clamp<int>(holder.transfer->actual_length, 0, size);
    std::memcpy(text, stage.data() + LIBUSB_CONTROL_SETUP_SIZE, static_cast<size_t>(length));
    return length;
}

void LibusbBackend::ReportNoPermission(Board& board)
{
    {
        std::lock_guard lock(m_mutex);
        if (board.permissionReported)
            return;
        // Tested and set under one lock, so two threads that fail at the same time give one
        // message. The report function itself is called after the lock is released.
        board.permissionReported = true;
    }
    if (!m_options.report)
        return;
    char line[256];
    std::snprintf(line, sizeof line,
                  "The USB board %04x:%04x (bus %u, device %u) cannot be opened: no permission. Install the "
                  "udev rules from tools/ (see the README) and plug the board in again.",
                  board.vendorId, board.productId, libusb_get_bus_number(board.device),
                  libusb_get_device_address(board.device));
    m_options.report(line);
}

std::vector<std::shared_ptr<LibusbBackend::Board>> LibusbBackend::PresentBoards()
{
    std::vector<std::shared_ptr<Board>> boards;
    if (!m_context)
        return boards;
    libusb_device** list = nullptr;
    // On an error the count is negative and the list stays null, so both the loop and the release
    // are skipped.
    const ssize_t count = libusb_get_device_list(m_context, &list);
    for (ssize_t i = 0; i < count; ++i)
    {
        if (auto board = Describe(list[i]))
        {
            // A failed transfer can mark a board gone while libusb still lists the device.
            if (!board->gone)
                boards.push_back(std::move(board));
        }
    }
    if (list)
        libusb_free_device_list(list, 1);
    return boards;
}

// Returns true in each case: an unknown class or no board is an empty list, not an error.
bool LibusbBackend::EnumerateDeviceInterfaces(const Guid& classGuid, std::vector<std::string>& devicePaths)
{
    devicePaths.clear();
    // Boards appear under the USB device class and under the boards' own class; nothing else here.
    if (classGuid != USB_DEVICE_CLASS && classGuid != BOARD_USB_INTERFACE_CLASS)
        return true;
    for (const std::shared_ptr<Board>& board : PresentBoards())
        devicePaths.push_back(board->Path(classGuid));
    return true;
}

DeviceFileHandle LibusbBackend::OpenDeviceFile(const std::string& devicePath)
{
    std::shared_ptr<Board> board;
    // Looks through a fresh enumeration, so a path can be opened that was not listed by this back
    // end before.
    for (std::shared_ptr<Board>& present : PresentBoards())
    {
        if (present->HasPath(devicePath))
        {
            board = std::move(present);
            break;
        }
    }
    if (!board)
        return Fail<DeviceFileHandle>(ERROR_FILE_NOT_FOUND);

    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(board->device, &handle);
    if (opened != LIBUSB_SUCCESS)
    {
        if (opened == LIBUSB_ERROR_ACCESS)
            ReportNoPermission(*board);
        return Fail<DeviceFileHandle>(ErrorOf(opened));
    }
    // Claiming fails with "busy" while another process, or another handle of ours, holds the board.
    const int claimed = libusb_claim_interface(handle, BoardInterface);
    if (claimed != LIBUSB_SUCCESS)
    {
        // No File owns the handle yet, so it has to be closed here.
        libusb_close(handle);
        return Fail<DeviceFileHandle>(ErrorOf(claimed));
    }
    auto file = std::make_shared<File>();
    file->board = board;
    file->handle = handle;
    std::lock_guard lock(m_mutex);
    // Files and interfaces draw on the same counter, so a file's number passed where an interface
    // is expected finds nothing.
    const uint64_t id = m_nextHandle++;
    m_files.emplace(id, std::move(file));
    return DeviceFileHandle{id};
}

bool LibusbBackend::CloseDeviceFile(DeviceFileHandle file)
{
    std::shared_ptr<File> closing;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_files.find(file.value);
        if (it == m_files.end())
            return Fail<bool>(ERROR_INVALID_HANDLE);
        closing = it->second;
        m_files.erase(it);
        // Interfaces made from this file are dropped with it; using their handles afterwards fails
        // with ERROR_INVALID_HANDLE.
        for (auto interfaceIt = m_interfaces.begin(); interfaceIt != m_interfaces.end();)
            interfaceIt = interfaceIt->second->fileHandle == file.value ? m_interfaces.erase(interfaceIt)
                                                                        : std::next(interfaceIt);
    }
    // Done outside the lock, as these calls can block. The record has already left the map, so a
    // second close of the same number fails instead of closing the handle twice.
    libusb_release_interface(closing->handle, BoardInterface);
    libusb_close(closing->handle);
    return true;
}

// Makes no libusb call, because the interface was claimed when the file was opened. Calling it
// again on the same file gives another handle with time-outs of its own.
UsbDeviceHandle LibusbBackend::UsbInitialize(DeviceFileHandle file)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_files.find(file.value);
    if (it == m_files.end())
        return Fail<UsbDeviceHandle>(ERROR_INVALID_HANDLE);
    if (it->second->board->gone)
        return Fail<UsbDeviceHandle>(ERROR_DEVICE_NOT_CONNECTED);
    auto usbInterface = std::make_unique<Interface>();
    usbInterface->file = it->second;
    usbInterface->fileHandle = file.value;
    const uint64_t id = m_nextHandle++;
    m_interfaces.emplace(id, std::move(usbInterface));
    return UsbDeviceHandle{id};
}

// Ends only this interface; the file stays open until CloseDeviceFile.
bool LibusbBackend::UsbFree(UsbDeviceHandle device)
{
    std::lock_guard lock(m_mutex);
    if (m_interfaces.erase(device.value) == 0)
        return Fail<bool>(ERROR_INVALID_HANDLE);
    return true;
}

// The common entry check of the calls below: finds the file behind a handle and refuses a board
// that is gone. A null result means the last error is already set. If `pipeTimeout` is given, it
// receives the time-out of `pipeId`.
std::shared_ptr<LibusbBackend::File> LibusbBackend::FileOf(UsbDeviceHandle device, uint32_t* pipeTimeout,
                                                           uint8_t pipeId)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_interfaces.find(device.value);
    if (it == m_interfaces.end())
        return Fail<std::shared_ptr<File>>(ERROR_INVALID_HANDLE);
    if (it->second->file->board->gone)
        return Fail<std::shared_ptr<File>>(ERROR_DEVICE_NOT_CONNECTED);
    if (pipeTimeout)
    {
        const auto policy = it->second->pipeTimeouts.find(pipeId);
        *pipeTimeout = policy == it->second->pipeTimeouts.end() ? 0 : policy->second;
    }
    return it->second->file;
}

bool LibusbBackend::UsbQueryDeviceSpeed(UsbDeviceHandle device, uint8_t& speed)
{
    const std::shared_ptr<File> file = FileOf(device);
    if (!file)
        return false;
    // libusb noted the speed when it found the device, so nothing is sent to the board.
    speed = SpeedOf(libusb_get_device_speed(file->board->device));
    return true;
}

bool LibusbBackend::UsbSetPipeTimeout(UsbDeviceHandle device, uint8_t pipeId, uint32_t milliseconds)
{
    if (!FileOf(device))
        return false;
    std::lock_guard lock(m_mutex);
    // FileOf released the mutex on return and the interface may have been freed since, so it is
    // looked up again under this lock.
    const auto it = m_interfaces.find(device.value);
    if (it == m_interfaces.end())
        return Fail<bool>(ERROR_INVALID_HANDLE);
    // Applies to bulk transfers that start later. Control transfers take their time-out from the
    // options.
    it->second->pipeTimeouts[pipeId] = milliseconds;
    return true;
}

// Waits by handling libusb's events on the calling thread, or by letting the thread that already
// handles them finish the job. It returns only when the callback has run, since the callers free
// the transfer straight afterwards.
void LibusbBackend::AwaitCompletion(libusb_transfer* transfer, int& completed)
{
    while (!std::atomic_ref<int>(completed).load())
    {
        // Passing the flag matters: libusb checks it again under its own lock, so a completion by
        // the event thread just after the loop's test does not leave this call waiting.
        const int handled = libusb_handle_events_completed(m_context, &completed);
        // If event handling fails, the transfer is cancelled but the loop goes on, because libusb
        // still owns the transfer until its callback has been called.
        if (handled != LIBUSB_SUCCESS && handled != LIBUSB_ERROR_INTERRUPTED)
            libusb_cancel_transfer(transfer);
    }
}

// Runs one filled transfer to its end and turns its status into a last error. `transferred` is set
// for a failed transfer as well, so a read that times out still reports the bytes that came
// before.
bool LibusbBackend::Transfer(File& file, libusb_transfer* transfer, uint32_t& transferred)
{
    transferred = 0;
    int completed = 0;
    ArmCompletion(transfer, completed);
    {
        std::lock_guard lock(m_mutex);
        if (file.board->gone)
            return Fail<bool>(ERROR_DEVICE_NOT_CONNECTED);
        // Submitting and joining the in-flight set happen under one hold of the lock. With a gap
        // between them, BoardLeft could pass without seeing this transfer, and one without a
        // time-out might not be cancelled.
        const int submitted = libusb_submit_transfer(transfer);
        if (submitted != LIBUSB_SUCCESS)
        {
            if (submitted == LIBUSB_ERROR_NO_DEVICE)
                file.board->gone = true;
            return Fail<bool>(ErrorOf(submitted));
        }
        file.inFlight.insert(transfer);
    }
    AwaitCompletion(transfer, completed);
    bool gone = false;
    {
        std::lock_guard lock(m_mutex);
        // Has to happen before the caller frees the transfer, or BoardLeft could cancel one that
        // no longer exists.
        file.inFlight.erase(transfer);
        if (transfer->status == LIBUSB_TRANSFER_NO_DEVICE)
            file.board->gone = true;
        gone = file.board->gone;
    }
    transferred = static_cast<uint32_t>(std::max(transfer->actual_length, 0));
    switch (transfer->status)
    {
    case LIBUSB_TRANSFER_COMPLETED:
        return true;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return Fail<bool>(ERROR_SEM_TIMEOUT);
    case LIBUSB_TRANSFER_STALL:
        return Fail<bool>(ERROR_GEN_FAILURE);
    case LIBUSB_TRANSFER_NO_DEVICE:
        return Fail<bool>(ERROR_DEVICE_NOT_CONNECTED);
    default:
        // Cancelled: only a board that went away cancels a transfer.
        return Fail<bool>(gone ? ERROR_DEVICE_NOT_CONNECTED : ERROR_GEN_FAILURE);
    }
}

bool LibusbBackend::UsbGetDescriptor(UsbDeviceHandle device, uint8_t type, uint8_t index, uint16_t language,
                                     uint8_t* buffer, uint32_t bufferLength, uint32_t& transferred)
{
    transferred = 0;
    const std::shared_ptr<File> file = FileOf(device);
    if (!file)
        return false;
    if (type == USB_DEVICE_DESCRIPTOR && index == 0)
    {
        // The host read it at enumeration; as a real stack does, answer from there.
        const libusb_device_descriptor& d = file->board->descriptor;
        // Put together byte by byte, because libusb keeps the 16-bit fields in host order while
        // the descriptor has them in little-endian order.
        uint8_t bytes[LIBUSB_DT_DEVICE_SIZE];
        bytes[0] = d.bLength;
        bytes[1] = d.bDescriptorType;
        zpPutLE16(bytes + 2, d.bcdUSB);
        bytes[4] = d.bDeviceClass;
        bytes[5] = d.bDeviceSubClass;
        bytes[6] = d.bDeviceProtocol;
        bytes[7] = d.bMaxPacketSize0;
        zpPutLE16(bytes + 8, d.idVendor);
        zpPutLE16(bytes + 10, d.idProduct);
        zpPutLE16(bytes + 12, d.bcdDevice);
        bytes[14] = d.iManufacturer;
        bytes[15] = d.iProduct;
        bytes[16] = d.iSerialNumber;
        bytes[17] = d.bNumConfigurations;
        // A short buffer gets the beginning: with a length of 8, bytes 0 to 7 are copied and 8 is
        // reported.
        transferred = std::min<uint32_t>(bufferLength, sizeof bytes);
        std::memcpy(buffer, bytes, transferred);
        return true;
    }
    // Type 3 with index 2 makes the value 0x0302. The packet's length field has 16 bits, so a
    // larger buffer is requested as 65535 bytes.
    const UsbSetupPacket setup{LIBUSB_ENDPOINT_IN, GetDescriptorRequest,
                               static_cast<uint16_t>(type << 8 | index), language,
                               static_cast<uint16_t>(std::min<uint32_t>(bufferLength, 0xFFFF))};
    return UsbControlTransfer(device, setup, UsbControlData{buffer, nullptr}, transferred);
}

bool LibusbBackend::UsbControlTransfer(UsbDeviceHandle device, const UsbSetupPacket& setup,
                                       UsbControlData data, uint32_t& transferred)
{
    transferred = 0;
    const std::shared_ptr<File> file = FileOf(device);
    if (!file)
        return false;
    // libusb wants the setup packet in front of the data stage.
    std::vector<uint8_t> stage(LIBUSB_CONTROL_SETUP_SIZE + setup.length);
    libusb_fill_control_setup(stage.data(), setup.requestType, setup.request, setup.value, setup.index,
                              setup.length);
    // Without a buffer to send from, the data stage goes out as zeros, which is how the vector was
    // created.
    if (!setup.IsIn() && data.out)
        std::memcpy(stage.data() + LIBUSB_CONTROL_SETUP_SIZE, data.out, setup.length);
    TransferHolder holder;
    if (!holder.transfer)
        return Fail<bool>(ERROR_NOT_ENOUGH_MEMORY);
    libusb_fill_control_transfer(holder.transfer, file->handle, stage.data(), nullptr, nullptr,
                                 m_options.controlTimeoutMs);
    const bool ok = Transfer(*file, holder.transfer, transferred);
    // Keeps the copy below within the data stage that was allocated.
    transferred = std::min<uint32_t>(transferred, setup.length);
    if (setup.IsIn() && data.in)
        std::memcpy(data.in, stage.data() + LIBUSB_CONTROL_SETUP_SIZE, transferred);
    // With no buffer for the transfer's direction nothing was handed over, so the count is 0 even
    // if the board moved data.
    if (!(setup.IsIn() ? static_cast<const uint8_t*>(data.in) : data.out))
        transferred = 0;
    return ok;
}

bool LibusbBackend::UsbReadPipe(UsbDeviceHandle device, uint8_t pipeId, uint8_t* buffer, uint32_t length,
                                uint32_t& transferred)
{
    return RunBulk(device, pipeId, true, buffer, length, transferred);
}

bool LibusbBackend::UsbWritePipe(UsbDeviceHandle device, uint8_t pipeId, const uint8_t* data, uint32_t length,
                                 uint32_t& transferred)
{
    // libusb only reads the buffer of an OUT transfer.
    return RunBulk(device, pipeId, false, const_cast<uint8_t*>(data), length, transferred);
}

bool LibusbBackend::RunBulk(UsbDeviceHandle device, uint8_t pipeId, bool in, uint8_t* buffer, uint32_t length,
                            uint32_t& transferred)
{
    transferred = 0;
    uint32_t timeoutMs = 0;
    const std::shared_ptr<File> file = FileOf(device, &timeoutMs, pipeId);
    if (!file)
        return false;
    // Bit 7 of the pipe id is the direction: 0x82 can only be read and 0x02 only written. libusb
    // takes the length as an int, hence the upper limit.
    if (((pipeId & LIBUSB_ENDPOINT_IN) != 0) != in || length > static_cast<uint32_t>(INT_MAX))
        return Fail<bool>(ERROR_INVALID_PARAMETER);
    TransferHolder holder;
    if (!holder.transfer)
        return Fail<bool>(ERROR_NOT_ENOUGH_MEMORY);
    // The caller's buffer goes to the kernel as it is; a time-out of 0 is no limit in libusb too.
    libusb_fill_bulk_transfer(holder.transfer, file->handle, pipeId, buffer, static_cast<int>(length),
                              nullptr, nullptr, timeoutMs);
    return Transfer(*file, holder.transfer, transferred);
}

// Clears the halt with a synchronous libusb call, which does not go through Transfer and is in no
// in-flight set.
bool LibusbBackend::UsbResetPipe(UsbDeviceHandle device, uint8_t pipeId)
{
    const std::shared_ptr<File> file = FileOf(device);
    if (!file)
        return false;
    const int cleared = libusb_clear_halt(file->handle, pipeId);
    if (cleared == LIBUSB_SUCCESS)
        return true;
    if (cleared == LIBUSB_ERROR_NO_DEVICE)
    {
        std::lock_guard lock(m_mutex);
        // From here on FileOf refuses the board, without waiting for the hotplug notice.
        file->board->gone = true;
    }
    return Fail<bool>(ErrorOf(cleared));
}

// The first call creates the back end; later calls return the same object and their options have
// no effect.
LibusbBackend& InstallLibusbBackend(LibusbOptions options)
{
    // Lives until the process ends: device handles may be released during static destruction.
    static LibusbBackend* processBackend = new LibusbBackend(std::move(options));
    // A back end that is already installed keeps its place; the new one is then reachable only
    // through the returned reference.
    if (!GetUsbBackend())
        SetUsbBackend(processBackend);
    return *processBackend;
}

} // namespace zpPlatform
