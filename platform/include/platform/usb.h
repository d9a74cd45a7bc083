#pragma once
// USB device access: enumeration of device interfaces by class, device paths of the form
// "\\?\USB#VID_vvvv&PID_pppp#<instance>#{class}", open and close, descriptors, speed, control
// transfers, bulk pipes with a time-out policy, and pipe resets.
//
// Every call answers success or failure; a failure leaves its reason as the last error, and a
// bulk transfer that ran out of time fails with ERROR_SEM_TIMEOUT. The calls go to the installed
// back end (the simulated bus in tests and for declared simulated boards); without one, no
// device is present.

#include "platform/guid.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zpPlatform
{

enum UsbSpeed : uint8_t
{
    USB_SPEED_LOW = 1,
    USB_SPEED_FULL = 2,
    USB_SPEED_HIGH = 3,
    USB_SPEED_SUPER = 4,
};

enum UsbDescriptorType : uint8_t
{
    USB_DEVICE_DESCRIPTOR = 1,
    USB_CONFIGURATION_DESCRIPTOR = 2,
    USB_STRING_DESCRIPTOR = 3,
};

inline constexpr uint16_t USB_LANGUAGE_ENGLISH_US = 0x0409;

struct UsbSetupPacket
{
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;

    bool IsIn() const { return (requestType & 0x80) != 0; }
    // The eight bytes as they go on the bus (16-bit fields little-endian).
    std::array<uint8_t, 8> ToBytes() const;
    bool operator==(const UsbSetupPacket&) const = default;
};

struct DeviceFileHandle
{
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const DeviceFileHandle&) const = default;
};

struct UsbDeviceHandle
{
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const UsbDeviceHandle&) const = default;
};

// The interfaces present now, in the system's order.
bool EnumerateDeviceInterfaces(const Guid& classGuid, std::vector<std::string>& devicePaths);

// Opens a device by interface path for reading and writing. Fails (ERROR_ACCESS_DENIED) when
// someone holds the device already, (ERROR_FILE_NOT_FOUND) when no such device is present.
DeviceFileHandle OpenDeviceFile(const std::string& devicePath);
bool CloseDeviceFile(DeviceFileHandle file);

// The USB interface of an opened device file; released with UsbFree before the file is closed.
UsbDeviceHandle UsbInitialize(DeviceFileHandle file);
bool UsbFree(UsbDeviceHandle device);

// Fails once the device is gone.
bool UsbQueryDeviceSpeed(UsbDeviceHandle device, uint8_t& speed);
bool UsbGetDescriptor(UsbDeviceHandle device, uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                      uint32_t bufferLength, uint32_t& transferred);
// The data stage is setup.length bytes of `buffer` (sent for OUT, filled for IN).
bool UsbControlTransfer(UsbDeviceHandle device, const UsbSetupPacket& setup, uint8_t* buffer,
                        uint32_t& transferred);
// An OUT request, whose data stage, setup.length bytes of `data`, is only read: no copy of it is
// made. Fails (ERROR_INVALID_PARAMETER) for an IN request.
bool UsbControlTransfer(UsbDeviceHandle device, const UsbSetupPacket& setup, const uint8_t* data,
                        uint32_t& transferred);
// The time a bulk transfer on that pipe may take; 0 means no limit.
bool UsbSetPipeTimeout(UsbDeviceHandle device, uint8_t pipeId, uint32_t milliseconds);
bool UsbReadPipe(UsbDeviceHandle device, uint8_t pipeId, uint8_t* buffer, uint32_t length,
                 uint32_t& transferred);
bool UsbWritePipe(UsbDeviceHandle device, uint8_t pipeId, const uint8_t* data, uint32_t length,
                  uint32_t& transferred);
bool UsbResetPipe(UsbDeviceHandle device, uint8_t pipeId);

// The data stage of a control transfer as the back end gets it: `in` is filled by an IN request,
// `out` is only read by an OUT request; the other one is null.
struct UsbControlData
{
    uint8_t* in = nullptr;
    const uint8_t* out = nullptr;
};

// What a USB stack has to provide. Each operation sets the last error when it fails.
class UsbBackend
{
public:
    virtual ~UsbBackend() = default;
    virtual bool EnumerateDeviceInterfaces(const Guid& classGuid, std::vector<std::string>& devicePaths) = 0;
    virtual DeviceFileHandle OpenDeviceFile(const std::string& devicePath) = 0;
    virtual bool CloseDeviceFile(DeviceFileHandle file) = 0;
    virtual UsbDeviceHandle UsbInitialize(DeviceFileHandle file) = 0;
    virtual bool UsbFree(UsbDeviceHandle device) = 0;
    virtual bool UsbQueryDeviceSpeed(UsbDeviceHandle device, uint8_t& speed) = 0;
    virtual bool UsbGetDescriptor(UsbDeviceHandle device, uint8_t type, uint8_t index, uint16_t language,
                                  uint8_t* buffer, uint32_t bufferLength, uint32_t& transferred) = 0;
    virtual bool UsbControlTransfer(UsbDeviceHandle device, const UsbSetupPacket& setup, UsbControlData data,
                                    uint32_t& transferred) = 0;
    virtual bool UsbSetPipeTimeout(UsbDeviceHandle device, uint8_t pipeId, uint32_t milliseconds) = 0;
    virtual bool UsbReadPipe(UsbDeviceHandle device, uint8_t pipeId, uint8_t* buffer, uint32_t length,
                             uint32_t& transferred) = 0;
    virtual bool UsbWritePipe(UsbDeviceHandle device, uint8_t pipeId, const uint8_t* data, uint32_t length,
                              uint32_t& transferred) = 0;
    virtual bool UsbResetPipe(UsbDeviceHandle device, uint8_t pipeId) = 0;
};

// Installs a back end (nullptr: none, no device present). The caller keeps it alive while installed.
void SetUsbBackend(UsbBackend* backend);
UsbBackend* GetUsbBackend();

// Installs a back end for the lifetime of a scope and puts the previous one back after it.
class ScopedUsbBackend
{
public:
    explicit ScopedUsbBackend(UsbBackend& backend) : m_previous(GetUsbBackend()) { SetUsbBackend(&backend); }
    ~ScopedUsbBackend() { SetUsbBackend(m_previous); }
    ScopedUsbBackend(const ScopedUsbBackend&) = delete;
    ScopedUsbBackend& operator=(const ScopedUsbBackend&) = delete;

private:
    UsbBackend* m_previous;
};

} // namespace zpPlatform
