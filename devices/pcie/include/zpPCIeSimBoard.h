#pragma once
// Simulated PCI Express boards of a given model: the board personality filled from the same
// product values the device kind checks (PCI device ID, host-interface identification), so a
// simulated board answers as the real model would. Used by tests and the program's simulated
// boards.

#include "platform/sim/boardfile.h"
#include "sim/pcie/pcieboard.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct zpTPCIeSimBoardOptions
{
    std::string deviceId = "Simulated board";
    // The design the FPGA loads at power-on; none: it starts unconfigured.
    std::optional<zpSim::SimDesign> bootDesign = zpSim::SimDesign{};
    // When a DMA transfer reports done; none: never.
    std::optional<uint32_t> dmaCompletionMs = 0;
    uint32_t configurePolls = 0;
};

// A board of the built-in PCI Express model `productID` (for example ZP_PRODUCT_QB3100LX45).
// Throws std::runtime_error for a product that is not a PCI Express board.
std::unique_ptr<zpSim::PcieBoard> zpMakePCIeSimBoard(int32_t productID, const std::string& serial,
                                                     const zpTPCIeSimBoardOptions& options = {});
// A board whose bridge reports any PCI device ID.
std::unique_ptr<zpSim::PcieBoard> zpMakePCIeSimBoardWithDeviceID(uint16_t deviceID, const std::string& serial,
                                                                 const zpTPCIeSimBoardOptions& options = {});

// Lets boards of kind "pcie" be declared in the simulated-boards file:
//   [[board]]
//   kind = "pcie"
//   serial = "PCI0000001"
//   model = "QB3100-LX45"
//   configured = true         # the FPGA comes up with a design at power-on (default)
//   host_interface = true     # that design holds the host interface (default)
//   device_id = "Bench board" # identification text (default "Simulated board")
void zpRegisterPCIeSimBoardKind();
