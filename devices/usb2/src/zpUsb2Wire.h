#pragma once
// The fixed numbers of the boards' USB 2.0 protocol, shared by the sources of the USB 2.0 kind.

#include <cstdint>

namespace zpUsb2
{

// Vendor requests.
constexpr uint8_t REQ_EEPROM = 0xB0;         // value = EEPROM address
constexpr uint8_t REQ_CLOCK_CHIP = 0xB1;     // the clock chip's current image
constexpr uint8_t REQ_CONFIGURE = 0xB2;      // OUT: start; IN: 1-byte status
constexpr uint8_t REQ_HOST_INTERFACE = 0xB3; // IN: signature; OUT: command stream; IN value 4: read
constexpr uint8_t REQ_PIPE_OUT_LENGTH = 0xB4;
constexpr uint8_t REQ_ENDPOINTS = 0xB5;
constexpr uint8_t REQ_I2C = 0xB6;
constexpr uint8_t REQ_BLOCK_SETUP = 0xB7;
constexpr uint8_t REQ_BLOCK_COMPLETION = 0xB8;
constexpr uint8_t REQ_SPEED = 0xB9;

constexpr uint16_t STREAM_READ_VALUE = 4;

// Command stream opcodes and host-interface commands.
constexpr uint8_t OP_COMMAND = 0x00;
constexpr uint8_t OP_SELECT = 0x02;
constexpr uint8_t OP_WRITE = 0x03;
constexpr uint8_t OP_WRITE_NEXT = 0x04;
constexpr uint8_t CMD_CHECK_CONNECTION = 1;
constexpr uint8_t CMD_UPDATE_WIRES = 2;
constexpr uint8_t CMD_UPDATE_TRIGGER_OUTS = 4;

// Bulk pipes.
constexpr uint8_t PIPE_OUT = 0x02;
constexpr uint8_t PIPE_IN = 0x86;

// Results of the USB connection (not device error codes).
constexpr int32_t USB_OK = 0;
constexpr int32_t USB_TIMEOUT = -2;

} // namespace zpUsb2
