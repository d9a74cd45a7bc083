#pragma once
// The PCI Express boards' kernel driver as the device layer reaches it: a device-information set
// of the present driver interfaces with their paths, exclusive opening of an interface path, and
// the driver's I/O control requests, each passing one buffer in and getting it back filled. A
// DMA request names an event (platform/event.h) that the driver signals when the transfer is
// complete.
//
// Every call answers success or failure and leaves its reason as the last error. The calls go to
// the installed back end (the simulated driver in tests and for declared simulated boards);
// without one, no board is present.

#include "platform/guid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zpPlatform
{

// The class under which the boards' PCI Express driver publishes its interfaces.
inline constexpr Guid PCIE_DRIVER_INTERFACE_CLASS{
    0xC41D7B39, 0x8E56, 0x4A2F, {0x9B, 0x03, 0x6D, 0x2E, 0x5F, 0x1A, 0x7C, 0x84}};

// The driver's requests and the sizes of their buffers (every field little-endian):
enum PcieRequest : uint32_t
{
    // u32 window, u32 offset, u32 width code, u32 value (the result on return for a read)
    PCIE_REQUEST_READ_MEMORY = 0x22E40C,
    PCIE_REQUEST_WRITE_MEMORY = 0x22E410,
    // u32 length, u32 0, u64 address of the data, u64 status (0 on entry)
    PCIE_REQUEST_CONFIGURE_FPGA = 0x22E41C,
    // u64 address of the buffer, u32 length, u32 mode, u64 event handle
    PCIE_REQUEST_DMA_TRANSFER = 0x22E430,
    // 12 zero bytes; succeeds while the board is usable
    PCIE_REQUEST_LIVENESS = 0x22E43C,
};
inline constexpr uint32_t PCIE_MEMORY_REQUEST_SIZE = 16;
inline constexpr uint32_t PCIE_CONFIGURE_REQUEST_SIZE = 24;
inline constexpr uint32_t PCIE_DMA_REQUEST_SIZE = 24;
inline constexpr uint32_t PCIE_LIVENESS_REQUEST_SIZE = 12;

enum PcieMemoryWidth : uint32_t
{
    PCIE_WIDTH_16 = 1,
    PCIE_WIDTH_32 = 2,
};

// What the configuration request leaves in its status field.
enum PcieConfigureStatus : uint64_t
{
    PCIE_CONFIGURE_FAILED = 258,
    PCIE_CONFIGURE_COMPLETE = 259,
};

struct DeviceInfoSet
{
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
};

struct PcieDeviceHandle
{
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const PcieDeviceHandle&) const = default;
};

// The interfaces present now, as a set to walk by index; released with DestroyDeviceInfoSet.
DeviceInfoSet GetPresentDeviceInterfaces();
bool DestroyDeviceInfoSet(DeviceInfoSet set);
// The path of the set's `index`-th interface of the class. Fails with ERROR_NO_MORE_ITEMS past the
// last one, and with ERROR_INSUFFICIENT_BUFFER (the size needed, terminator included, in
// `required`) when `size` bytes at `path` cannot hold it; ask with a null buffer first.
bool GetDeviceInterfacePath(DeviceInfoSet set, const Guid& classGuid, uint32_t index, char* path,
                            uint32_t size, uint32_t& required);

// Opens an interface path for reading and writing, shared with no one: ERROR_ACCESS_DENIED when
// someone holds it, ERROR_FILE_NOT_FOUND when no such board is present.
PcieDeviceHandle OpenPcieDevice(const std::string& path);
bool ClosePcieDevice(PcieDeviceHandle device);
// One request; `buffer` holds `length` bytes going in and is filled with the answer. `returned`,
// when given, receives how many bytes of the answer the driver gave back (0 when it failed).
bool PcieDeviceIoControl(PcieDeviceHandle device, uint32_t request, uint8_t* buffer, uint32_t length,
                         uint32_t* returned = nullptr);

// What a PCI Express driver has to provide. Each operation sets the last error when it fails.
class PcieDriverBackend
{
public:
    virtual ~PcieDriverBackend() = default;
    // The paths of the driver's interfaces (class PCIE_DRIVER_INTERFACE_CLASS) present now.
    virtual bool EnumerateInterfaces(std::vector<std::string>& paths) = 0;
    virtual PcieDeviceHandle Open(const std::string& path) = 0;
    virtual bool Close(PcieDeviceHandle device) = 0;
    // `returned`: the bytes of the answer given back in `buffer`.
    virtual bool DeviceIoControl(PcieDeviceHandle device, uint32_t request, uint8_t* buffer, uint32_t length,
                                 uint32_t& returned) = 0;
};

// Installs a back end (nullptr: none, no board present). The caller keeps it alive while installed.
void SetPcieDriverBackend(PcieDriverBackend* backend);
PcieDriverBackend* GetPcieDriverBackend();

// Installs a back end for the lifetime of a scope and puts the previous one back after it.
class ScopedPcieDriverBackend
{
public:
    explicit ScopedPcieDriverBackend(PcieDriverBackend& backend) : m_previous(GetPcieDriverBackend())
    {
        SetPcieDriverBackend(&backend);
    }
    ~ScopedPcieDriverBackend() { SetPcieDriverBackend(m_previous); }
    ScopedPcieDriverBackend(const ScopedPcieDriverBackend&) = delete;
    ScopedPcieDriverBackend& operator=(const ScopedPcieDriverBackend&) = delete;

private:
    PcieDriverBackend* m_previous;
};

} // namespace zpPlatform
