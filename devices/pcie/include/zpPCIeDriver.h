#pragma once
// The thin layer between the PCI Express device and the boards' driver: finding and opening a
// board, memory reads and writes in its two register windows, FPGA configuration from a buffer,
// DMA transfers completed through an event, the liveness query, and the I2C engine of the
// board's PCI Express bridge, through which the board EEPROM is read and written.
//
// Failed requests print their diagnostic line to standard output and answer -1; the I2C
// operations report failure only as a short count.

#include "platform/event.h"
#include "platform/pcie.h"

#include <cstdint>
#include <string>
#include <vector>

// Register windows.
constexpr uint32_t ZP_PCIE_WINDOW_HOST = 0;   // the FPGA's host interface
constexpr uint32_t ZP_PCIE_WINDOW_BRIDGE = 4; // the PCI Express bridge

// The board EEPROM on the bridge's I2C bus.
constexpr uint8_t ZP_PCIE_EEPROM_ADDRESS = 0x56;
constexpr uint8_t ZP_PCIE_EEPROM_SERIAL = 0xC0;
constexpr uint32_t ZP_PCIE_SERIAL_LENGTH = 10;
constexpr uint8_t ZP_PCIE_EEPROM_DEVICE_ID = 0xE0;
constexpr uint32_t ZP_PCIE_DEVICE_ID_LENGTH = 32;

// The clock of the bridge's I2C engine and the bus speed set when a board is opened.
constexpr uint32_t ZP_PCIE_I2C_CLOCK_HZ = 100000000;
constexpr uint32_t ZP_PCIE_I2C_SPEED_HZ = 100000;

// One connection to the driver; closes its board when destroyed.
struct zpTPCIeHandle
{
    uint32_t i2cClockHz = 0;
    uint32_t i2cPrescaleHigh = 0;
    uint32_t i2cPrescale = 0;
    zpPlatform::PcieDeviceHandle device;

    zpTPCIeHandle() = default;
    ~zpTPCIeHandle();
    zpTPCIeHandle(const zpTPCIeHandle&) = delete;
    zpTPCIeHandle& operator=(const zpTPCIeHandle&) = delete;
};

// Diagnostic lines of the driver layer, printf-formatted, to standard output.
void zpPCIeLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True for the PCI device IDs of the boards (0x0020 to 0x0023).
bool zpPCIeIsBoardDeviceID(uint32_t deviceID);

void zpPCIeClose(zpTPCIeHandle& connection);
bool zpPCIeIsAlive(zpTPCIeHandle& connection);
int32_t zpPCIeReadMemory16(zpTPCIeHandle& connection, uint32_t window, uint32_t offset, uint32_t& value);
int32_t zpPCIeReadMemory32(zpTPCIeHandle& connection, uint32_t window, uint32_t offset, uint32_t& value);
int32_t zpPCIeWriteMemory32(zpTPCIeHandle& connection, uint32_t window, uint32_t offset, uint32_t value);
// The bridge's 16-bit PCI device ID; 0 when the board is not alive.
uint32_t zpPCIeGetDeviceID(zpTPCIeHandle& connection);
// The serial number from the board EEPROM; empty for a board that is not alive or not one of ours.
std::string zpPCIeGetSerialNumber(zpTPCIeHandle& connection);
// 0 once the driver reports the configuration complete; -1 when it failed, -4 when it never
// reported completion.
int32_t zpPCIeConfigureFPGA(zpTPCIeHandle& connection, uint32_t length, const uint8_t* data);
// Starts a transfer; `event` is signalled when it is complete. 0 when the driver accepted it.
int32_t zpPCIeDMATransfer(zpTPCIeHandle& connection, uint8_t* buffer, uint32_t length, uint32_t direction,
                          zpPlatform::EventHandle event);
// The serials of the present boards with that PCI device ID; every board opened for it is closed.
std::vector<std::string> zpPCIeListDevices(zpTPCIeHandle& connection, uint32_t deviceID);
// Opens the board with that serial (an empty serial: the first board); 0, or -1 with no board open.
int32_t zpPCIeOpenBySerial(zpTPCIeHandle& connection, const std::string& serial);
// The number of bytes read or written.
uint32_t zpPCIeI2CRead(zpTPCIeHandle& connection, uint8_t* destination, uint8_t device, uint8_t offset,
                       uint32_t count);
uint32_t zpPCIeI2CWrite(zpTPCIeHandle& connection, const uint8_t* source, uint8_t device, uint8_t offset,
                        uint32_t count);
// Sets the prescaler of the I2C engine for a bus speed; a speed of 0 leaves it as it is.
void zpPCIeSetI2CSpeed(zpTPCIeHandle& connection, uint32_t speedHz);
// The I2C control word of the connection's prescaler (0x554E at the speed set when opening).
uint32_t zpPCIeI2CControlWord(const zpTPCIeHandle& connection);
