/*
 * Describes the USB 3.0 boards by base product number and copies that description into a
 * zpTDeviceInfo. kRows is a constant table searched from front to back; a product without a row
 * yields a null pointer, so callers must test the result before passing it by reference to
 * zpApplyUsb3ProductProperties. Controller products 10001 to 10003 have no row and are recognised
 * by number alone. The product entries come from a separate table, GetFX3Products.
 */
#include "zpUsb3Products.h"

#include "zpProductTables.h"

#include <array>

namespace
{

using Cap = zpEUsb3Capability;

// Host-interface identifiers: the designs of each group of related boards carry their own.
enum : uint32_t
{
    HI_QM4100 = 0x0E3A0014,
    HI_QB3500 = 0x0E3A0015,
    HI_QB3700 = 0x0E3A001B,
    HI_QB4100 = 0x0E3A001C,
    HI_QM5100 = 0x0E3A0020,
    HI_QB4300 = 0x0E3A0024,
    HI_QM5200 = 0x0E3A0026,
    HI_QM5300 = 0x0E3A0028,
    HI_QB4500 = 0x0E3A002B,
    HI_QB4600 = 0x0E3A002D,
    HI_QB4700 = 0x0E3A002F,
    // Shared by products 49 to 52. Product 52 is the row with interface index 1 of 2, with format
    // 0 and no FPGA flash sectors; 49 to 51 have index 0.
    HI_QB5100 = 0x0E3A0031,
    HI_QB4500MT = 0x0E3A0035,
    HI_QB1700 = 0x0E3A0037,
    HI_QB5200 = 0x0E3A0038,
    HI_QB5300 = 0x0E3A0039,
    HI_TRX6100 = 0x0E3A003A,
    HI_QB5400 = 0x0E3A003B,
    HI_QB5500 = 0x0E3A003C,
};

// The product number is the search key and must stay unique, since a second row with the same
// number would never be found.
struct Row
{
    int32_t product;
    zpTUsb3ProductProperties properties;
};

constexpr int32_t XILINX = zpFPGAVENDOR_XILINX;
constexpr int32_t INTEL = zpFPGAVENDOR_INTEL;
constexpr int32_t UNKNOWN = zpFPGAVENDOR_UNKNOWN;

// format, host interface, capability, FPGA flash sectors, FMC EEPROM, reset profiles, vendor,
// interface count, interface index, configures from system flash, quad configuration flash
constexpr std::array kRows = {
    Row{20, {0x2041, HI_QM4100, Cap::Off, 256, false, true, INTEL, 1, 0, true, false}},
    Row{21, {0x1041, HI_QB3500, Cap::Off, 256, false, true, XILINX, 1, 0, true, false}},
    Row{22, {0x1041, HI_QB3500, Cap::Off, 256, false, true, XILINX, 1, 0, true, false}},
    Row{26, {0x1041, HI_QB3500, Cap::Off, 256, false, true, XILINX, 1, 0, true, false}},
    Row{31, {0x1041, HI_QB3500, Cap::Off, 256, false, true, XILINX, 1, 0, true, false}},
    Row{43, {0x1041, HI_QB4500, Cap::Off, 256, false, true, XILINX, 1, 0, true, false}},
    Row{44, {0x1041, HI_QB4500, Cap::Off, 256, false, true, XILINX, 1, 0, true, false}},
    Row{27, {0x1041, HI_QB3700, Cap::Device, 256, false, true, XILINX, 1, 0, true, false}},
    Row{28, {0x1041, HI_QB4100, Cap::On, 256, true, true, XILINX, 1, 0, true, false}},
    Row{29, {0x1041, HI_QB4100, Cap::On, 256, true, true, XILINX, 1, 0, true, false}},
    Row{30, {0x1041, HI_QB4100, Cap::On, 256, true, true, XILINX, 1, 0, true, false}},
    Row{36, {0x1041, HI_QB4300, Cap::On, 256, true, true, XILINX, 1, 0, true, false}},
    Row{37, {0x1041, HI_QB4300, Cap::On, 256, true, true, XILINX, 1, 0, true, false}},
    Row{32, {0x2042, HI_QM5100, Cap::Off, 256, false, true, INTEL, 1, 0, true, false}},
    Row{33, {0x2042, HI_QM5100, Cap::Off, 256, false, true, INTEL, 1, 0, true, false}},
    Row{38, {0x2042, HI_QM5200, Cap::Off, 256, false, true, INTEL, 1, 0, true, false}},
    Row{39, {0x2042, HI_QM5200, Cap::Off, 256, false, true, INTEL, 1, 0, true, false}},
    Row{40, {0x2042, HI_QM5300, Cap::Off, 256, false, true, INTEL, 1, 0, true, false}},
    Row{45, {0x1041, HI_QB4600, Cap::Off, 256, false, true, UNKNOWN, 1, 0, true, false}},
    Row{46, {0x1041, HI_QB4600, Cap::Off, 256, false, true, UNKNOWN, 1, 0, true, false}},
    Row{47, {0x1041, HI_QB4700, Cap::Off, 256, false, true, UNKNOWN, 1, 0, true, false}},
    Row{53, {0x1041, HI_QB4500MT, Cap::Off, 256, false, true, UNKNOWN, 1, 0, true, false}},
    Row{54, {0x1041, HI_QB4500MT, Cap::Off, 256, false, true, UNKNOWN, 1, 0, true, false}},
    Row{49, {0x1041, HI_QB5100, Cap::On, 512, true, false, UNKNOWN, 2, 0, false, true}},
    Row{50, {0x1041, HI_QB5100, Cap::On, 512, true, false, UNKNOWN, 2, 0, false, true}},
    Row{51, {0x1041, HI_QB5100, Cap::On, 512, true, false, UNKNOWN, 2, 0, false, true}},
    Row{52, {0, HI_QB5100, Cap::Off, 0, false, false, UNKNOWN, 2, 1, false, false}},
    Row{55, {0x1041, HI_QB1700, Cap::On, 512, true, false, UNKNOWN, 1, 0, false, false}},
    Row{56, {0x1041, HI_QB5200, Cap::On, 512, false, false, UNKNOWN, 1, 0, false, true}},
    Row{57, {0x1041, HI_QB5300, Cap::On, 512, false, false, UNKNOWN, 1, 0, false, true}},
    Row{60, {0x1041, HI_QB5500, Cap::On, 512, false, false, UNKNOWN, 1, 0, false, true}},
    Row{58, {0x1041, HI_TRX6100, Cap::Off, 0, false, true, XILINX, 1, 0, true, false}},
    Row{59, {0x1041, HI_QB5400, Cap::On, 512, true, false, UNKNOWN, 1, 0, false, true}},
};

// Both flashes use this geometry: 256 sectors of 65536 bytes are 16 MiB, 512 are 32 MiB.
constexpr uint32_t kSectorSize = 65536;
constexpr uint32_t kPageSize = 256;

} // namespace

std::span<const zpTProductEntry> zpUsb3ProductRows()
{
    // GetFX3Products fills count, so it runs before the span is made. The span only views the
    // table and owns nothing.
    size_t count = 0;
    const zpTProductEntry* rows = GetFX3Products(count);
    return {rows, count};
}

const zpTUsb3ProductProperties* zpFindUsb3ProductProperties(int32_t baseProduct)
{
    // The rows are not in number order, so the search is linear. The pointer refers to static
    // constant data and stays valid for the life of the program.
    for (const Row& row : kRows)
        if (row.product == baseProduct)
            return &row.properties;
    return nullptr;
}

bool zpIsUsb3ControllerProduct(int32_t baseProduct)
{
    return baseProduct == 10001 || baseProduct == 10002 || baseProduct == 10003;
}

// Sets the fields below and leaves the rest of info alone. Format, host interface identifier and
// capability are not copied; code that needs them reads the table entry.
void zpApplyUsb3ProductProperties(const zpTUsb3ProductProperties& p, zpTDeviceInfo& info)
{
    info.isPLL22150Supported = false;
    info.isPLL22393Supported = false;
    info.flashSystem = {256, kSectorSize, kPageSize, 16, 255};
    // The last value is the highest sector number: 256 sectors give 255, 512 give 511. With zero
    // sectors the subtraction would name no real sector, so the whole description is cleared
    // instead, which also removes values left in info from before.
    if (p.fpgaFlashSectors != 0)
        info.flashFPGA = {p.fpgaFlashSectors, kSectorSize, kPageSize, 0, p.fpgaFlashSectors - 1};
    else
        info.flashFPGA = {};
    info.hasFMCEEPROM = p.hasFMCEEPROM;
    info.hasResetProfiles = p.hasResetProfiles;
    info.fpgaVendor = p.fpgaVendor;
    info.interfaceCount = p.interfaceCount;
    info.interfaceIndex = p.interfaceIndex;
    info.configuresFromSystemFlash = p.configuresFromSystemFlash;
    info.hasQuadConfigFlash = p.hasQuadConfigFlash;
}
