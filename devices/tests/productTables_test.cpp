/*
 * Checks the real built-in product tables through the public lookups and directly, row by row. A
 * table of cases drives one parameterized test that goes from USB identifiers to a model and from
 * the model to its name. Further tests pin the table sizes, membership and uniqueness, so adding a
 * product means updating the counts here. The last test registers custom devices, which stay in
 * the process-wide registry afterwards, and checks that they come after the built-in rows.
 */
#include "zpCTavrel.h"
#include "zpCustomDevices.h"
#include "zpProductTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace
{

// One lookup and its expected answers. Unknown identifiers fit the same shape, because their model
// is ZP_PRODUCT_UNKNOWN and that is named "Unknown".
struct ModelCase
{
    uint32_t vendorID;
    uint32_t productID;
    int32_t model; // what FindUSBDeviceModel answers
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ModelCase. Failures then show the model name instead of raw bytes.
void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProductLookupTest : public testing::TestWithParam<ModelCase>
{
};

TEST_P(ProductLookupTest, UsbIdentifiersGiveTheModelAndTheModelItsName)
{
    const ModelCase& c = GetParam();
    EXPECT_EQ(zpCTavrel::FindUSBDeviceModel(c.vendorID, c.productID), c.model);
    EXPECT_EQ(zpCTavrel::GetBoardModelString(c.model), c.name);
}

// The vendor and product IDs have to match as a pair: 0x0020 is a QB1100v1 under 0x2F1D but
// unknown under 0x04B4.
INSTANTIATE_TEST_SUITE_P(
    Models, ProductLookupTest,
    testing::Values(ModelCase{0x2F1D, 0x0020, ZP_PRODUCT_QB1100V1, "QB1100v1"},
                    ModelCase{0x2F1D, 0x002A, ZP_PRODUCT_QB1100RB, "QB1100RB"},
                    ModelCase{0x2F1D, 0x0037, ZP_PRODUCT_QB4400A200, "QB4400-A200"},
                    ModelCase{0x2F1D, 0x0120, ZP_PRODUCT_QM4100, "QM4100"},
                    ModelCase{0x2F1D, 0x0128, ZP_PRODUCT_QB3500MTLX150T, "QB3500MT-LX150T"},
                    ModelCase{0x2F1D, 0x013A, ZP_PRODUCT_QB5100SECONDARY, "QB5100-SECONDARY"},
                    ModelCase{0x2F1D, 0x0140, ZP_PRODUCT_TRX6100, "TRX6100"},
                    ModelCase{0x2F1D, 0x0142, ZP_PRODUCT_QB5500AU15P, "QB5500-AU15P"},
                    ModelCase{0x2F1D, 0x0135, ZP_PRODUCT_TRXBARE, "Bare TRX"},
                    // Bare controllers are recognised and named, though never opened.
                    ModelCase{0x04B4, 0x8613, ZP_PRODUCT_BARE_FX2, "Bare FX2"},
                    ModelCase{0x04B4, 0x00F3, ZP_PRODUCT_BARE_FX3, "Bare FX3"},
                    ModelCase{0x2F1D, 0x0100, ZP_PRODUCT_FX3_BOOTLOADER, "FX3 Bootloader"},
                    ModelCase{0x2F1D, 0x0101, ZP_PRODUCT_FX3_PROGRAMMER, "FX3 Programmer"},
                    // No row uses 0x0136; a PCI Express device ID is no USB product ID.
                    ModelCase{0x2F1D, 0x0136, ZP_PRODUCT_UNKNOWN, "Unknown"},
                    ModelCase{0x2F1D, 0x0000, ZP_PRODUCT_UNKNOWN, "Unknown"},
                    ModelCase{0x04B4, 0x0020, ZP_PRODUCT_UNKNOWN, "Unknown"}));

TEST(ProductTablesTest, NamesOfModelsWithoutUsbIdentifiers)
{
    EXPECT_EQ(zpCTavrel::GetBoardModelString(ZP_PRODUCT_QB3100LX45), "QB3100-LX45");
    EXPECT_EQ(zpCTavrel::GetBoardModelString(ZP_PRODUCT_QB3100V2LX150), "QB3100v2-LX150");
    // No row has product ID 61, so the lookup falls back to the same text as for the unknown
    // model.
    EXPECT_EQ(zpCTavrel::GetBoardModelString(61), "Unknown");
    EXPECT_EQ(zpCTavrel::GetBoardModelString(ZP_PRODUCT_UNKNOWN), "Unknown");
}

TEST(ProductTablesTest, MembershipOfTheBuiltInTables)
{
    EXPECT_TRUE(IsFX2Product(ZP_PRODUCT_BARE_FX2));
    EXPECT_TRUE(IsFX2Product(ZP_PRODUCT_QB3300LX150));
    EXPECT_FALSE(IsFX2Product(ZP_PRODUCT_QB3100LX45));
    // A TRX6100 counts as an FX3 product and not as a TRX product, despite its name; only the
    // table that holds the row decides.
    EXPECT_TRUE(IsFX3Product(ZP_PRODUCT_TRX6100));
    EXPECT_TRUE(IsFX3Product(ZP_PRODUCT_FX3_PROGRAMMER));
    EXPECT_FALSE(IsTRXProduct(ZP_PRODUCT_TRX6100));
    EXPECT_TRUE(IsTRXProduct(ZP_PRODUCT_TRXBARE));

    // The Get functions write the row count into their argument, so the three checks at the end
    // depend on the calls before them.
    size_t fx2 = 0;
    size_t fx3 = 0;
    size_t pcie = 0;
    EXPECT_STREQ(GetFX2Products(fx2)[0].match.productName, "Bare FX2");
    // Index 35 is the last of the 36 rows, so a row added or removed anywhere in the table shows
    // up here.
    EXPECT_STREQ(GetFX3Products(fx3)[35].match.productName, "QB5500-AU15P");
    EXPECT_EQ(GetPCIeProducts(pcie)[3].match.pciDID, 0x23u);
    EXPECT_EQ(fx2, 23u);
    EXPECT_EQ(fx3, 36u);
    EXPECT_EQ(pcie, 4u);
}

// Every model has one row: no product ID, name or USB identifier pair appears twice, and the
// built-in rows derive from themselves.
TEST(ProductTablesTest, RowsAreUniqueAndSelfBased)
{
    // The sets live across all four tables, so a duplicate is found even when its two rows sit in
    // different tables.
    std::set<int32_t> products;
    std::set<std::string> names;
    std::set<std::pair<uint32_t, uint32_t>> usbIds;
    for (auto table : {FX2Products(), FX3Products(), TRXBuiltInProducts(), PCIeProducts()})
    {
        for (const zpTProductEntry& row : table)
        {
            EXPECT_EQ(row.match.productBaseID, row.match.productID);
            // insert reports false in second when the value is already there, which makes the
            // check name the repeated row.
            EXPECT_TRUE(products.insert(row.match.productID).second) << row.match.productName;
            EXPECT_TRUE(names.insert(row.match.productName).second) << row.match.productName;
            // Vendor 0 marks a row without USB identifiers; several such rows would otherwise
            // clash as the pair 0/0.
            if (row.match.usbVID != 0)
            {
                EXPECT_TRUE(usbIds.insert({row.match.usbVID, row.match.usbPID}).second)
                    << row.match.productName;
            }
            // Product IDs from ZP_PRODUCT_BARE_FX2 upwards are plain controllers, which are
            // recognised but not opened, and their rows must be marked as lookup only.
            const bool controller = row.match.productID >= ZP_PRODUCT_BARE_FX2;
            EXPECT_EQ(row.kind, controller ? ZP_PRODUCT_ENTRY_LOOKUP_ONLY : ZP_PRODUCT_ENTRY_BUILT_IN);
        }
    }
    // 23 FX2 rows, 36 FX3 rows, 1 TRX row and 4 PCI Express rows.
    EXPECT_EQ(products.size(), 64u);
}

// The base comes before the product ID and both are int32_t, so swapped arguments would compile
// unnoticed.
zpTDeviceMatchInfo Custom(const char* name, int32_t base, int32_t product, uint32_t vid, uint32_t pid)
{
    zpTDeviceMatchInfo match{};
    // Copying one byte less than the field into a zeroed record keeps the terminator whatever the
    // length of the name.
    std::strncpy(match.productName, name, sizeof match.productName - 1);
    match.productBaseID = base;
    match.productID = product;
    match.usbVID = vid;
    match.usbPID = pid;
    return match;
}

TEST(ProductTablesTest, RegisteredCustomDevicesAreRecognisedAfterTheBuiltInRows)
{
    ASSERT_EQ(zpCTavrel::AddCustomDevice(Custom("My TRX", ZP_PRODUCT_TRXBARE, 11700, 0x2F1D, 0x0600)), 0);
    ASSERT_EQ(zpCTavrel::AddCustomDevice(Custom("No USB", ZP_PRODUCT_TRXBARE, 11701, 0, 0)), 0);
    // Takes the USB pair of QB1200 under a new product ID; the pair must still lead to the
    // built-in model.
    ASSERT_EQ(zpCTavrel::AddCustomDevice(Custom("Shadow", ZP_PRODUCT_QB1200, 11702, 0x2F1D, 0x0022)), 0);

    EXPECT_EQ(zpCTavrel::FindUSBDeviceModel(0x2F1D, 0x0600), 11700);
    EXPECT_EQ(zpCTavrel::GetBoardModelString(11700), "My TRX");
    EXPECT_EQ(zpCTavrel::FindUSBDeviceModel(0x2F1D, 0x0022), ZP_PRODUCT_QB1200) << "a built-in row wins";

    const std::vector<zpTProductEntry> trx = GetTRXProducts();
    // Bare TRX plus 11700. The row for 11701 has the right base but no USB pair, and 11702 has
    // another base, so both stay out.
    ASSERT_EQ(trx.size(), 2u);
    EXPECT_STREQ(trx[0].match.productName, "Bare TRX");
    EXPECT_EQ(trx[1].match.productID, 11700);
    EXPECT_EQ(trx[1].kind, ZP_PRODUCT_ENTRY_CUSTOM);
    EXPECT_FALSE(IsTRXProduct(11700)) << "custom rows are not built-in rows";
}

} // namespace
