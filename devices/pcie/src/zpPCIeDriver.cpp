// Driver requests, opening and listing of the PCI Express boards.
#include "zpPCIeDriver.h"

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/lasterror.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <new>
#include <optional>

using namespace zpPlatform;

namespace
{

constexpr uint32_t kDeviceIdRegister = 0x002;
// These bound the wait for a configuration: ten status requests with a 1 ms sleep after each that
// brings no verdict, so at least 10 ms of sleeping before the driver is given up.
constexpr int kConfigurePolls = 10;
constexpr uint32_t kConfigurePollMs = 1;

// One request, answered in full. An answer the driver cut short leaves the rest of the buffer as
// it went in, which would read as the board's answer: it fails as a board not functioning does.
bool Exchange(zpTPCIeHandle& connection, uint32_t request, uint8_t* buffer, uint32_t length)
{
    uint32_t returned = 0;
    if (!PcieDeviceIoControl(connection.device, request, buffer, length, &returned))
        return false;
    if (returned == length)
        return true;
    // The request itself succeeded, so the last error could still hold an older code; setting it
    // here gives the line printed by Request a cause that fits.
    SetLastError(ERROR_GEN_FAILURE);
    return false;
}

// Sends one request; prints the diagnostic line naming `operation` when the driver refuses it.
bool Request(zpTPCIeHandle& connection, uint32_t request, uint8_t* buffer, uint32_t length,
             const char* operation)
{
    if (Exchange(connection, request, buffer, length))
        return true;
    zpPCIeLog("Error in DeviceIoControl (%s) : %d\n", operation, static_cast<int>(GetLastError()));
    return false;
}

// Request and answer share one buffer: window at byte 0, offset at 4, width at 8, and the word
// read comes back at 12. On failure `value` keeps what the caller put there.
int32_t ReadMemory(zpTPCIeHandle& connection, uint32_t window, uint32_t offset, uint32_t width,
                   const char* operation, uint32_t& value)
{
    std::array<uint8_t, PCIE_MEMORY_REQUEST_SIZE> buffer{};
    zpPutLE32(buffer.data(), window);
    zpPutLE32(buffer.data() + 4, offset);
    zpPutLE32(buffer.data() + 8, width);
    if (!Request(connection, PCIE_REQUEST_READ_MEMORY, buffer.data(), buffer.size(), operation))
        return -1;
    value = zpGetLE32(buffer.data() + 12);
    // A 16-bit read fills only the low half of the answer word, so the rest is cleared: 0xABCD0021
    // becomes 0x0021.
    if (width == PCIE_WIDTH_16)
        value &= 0xFFFF;
    return 0;
}

// The interface path at `index` of the set; none ends the walk.
std::optional<std::string> InterfacePath(DeviceInfoSet set, uint32_t index)
{
    // The first call passes no buffer and only learns the size needed, so
    // ERROR_INSUFFICIENT_BUFFER is the expected outcome and falls through to the second call,
    // which fetches the path.
    uint32_t required = 0;
    if (!GetDeviceInterfacePath(set, PCIE_DRIVER_INTERFACE_CLASS, index, nullptr, 0, required))
    {
        const uint32_t error = GetLastError();
        if (error == ERROR_NO_MORE_ITEMS)
            return std::nullopt;
        if (error != ERROR_INSUFFICIENT_BUFFER)
        {
            zpPCIeLog("SetupDiGetDeviceInterfaceDetail failed %d\n", static_cast<int>(error));
            return std::nullopt;
        }
    }
    std::string path;
    try
    {
        path.resize(required);
    }
    catch (const std::bad_alloc&)
    {
        zpPCIeLog("Couldn't allocate %d bytes for device interface details.\n", static_cast<int>(required));
        return std::nullopt;
    }
    if (!GetDeviceInterfacePath(set, PCIE_DRIVER_INTERFACE_CLASS, index, path.data(), required, required))
    {
        zpPCIeLog("Error in SetupDiGetDeviceInterfaceDetail\n");
        return std::nullopt;
    }
    // The size counts the terminating zero, which a std::string must not hold as a character of
    // its own.
    path.resize(required - 1);
    return path;
}

// Calls `visit` with each present interface path until it answers true; false when the set of
// interfaces could not be had.
bool WalkInterfaces(const std::function<bool(const std::string&)>& visit)
{
    const DeviceInfoSet set = GetPresentDeviceInterfaces();
    if (!set)
    {
        zpPCIeLog("SetupDiGetClassDevs failed: %x\n", GetLastError());
        return false;
    }
    for (uint32_t index = 0;; ++index)
    {
        const std::optional<std::string> path = InterfacePath(set, index);
        // A path that could not be fetched ends the walk just as the end of the list does, and the
        // result is still true. Callers learn from their own visitor whether a board was found.
        if (!path || visit(*path))
            break;
    }
    DestroyDeviceInfoSet(set);
    return true;
}

// Opens one interface path; only a board with one of our device IDs stays open.
int32_t OpenPath(zpTPCIeHandle& connection, const std::string& path)
{
    // The handle is overwritten without being closed, so `connection` must be closed on entry.
    // Both visitors keep to this by closing every board they do not keep before the walk goes on.
    connection.device = OpenPcieDevice(path);
    if (!connection.device)
        return -1;
    // A board that does not answer yields device ID 0, which lies outside the accepted range, so
    // it is turned away here too.
    if (!zpPCIeIsBoardDeviceID(zpPCIeGetDeviceID(connection)))
    {
        zpPCIeClose(connection);
        return -1;
    }
    // The clock comes first because the prescaler is computed from it, and both must be set before
    // the serial number can be read over I2C.
    connection.i2cClockHz = ZP_PCIE_I2C_CLOCK_HZ;
    zpPCIeSetI2CSpeed(connection, ZP_PCIE_I2C_SPEED_HZ);
    return 0;
}

} // namespace

zpTPCIeHandle::~zpTPCIeHandle()
{
    zpPCIeClose(*this);
}

void zpPCIeLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

bool zpPCIeIsBoardDeviceID(uint32_t deviceID)
{
    return deviceID >= 0x0020 && deviceID <= 0x0023;
}

void zpPCIeClose(zpTPCIeHandle& connection)
{
    if (connection.device)
        ClosePcieDevice(connection.device);
    // Clearing the handle makes a second close do nothing, which lets callers close early and the
    // destructor close again.
    connection.device = {};
}

bool zpPCIeIsAlive(zpTPCIeHandle& connection)
{
    if (!connection.device)
        return false;
    // Liveness is a full round trip to the driver, not a look at the handle. It uses Exchange
    // instead of Request, so a board that has gone prints no diagnostic at each check.
    std::array<uint8_t, PCIE_LIVENESS_REQUEST_SIZE> buffer{};
    return Exchange(connection, PCIE_REQUEST_LIVENESS, buffer.data(), buffer.size());
}

int32_t zpPCIeReadMemory16(zpTPCIeHandle& connection, uint32_t window, uint32_t offset, uint32_t& value)
{
    return ReadMemory(connection, window, offset, PCIE_WIDTH_16, "ReadMemory16", value);
}

int32_t zpPCIeReadMemory32(zpTPCIeHandle& connection, uint32_t window, uint32_t offset, uint32_t& value)
{
    return ReadMemory(connection, window, offset, PCIE_WIDTH_32, "ReadMemory32", value);
}

// Same layout as a read, with the value to write in the slot at byte 12 where a read finds its
// answer.
int32_t zpPCIeWriteMemory32(zpTPCIeHandle& connection, uint32_t window, uint32_t offset, uint32_t value)
{
    std::array<uint8_t, PCIE_MEMORY_REQUEST_SIZE> buffer{};
    zpPutLE32(buffer.data(), window);
    zpPutLE32(buffer.data() + 4, offset);
    zpPutLE32(buffer.data() + 8, PCIE_WIDTH_32);
    zpPutLE32(buffer.data() + 12, value);
    return Request(connection, PCIE_REQUEST_WRITE_MEMORY, buffer.data(), buffer.size(), "WriteMemory32") ? 0
                                                                                                         : -1;
}

// Returns 0 when the board is gone or the register cannot be read; no accepted board has that ID.
uint32_t zpPCIeGetDeviceID(zpTPCIeHandle& connection)
{
    if (!zpPCIeIsAlive(connection))
        return 0;
    uint32_t id = 0;
    if (zpPCIeReadMemory16(connection, ZP_PCIE_WINDOW_BRIDGE, kDeviceIdRegister, id) != 0)
        return 0;
    return id;
}

std::string zpPCIeGetSerialNumber(zpTPCIeHandle& connection)
{
    if (!zpPCIeIsAlive(connection) || !zpPCIeIsBoardDeviceID(zpPCIeGetDeviceID(connection)))
        return {};
    // The extra element stays zero, so a serial number that fills all its bytes is still
    // terminated; a shorter one ends at its first zero byte.
    std::array<char, ZP_PCIE_SERIAL_LENGTH + 1> serial{};
    const uint32_t read = zpPCIeI2CRead(connection, reinterpret_cast<uint8_t*>(serial.data()),
                                        ZP_PCIE_EEPROM_ADDRESS, ZP_PCIE_EEPROM_SERIAL, ZP_PCIE_SERIAL_LENGTH);
    // Part of a serial number would name another board.
    if (read != ZP_PCIE_SERIAL_LENGTH)
        return {};
    return serial.data();
}

// The driver gets the address of the configuration data, not a copy in the request, so `data` must
// stay valid during the call. Returns 0 when complete, -1 when refused or failed, -4 when the
// polls run out.
int32_t zpPCIeConfigureFPGA(zpTPCIeHandle& connection, uint32_t length, const uint8_t* data)
{
    std::array<uint8_t, PCIE_CONFIGURE_REQUEST_SIZE> buffer{};
    zpPutLE32(buffer.data(), length);
    zpPutLE64(buffer.data() + 8, reinterpret_cast<uintptr_t>(data));
    if (!Request(connection, PCIE_REQUEST_CONFIGURE_FPGA, buffer.data(), buffer.size(), "ConfigureFPGA"))
        return -1;
    if (zpGetLE64(buffer.data() + 16) == PCIE_CONFIGURE_COMPLETE)
        return 0;
    for (int poll = 0; poll < kConfigurePolls; ++poll)
    {
        // A length of 0 makes the repeated request a status query, and the status field is cleared
        // so that the previous answer cannot be taken for a new one.
        zpPutLE32(buffer.data(), 0);
        zpPutLE64(buffer.data() + 16, 0);
        if (!Request(connection, PCIE_REQUEST_CONFIGURE_FPGA, buffer.data(), buffer.size(), "ConfigureFPGA"))
            return -1;
        const uint64_t status = zpGetLE64(buffer.data() + 16);
        if (status == PCIE_CONFIGURE_COMPLETE)
            return 0;
        if (status == PCIE_CONFIGURE_FAILED)
            return -1;
        SleepMilliseconds(kConfigurePollMs);
    }
    return -4; // TransferError
}

// A result of 0 means only that the driver accepted the transfer. Its end is signalled through
// `event`, so the buffer must outlive this call; DmaChunk does the waiting.
int32_t zpPCIeDMATransfer(zpTPCIeHandle& connection, uint8_t* buffer, uint32_t length, uint32_t direction,
                          EventHandle event)
{
    std::array<uint8_t, PCIE_DMA_REQUEST_SIZE> request{};
    zpPutLE64(request.data(), reinterpret_cast<uintptr_t>(buffer));
    zpPutLE32(request.data() + 8, length);
    // Direction 1, the code DmaChunk passes, is sent as (1 + 1) * 32 = 64.
    zpPutLE32(request.data() + 12, (direction + 1) * 32);
    zpPutLE64(request.data() + 16, event.value);
    return Request(connection, PCIE_REQUEST_DMA_TRANSFER, request.data(), request.size(), "DMATransfer") ? 0
                                                                                                         : -1;
}

// Whatever `connection` had open is closed first, and it is closed again on return. A matching
// board whose serial number cannot be read is still listed, with an empty string.
std::vector<std::string> zpPCIeListDevices(zpTPCIeHandle& connection, uint32_t deviceID)
{
    zpPCIeClose(connection);
    std::vector<std::string> serials;
    WalkInterfaces(
        [&](const std::string& path)
        {
            if (OpenPath(connection, path) == 0)
            {
                if ((zpPCIeGetDeviceID(connection) & 0xFFFF) == (deviceID & 0xFFFF))
                    serials.push_back(zpPCIeGetSerialNumber(connection));
                zpPCIeClose(connection);
            }
            // Answering false keeps the walk going, so later boards are listed as well.
            return false;
        });
    return serials;
}

int32_t zpPCIeOpenBySerial(zpTPCIeHandle& connection, const std::string& serial)
{
    zpPCIeClose(connection);
    // Kept apart from the walk's result, which is true even when no board matched.
    bool accepted = false;
    if (!WalkInterfaces(
            [&](const std::string& path)
            {
                if (OpenPath(connection, path) != 0)
                    return false;
                // An empty serial takes the first board that opens, without reading its EEPROM.
                // Otherwise an unreadable serial number comes back empty and so never matches the
                // one asked for.
                accepted = serial.empty() || zpPCIeGetSerialNumber(connection) == serial;
                if (!accepted)
                    zpPCIeClose(connection);
                return accepted;
            }))
        return -1;
    return accepted ? 0 : -1;
}

void zpPCIeSetI2CSpeed(zpTPCIeHandle& connection, uint32_t speedHz)
{
    // A speed of 0 has no prescaler; one faster than the clock allows takes the smallest.
    if (speedHz == 0)
        return;
    connection.i2cPrescaleHigh = 1;
    // With a 100 MHz clock and 100 kHz asked for, 100000000 / 4400000 gives 22, stored as 21. The
    // 64-bit product keeps a large speed from overflowing, and the mask holds the result to the
    // six bits below the high field.
    const uint64_t divider = uint64_t{connection.i2cClockHz} / (uint64_t{speedHz} * 44);
    connection.i2cPrescale = static_cast<uint32_t>((divider > 0 ? divider - 1 : 0) & 0x3F);
}

uint32_t zpPCIeI2CControlWord(const zpTPCIeHandle& connection)
{
    // Continuing that example, (1 << 6 | 21) is 0x55 and the word is 0x554E. Bit 0 stays clear,
    // which is the bit zpPCIeI2CRead sets to switch to read mode.
    return (((connection.i2cPrescaleHigh << 6) | connection.i2cPrescale) << 8) | 0x4E;
}
