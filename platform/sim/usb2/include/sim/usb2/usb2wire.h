#pragma once
// The request and pipe numbers the simulated USB 2.0 boards answer, by the names the host side
// gives them.
// The simulator keeps its own copy: it lies below the device layer and checks that layer's bytes
// independently, so a wrong number on one side fails a test instead of agreeing with itself.

#include <cstdint>

namespace zpSim::Usb2Wire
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

// Bulk pipes.
constexpr uint8_t PIPE_OUT = 0x02;
constexpr uint8_t PIPE_IN = 0x86;

} // namespace zpSim::Usb2Wire
