#pragma once
// Simulated TRX boards: the bus record and the TRX firmware, filled from the same product row
// and properties the TRX kind uses, so that a simulated board answers as the real one would.

#include "platform/sim/boardfile.h"
#include "sim/trx/trxfirmware.h"

#include <cstdint>
#include <optional>
#include <string>

struct zpTTrxSimBoardOptions
{
    uint8_t firmwareMajor = 2;
    uint8_t firmwareMinor = 0;
    uint8_t speed = zpPlatform::USB_SPEED_SUPER;
    std::string deviceId = "Simulated TRX board";
    // TRX_FPGA_CONFIG_MODE and TRX_FPGA_CONFIG_SPEED as the controller holds them; none: unset.
    std::optional<uint32_t> configMode;
    std::optional<uint32_t> configSpeed;
    // The design the user FPGA holds at power-on; none: it starts unconfigured.
    std::optional<zpSim::SimDesign> userBootDesign;
    // Fault: the link FPGA's host interface reports another identifier than the model's.
    std::optional<uint32_t> wrongLinkHostInterfaceId;
};

// A "Bare TRX" board with that serial number.
zpSim::SimulatedBoard zpMakeTrxSimBoard(const std::string& serial, const zpTTrxSimBoardOptions& options = {});

// Lets boards of kind "trx" be declared in the simulated-boards file:
//   [[board]]
//   kind = "trx"
//   serial = "SIMTRX0001"
//   model = "Bare TRX"
//   firmware = "2.0"            # version the controller reports (default 2.0)
//   speed = "super"             # "full", "high" or "super" (default)
//   device_id = "Bench TRX"     # identification text (default "Simulated TRX board")
//   configured = false          # the user FPGA comes up with a design at power-on (default false)
//   host_interface = true       # that design holds the link's other end (default true)
//   setting_TRX_FPGA_CONFIG_MODE = 1   # named settings the controller holds, as for "usb3"
void zpRegisterTrxSimBoardKind();
