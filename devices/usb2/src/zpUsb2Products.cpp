/*
 * Keeps the fixed properties of the USB 2.0 boards in one table and works out from them what a
 * given firmware version can do. A caller finds a board's properties by its base product number,
 * gets null for an unknown one, and passes the result with the firmware version to the two
 * predicates. The predicates read nothing but their arguments, so they can be called in any order.
 * The table is constant, so a returned pointer stays valid while the program runs.
 */
#include "zpUsb2Products.h"

#include "zpProductTables.h"

#include <array>

namespace
{

using Chip = zpEUsb2ClockChip;
using Requests = zpEUsb2EndpointRequests;

// Host-interface signatures: the one-byte signature of the first 8-bit board's designs, and the
// two-byte signatures of the older and the newer 16-bit boards' designs.
constexpr uint32_t SIGNATURE_A = 0xA5;
constexpr uint32_t SIGNATURE_B = 0x5AC3;
constexpr uint32_t SIGNATURE_C = 0x3CE1;

constexpr uint32_t PLL22150_EEPROM = 0x1FF0;
constexpr uint32_t PLL22393_EEPROM = 0x1FA0;

// A value-initialised layout stands for a board without FPGA flash in the table.
constexpr zpTFlashLayout NO_FLASH{};
constexpr zpTFlashLayout FLASH_8{8, 65536, 256, 0, 7};
constexpr zpTFlashLayout FLASH_64{64, 65536, 256, 0, 63};

// Pairs a base product number with its properties. The numbers are all different, so the order of
// the rows does not affect a lookup; a second row with the same number would never be found.
struct Row
{
    int32_t product;
    zpTUsb2ProductProperties properties;
};

// width, clock chip, its EEPROM address, signature length and value, direct configuration data,
// endpoint requests, block transfers off, FPGA flash
constexpr std::array kRows = {
    Row{1,
        {8, Chip::PLL22150, PLL22150_EEPROM, 1, SIGNATURE_A, false, Requests::FromMinor5, false, NO_FLASH}},
    Row{2,
        {16, Chip::PLL22150, PLL22150_EEPROM, 2, SIGNATURE_B, false, Requests::NotVersion20And21, false,
         NO_FLASH}},
    Row{3, {16, Chip::PLL22393, PLL22393_EEPROM, 2, SIGNATURE_B, false, Requests::Always, false, NO_FLASH}},
    Row{6, {16, Chip::PLL22393, PLL22393_EEPROM, 2, SIGNATURE_B, false, Requests::Always, false, NO_FLASH}},
    Row{7, {16, Chip::PLL22393, PLL22393_EEPROM, 2, SIGNATURE_B, false, Requests::Always, false, NO_FLASH}},
    Row{4, {16, Chip::PLL22150, PLL22150_EEPROM, 2, SIGNATURE_B, false, Requests::Always, false, FLASH_8}},
    Row{5, {16, Chip::PLL22150, PLL22150_EEPROM, 2, SIGNATURE_B, false, Requests::Always, true, NO_FLASH}},
    Row{9, {16, Chip::PLL22150, PLL22150_EEPROM, 2, SIGNATURE_B, false, Requests::Always, true, NO_FLASH}},
    Row{8, {16, Chip::PLL22150, PLL22150_EEPROM, 2, SIGNATURE_B, false, Requests::Always, false, NO_FLASH}},
    Row{10, {16, Chip::None, 0, 2, SIGNATURE_B, true, Requests::Always, false, FLASH_64}},
    Row{19, {16, Chip::None, 0, 2, SIGNATURE_B, true, Requests::Always, false, FLASH_64}},
    Row{12, {16, Chip::PLL22150, PLL22150_EEPROM, 2, SIGNATURE_B, true, Requests::Always, false, FLASH_64}},
    Row{13, {16, Chip::PLL22393, PLL22393_EEPROM, 2, SIGNATURE_C, true, Requests::Always, false, FLASH_64}},
    Row{14, {16, Chip::PLL22393, PLL22393_EEPROM, 2, SIGNATURE_C, true, Requests::Always, false, FLASH_64}},
    Row{16, {16, Chip::None, 0, 2, SIGNATURE_C, true, Requests::Always, false, NO_FLASH}},
    Row{17, {16, Chip::None, 0, 2, SIGNATURE_C, true, Requests::Always, false, NO_FLASH}},
    Row{18, {16, Chip::None, 0, 2, SIGNATURE_C, true, Requests::Always, false, NO_FLASH}},
    Row{25, {16, Chip::PLL22150, PLL22150_EEPROM, 2, SIGNATURE_C, true, Requests::Always, false, NO_FLASH}},
    Row{34, {16, Chip::PLL22150, PLL22150_EEPROM, 2, SIGNATURE_C, true, Requests::Always, false, FLASH_64}},
    Row{35, {16, Chip::PLL22150, PLL22150_EEPROM, 2, SIGNATURE_C, true, Requests::Always, false, FLASH_64}},
    Row{41, {16, Chip::None, 0, 2, SIGNATURE_C, true, Requests::Always, false, FLASH_64}},
    Row{42, {16, Chip::None, 0, 2, SIGNATURE_C, true, Requests::Always, false, FLASH_64}},
};

} // namespace

// These rows describe single products, while kRows is keyed by base product. The way from one to
// the other is match.productBaseID, as the simulated board does it.
std::span<const zpTProductEntry> zpUsb2ProductRows()
{
    return FX2Products();
}

const zpTUsb2ProductProperties* zpFindUsb2ProductProperties(int32_t baseProduct)
{
    for (const Row& row : kRows)
        if (row.product == baseProduct)
            return &row.properties;
    return nullptr;
}

// Decides by the rule in the board's row. FromMinor5 looks at the minor number alone: 2.5 gives
// true and 2.4 false. NotVersion20And21 excludes exactly 2.0 and 2.1, so 1.0, 2.2 and 3.0 give
// true.
bool zpUsb2HasEndpointRequests(const zpTUsb2ProductProperties& properties, int32_t major, int32_t minor)
{
    switch (properties.endpointRequests)
    {
    case zpEUsb2EndpointRequests::FromMinor5:
        return minor >= 5;
    case zpEUsb2EndpointRequests::NotVersion20And21:
        return !(major == 2 && (minor == 0 || minor == 1));
    default:
        return true;
    }
}

// The major number must be exactly 3, and the row must not switch block transfers off, as those of
// base products 5 and 9 do.
bool zpUsb2HasBlockTransfers(const zpTUsb2ProductProperties& properties, int32_t major)
{
    return major == 3 && !properties.blockTransfersOff;
}
