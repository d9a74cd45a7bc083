// Opening, enumeration and model lookups through the installed device kinds, and the registry
// of custom devices.

#include "IdleKind.h"
#include "zpCTavrel.h"
#include "zpCustomDevices.h"
#include "zpCvTavrel.h"
#include "zpDeviceKinds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

using ::testing::ElementsAre;

namespace
{

// A base of 0 means the row derives from itself, so Row("QB1200", 3, ...) gets base 3, while
// passing 21 as the last argument makes a row derived from model 21.
zpTProductEntry Row(const char* name, int32_t product, uint32_t vid, uint32_t pid, uint32_t did = 0,
                    int32_t base = 0)
{
    // Value initialization zeroes the identifiers and text that are not set below.
    zpTProductEntry row{};
    zpCopyText(row.match.productName, name);
    row.match.productID = product;
    row.match.productBaseID = base != 0 ? base : product;
    row.match.usbVID = vid;
    row.match.usbPID = pid;
    row.match.pciDID = did;
    row.kind = ZP_PRODUCT_ENTRY_BUILT_IN;
    return row;
}

// What every kind of a test shares: which serials exist and who tried to open what.
struct Bus
{
    std::map<std::string, int32_t> devices; // serial -> product of the kind that has it
    // Attempts, destructions and transfer switches land here in call order, so a test can check
    // sequence as well as outcome.
    std::vector<std::string> log;
};

// A hardware kind that "has" the devices a test gives it.
class FakeKind : public IdleKind
{
public:
    // The bus is held by reference and must outlive the kind, since even the destructor writes to
    // it.
    FakeKind(std::string name, Bus& bus, std::map<std::string, int32_t> devices)
        : m_name(std::move(name)), m_bus(bus), m_devices(std::move(devices))
    {
    }
    // Logging the destruction lets a test see that a kind that failed to open is dropped before
    // the next one is tried.
    ~FakeKind() override { m_bus.log.push_back(m_name + " destroyed"); }

    // The attempt is logged before the lookup, so failures leave a trace too. Success fills in
    // only the product ID and serial; the model name stays unset, so a name seen later must come
    // from the product tables.
    int32_t OpenBySerial(const std::string& serial) override
    {
        m_bus.log.push_back(m_name + " open " + serial);
        const auto found = m_devices.find(serial);
        if (found == m_devices.end())
        {
            return DeviceNotOpen;
        }
        m_open = true;
        m_deviceInfo.productID = found->second;
        zpCopyText(m_deviceInfo.serialNumber, serial);
        return NoError;
    }
    bool IsOpen() override { return m_open; }
    int32_t GetDeviceCount() override
    {
        // Without the clearing, a second count on the same object would add its devices again.
        ClearEnumeration();
        for (const auto& [serial, product] : m_devices)
        {
            AddEnumeratedDevice(static_cast<uint32_t>(product), serial);
        }
        return GetEnumeratedCount();
    }
    void SetAsynchronousTransfers(bool enable) override { m_bus.log.push_back(m_name + " async"); }
    // Non-null only for the kind named "usb2"; the asynchronous-transfer test relies on this to
    // tell the two USB kinds apart.
    zpCUsbTavrel* GetUsb2Implementation() override
    {
        return m_name == "usb2" ? reinterpret_cast<zpCUsbTavrel*>(this) : nullptr;
    }

private:
    std::string m_name;
    Bus& m_bus;
    std::map<std::string, int32_t> m_devices;
    bool m_open = false;
};

// Fills three kind slots before each test and empties all of them afterwards, because the slots
// are global and would carry over into the next test. The TRX slot stays empty unless a test fills
// it.
class DeviceKindsTest : public ::testing::Test
{
protected:
    DeviceKindsTest()
    {
        Install(zpEDeviceKindSlot::Usb2, "usb2", {{"U2A", 3}}, {Row("QB1200", 3, 0x2F1D, 0x22)});
        // "Shared" repeats the USB pair 0x2F1D/0x22 of the QB1200 row above under product 30, so
        // the answer to that pair shows which table is searched first.
        Install(zpEDeviceKindSlot::Usb3, "usb3", {{"U3A", 21}, {"U3B", 22}},
                {Row("QB3500-LX45", 21, 0x2F1D, 0x121), Row("QB3500-LX150", 22, 0x2F1D, 0x122),
                 Row("Shared", 30, 0x2F1D, 0x22)});
        // The PCI Express table carries a row that also looks like a USB pair: the USB lookup
        // must not search it.
        Install(zpEDeviceKindSlot::PciExpress, "pcie", {{"P1", 11}},
                {Row("QB3100-LX45", 11, 0x2F1D, 0x999, 0x20)});
    }
    // The installed factories capture this fixture, so they have to be gone before it is.
    ~DeviceKindsTest() override
    {
        for (int slot = 0; slot < ZP_DEVICE_KIND_SLOTS; ++slot)
        {
            zpSetDeviceKind(static_cast<zpEDeviceKindSlot>(slot), {});
        }
    }

    // Registers two callbacks: one makes a new FakeKind per call from copies of the name and
    // device map, the other returns the product rows. Only the bus is shared between the kinds
    // made this way.
    void Install(zpEDeviceKindSlot slot, const std::string& name, std::map<std::string, int32_t> devices,
                 std::vector<zpTProductEntry> products)
    {
        zpSetDeviceKind(slot,
                        {[this, name, devices] { return std::make_unique<FakeKind>(name, bus, devices); },
                         [products] { return products; }});
    }

    // Devices opened in a test body are locals and die before this member, so their final log
    // entry still has a target.
    Bus bus;
};

// Only the third kind has "P1". Each failing kind is destroyed before the next is opened, and the
// absence of "pcie destroyed" shows that the winner is still alive in impl.
TEST_F(DeviceKindsTest, KindsAreTriedInOrderUntilOneOpens)
{
    std::unique_ptr<zpCTavrelImpl> impl = zpCTavrel::OpenImplementation("P1");
    ASSERT_TRUE(impl);
    EXPECT_THAT(bus.log, ElementsAre("usb2 open P1", "usb2 destroyed", "usb3 open P1", "usb3 destroyed",
                                     "pcie open P1"));

    // The fake reported only product ID 11, so the name can only come from the row with that ID.
    zpTDeviceInfo info;
    ASSERT_EQ(impl->GetDeviceInfo(info), 0);
    EXPECT_STREQ(info.productName, "QB3100-LX45") << "the information step names the model";
}

TEST_F(DeviceKindsTest, NoKindOpeningGivesNone)
{
    EXPECT_EQ(zpCTavrel::OpenImplementation("nobody"), nullptr);
    // Three filled slots give one open and one destruction each; the empty TRX slot adds nothing.
    EXPECT_EQ(bus.log.size(), 6u);
}

TEST_F(DeviceKindsTest, ALaterKindPlugsIntoItsSlotWhateverTheOrderOfInstallation)
{
    // Both the TRX and PCI Express kinds now have "P1". Entries 0 to 3 belong to the two USB
    // kinds, so entry 4 shows that the slot, not the time of installation, puts TRX ahead of PCI
    // Express.
    Install(zpEDeviceKindSlot::TRX, "trx", {{"P1", 48}}, {Row("Bare TRX", 48, 0x2F1D, 0x135)});
    std::unique_ptr<zpCTavrelImpl> impl = zpCTavrel::OpenImplementation("P1");
    ASSERT_TRUE(impl);
    EXPECT_EQ(bus.log[4], "trx open P1");
}

TEST_F(DeviceKindsTest, EnumerationAppendsEveryKindsDevicesOnEachCall)
{
    // Enumeration works on an object that has opened nothing.
    zpCTavrel device;
    EXPECT_EQ(device.EnumerateDevices(), 4);
    EXPECT_EQ(device.EnumerateDevices(), 4) << "each call counts only its own entries";
    // The return value is per call (1 + 2 + 1 = 4), but the list keeps growing, so after two calls
    // it holds eight serials in slot order.
    const std::string expected[] = {"U2A", "U3A", "U3B", "P1", "U2A", "U3A", "U3B", "P1"};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(device.GetEnumeratedSerial(i), expected[i]);
    }
    EXPECT_EQ(device.GetEnumeratedModel(1), 21u);
    // Index 8 is the first past the end; indexes outside the list give an empty string rather than
    // an error.
    EXPECT_EQ(device.GetEnumeratedSerial(8), "");
    EXPECT_EQ(device.GetEnumeratedSerial(-1), "");
}

TEST_F(DeviceKindsTest, ModelLookupsSearchTheKindsInOrder)
{
    EXPECT_EQ(zpCTavrel::GetBoardModelString(3), "QB1200");
    EXPECT_EQ(zpCTavrel::GetBoardModelString(22), "QB3500-LX150");
    EXPECT_EQ(zpCTavrel::GetBoardModelString(11), "QB3100-LX45");
    EXPECT_EQ(zpCTavrel::GetBoardModelString(4711), "Unknown");

    EXPECT_EQ(zpCTavrel::FindUSBDeviceModel(0x2F1D, 0x22), 3) << "the USB 2.0 table comes first";
    EXPECT_EQ(zpCTavrel::FindUSBDeviceModel(0x2F1D, 0x121), 21);
    EXPECT_EQ(zpCTavrel::FindUSBDeviceModel(0x2F1D, 0x999), 0) << "PCI Express rows are not USB models";
    EXPECT_EQ(zpCTavrel::FindUSBDeviceModel(0x1234, 0x22), 0);
}

TEST_F(DeviceKindsTest, AsynchronousTransfersReachOnlyAUsb2Device)
{
    zpCTavrel usb2(zpCTavrel::OpenImplementation("U2A"));
    zpCTavrel usb3(zpCTavrel::OpenImplementation("U3A"));
    // Drops the entries made while opening, including the failed usb2 attempt for "U3A".
    bus.log.clear();
    usb2.EnableAsynchronousTransfers(true);
    usb3.EnableAsynchronousTransfers(true);
    EXPECT_THAT(bus.log, ElementsAre("usb2 async"));
    // On a USB 3.0 device the call has no effect, and that does not count as an error.
    EXPECT_EQ(usb3.GetLastErrorCode(), 0);
}

// The registry only grows within a process, so these tests use product IDs of their own.
TEST_F(DeviceKindsTest, CustomDevicesAreFoundAfterTheBuiltInTables)
{
    // The trailing 0 and 21 are the PCI device ID and the base product, so this board derives from
    // the QB3500-LX45 row.
    zpTDeviceMatchInfo custom = Row("My Board", 11500, 0x2F1D, 0x500, 0, 21).match;
    ASSERT_EQ(zpCTavrel::AddCustomDevice(custom), 0);
    // Repeats both the product ID and the USB pair of QB1200. Registration accepts it, but the
    // lookups reach the built-in row first.
    zpTDeviceMatchInfo shadow = Row("Shadow", 3, 0x2F1D, 0x22).match;
    ASSERT_EQ(zpCTavrel::AddCustomDevice(shadow), 0);

    EXPECT_EQ(zpCTavrel::GetBoardModelString(11500), "My Board");
    EXPECT_EQ(zpCTavrel::FindUSBDeviceModel(0x2F1D, 0x500), 11500);
    EXPECT_EQ(zpCTavrel::GetBoardModelString(3), "QB1200") << "a built-in row always wins";
}

TEST(CustomDeviceTest, NamesMustHaveOneTo127Characters)
{
    // Other tests may already have registered rows in this process, so sizes are compared with
    // this starting value.
    const size_t before = zpGetCustomDeviceRows().size();
    zpTDeviceMatchInfo match{};
    EXPECT_EQ(zpCTavrel::AddCustomDevice(match), zpCTavrel::InvalidParameter) << "empty name";
    std::memset(match.productName, 'x', sizeof match.productName);
    EXPECT_EQ(zpCTavrel::AddCustomDevice(match), zpCTavrel::InvalidParameter) << "no terminator";
    EXPECT_EQ(zpGetCustomDeviceRows().size(), before);

    // Turning the last of the 128 bytes into the terminator leaves 127 characters, the longest
    // accepted name.
    match.productName[127] = '\0';
    match.productID = 11600;
    EXPECT_EQ(zpCTavrel::AddCustomDevice(match), 0);
    const auto rows = zpGetCustomDeviceRows();
    ASSERT_EQ(rows.size(), before + 1);
    EXPECT_EQ(rows.back().kind, ZP_PRODUCT_ENTRY_CUSTOM);
    EXPECT_EQ(zpFieldText(rows.back().match.productName).size(), 127u);
}

TEST(CustomDeviceTest, OverridesReplaceFlashLayoutsAndClockChipsOnly)
{
    zpTDeviceMatchInfo match{};
    zpCopyText(match.productName, "Override board");
    match.productID = 11700;
    zpTDeviceInfo overrides{};
    overrides.flashSystem = {256, 65536, 256, 16, 255};
    overrides.flashFPGA = {512, 65536, 256, 0, 511};
    overrides.isPLL22393Supported = true;
    // A field outside the overridable set; the 32 set in info below must survive it.
    overrides.wireWidth = 99;
    ASSERT_EQ(zpCTavrel::AddCustomDevice(match, &overrides), 0);

    zpTDeviceInfo info{};
    info.productID = 11700;
    info.wireWidth = 32;
    // Starts as true while the override holds false, so the check below proves that the flags are
    // replaced and not merged.
    info.isPLL22150Supported = true;
    zpCTavrel::ApplyCustomDeviceOverrides(info);
    EXPECT_EQ(info.flashSystem.minUserSector, 16u);
    EXPECT_EQ(info.flashFPGA.sectorCount, 512u);
    EXPECT_FALSE(info.isPLL22150Supported);
    EXPECT_TRUE(info.isPLL22393Supported);
    EXPECT_EQ(info.wireWidth, 32);

    // No overrides belong to 11701, so the record must stay as it was.
    zpTDeviceInfo other{};
    other.productID = 11701;
    zpCTavrel::ApplyCustomDeviceOverrides(other);
    EXPECT_EQ(other.flashSystem.sectorCount, 0u);
}

// The USB table is the built-in row plus the one custom row with a USB pair; the rows without a
// vendor ID stay out. In a run of the whole suite, rows left by earlier tests, such as "My Board"
// with base 21, must stay out as well for the size to be 2.
TEST(CustomDeviceTest, ProbeTablesTakeTheCustomRowsOfTheirBus)
{
    const zpTProductEntry builtIn[] = {Row("QB3300-LX45", 13, 0x2F1D, 0x2D)};
    zpTDeviceMatchInfo usb = Row("Derived", 11800, 0x2F1D, 0x0500, 0, 13).match;
    zpTDeviceMatchInfo noUsb = Row("No USB", 11801, 0, 0, 0, 13).match;
    zpTDeviceMatchInfo pcie = Row("PCIe", 11802, 0, 0, 0x77, 13).match;
    ASSERT_EQ(zpCTavrel::AddCustomDevice(usb), 0);
    ASSERT_EQ(zpCTavrel::AddCustomDevice(noUsb), 0);
    ASSERT_EQ(zpCTavrel::AddCustomDevice(pcie), 0);

    const auto usbTable = zpBuildProbeTable(builtIn, zpEProbeBus::Usb);
    ASSERT_EQ(usbTable.size(), 2u);
    EXPECT_EQ(usbTable[1].match.productID, 11800);

    const auto pcieTable = zpBuildProbeTable({}, zpEProbeBus::PciExpress);
    // Only the last row is checked, since the table may hold more; 11802 was registered last.
    ASSERT_FALSE(pcieTable.empty());
    EXPECT_EQ(pcieTable.back().match.productID, 11802);
}

} // namespace
