#pragma once
// Simulated USB 2.0 boards of a given model: the bus record and the firmware personality,
// filled from the same product properties the device kind applies, so that a simulated board
// answers as the real model with that firmware would. Used by tests and by the program's
// simulated boards.

#include "platform/sim/boardfile.h"
#include "sim/usb2/usb2firmware.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

struct zpTUsb2SimBoardOptions
{
    uint8_t firmwareMajor = 3;
    uint8_t firmwareMinor = 0;
    uint8_t speed = zpPlatform::USB_SPEED_HIGH; // full or high
    std::string deviceId = "Simulated board";
    // The design the FPGA holds at power-on; none: it starts unconfigured.
    std::optional<zpSim::SimDesign> bootDesign = zpSim::SimDesign{};
    std::set<uint8_t> i2cDevices = {0x20, 0x48};
};

// A board of the USB 2.0 model `productID`, built in or a custom device derived from one.
// Throws std::runtime_error for a product that is not a USB 2.0 board.
zpSim::SimulatedBoard zpMakeUsb2SimBoard(int32_t productID, const std::string& serial,
                                         const zpTUsb2SimBoardOptions& options = {});

// Lets boards of kind "usb2" be declared in the simulated-boards file:
//   [[board]]
//   kind = "usb2"
//   serial = "SIM2000001"
//   model = "QB3300-LX45"
//   firmware = "3.0"          # version the board reports (default 3.0): 1.x and 2.0/2.1
//                             # speak the command stream on the models that have it
//   speed = "high"            # "full" or "high" (default)
//   configured = true         # the FPGA comes up with a design at power-on (default)
//   host_interface = true     # that design holds the host interface (default)
//   device_id = "Bench board" # identification text in the EEPROM (default "Simulated board")
void zpRegisterUsb2SimBoardKind();
