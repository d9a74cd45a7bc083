#pragma once
// Simulated USB 3.0 boards of a given model: the bus record and the firmware personality,
// filled from the same product properties the device kind applies, so that a simulated board
// answers as the real model would. Used by tests and by the program's simulated boards.

#include "platform/sim/boardfile.h"
#include "sim/usb3/usb3firmware.h"

#include <array>
#include <cstdint>
#include <string>

struct zpTUsb3SimBoardOptions
{
    uint8_t firmwareMajor = 2;
    uint8_t firmwareMinor = 0;
    uint8_t speed = zpPlatform::USB_SPEED_SUPER; // the bus speed; the handshake reports the same
    uint8_t capabilities = 0;
    uint8_t infoByte2 = 0; // byte 2 of the host-interface information: the model's variant
    // Bytes 8 to 10 of that information, read when capability bit 3 (extended information) is set.
    uint8_t infoByte8 = 0;
    uint8_t infoByte9 = 0;
    uint8_t infoByte10 = 0;
    std::array<uint8_t, 512> sensorBlock{};
    std::string deviceId = "Simulated board";
    // The design the FPGA loads at power-on; none: it starts unconfigured.
    std::optional<zpSim::SimDesign> bootDesign = zpSim::SimDesign{};
    // Faults: the host interface answers another marker word or ID than the model's. The board
    // takes both from the product table the device code checks them against, so a wrong answer
    // can only be made here.
    std::optional<uint32_t> wrongHostInterfaceMarker;
    std::optional<uint32_t> wrongHostInterfaceId;
};

// The speed code the board's controller reports for a bus speed of the platform's (the codes of
// the USB 3.0 controller, which the TRX board's controller shares).
uint8_t zpUsb3SimSpeedCode(uint8_t busSpeed);

// A board of the built-in USB 3.0 model `productID` (for example ZP_PRODUCT_QB4100K160T).
// Throws std::runtime_error for a product that is not a USB 3.0 board.
zpSim::SimulatedBoard zpMakeUsb3SimBoard(int32_t productID, const std::string& serial,
                                         const zpTUsb3SimBoardOptions& options = {});

// A bare USB 3.0 controller (ZP_PRODUCT_BARE_FX3), its boot loader (ZP_PRODUCT_FX3_BOOTLOADER) or
// the programmer firmware (ZP_PRODUCT_FX3_PROGRAMMER), with the USB identifiers of its product row.
// Throws std::runtime_error for any other product.
zpSim::SimulatedBoard zpMakeUsb3ControllerSimBoard(int32_t baseProduct, const std::string& serial);

// Stores the "setting_<NAME>" keys of a declared board in its controller's settings: a number for
// a setting of integer type, a text of at most 256 characters for one of text type. Throws
// std::runtime_error naming the key when a name is unknown or a value does not fit.
void zpStoreDeclaredSettings(const zpSim::BoardDeclaration& board, zpSim::SettingsStore& store);

// Lets boards of kind "usb3" be declared in the simulated-boards file:
//   [[board]]
//   kind = "usb3"
//   serial = "1A2B3C4D5E"
//   model = "QB4100-K160T"
//   firmware = "2.0"          # version the board reports (default 2.0)
//   speed = "super"           # "full", "high" or "super" (default)
//   configured = true         # the FPGA comes up with a design at power-on (default)
//   host_interface = true     # that design holds the host interface (default)
//   device_id = "Bench board" # identification text (default "Simulated board")
//   capabilities = 0x16       # byte 1 of the host-interface information (default 0): bit 1
//                             # sensors, bit 2 named settings, bit 4 firmware regions
//   info_byte2 = 1            # the model variant the board reports (default 0)
//   sensor_block = "@10 0F A0 @60 8A"  # hexadecimal bytes; "@n" moves to offset n (default zeros)
//   setting_ZP_DEVICE_ID = "Bench"     # a named setting the controller holds: a number or a text
void zpRegisterUsb3SimBoardKind();
