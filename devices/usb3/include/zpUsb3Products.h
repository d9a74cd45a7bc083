#pragma once
// The fixed properties of each USB 3.0 board model: how its FPGA takes a bitstream, what its
// host interface reports, its flash and its capabilities. The information step applies them when
// a board is opened; the simulated boards read the same values, so both sides agree on them.

#include "zpTavrelTypes.h"

#include <cstdint>
#include <span>

// The marker word that leads every host-interface reply (request 0xC1).
constexpr uint32_t ZP_USB3_HOST_INTERFACE_MARKER = 0x7A3C5E01;

// How the capability flag (byte 9 of the USB information record) is decided for a model.
enum class zpEUsb3Capability
{
    Off,    // forced to 0
    On,     // forced to 1
    Device, // as the device reports it
};

struct zpTUsb3ProductProperties
{
    uint32_t configFormat; // 0: the FPGA cannot be configured
    uint32_t hostInterfaceId;
    zpEUsb3Capability capability;
    uint32_t fpgaFlashSectors; // 0: no FPGA flash
    bool hasFMCEEPROM;
    bool hasResetProfiles;
    int32_t fpgaVendor;
    int32_t interfaceCount;
    int32_t interfaceIndex;
    bool configuresFromSystemFlash;
    bool hasQuadConfigFlash;
};

// The rows of the USB 3.0 product table, in table order.
std::span<const zpTProductEntry> zpUsb3ProductRows();

// The properties of a built-in USB 3.0 base product; nullptr for any other product.
const zpTUsb3ProductProperties* zpFindUsb3ProductProperties(int32_t baseProduct);

// The controller rows (bare, boot loader, programmer), which are opened without a handshake.
bool zpIsUsb3ControllerProduct(int32_t baseProduct);

// Fills the per-model fields of an opened board's information from its properties.
void zpApplyUsb3ProductProperties(const zpTUsb3ProductProperties& properties, zpTDeviceInfo& info);
