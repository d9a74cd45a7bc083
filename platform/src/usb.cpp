/*
 * Routes each USB call to a replaceable backend held in one atomic pointer. The free functions
 * look the backend up anew on each call and pass its result back unchanged; while the pointer is
 * null, a built-in fallback answers that the machine has no devices. Control transfers do a little
 * more on the way: they sort the caller's buffer by direction, and the overload taking const data
 * refuses a setup packet that reads from the device. A caller learns of failure from the return
 * value, with the reason left in the last error by the fallback and by that refusal.
 */
#include "platform/usb.h"

#include "platform/lasterror.h"

#include <atomic>

namespace zpPlatform
{

namespace
{

// The machine without a USB stack of ours: nothing present, no handle valid.
class NoUsbBackend : public UsbBackend
{
public:
    // Having no devices is a success with an empty list, not an error; the list is cleared so that
    // paths from an earlier search don't survive.
    bool EnumerateDeviceInterfaces(const Guid&, std::vector<std::string>& devicePaths) override
    {
        devicePaths.clear();
        return true;
    }
    DeviceFileHandle OpenDeviceFile(const std::string&) override
    {
        return Fail<DeviceFileHandle>(ERROR_FILE_NOT_FOUND);
    }
    bool CloseDeviceFile(DeviceFileHandle) override { return Fail<bool>(ERROR_INVALID_HANDLE); }
    UsbDeviceHandle UsbInitialize(DeviceFileHandle) override
    {
        return Fail<UsbDeviceHandle>(ERROR_INVALID_HANDLE);
    }
    bool UsbFree(UsbDeviceHandle) override { return Fail<bool>(ERROR_INVALID_HANDLE); }
    bool UsbQueryDeviceSpeed(UsbDeviceHandle, uint8_t&) override { return Fail<bool>(ERROR_INVALID_HANDLE); }
    bool UsbGetDescriptor(UsbDeviceHandle, uint8_t, uint8_t, uint16_t, uint8_t*, uint32_t,
                          uint32_t& transferred) override
    {
        // Zeroed even on failure, so a caller that adds up the count without checking the result
        // doesn't use a stale one.
        transferred = 0;
        return Fail<bool>(ERROR_INVALID_HANDLE);
    }
    bool UsbControlTransfer(UsbDeviceHandle, const UsbSetupPacket&, UsbControlData,
                            uint32_t& transferred) override
    {
        transferred = 0;
        return Fail<bool>(ERROR_INVALID_HANDLE);
    }
    bool UsbSetPipeTimeout(UsbDeviceHandle, uint8_t, uint32_t) override
    {
        return Fail<bool>(ERROR_INVALID_HANDLE);
    }
    bool UsbReadPipe(UsbDeviceHandle, uint8_t, uint8_t*, uint32_t, uint32_t& transferred) override
    {
        transferred = 0;
        return Fail<bool>(ERROR_INVALID_HANDLE);
    }
    bool UsbWritePipe(UsbDeviceHandle, uint8_t, const uint8_t*, uint32_t, uint32_t& transferred) override
    {
        transferred = 0;
        return Fail<bool>(ERROR_INVALID_HANDLE);
    }
    bool UsbResetPipe(UsbDeviceHandle, uint8_t) override { return Fail<bool>(ERROR_INVALID_HANDLE); }

private:
    // Records the error, then returns a value-initialized T: false for the bool calls, the zero
    // value of the handle type for the others.
    template <typename T> static T Fail(uint32_t error)
    {
        SetLastError(error);
        return T{};
    }
};

NoUsbBackend g_noBackend;
// Not owned: nothing here deletes the backend. Null selects g_noBackend.
std::atomic<UsbBackend*> g_backend{nullptr};

// The acquire load pairs with the release store in SetUsbBackend, so a thread that sees the
// pointer also sees the backend fully built. The choice lasts for one call only: after a swap, a
// handle opened through the old backend is passed to the new one.
UsbBackend& Backend()
{
    UsbBackend* backend = g_backend.load(std::memory_order_acquire);
    return backend ? *backend : g_noBackend;
}

} // namespace

// USB sends 16-bit fields low byte first, so they are split by shifts, whatever the host's byte
// order: a value of 0x0102 becomes 0x02, 0x01 in bytes 2 and 3.
std::array<uint8_t, 8> UsbSetupPacket::ToBytes() const
{
    return {requestType,
            request,
            static_cast<uint8_t>(value & 0xFF),
            static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(index & 0xFF),
            static_cast<uint8_t>(index >> 8),
            static_cast<uint8_t>(length & 0xFF),
            static_cast<uint8_t>(length >> 8)};
}

// Null brings the fallback back. The backend must outlive its last call, as storing another
// pointer doesn't wait for calls already running in the old one.
void SetUsbBackend(UsbBackend* backend)
{
    g_backend.store(backend, std::memory_order_release);
}

// Returns null when none is set, rather than exposing the fallback.
UsbBackend* GetUsbBackend()
{
    return g_backend.load(std::memory_order_acquire);
}

bool EnumerateDeviceInterfaces(const Guid& classGuid, std::vector<std::string>& devicePaths)
{
    return Backend().EnumerateDeviceInterfaces(classGuid, devicePaths);
}

DeviceFileHandle OpenDeviceFile(const std::string& devicePath)
{
    return Backend().OpenDeviceFile(devicePath);
}

bool CloseDeviceFile(DeviceFileHandle file)
{
    return Backend().CloseDeviceFile(file);
}

UsbDeviceHandle UsbInitialize(DeviceFileHandle file)
{
    return Backend().UsbInitialize(file);
}

bool UsbFree(UsbDeviceHandle device)
{
    return Backend().UsbFree(device);
}

bool UsbQueryDeviceSpeed(UsbDeviceHandle device, uint8_t& speed)
{
    return Backend().UsbQueryDeviceSpeed(device, speed);
}

bool UsbGetDescriptor(UsbDeviceHandle device, uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                      uint32_t bufferLength, uint32_t& transferred)
{
    return Backend().UsbGetDescriptor(device, type, index, language, buffer, bufferLength, transferred);
}

bool UsbControlTransfer(UsbDeviceHandle device, const UsbSetupPacket& setup, uint8_t* buffer,
                        uint32_t& transferred)
{
    UsbControlData data;
    if (setup.IsIn())
        data.in = buffer;
    else
        data.out = buffer;
    return Backend().UsbControlTransfer(device, setup, data, transferred);
}

// An IN transfer would have to write into the const buffer, so it is refused before the backend is
// asked.
bool UsbControlTransfer(UsbDeviceHandle device, const UsbSetupPacket& setup, const uint8_t* data,
                        uint32_t& transferred)
{
    if (setup.IsIn())
    {
        transferred = 0;
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return Backend().UsbControlTransfer(device, setup, UsbControlData{nullptr, data}, transferred);
}

bool UsbSetPipeTimeout(UsbDeviceHandle device, uint8_t pipeId, uint32_t milliseconds)
{
    return Backend().UsbSetPipeTimeout(device, pipeId, milliseconds);
}

bool UsbReadPipe(UsbDeviceHandle device, uint8_t pipeId, uint8_t* buffer, uint32_t length,
                 uint32_t& transferred)
{
    return Backend().UsbReadPipe(device, pipeId, buffer, length, transferred);
}

bool UsbWritePipe(UsbDeviceHandle device, uint8_t pipeId, const uint8_t* data, uint32_t length,
                  uint32_t& transferred)
{
    return Backend().UsbWritePipe(device, pipeId, data, length, transferred);
}

bool UsbResetPipe(UsbDeviceHandle device, uint8_t pipeId)
{
    return Backend().UsbResetPipe(device, pipeId);
}

} // namespace zpPlatform
