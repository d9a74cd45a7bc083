/*
 * Plays the kernel's side of usbdevfs under umockdev, so that libusb can work with simulated
 * boards. Plug describes a board to umockdev and connects its handler's signals for opening, ioctl
 * and closing. A submitted request goes through Ioctl and Submit to Answer, which takes the result
 * from an injected fault, the standard descriptors or the board's personality and queues the
 * request as reapable, or as pending if the board stays silent. Reap returns reapable requests to
 * the host, while Discard and Unplug can move pending ones over to it. One mutex guards boards,
 * queues and log, which the test's thread shares with umockdev's.
 */
#include "platform/libusb/testbed.h"

#include "platform/byteorder.h"
#include "platform/lasterror.h"

#include <umockdev.h>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>
#include <stdexcept>
#include <thread>

namespace zpSim
{

using namespace zpPlatform;

namespace
{

constexpr uint8_t GetDescriptorRequest = 0x06;
// With scatter-gather offered, libusb submits a bulk transfer as one request instead of cutting it
// into pieces, so a personality, a fault rule and the log each see the whole transfer once.
constexpr unsigned Capabilities = USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
// Two OUT endpoints and one IN, which has bit 7 set. The interface descriptor in
// ConfigurationDescriptor states their number as 3, so the two have to change together.
constexpr uint8_t BoardEndpoints[] = {0x01, 0x02, 0x82};
// How long a host asking for a request that the board will not answer waits for the answer that
// there is nothing yet (see Reap).
constexpr std::chrono::milliseconds kNoAnswerPause{1};

// Two digits for each byte without separators, the form in which umockdev's device description
// takes binary contents. The buffer holds the two digits and the terminator.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char byte[3];
    for (uint8_t b : bytes)
    {
        std::snprintf(byte, sizeof byte, "%02X", b);
        text += byte;
    }
    return text;
}

// The configuration the kernel would list: one vendor interface with the boards' bulk endpoints.
std::vector<uint8_t> ConfigurationDescriptor(uint8_t speed)
{
    // The bulk packet size depends on the speed. It is split into two bytes below, low one first:
    // 512 is 0x0200 and becomes 0x00, 0x02.
    const uint16_t packet = speed >= USB_SPEED_SUPER ? 1024 : speed == USB_SPEED_HIGH ? 512 : 64;
    // A configuration header of nine bytes and an interface descriptor of nine. The zeros at
    // offsets 2 and 3 hold the place of the total length, which is filled in at the end: 18 + 3 *
    // 7 = 39.
    std::vector<uint8_t> d = {
        9, USB_CONFIGURATION_DESCRIPTOR, 0, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 3, 0xFF, 0, 0, 0};
    for (uint8_t endpoint : BoardEndpoints)
    {
        const uint8_t e[] = {
            7, 5, endpoint, 2, static_cast<uint8_t>(packet & 0xFF), static_cast<uint8_t>(packet >> 8), 0};
        d.insert(d.end(), std::begin(e), std::end(e));
    }
    zpPutLE16(d.data() + 2, static_cast<uint16_t>(d.size()));
    return d;
}

// The text of the sysfs speed attribute, in Mbit/s, from which libusb derives the device's speed.
// A speed that is not listed reads as 5000.
const char* SpeedText(uint8_t speed)
{
    switch (speed)
    {
    case USB_SPEED_LOW:
        return "1.5";
    case USB_SPEED_FULL:
        return "12";
    case USB_SPEED_HIGH:
        return "480";
    default:
        return "5000";
    }
}

// What the kernel gives back: a negative errno in the status, or 0.
int StatusOf(TransferStatus status)
{
    // A time-out gives 0 here as well: such a request stays pending and gets its final status when
    // it is discarded or the board is pulled.
    return status == TransferStatus::Stall ? -EPIPE : 0;
}

} // namespace

// One submitted request. Copying it does not add references, so as it moves between the queues
// exactly one copy counts as the owner, and whoever takes it out for good calls Release once.
struct UmockdevUsbBus::Urb
{
    UMockdevIoctlClient* client = nullptr;
    UMockdevIoctlData* urb = nullptr;    // our reference; its buffer is resolved as a child
    UMockdevIoctlData* buffer = nullptr; // our reference, or none for a transfer without data
    // The host names a request by this address when it discards it.
    uint64_t address = 0;                // where the client keeps the URB
    int status = 0;
    int actual = 0;

    // Gives access to umockdev's copy of the client's structure; what Reap writes through it is
    // what the host gets back.
    usbdevfs_urb& Fields() const { return *reinterpret_cast<usbdevfs_urb*>(urb->data); }
    std::span<uint8_t> Data() const
    {
        return buffer ? std::span<uint8_t>(buffer->data, static_cast<size_t>(buffer->data_len))
                      : std::span<uint8_t>();
    }
    // Clears the pointers too, so a second call on the same object does nothing.
    void Release()
    {
        if (buffer)
            g_object_unref(buffer);
        if (urb)
            g_object_unref(urb);
        buffer = nullptr;
        urb = nullptr;
    }
};

// Stays in m_boards until the bed is destroyed, even after Unplug: the signal handlers hold a raw
// pointer to it, and its open count and personality can still be asked for.
struct UmockdevUsbBus::Board
{
    UmockdevUsbBus* bus = nullptr;
    BoardId id = 0;
    UsbBoardRecord record;
    std::unique_ptr<UsbPersonality> personality;
    std::string syspath;
    std::string devnode;
    UMockdevIoctlBase* handler = nullptr;
    bool gone = false;
    int opened = 0;
    // The open file that holds the interface, or null when it is free.
    UMockdevIoctlClient* claimedBy = nullptr;
    std::deque<Urb> pending;  // submitted, not answered (a board that never answers)
    std::deque<Urb> reapable; // answered, waiting for the host to reap them
    // Tried in the order they were added (see TakeFault).
    std::vector<FaultRule> faults;
};

UmockdevUsbBus::UmockdevUsbBus()
{
    m_testbed = umockdev_testbed_new();
    // Only meaningful once the bed exists.
    m_mocked = umockdev_in_mock_environment();
}

UmockdevUsbBus::~UmockdevUsbBus()
{
    for (auto& [id, board] : m_boards)
    {
        // Requests the host never took back still own umockdev's data.
        for (std::deque<Urb>* queue : {&board->pending, &board->reapable})
            for (Urb& urb : *queue)
                urb.Release();
        umockdev_testbed_detach_ioctl(m_testbed, board->devnode.c_str(), nullptr);
        g_object_unref(board->handler);
    }
    g_object_unref(m_testbed);
}

BoardId UmockdevUsbBus::Plug(const UsbBoardRecord& record, std::unique_ptr<UsbPersonality> personality)
{
    auto board = std::make_unique<Board>();
    board->bus = this;
    board->record = record;
    board->personality = std::move(personality);
    {
        std::lock_guard lock(m_mutex);
        // Counting the map gives unique ids only because boards are never erased: after plugging
        // and pulling board 1, the next one is 2.
        board->id = static_cast<BoardId>(m_boards.size() + 1);
    }
    const unsigned devnum = board->id + 1; // 1 is the root hub's
    char node[32];
    std::snprintf(node, sizeof node, "bus/usb/001/%03u", devnum);
    // Board 1 has device number 2, so its node is /dev/bus/usb/001/002 and it sits in port 1-1.
    board->devnode = std::string("/dev/") + node;
    board->syspath = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(board->id);

    // Device descriptor first, then the configuration, the order in which the kernel's descriptors
    // file lists them.
    std::vector<uint8_t> descriptors = *StandardDescriptor(record, USB_DEVICE_DESCRIPTOR, 0, 0);
    const std::vector<uint8_t> configuration = ConfigurationDescriptor(record.speed);
    descriptors.insert(descriptors.end(), configuration.begin(), configuration.end());

    board->handler = umockdev_ioctl_base_new();
    // Stays valid after the board moves into the map, since the map owns it by pointer.
    Board* raw = board.get();
    g_signal_connect(board->handler, "handle-ioctl", G_CALLBACK(&UmockdevUsbBus::HandleIoctl), raw);
    g_signal_connect(board->handler, "client-connected", G_CALLBACK(&UmockdevUsbBus::ClientConnected), raw);
    g_signal_connect(board->handler, "client-vanished", G_CALLBACK(&UmockdevUsbBus::ClientVanished), raw);
    {
        std::lock_guard lock(m_mutex);
        m_boards.emplace(board->id, std::move(board));
    }

    // Requests are answered before the add uevent lets anyone open the node.
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_testbed, raw->devnode.c_str(), raw->handler, &error))
    {
        const std::string what = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev cannot attach to " + raw->devnode + ": " + what);
    }
    // In umockdev's format, A: lines are sysfs attributes and E: lines uevent properties. The
    // doubled backslash puts an escaped line feed into the attribute's value, while the plain one
    // ends the line of the description.
    char ids[96];
    std::snprintf(
        ids, sizeof ids,
        "A: idVendor=%04x\\n\nA: idProduct=%04x\\n\nE: PRODUCT=%x/%x/%x\nE: BUSNUM=001\nE: DEVNUM=%03u\n",
        record.vendorId, record.productId, record.vendorId, record.productId, record.bcdDevice, devnum);
    // The descriptors appear twice: N: is the content of the device node and H: below is the
    // binary sysfs attribute. libusb takes the bus number, device number and speed from the
    // attributes.
    std::string text = "P: " + raw->syspath + "\nN: " + node + "=" + Hex(descriptors) +
                       "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=" + raw->devnode + "\n" + ids +
                       "A: busnum=1\\n\nA: devnum=" + std::to_string(devnum) +
                       "\\n\nA: speed=" + SpeedText(record.speed) +
                       "\\n\nA: bConfigurationValue=1\\n\nA: bNumConfigurations=1\\n\n";
    // As on a real system, a board without a serial index has no serial attribute at all.
    if (record.serialIndex != 0)
        text += "A: serial=" + record.serialNumber + "\\n\n";
    text += "H: descriptors=" + Hex(descriptors) + "\n";
    // The mutex is not held here, because the add uevent can make a host open the node at once,
    // and ClientConnected needs the mutex for that.
    if (!umockdev_testbed_add_from_string(m_testbed, text.c_str(), &error))
    {
        const std::string what = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev refuses the board: " + what);
    }
    return raw->id;
}

// Pulling an unknown board, or one that is already gone, does nothing. The record stays, marked as
// gone.
void UmockdevUsbBus::Unplug(BoardId id, PendingTransfers pending)
{
    std::string syspath;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_boards.find(id);
        if (it == m_boards.end() || it->second->gone)
            return;
        Board& board = *it->second;
        board.gone = true;
        // The testbed's calls want the path with /sys in front; the P: line in Plug has it
        // without.
        syspath = "/sys" + board.syspath;
        // What the kernel does with the requests of a device that went away.
        while (pending == PendingTransfers::End && !board.pending.empty())
        {
            Urb urb = board.pending.front();
            board.pending.pop_front();
            // The request becomes reapable instead of vanishing. Reap looks for finished requests
            // before it reports ENODEV, so the host still gets each of these back.
            urb.status = -ESHUTDOWN;
            board.reapable.push_back(urb);
        }
    }
    m_changed.notify_all();
    // Sent after the board is marked gone and without the lock, so a host that reacts at once
    // already gets ENODEV and its requests are not held up. The sysfs node is removed only after
    // the event.
    umockdev_testbed_uevent(m_testbed, syspath.c_str(), "remove");
    umockdev_testbed_remove_device(m_testbed, syspath.c_str());
}

// The bed keeps ownership. The pointer stays valid after Unplug, until the bed is destroyed; an
// unknown id gives null.
UsbPersonality* UmockdevUsbBus::Personality(BoardId id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_boards.find(id);
    return it == m_boards.end() ? nullptr : it->second->personality.get();
}

void UmockdevUsbBus::InjectFault(BoardId id, const FaultRule& rule)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_boards.find(id);
    if (it != m_boards.end())
        it->second->faults.push_back(rule);
}

// A copy in the order the requests were answered, so the test can read it while transfers go on.
// There is one log for the whole bus, which is why ClearLog empties it for each board.
std::vector<LoggedTransfer> UmockdevUsbBus::LogOf(BoardId id)
{
    std::lock_guard lock(m_mutex);
    std::vector<LoggedTransfer> log;
    std::copy_if(m_log.begin(), m_log.end(), std::back_inserter(log),
                 [&](const LoggedTransfer& t) { return t.board == id; });
    return log;
}

void UmockdevUsbBus::ClearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

// Counts openings and does not go down when a file is closed.
int UmockdevUsbBus::OpenCount(BoardId id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_boards.find(id);
    return it == m_boards.end() ? 0 : it->second->opened;
}

void UmockdevUsbBus::DenyAccess(BoardId id)
{
    std::string node;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_boards.find(id);
        if (it == m_boards.end())
            return;
        node = it->second->devnode;
    }
    gchar* rootDir = umockdev_testbed_get_root_dir(m_testbed);
    const std::string root = rootDir;
    g_free(rootDir);
    // Mode 0711 lets another user pass through the bed's root directory, so that the refusal comes
    // from the node's 0600 and not from the path leading to it.
    if (::chmod(root.c_str(), 0711) != 0 || ::chmod((root + node).c_str(), 0600) != 0 ||
        ::chmod((root + "/ioctl" + node).c_str(), 0777) != 0)
        throw std::runtime_error("cannot restrict " + root + node);
}

bool UmockdevUsbBus::WaitForPendingRequest(BoardId id, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // Submit wakes this wait. The board is looked up anew at each check, and an unknown id simply
    // waits out the time and gives false.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&]
                              {
                                  const auto it = m_boards.find(id);
                                  return it != m_boards.end() && !it->second->pending.empty();
                              });
}

void UmockdevUsbBus::ClientConnected(UMockdevIoctlBase*, UMockdevIoctlClient*, void* raw)
{
    auto* board = static_cast<Board*>(raw);
    std::lock_guard lock(board->bus->m_mutex);
    ++board->opened;
}

void UmockdevUsbBus::ClientVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* raw)
{
    // A closed file gives up its interface and its requests.
    auto* board = static_cast<Board*>(raw);
    std::lock_guard lock(board->bus->m_mutex);
    if (board->claimedBy == client)
        board->claimedBy = nullptr;
    // Only this client's requests are dropped. They are released without a completion, as the file
    // that could have reaped them is closed.
    for (std::deque<Urb>* queue : {&board->pending, &board->reapable})
    {
        for (auto it = queue->begin(); it != queue->end();)
        {
            if (it->client != client)
            {
                ++it;
                continue;
            }
            it->Release();
            it = queue->erase(it);
        }
    }
}

int UmockdevUsbBus::HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* raw)
{
    auto* board = static_cast<Board*>(raw);
    board->bus->Ioctl(*board, client);
    // TRUE tells umockdev that the request has been taken care of, so Ioctl has to complete it on
    // each of its paths.
    return TRUE;
}

// Picks the answer to one usbdevfs request. Each path has to complete the client exactly once, or
// the host's ioctl call would not return properly. An argument that cannot be read from the
// client's memory gives EFAULT.
void UmockdevUsbBus::Ioctl(Board& board, UMockdevIoctlClient* client)
{
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    switch (request)
    {
    case USBDEVFS_GET_CAPABILITIES:
    {
        UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), nullptr);
        if (!caps)
            return umockdev_ioctl_client_complete(client, -1, EFAULT);
        *reinterpret_cast<uint32_t*>(caps->data) = Capabilities;
        umockdev_ioctl_client_complete(client, 0, 0);
        g_object_unref(caps);
        return;
    }
    case USBDEVFS_CLAIMINTERFACE:
        return Claim(board, client, true);
    case USBDEVFS_RELEASEINTERFACE:
        return Claim(board, client, false);
    case USBDEVFS_SUBMITURB:
        return Submit(board, client);
    // Both forms are answered at once, also the one that blocks in a real kernel.
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
        return Reap(board, client);
    case USBDEVFS_DISCARDURB:
        return Discard(board, client);
    case USBDEVFS_CLEAR_HALT:
    {
        UMockdevIoctlData* endpoint = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), nullptr);
        if (!endpoint)
            return umockdev_ioctl_client_complete(client, -1, EFAULT);
        const auto pipe = static_cast<uint8_t>(*reinterpret_cast<unsigned*>(endpoint->data));
        g_object_unref(endpoint);
        {
            std::lock_guard lock(m_mutex);
            if (board.gone)
                return umockdev_ioctl_client_complete(client, -1, ENODEV);
            // The personality is called with the mutex held, here and in Answer, so it must not
            // call back into the bed: the mutex is not recursive.
            if (board.personality)
                board.personality->PipeReset(pipe);
            // Pipe resets go into the same log as transfers, so a test can check where between
            // them a reset came.
            LoggedTransfer entry;
            entry.board = board.id;
            entry.kind = TransferKind::PipeReset;
            entry.pipe = pipe;
            m_log.push_back(entry);
        }
        return umockdev_ioctl_client_complete(client, 0, 0);
    }
    default:
        return umockdev_ioctl_client_complete(client, -1, ENOTTY);
    }
}

// A board that is gone gives ENODEV before anything else is looked at. Claiming is refused with
// EBUSY if another file holds the interface or the record says another process does; claiming
// twice from one file succeeds. Releasing without holding it is EINVAL.
void UmockdevUsbBus::Claim(Board& board, UMockdevIoctlClient* client, bool claim)
{
    int result = 0;
    int error = 0;
    {
        std::lock_guard lock(m_mutex);
        if (board.gone)
            error = ENODEV;
        else if (claim &&
                 (board.record.heldByAnotherProcess || (board.claimedBy && board.claimedBy != client)))
            error = EBUSY;
        else if (claim)
            board.claimedBy = client;
        else if (board.claimedBy == client)
            board.claimedBy = nullptr;
        else
            error = EINVAL;
    }
    if (error)
        result = -1;
    umockdev_ioctl_client_complete(client, result, error);
}

// Fetches the request and its data from the client's memory and has the board answer at once.
// Success here means only that the request was accepted; its outcome travels in the status that
// Reap delivers.
void UmockdevUsbBus::Submit(Board& board, UMockdevIoctlClient* client)
{
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    Urb urb;
    urb.client = client;
    urb.urb = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    if (!urb.urb)
        return umockdev_ioctl_client_complete(client, -1, EFAULT);
    urb.address = urb.urb->client_addr;
    const usbdevfs_urb& fields = urb.Fields();
    // A transfer without data has no buffer to fetch, and Data then gives an empty span.
    if (fields.buffer_length > 0)
    {
        urb.buffer = umockdev_ioctl_data_resolve(urb.urb, offsetof(usbdevfs_urb, buffer),
                                                 static_cast<size_t>(fields.buffer_length), nullptr);
        if (!urb.buffer)
        {
            urb.Release();
            return umockdev_ioctl_client_complete(client, -1, EFAULT);
        }
    }
    {
        std::lock_guard lock(m_mutex);
        if (board.gone)
        {
            urb.Release();
            return umockdev_ioctl_client_complete(client, -1, ENODEV);
        }
        // Answer puts a copy into one of the queues, and the references now belong to that copy,
        // so nothing is released here.
        Answer(board, urb);
    }
    m_changed.notify_all();
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Decides the result of a request and queues it. The mutex must be held. An injected fault comes
// first, so it can hit standard descriptor reads as well as requests meant for the personality.
void UmockdevUsbBus::Answer(Board& board, Urb& urb)
{
    const usbdevfs_urb& fields = urb.Fields();
    const std::span<uint8_t> data = urb.Data();
    TransferKind kind;
    TransferResult result;
    int request = -1;
    FaultKind fault = FaultKind::Stall;
    if (fields.type == USBDEVFS_URB_TYPE_CONTROL)
    {
        // A control request starts with its eight setup bytes. One that is shorter goes back with
        // an error and is not logged, because Record would read those bytes.
        if (data.size() < 8)
        {
            urb.status = -EINVAL;
            board.reapable.push_back(urb);
            return;
        }
        const UsbSetupPacket setup{data[0], data[1], zpGetLE16(&data[2]), zpGetLE16(&data[4]),
                                   zpGetLE16(&data[6])};
        // The data stage is the smaller of what the setup packet asks for and what the buffer
        // holds: a length of 64 in a buffer of 72 bytes leaves 64, in one of 40 bytes only 32.
        const std::span<uint8_t> stage = data.subspan(8, std::min<size_t>(setup.length, data.size() - 8));
        kind = setup.IsIn() ? TransferKind::ControlIn : TransferKind::ControlOut;
        request = setup.request;
        if (TakeFault(board, kind, request, -1, fault))
            result = {fault == FaultKind::Timeout ? TransferStatus::Timeout : TransferStatus::Stall, 0};
        else if ((setup.requestType & 0x60) == 0 && setup.request == GetDescriptorRequest)
        {
            // Reached for standard requests only, which have bits 5 and 6 of the request type
            // clear. A value of 0x0302 asks for type 3, index 2; a descriptor the board lacks is
            // answered with a stall.
            const auto descriptor = StandardDescriptor(board.record, static_cast<uint8_t>(setup.value >> 8),
                                                       static_cast<uint8_t>(setup.value & 0xFF), setup.index);
            if (!descriptor)
                result = {TransferStatus::Stall, 0};
            else
            {
                const size_t n = std::min(stage.size(), descriptor->size());
                std::memcpy(stage.data(), descriptor->data(), n);
                result = {TransferStatus::Ok, static_cast<uint32_t>(n)};
            }
        }
        else
            result = board.personality ? board.personality->Control(setup, stage)
                                       : TransferResult{TransferStatus::Stall, 0};
    }
    else
    {
        const bool in = (fields.endpoint & 0x80) != 0;
        kind = in ? TransferKind::BulkIn : TransferKind::BulkOut;
        if (TakeFault(board, kind, -1, fields.endpoint, fault))
            result = {fault == FaultKind::Timeout ? TransferStatus::Timeout : TransferStatus::Stall, 0};
        else if (!board.personality || fields.type != USBDEVFS_URB_TYPE_BULK)
            result = {TransferStatus::Stall, 0};
        else
            result = in ? board.personality->BulkIn(fields.endpoint, data)
                        : board.personality->BulkOut(fields.endpoint, data);
    }
    // A personality may report more than the buffer holds, so the count is capped.
    urb.actual = static_cast<int>(std::min<size_t>(result.length, data.size()));
    urb.status = StatusOf(result.status);
    Record(board, urb, kind, result.status == TransferStatus::Timeout);
    // A board that does not answer leaves the request pending until the host gives up on it.
    if (result.status == TransferStatus::Timeout)
        board.pending.push_back(urb);
    else
        board.reapable.push_back(urb);
}

// Looks for the first rule that fits this request; a negative request or pipe in a rule fits any.
// With skip 1 and times 2, the first matching request passes, the next two fail, and the rule is
// then removed. With times 0 it stays for good.
bool UmockdevUsbBus::TakeFault(Board& board, TransferKind kind, int request, int pipe, FaultKind& fault)
{
    for (auto it = board.faults.begin(); it != board.faults.end(); ++it)
    {
        if (it->kind != kind || (it->request >= 0 && it->request != request) ||
            (it->pipe >= 0 && it->pipe != pipe))
            continue;
        if (it->skip > 0)
        {
            --it->skip;
            // A rule that is still skipping does not end the search, so a later rule can hit the
            // same request.
            continue;
        }
        fault = it->fault;
        // Erasing makes the iterator invalid, which does no harm because the function returns
        // right after it.
        if (it->times > 0 && --it->times == 0)
            board.faults.erase(it);
        return true;
    }
    return false;
}

// Adds the answered request to the log. A control request must have its eight setup bytes, which
// Answer checks first; the mutex must be held.
void UmockdevUsbBus::Record(Board& board, const Urb& urb, TransferKind kind, bool timedOut)
{
    const usbdevfs_urb& fields = urb.Fields();
    const std::span<uint8_t> data = urb.Data();
    LoggedTransfer entry;
    entry.board = board.id;
    entry.kind = kind;
    size_t start = 0;
    if (fields.type == USBDEVFS_URB_TYPE_CONTROL)
    {
        entry.setup = {data[0], data[1], zpGetLE16(&data[2]), zpGetLE16(&data[4]), zpGetLE16(&data[6])};
        start = 8;
        entry.requested = entry.setup.length;
    }
    else
    {
        entry.pipe = fields.endpoint;
        entry.requested = static_cast<uint32_t>(data.size());
    }
    const bool in = kind == TransferKind::ControlIn || kind == TransferKind::BulkIn;
    // The count covers the data stage only, so for a control request the logged bytes begin after
    // the setup packet: 18 bytes moved are bytes 8 to 25 of the buffer.
    const size_t moved = static_cast<size_t>(urb.actual);
    // What went on the bus: for OUT requests the data the board took, for IN what it sent.
    const size_t logged = in || urb.status == 0 ? moved : 0;
    entry.data.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
                      data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), start + logged)));
    entry.ok = urb.status == 0 && !timedOut;
    // The same codes the libusb back end leaves for these outcomes, so a test can compare the log
    // with the last error.
    entry.error = timedOut               ? uint32_t{ERROR_SEM_TIMEOUT}
                  : urb.status == -EPIPE ? uint32_t{ERROR_GEN_FAILURE}
                                         : 0u;
    m_log.push_back(std::move(entry));
}

// Gives the client its oldest finished request. Other clients' requests are passed over, since
// each open file may reap only its own.
void UmockdevUsbBus::Reap(Board& board, UMockdevIoctlClient* client)
{
    Urb urb;
    {
        std::unique_lock lock(m_mutex);
        const auto it = std::find_if(board.reapable.begin(), board.reapable.end(),
                                     [&](const Urb& u) { return u.client == client; });
        if (it == board.reapable.end())
        {
            // The device node is a socket here, always ready, so a host waiting for a request the
            // board never answers asks again at once, over and over, until it gives up on it (a
            // second of real time). Nothing of this client can become reapable before it discards
            // the request, so the answer waits a little: the host then polls a thousand times a
            // second instead of keeping a core busy.
            const bool waiting = std::any_of(board.pending.begin(), board.pending.end(),
                                             [&](const Urb& u) { return u.client == client; });
            // ENODEV comes only when nothing is left to reap, so requests ended by Unplug are
            // delivered before the host learns that the board is gone.
            const int error = board.gone ? ENODEV : EAGAIN;
            // Released before the pause, so that the test's thread can pull the board or read the
            // log meanwhile.
            lock.unlock();
            if (waiting && error == EAGAIN)
                std::this_thread::sleep_for(kNoAnswerPause);
            return umockdev_ioctl_client_complete(client, -1, error);
        }
        urb = *it;
        board.reapable.erase(it);
    }
    usbdevfs_urb& fields = urb.Fields();
    // The outcome is written into the client's structure only now, as usbdevfs fills in these
    // fields when a request is reaped.
    fields.status = urb.status;
    fields.actual_length = urb.actual;
    UMockdevIoctlData* target =
        umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(void*), nullptr);
    if (!target)
    {
        urb.Release();
        return umockdev_ioctl_client_complete(client, -1, EFAULT);
    }
    // Hands the URB (and the data it points to) back to the client.
    umockdev_ioctl_data_set_ptr(target, 0, urb.urb);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(target);
    urb.Release();
}

// Takes back a pending request. It does not vanish but becomes reapable, because the host waits to
// reap each request it has submitted.
void UmockdevUsbBus::Discard(Board& board, UMockdevIoctlClient* client)
{
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    uint64_t address = 0;
    // The argument of this ioctl is itself the address of the host's request. It is compared with
    // the stored addresses and not followed; a narrower argument leaves the remaining bytes zero.
    std::memcpy(&address, arg->data, std::min<size_t>(sizeof address, static_cast<size_t>(arg->data_len)));
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(board.pending.begin(), board.pending.end(),
                                 [&](const Urb& u) { return u.client == client && u.address == address; });
    // The request was answered already or never existed. libusb takes EINVAL here to mean that it
    // is ready to be reaped.
    if (it == board.pending.end())
        return umockdev_ioctl_client_complete(client, -1, EINVAL);
    Urb urb = *it;
    board.pending.erase(it);
    // The status the kernel gives an unlinked request. libusb then reports the transfer as
    // cancelled, or as timed out if its own time-out was the reason for discarding it.
    urb.status = -ENOENT;
    board.reapable.push_back(urb);
    umockdev_ioctl_client_complete(client, 0, 0);
}

} // namespace zpSim
