#pragma once
// The platform's USB back end for boards that are really plugged in, on libusb-1.0.
//
// Only devices the board filter accepts are served: they are listed under the USB device class
// and under the boards' interface class with paths "\\?\USB#VID_vvvv&PID_pppp#<instance>#{class}",
// where the instance is the serial-number descriptor, or a made-up text longer than ten
// characters ("usbport-<bus>-<ports>") for a board without a usable serial, so that the device
// code derives a serial of its own from it. Opening a path opens the device and claims interface
// 0; a board someone else holds fails with ERROR_ACCESS_DENIED, as does one the user may not open
// (that one is also reported once, with what to do about it).
//
// A thread of the back end handles libusb's events: hotplug arrivals and removals become the
// platform's device-interface notifications, which reach each registered window on its own
// thread's queue. A board that goes away fails every handle on it with ERROR_DEVICE_NOT_CONNECTED
// and has its transfers in flight cancelled. Transfers move the caller's buffer itself.

#include "platform/usb.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <libusb.h>

namespace zpPlatform
{

struct LibusbOptions
{
    // Which devices are boards (vendor and product ID); no filter: none is.
    std::function<bool(uint16_t vendorId, uint16_t productId)> isBoard;
    // Problems the user should read (a board that may not be opened, libusb not starting).
    std::function<void(const std::string&)> report;
    // How long a control transfer may take before the host gives up on it.
    unsigned controlTimeoutMs = 5000;
};

class LibusbBackend : public UsbBackend
{
public:
    // Starts libusb and the event thread. When libusb cannot start, the problem is reported
    // and the back end serves no device.
    explicit LibusbBackend(LibusbOptions options);
    ~LibusbBackend() override;
    LibusbBackend(const LibusbBackend&) = delete;
    LibusbBackend& operator=(const LibusbBackend&) = delete;

    bool IsRunning() const { return m_context != nullptr; }

    bool EnumerateDeviceInterfaces(const Guid& classGuid, std::vector<std::string>& devicePaths) override;
    DeviceFileHandle OpenDeviceFile(const std::string& devicePath) override;
    bool CloseDeviceFile(DeviceFileHandle file) override;
    UsbDeviceHandle UsbInitialize(DeviceFileHandle file) override;
    bool UsbFree(UsbDeviceHandle device) override;
    bool UsbQueryDeviceSpeed(UsbDeviceHandle device, uint8_t& speed) override;
    bool UsbGetDescriptor(UsbDeviceHandle device, uint8_t type, uint8_t index, uint16_t language,
                          uint8_t* buffer, uint32_t bufferLength, uint32_t& transferred) override;
    bool UsbControlTransfer(UsbDeviceHandle device, const UsbSetupPacket& setup, UsbControlData data,
                            uint32_t& transferred) override;
    bool UsbSetPipeTimeout(UsbDeviceHandle device, uint8_t pipeId, uint32_t milliseconds) override;
    bool UsbReadPipe(UsbDeviceHandle device, uint8_t pipeId, uint8_t* buffer, uint32_t length,
                     uint32_t& transferred) override;
    bool UsbWritePipe(UsbDeviceHandle device, uint8_t pipeId, const uint8_t* data, uint32_t length,
                      uint32_t& transferred) override;
    bool UsbResetPipe(UsbDeviceHandle device, uint8_t pipeId) override;

private:
    struct Board;
    struct File;
    struct Interface;
    struct HotplugEvent;

    static int LIBUSB_CALL HotplugCallback(libusb_context* context, libusb_device* device,
                                           libusb_hotplug_event event, void* self);
    void RunEvents();
    void HandleHotplugEvents();
    void BoardArrived(libusb_device* device);
    void BoardLeft(libusb_device* device);

    // The boards present now, in libusb's order; new ones are described (which opens them once).
    std::vector<std::shared_ptr<Board>> PresentBoards();
    std::shared_ptr<Board> Describe(libusb_device* device);
    std::string InstanceOf(Board& board);
    // The descriptor's bytes, or 0 when the board did not give them.
    int ReadStringDescriptor(libusb_device_handle* handle, uint8_t index, uint8_t* text, uint16_t size);
    void ReportNoPermission(Board& board);

    std::shared_ptr<File> FileOf(UsbDeviceHandle device, uint32_t* pipeTimeout = nullptr, uint8_t pipeId = 0);
    bool Transfer(File& file, libusb_transfer* transfer, uint32_t& transferred);
    // Runs libusb's events on this thread too until the transfer is done.
    void AwaitCompletion(libusb_transfer* transfer, int& completed);
    bool RunBulk(UsbDeviceHandle device, uint8_t pipeId, bool in, uint8_t* buffer, uint32_t length,
                 uint32_t& transferred);

    LibusbOptions m_options;
    libusb_context* m_context = nullptr;
    int m_hotplugHandle = 0;
    bool m_hotplug = false;
    int m_stop = 0;
    std::thread m_events;

    std::mutex m_mutex;
    std::map<libusb_device*, std::shared_ptr<Board>> m_boards;
    std::map<uint64_t, std::shared_ptr<File>> m_files;
    std::map<uint64_t, std::unique_ptr<Interface>> m_interfaces;
    std::vector<HotplugEvent> m_hotplugEvents;
    uint64_t m_nextHandle = 1;
};

// The program's libusb back end, created on the first call and kept for the life of the process
// (device handles may be released during static destruction). Installed as the USB back end
// unless another one is installed already. The options of later calls are ignored.
LibusbBackend& InstallLibusbBackend(LibusbOptions options);

} // namespace zpPlatform
