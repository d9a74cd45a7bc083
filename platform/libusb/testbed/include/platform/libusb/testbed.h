#pragma once
// A USB bus under umockdev for testing the libusb back end: each board gets a sysfs node (with
// the descriptors libusb reads there) and a usbdevfs device node whose requests this bed answers
// as the kernel would, handing control and bulk transfers to a simulated board's personality.
// Plugging and unplugging raise the uevents libusb's hotplug watches. Every transfer is logged
// as the simulated bus logs it.
//
// The test program must run under the umockdev preload library; the bed must exist before
// libusb starts. Requests are answered on umockdev's own thread.

#include "platform/sim/bus.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace zpSim
{

class UmockdevUsbBus
{
public:
    UmockdevUsbBus();
    ~UmockdevUsbBus();
    UmockdevUsbBus(const UmockdevUsbBus&) = delete;
    UmockdevUsbBus& operator=(const UmockdevUsbBus&) = delete;

    // True when the program runs under the umockdev preload library.
    bool IsMocked() const { return m_mocked; }

    // Adds the board's nodes and raises the add uevent; the ids count from 1.
    BoardId Plug(const UsbBoardRecord& record, std::unique_ptr<UsbPersonality> personality);
    // What becomes of a pulled board's pending transfers: the kernel ends them with -ESHUTDOWN;
    // kept, they stay pending until the host discards them, as on a host that learns of the
    // removal only from the uevent.
    enum class PendingTransfers
    {
        End,
        Keep,
    };
    // The board is gone: further requests fail with ENODEV, and the remove uevent goes out.
    void Unplug(BoardId board, PendingTransfers pending = PendingTransfers::End);
    UsbPersonality* Personality(BoardId board);

    // Stall (EPIPE) and Timeout (the request stays pending until the host discards it) are carried.
    void InjectFault(BoardId board, const FaultRule& rule);
    std::vector<LoggedTransfer> LogOf(BoardId board);
    void ClearLog();
    // Device files of the board opened so far (by anyone).
    int OpenCount(BoardId board);
    // The board's device node becomes what it is without a rule granting access: root's only.
    // (umockdev's own socket behind the node stays open to all, or its preload would end the
    // program of a user who cannot reach it.)
    void DenyAccess(BoardId board);
    // Waits (real time, up to `timeoutMs`) until a request of the board is pending.
    bool WaitForPendingRequest(BoardId board, int timeoutMs);

private:
    struct Board;
    struct Urb;

    static int HandleIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* board);
    static void ClientConnected(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* board);
    static void ClientVanished(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* board);
    void Ioctl(Board& board, UMockdevIoctlClient* client);
    void Submit(Board& board, UMockdevIoctlClient* client);
    void Reap(Board& board, UMockdevIoctlClient* client);
    void Discard(Board& board, UMockdevIoctlClient* client);
    void Claim(Board& board, UMockdevIoctlClient* client, bool claim);
    void Answer(Board& board, Urb& urb);
    bool TakeFault(Board& board, TransferKind kind, int request, int pipe, FaultKind& fault);
    void Record(Board& board, const Urb& urb, TransferKind kind, bool timedOut);

    UMockdevTestbed* m_testbed = nullptr;
    bool m_mocked = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<BoardId, std::unique_ptr<Board>> m_boards;
    std::vector<LoggedTransfer> m_log;
};

} // namespace zpSim
