#pragma once
// One USB board reached through the boards' USB driver, and the helpers that find boards and
// read their serial numbers. Nothing here knows about FPGAs or products: it moves bytes and
// answers one of four results. Owned by each USB 2.0, USB 3.0 and TRX device implementation,
// which serialises its calls; the free functions use temporary handles and run on any thread.

#include "platform/usb.h"
#include "zpTavrelTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// Results of the connection's operations. These are the transport's own codes, which the device
// implementations translate; -3 is not the device error code -3.
enum WinUsbResult : int32_t
{
    WINUSB_SUCCESS = 0,
    WINUSB_FAILED = -1,
    WINUSB_PIPE_TIMEOUT = -2,
    WINUSB_NOT_OPEN = -3,
};

// The fields of the standard device descriptor the layer reads.
struct UsbDeviceDescriptor
{
    uint16_t idVendor = 0;
    uint16_t idProduct = 0;
    uint16_t bcdDevice = 0;
    uint8_t iSerialNumber = 0;
};

class WinUsbConnection
{
public:
    static constexpr uint32_t DefaultPipeTimeoutMs = 10000;

    WinUsbConnection() = default;
    ~WinUsbConnection();
    WinUsbConnection(const WinUsbConnection&) = delete;
    WinUsbConnection& operator=(const WinUsbConnection&) = delete;

    // True while the device answers; a device found gone is closed here.
    bool IsOpen();
    // Opens the first present board that matches: IDs of 0 match any, an empty serial any
    // serial, otherwise the serial of the device path or of the serial-number descriptor.
    // WINUSB_SUCCESS or WINUSB_NOT_OPEN when none matched.
    int32_t Open(const std::string& serial, uint16_t vendorId, uint16_t productId);
    void Close();

    // Vendor requests: type 0x40 for OUT, 0xC0 for IN.
    int32_t ControlOut(uint8_t request, uint16_t value, uint16_t index, uint16_t length, const uint8_t* data);
    int32_t ControlIn(uint8_t request, uint16_t value, uint16_t index, uint16_t length, uint8_t* buffer);
    // The board EEPROM through vendor request 0xB0 (value = address).
    int32_t ReadEeprom(uint16_t address, uint16_t length, uint8_t* buffer);
    int32_t WriteEeprom(uint16_t address, uint16_t length, const uint8_t* data);

    // Bulk transfers; `length` is the wanted length in and the transferred length out. An IN
    // pipe has bit 7 set, an OUT pipe clear.
    int32_t ReadPipe(uint8_t pipeId, uint8_t* buffer, uint32_t& length);
    int32_t WritePipe(uint8_t pipeId, const uint8_t* data, uint32_t& length);
    int32_t ResetPipe(uint8_t pipeId);

    // A negative time-out is ignored.
    void SetPipeTimeout(int32_t milliseconds);
    uint32_t GetPipeTimeout() const { return m_pipeTimeoutMs; }
    void SetAsynchronous(uint8_t flag) { m_asynchronous = flag; }
    uint8_t IsAsynchronous() const { return m_asynchronous; }

    // From the device descriptor; 0 when closed or unreadable.
    uint16_t GetVendorId();
    uint16_t GetProductId();
    // bcdDevice as major.minor: WINUSB_SUCCESS, WINUSB_FAILED when unreadable, WINUSB_NOT_OPEN.
    int32_t GetFirmwareVersion(uint8_t& major, uint8_t& minor);
    // The serial-number descriptor; empty when closed or unreadable.
    std::string GetSerialNumber();

private:
    // `in` is filled by an IN request, `out` sent by an OUT one.
    int32_t Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint16_t length,
                    uint8_t* in, const uint8_t* out);
    int32_t FinishPipeTransfer(bool ok, uint8_t pipeId);

    uint8_t m_asynchronous = 1;
    uint32_t m_pipeTimeoutMs = DefaultPipeTimeoutMs;
    zpPlatform::UsbDeviceHandle m_usb;
    zpPlatform::DeviceFileHandle m_file;
};

// The serial numbers of the present boards with exactly these IDs, in enumeration order.
std::vector<std::string> EnumerateUsbSerials(uint16_t vendorId, uint16_t productId);

// One present board of a product table: the row's product and the board's serial number.
struct zpTUsbBoardFound
{
    uint32_t product;
    std::string serial;
};

// The present boards of every row of a probe table that is enumerated (bare controllers are
// only looked up, never listed), row by row in table order.
std::vector<zpTUsbBoardFound> EnumerateUsbProducts(const std::vector<zpTProductEntry>& probeTable);

// The serial number in a device path "\\?\USB#VID_vvvv&PID_pppp#<instance>#{class}", empty when
// the path has another form (the out arguments are then left alone). An instance longer than
// 10 characters, which the system makes up for a device without a usable serial, becomes
// "ZP%08x" of its hash and sets `generated`.
std::string ParseUsbDevicePath(const std::string& devicePath, uint16_t* vendorId = nullptr,
                               uint16_t* productId = nullptr, bool* generated = nullptr);

bool ReadDeviceDescriptor(zpPlatform::UsbDeviceHandle device, UsbDeviceDescriptor& descriptor);
// The serial-number string descriptor as text (the low byte of each character); empty when the
// device has none or it cannot be read.
std::string ReadSerialNumberDescriptor(zpPlatform::UsbDeviceHandle device,
                                       const UsbDeviceDescriptor& descriptor);
