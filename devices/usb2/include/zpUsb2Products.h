#pragma once
// The fixed properties of each USB 2.0 board model: endpoint widths, clock chip, EEPROM layout,
// host-interface signature, configuration data format, FPGA flash and which firmware versions
// serve the endpoint requests. The information step applies them when a board is opened; the
// simulated boards read the same values, so both sides agree on them.

#include "zpTavrelTypes.h"

#include <cstdint>
#include <span>

// The per-product record an opened USB 2.0 board keeps.
struct zpTUsb2ProductInfo
{
    uint32_t pllEepromAddress;      // the stored clock-chip image (11 or 40 bytes)
    uint32_t deviceIdEepromAddress; // the 32-byte device ID
    uint32_t signatureLength;       // 1 or 2 bytes of host-interface signature
    uint32_t signature;             // low byte first
    bool directConfigurationData;   // a 16-bit port takes the data undoubled
    bool hasEndpointRequests;       // false: the 0xB3 command stream serves wires and triggers
};

constexpr uint32_t ZP_USB2_DEVICE_ID_EEPROM_ADDRESS = 0x1FD0;

// Which firmware versions of a model lack the endpoint requests.
enum class zpEUsb2EndpointRequests
{
    Always,
    FromMinor5,        // not while the minor version is below 5
    NotVersion20And21, // not on firmware 2.0 and 2.1
};

enum class zpEUsb2ClockChip
{
    None,
    PLL22150,
    PLL22393,
};

struct zpTUsb2ProductProperties
{
    int32_t width; // wires, triggers and pipes: 8 or 16
    zpEUsb2ClockChip clockChip;
    uint32_t pllEepromAddress;
    uint32_t signatureLength;
    uint32_t signature;
    bool directConfigurationData;
    zpEUsb2EndpointRequests endpointRequests;
    bool blockTransfersOff; // even firmware 3.x gives no block transfers
    zpTFlashLayout flashFPGA;
};

// The rows of the USB 2.0 product table, in table order.
std::span<const zpTProductEntry> zpUsb2ProductRows();

// The properties of a built-in USB 2.0 base product; nullptr for any other product.
const zpTUsb2ProductProperties* zpFindUsb2ProductProperties(int32_t baseProduct);

// Whether firmware of this version serves the endpoint requests on the model.
bool zpUsb2HasEndpointRequests(const zpTUsb2ProductProperties& properties, int32_t major, int32_t minor);
// Whether firmware of this version gives block transfers on the model.
bool zpUsb2HasBlockTransfers(const zpTUsb2ProductProperties& properties, int32_t major);
