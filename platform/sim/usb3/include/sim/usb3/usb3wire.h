#pragma once
// The request and pipe numbers the simulated USB 3.0 boards answer (the TRX board's controller
// too), by the names the host side gives them.
// The simulator keeps its own copy: it lies below the device layer and checks that layer's bytes
// independently, so a wrong number on one side fails a test instead of agreeing with itself.

#include <cstdint>

namespace zpSim::Usb3Wire
{

// Vendor requests.
constexpr uint8_t REQ_INTERFACE = 0xB0;       // OUT: interface reset; IN: host-interface information
constexpr uint8_t REQ_DEVICE_ID = 0xB1;       // 32-byte identification text
constexpr uint8_t REQ_RESET_PROFILE = 0xB2;   // 4096-byte reset profile of a configuration method
constexpr uint8_t REQ_FIRMWARE_CONFIG = 0xB3; // boot choice and firmware configuration texts
constexpr uint8_t REQ_FLASH_ERASE = 0xB4;     // OUT: erase a system-flash sector; IN: busy
constexpr uint8_t REQ_FLASH_WRITE = 0xB5;
constexpr uint8_t REQ_FLASH_READ = 0xB6;
constexpr uint8_t REQ_BOOT_FLASH_ERASE = 0xB7; // OUT: erase a boot-flash sector; IN: busy
constexpr uint8_t REQ_BOOT_FLASH_WRITE = 0xB8;
constexpr uint8_t REQ_BOOT_FLASH_READ = 0xB9;
constexpr uint8_t REQ_SENSORS = 0xBA;   // 512-byte sensor block
constexpr uint8_t REQ_SETTINGS = 0xBB;  // named device settings
constexpr uint8_t REQ_REGION = 0xBC;    // flash data regions
constexpr uint8_t REQ_CONFIGURE = 0xC0; // OUT: configuration header or reload; IN: status
constexpr uint8_t REQ_HOST_INTERFACE = 0xC1;
constexpr uint8_t REQ_WIRE_INS = 0xC2;
constexpr uint8_t REQ_WIRE_OUTS = 0xC3;
constexpr uint8_t REQ_TRIGGER_IN = 0xC4;
constexpr uint8_t REQ_TRIGGER_OUTS = 0xC5;
constexpr uint8_t REQ_PIPE_COMMAND = 0xC6;
constexpr uint8_t REQ_PIPE_STATUS = 0xC7;
constexpr uint8_t REQ_PIPE_ABORT = 0xC8;
constexpr uint8_t REQ_WRITE_REGISTERS = 0xC9;
constexpr uint8_t REQ_READ_REGISTERS = 0xCA;

// Bulk pipes.
constexpr uint8_t PIPE_CONFIG = 0x01;
constexpr uint8_t PIPE_DATA_OUT = 0x02;
constexpr uint8_t PIPE_DATA_IN = 0x82;

} // namespace zpSim::Usb3Wire
