/*
 * Holds the built-in product tables, one per controller family or bus, and answers membership
 * questions about them. The tables are compile-time constants, so the pointers and spans handed
 * out stay valid for the whole run and need no lock. Custom devices are absent from the tables
 * themselves; GetTRXProducts merges them in through zpBuildProbeTable, while the other accessors
 * return built-in rows alone. A caller that wants custom FX2, FX3 or PCIe devices has to pass the
 * matching span to zpBuildProbeTable itself.
 */
#include "zpProductTables.h"

#include "zpCustomDevices.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace
{

constexpr zpTProductEntry Row(std::string_view name, int32_t product, uint32_t vid, uint32_t pid,
                              uint32_t did, uint32_t kind)
{
    // Zeroing the row first supplies the terminator after the copied name and clears the fields
    // not set below.
    zpTProductEntry row{};
    // There is no explicit length check, but the tables are constexpr, so a name running past the
    // end of the field stops the build.
    for (size_t i = 0; i < name.size(); ++i)
        row.match.productName[i] = name[i];
    // A built-in product is its own base. A custom row names one of these product IDs as its base,
    // and that link decides which USB table it may join.
    row.match.productBaseID = product;
    row.match.productID = product;
    row.match.usbVID = vid;
    row.match.usbPID = pid;
    row.match.pciDID = did;
    row.kind = kind;
    return row;
}

constexpr zpTProductEntry UsbRow(std::string_view name, int32_t product, uint32_t vid, uint32_t pid,
                                 uint32_t kind)
{
    // The zero PCI device ID marks the row as having no PCI identity; PciRow does the reverse with
    // zero USB identifiers.
    return Row(name, product, vid, pid, 0, kind);
}

constexpr zpTProductEntry PciRow(std::string_view name, int32_t product, uint32_t did)
{
    return Row(name, product, 0, 0, did, ZP_PRODUCT_ENTRY_BUILT_IN);
}

// Rows do not follow product ID order (9 stands before 3), so lookups must scan rather than use a
// binary search. The lookup-only row is an ordinary member of the array: IsFX2Product(10000) is
// true, and code that treats such rows differently has to test kind.
constexpr std::array FX2ProductTable{
    UsbRow("Bare FX2", 10000, 0x04B4, 0x8613, ZP_PRODUCT_ENTRY_LOOKUP_ONLY),
    UsbRow("QB1100v1", 1, 0x2F1D, 0x0020, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB1100v2", 2, 0x2F1D, 0x0021, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB1100CL", 5, 0x2F1D, 0x0024, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB1100RB", 9, 0x2F1D, 0x002A, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB1200", 3, 0x2F1D, 0x0022, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB1300", 4, 0x2F1D, 0x0023, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB1400", 6, 0x2F1D, 0x0025, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB1500", 7, 0x2F1D, 0x0028, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB1600", 8, 0x2F1D, 0x0029, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB2100", 10, 0x2F1D, 0x002B, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB2100-LX110", 19, 0x2F1D, 0x0032, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB3200", 12, 0x2F1D, 0x002C, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB3400-LX9", 16, 0x2F1D, 0x002F, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB3400-LX16", 17, 0x2F1D, 0x0030, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB3400-LX25", 18, 0x2F1D, 0x0031, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB3300-LX45", 13, 0x2F1D, 0x002D, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB3300-LX150", 14, 0x2F1D, 0x002E, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB3600-LX9", 25, 0x2F1D, 0x0033, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4200-A15", 34, 0x2F1D, 0x0034, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4200-A35", 35, 0x2F1D, 0x0035, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4400-A50", 41, 0x2F1D, 0x0036, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4400-A200", 42, 0x2F1D, 0x0037, ZP_PRODUCT_ENTRY_BUILT_IN),
};

// The first three rows are lookup-only and use product IDs from 10001 up, clear of the board
// numbers. USB identifiers are matched as a pair, so a new row needs a vendor and product
// combination not used by another row, or the first one found hides it.
constexpr std::array FX3ProductTable{
    UsbRow("Bare FX3", 10001, 0x04B4, 0x00F3, ZP_PRODUCT_ENTRY_LOOKUP_ONLY),
    UsbRow("FX3 Bootloader", 10002, 0x2F1D, 0x0100, ZP_PRODUCT_ENTRY_LOOKUP_ONLY),
    UsbRow("FX3 Programmer", 10003, 0x2F1D, 0x0101, ZP_PRODUCT_ENTRY_LOOKUP_ONLY),
    UsbRow("QB3500-LX45", 21, 0x2F1D, 0x0121, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB3500-LX150", 22, 0x2F1D, 0x0122, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QM4100", 20, 0x2F1D, 0x0120, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB3500MT-LX45T", 26, 0x2F1D, 0x0123, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB3500MT-LX150T", 31, 0x2F1D, 0x0128, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB3700-LX130T", 27, 0x2F1D, 0x0124, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4100-K70T", 28, 0x2F1D, 0x0125, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4100-K160T", 29, 0x2F1D, 0x0126, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4100-K410T", 30, 0x2F1D, 0x0127, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QM5100-A2", 32, 0x2F1D, 0x0129, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QM5100-A7", 33, 0x2F1D, 0x012A, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4300-K160T", 36, 0x2F1D, 0x012B, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4300-K410T", 37, 0x2F1D, 0x012C, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QM5200-A4", 38, 0x2F1D, 0x012D, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QM5200-A7", 39, 0x2F1D, 0x012E, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QM5300-A5", 40, 0x2F1D, 0x012F, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4500-A75", 43, 0x2F1D, 0x0130, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4500-A200", 44, 0x2F1D, 0x0131, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4500MT-A75", 53, 0x2F1D, 0x013B, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4500MT-A200", 54, 0x2F1D, 0x013C, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4600-A75T", 45, 0x2F1D, 0x0132, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4600-A200T", 46, 0x2F1D, 0x0133, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB4700", 47, 0x2F1D, 0x0134, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB5100-KU060", 49, 0x2F1D, 0x0137, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB5100-KU085", 50, 0x2F1D, 0x0138, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB5100-KU115", 51, 0x2F1D, 0x0139, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB5100-SECONDARY", 52, 0x2F1D, 0x013A, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB1700", 55, 0x2F1D, 0x013D, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB5200-AU25P", 56, 0x2F1D, 0x013E, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB5300-AU25P", 57, 0x2F1D, 0x013F, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("TRX6100", 58, 0x2F1D, 0x0140, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB5400-KU11P", 59, 0x2F1D, 0x0141, ZP_PRODUCT_ENTRY_BUILT_IN),
    UsbRow("QB5500-AU15P", 60, 0x2F1D, 0x0142, ZP_PRODUCT_ENTRY_BUILT_IN),
};

// Product 48 has a table of its own, so IsFX3Product(48) is false although its USB vendor ID is
// the one used by the FX3 boards.
constexpr std::array TRXProductTable{
    UsbRow("Bare TRX", 48, 0x2F1D, 0x0135, ZP_PRODUCT_ENTRY_BUILT_IN),
};

// PCI device IDs are a separate number space from USB product IDs: 0x0020 here is QB3100-LX45,
// while USB product 0x0020 in the FX2 table is QB1100v1.
constexpr std::array PCIeProductTable{
    PciRow("QB3100-LX45", 11, 0x0020),
    PciRow("QB3100-LX150", 15, 0x0021),
    PciRow("QB3100v2-LX45", 23, 0x0022),
    PciRow("QB3100v2-LX150", 24, 0x0023),
};

// The array sizes are deduced from the rows, so a row dropped or added by accident would otherwise
// go unnoticed. A deliberate change to one of these three tables must update its count here.
static_assert(FX2ProductTable.size() == 23 && FX3ProductTable.size() == 36 && PCIeProductTable.size() == 4);

bool HasProduct(std::span<const zpTProductEntry> table, uint32_t productID)
{
    // The signed ID in the row is cast to match the unsigned argument, which avoids a mixed-sign
    // comparison. An unknown ID scans the whole table and gives false.
    return std::any_of(table.begin(), table.end(),
                       [&](const zpTProductEntry& row)
                       { return static_cast<uint32_t>(row.match.productID) == productID; });
}

} // namespace

bool IsFX2Product(uint32_t productID)
{
    return HasProduct(FX2ProductTable, productID);
}

bool IsFX3Product(uint32_t productID)
{
    return HasProduct(FX3ProductTable, productID);
}

bool IsTRXProduct(uint32_t productID)
{
    // Looks at the built-in table alone, so a custom device based on product 48 but carrying its
    // own product ID gives false.
    return HasProduct(TRXProductTable, productID);
}

const zpTProductEntry* GetFX2Products(size_t& count)
{
    // The count is output only; whatever the caller stored there is overwritten. The array has no
    // end marker, so the count is the only bound for walking the returned pointer.
    count = FX2ProductTable.size();
    return FX2ProductTable.data();
}

const zpTProductEntry* GetFX3Products(size_t& count)
{
    count = FX3ProductTable.size();
    return FX3ProductTable.data();
}

const zpTProductEntry* GetPCIeProducts(size_t& count)
{
    count = PCIeProductTable.size();
    return PCIeProductTable.data();
}

std::span<const zpTProductEntry> FX2Products()
{
    return FX2ProductTable;
}

std::span<const zpTProductEntry> FX3Products()
{
    return FX3ProductTable;
}

std::span<const zpTProductEntry> TRXBuiltInProducts()
{
    return TRXProductTable;
}

std::span<const zpTProductEntry> PCIeProducts()
{
    return PCIeProductTable;
}

std::vector<zpTProductEntry> GetTRXProducts()
{
    // Returns a vector rather than a span because the rows are put together on each call. A device
    // registered afterwards shows up only in a new call, and a custom row is included only if its
    // base is product 48.
    return zpBuildProbeTable(TRXProductTable, zpEProbeBus::Usb);
}
