// What an implementation gets for every operation it does not override, both from the interface
// and from the common base of the hardware kinds.

#include "IdleKind.h"
#include "RecordingTavrel.h"
#include "zpCPLL22150.h"
#include "zpCPLL22393.h"
#include "zpCTavrel.h"
#include "zpCvTavrel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using ::testing::ElementsAre;

namespace
{

// Each entry calls one operation that MinimalTavrel leaves to the interface. The calls run through
// a table so that a failure names the position of the operation.
TEST(InterfaceDefaultsTest, OptionalOperationsAnswerUnsupportedWithoutTouchingTheDevice)
{
    MinimalTavrel impl;
    zpTFPGAResetProfile profile{};
    // Address 1 with data 2; the data is compared after the loop to show that the refused register
    // read wrote nothing.
    std::vector<zpTRegisterEntry> entries{{1, 2}};
    uint8_t data[4] = {};
    zpCPLL22150 pll22150;
    zpCPLL22393 pll22393;
    const std::function<int32_t()> optional[] = {
        [&] { return impl.ConfigureFPGA(data, 4, nullptr, nullptr); },
        [&] { return impl.ConfigureFPGAWithResetProfile(data, 4, profile, nullptr, nullptr); },
        [&] { return impl.ReloadFPGAConfiguration(); },
        [&] { return impl.GetFPGAResetProfile(0, profile); },
        [&] { return impl.SetFPGAResetProfile(0, profile); },
        [&] { return impl.GetEepromPLL22150Configuration(pll22150); },
        [&] { return impl.GetEepromPLL22393Configuration(pll22393); },
        [&] { return impl.GetPLL22150Configuration(pll22150); },
        [&] { return impl.GetPLL22393Configuration(pll22393); },
        [&] { return impl.SetPLL22150Configuration(pll22150); },
        [&] { return impl.SetPLL22393Configuration(pll22393); },
        [&] { return impl.SetEepromPLL22150Configuration(pll22150); },
        [&] { return impl.SetEepromPLL22393Configuration(pll22393); },
        [&] { return impl.LoadDefaultPLLConfiguration(); },
        [&] { return impl.ReadRegisters(entries); },
        [&] { return impl.WriteRegisters(entries); },
        [&] { return impl.FlashEraseSector(0); },
        [&] { return impl.FlashWrite(0, 4, data); },
        [&] { return impl.FlashRead(0, 4, data); },
    };
    for (size_t i = 0; i < std::size(optional); ++i)
    {
        EXPECT_EQ(optional[i](), zpCTavrelImpl::UnsupportedFeature) << "operation " << i;
    }
    EXPECT_EQ(entries[0].data, 2u);
    EXPECT_EQ(impl.GetUsb2Implementation(), nullptr);
    EXPECT_EQ(impl.GetUsb3BaseImplementation(), nullptr);
    EXPECT_EQ(impl.GetUsb3Implementation(), nullptr);
    EXPECT_EQ(impl.GetTRXImplementation(), nullptr);
    EXPECT_FALSE(impl.IsRemote());
    EXPECT_FALSE(impl.GetReservedFlag());

    // The default read-back reports success without writing, so the caller has to give the words a
    // value beforehand. The 0xAB pattern makes a stray write visible.
    zpTEndpointWords wireIns;
    wireIns.fill(0xAB);
    EXPECT_EQ(impl.ReadBackWireIns(wireIns), 0);
    EXPECT_EQ(wireIns[0], 0xABu) << "the default read-back leaves the words alone";
    impl.ResetCachedState();
    // Shows that no default is built on one of the overridden operations, as those would have left
    // their names here.
    EXPECT_TRUE(impl.calls.empty());
}

TEST(InterfaceDefaultsTest, TheDeviceObjectPassesTheDefaultsOn)
{
    auto owned = std::make_unique<MinimalTavrel>();
    // The device object takes ownership below, so this pointer stays valid only as long as device
    // keeps its implementation.
    MinimalTavrel* impl = owned.get();
    zpCTavrel device(std::move(owned));
    zpTFPGAResetProfile profile{};
    uint32_t value = 0;
    zpCPLL22150 pll22150;
    zpCPLL22393 pll22393;
    const std::function<int32_t()> calls[] = {
        [&] { return device.GetPLL22150Configuration(pll22150); },
        [&] { return device.SetPLL22393Configuration(pll22393); },
        [&] { return device.GetEepromPLL22393Configuration(pll22393); },
        [&] { return device.SetEepromPLL22150Configuration(pll22150); },
        [&] { return device.GetFPGAResetProfile(0, &profile); },
        [&] { return device.SetFPGAResetProfile(1, &profile); },
        [&] { return device.LoadDefaultPLLConfiguration(); },
        [&] { return device.FlashEraseSector(0); },
        [&] { return device.ReadRegister(0, &value); },
        [&] { return device.WriteRegister(0, 0); },
    };
    // Every refusal must be both returned and recorded, so the two are compared after each call.
    for (const auto& call : calls)
    {
        EXPECT_EQ(call(), zpCTavrel::UnsupportedFeature);
        EXPECT_EQ(device.GetLastErrorCode(), zpCTavrel::UnsupportedFeature);
    }
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(device.IsRemote());
    // IsRemote on an attached device records success and so replaces the UnsupportedFeature left
    // by the loop.
    EXPECT_EQ(device.GetLastErrorCode(), 0);
    EXPECT_EQ(device.GetUsb3Implementation(), nullptr);
    // Attaching calls ResetCachedState and ReadBackWireIns, but MinimalTavrel inherits both from
    // the interface and they leave no entry, so the log needs no clearing first.
    EXPECT_TRUE(impl->calls.empty());
}

// Three outcomes are covered: both reads succeed, the trigger-out read fails and ends the update
// early, and the wire-out read fails after good trigger-outs. The first failure is the answer in
// both failing cases.
TEST(InterfaceDefaultsTest, TheCombinedUpdateReadsWireOutsOnlyAfterTriggerOuts)
{
    MinimalTavrel impl;
    impl.deviceTriggerOuts[0] = 1;
    impl.deviceWireOuts[0] = 2;
    zpTEndpointWords triggers{};
    zpTEndpointWords wires{};
    EXPECT_EQ(impl.UpdateWireOutsAndTriggerOuts(triggers, wires), 0);
    EXPECT_THAT(impl.calls, ElementsAre("UpdateTriggerOuts", "UpdateWireOuts"));
    EXPECT_EQ(wires[0], 2u);

    impl.calls.clear();
    // A value the device would not deliver here (it holds 2), so an unwanted wire-out read would
    // show.
    wires.fill(9);
    impl.triggerOutsResult = zpCTavrelImpl::TransferError;
    EXPECT_EQ(impl.UpdateWireOutsAndTriggerOuts(triggers, wires), zpCTavrelImpl::TransferError);
    EXPECT_THAT(impl.calls, ElementsAre("UpdateTriggerOuts"));
    EXPECT_EQ(wires[0], 9u) << "wire-outs untouched after a failed trigger-out read";

    impl.triggerOutsResult = 0;
    impl.wireOutsResult = zpCTavrelImpl::Timeout;
    EXPECT_EQ(impl.UpdateWireOutsAndTriggerOuts(triggers, wires), zpCTavrelImpl::Timeout);
}

// A hardware kind that only has what the base does not give it.
class BareKind : public IdleKind
{
public:
    // Decides whether the base hands out its records; no real opening takes place in these tests.
    bool open = true;
    // Writes the cached device information directly, in place of what opening a device would have
    // stored.
    void Fill(const zpTDeviceInfo& info) { m_deviceInfo = info; }
    // Makes the base's list-filling step callable from a test; false means the list is full.
    bool List(uint32_t model, const std::string& serial) { return AddEnumeratedDevice(model, serial); }

    int32_t GetDeviceCount() override { return GetEnumeratedCount(); }
    bool IsOpen() override { return open; }
    int32_t OpenBySerial(const std::string&) override { return 0; }
};

// A kind that has never opened hardware still reports itself open here, so the records can be read
// and show their initial values.
TEST(CommonBaseTest, StartsWithTheDocumentedDefaults)
{
    BareKind kind;
    EXPECT_EQ(kind.GetTransferTimeout(), 10000u);
    EXPECT_EQ(kind.GetPollingInterval(), 25u);
    EXPECT_EQ(kind.GetLastTransferLength(), 0u);
    EXPECT_FALSE(kind.IsBlockTransferCapable());
    EXPECT_EQ(kind.GetErrorDetail(), nullptr);
    EXPECT_EQ(kind.GetSerialNumber(), "");
    EXPECT_TRUE(kind.GetProbeTable().empty());

    zpTDeviceInfo info;
    ASSERT_EQ(kind.GetDeviceInfo(info), 0);
    EXPECT_EQ(info.deviceMajorVersion, -1);
    EXPECT_EQ(info.deviceMinorVersion, -1);
    EXPECT_EQ(info.hostInterfaceMajorVersion, -1);
    EXPECT_EQ(info.hostInterfaceMinorVersion, -1);
    EXPECT_EQ(info.interfaceCount, 1);
    EXPECT_EQ(info.interfaceIndex, 0);
    EXPECT_EQ(info.productID, 0);
    EXPECT_EQ(info.wireWidth, 0);
    EXPECT_FALSE(info.hasResetProfiles);
    EXPECT_EQ(info.serialNumber[0], '\0');

    // Starts with nonzero members so that the zeros below prove the record was overwritten and not
    // just left alone.
    zpTUSBIdentifiers identifiers{1, 2, 3, 4};
    ASSERT_EQ(kind.GetUSBIdentifiers(identifiers), 0);
    EXPECT_EQ(identifiers.vendorID, 0);
    EXPECT_EQ(identifiers.capabilityFlag, 0);
}

// All three calls depend on IsOpen of the derived kind, and the refusal is a code, not an empty
// record.
TEST(CommonBaseTest, RecordsOfADeviceThatIsNotOpenAreRefused)
{
    BareKind kind;
    kind.open = false;
    zpTDeviceInfo info{};
    zpTUSBIdentifiers identifiers{};
    EXPECT_EQ(kind.GetDeviceInfo(info), zpCTavrelImpl::DeviceNotOpen);
    EXPECT_EQ(kind.GetUSBIdentifiers(identifiers), zpCTavrelImpl::DeviceNotOpen);
    EXPECT_EQ(kind.FillDeviceInfoAfterOpen(), zpCTavrelImpl::DeviceNotOpen);
}

// Both ends of the range are included. A refused value gives -1 and leaves the interval at its
// default, so 101 keeps 25 while 100 is stored.
TEST(CommonBaseTest, PollingIntervalAcceptsOneToOneHundred)
{
    const struct
    {
        int32_t value;
        int32_t result;
        uint32_t kept;
    } cases[] = {{0, -1, 25}, {101, -1, 25}, {-5, -1, 25}, {1, 0, 1}, {100, 0, 100}};
    for (const auto& c : cases)
    {
        // A new object for each row, so that a kept value of 25 is the default and not left over
        // from the row before.
        BareKind kind;
        EXPECT_EQ(kind.SetBlockPipePollingInterval(c.value), c.result) << c.value;
        EXPECT_EQ(kind.GetPollingInterval(), c.kept) << c.value;
    }
    BareKind kind;
    EXPECT_EQ(kind.SetTimeout(250), 0);
    EXPECT_EQ(kind.GetTransferTimeout(), 250u);
}

// Filling the cached record is enough for the serial number to appear; the device is not asked.
TEST(CommonBaseTest, TheSerialNumberComesFromTheCachedInformation)
{
    BareKind kind;
    zpTDeviceInfo info{};
    zpCopyText(info.serialNumber, "1234567890");
    kind.Fill(info);
    EXPECT_EQ(kind.GetSerialNumber(), "1234567890");
}

// Indexes run from 0 to 127. The entry after those is refused with false, and the count and the
// last stored entry stay as they were.
TEST(CommonBaseTest, EnumerationListsHoldAtMost128Entries)
{
    BareKind kind;
    for (int i = 0; i < zpCvTavrel::MaxEnumeratedDevices; ++i)
    {
        ASSERT_TRUE(kind.List(static_cast<uint32_t>(i), "S" + std::to_string(i)));
    }
    EXPECT_FALSE(kind.List(999, "extra"));
    EXPECT_EQ(kind.GetEnumeratedCount(), 128);
    EXPECT_EQ(kind.GetEnumeratedModel(127), 127u);
    EXPECT_EQ(kind.GetEnumeratedSerial(127), "S127");
    // One below the range, one just past it and one far past it. These lookups answer 0 or an
    // empty string instead of failing, so callers cannot tell a bad index from an empty entry.
    const int32_t outside[] = {-1, 128, 1000};
    for (int32_t index : outside)
    {
        EXPECT_EQ(kind.GetEnumeratedModel(index), 0u);
        EXPECT_EQ(kind.GetEnumeratedSerial(index), "");
    }
}

TEST(CommonBaseTest, AnUnknownProductIsNamedUnknownAfterOpening)
{
    BareKind kind;
    zpTDeviceInfo info{};
    info.productID = 9999;
    // A leftover name from an earlier device must not survive when the product number matches no
    // known product.
    zpCopyText(info.productName, "stale");
    kind.Fill(info);
    EXPECT_EQ(kind.FillDeviceInfoAfterOpen(), 0);
    zpTDeviceInfo filled;
    kind.GetDeviceInfo(filled);
    EXPECT_STREQ(filled.productName, "Unknown");
}

// Text that is too long is shortened, not refused: 100 characters become 63 in the name and 300
// become 255 in the description, and both stay terminated. The id is the position in the list, so
// the second sensor gets 1.
TEST(CommonBaseTest, SensorsAreCutToTheirFieldsAndNumberedByPosition)
{
    zpCDeviceSensors sensors;
    zpCvTavrel::AddSensor(sensors, "Temp", "Board temperature", zpDEVICESENSOR_TEMPERATURE, -40, 125, 0.5,
                          31.5);
    zpCvTavrel::AddSensor(sensors, std::string(100, 'n'), std::string(300, 'd'), zpDEVICESENSOR_BOOL, 0, 1, 1,
                          1);
    ASSERT_EQ(sensors.size(), 2u);
    const zpTDeviceSensor first = sensors.GetSensor(0);
    EXPECT_EQ(first.id, 0);
    EXPECT_EQ(first.type, zpDEVICESENSOR_TEMPERATURE);
    EXPECT_STREQ(first.name, "Temp");
    EXPECT_DOUBLE_EQ(first.min, -40.0);
    EXPECT_DOUBLE_EQ(first.value, 31.5);
    const zpTDeviceSensor second = sensors.GetSensor(1);
    EXPECT_EQ(second.id, 1);
    EXPECT_EQ(std::string(second.name), std::string(63, 'n'));
    EXPECT_EQ(std::string(second.description), std::string(255, 'd'));
    EXPECT_DOUBLE_EQ(second.value, 1.0) << "boolean sensors still carry doubles";

    // With two sensors the valid indexes are 0 and 1. Either side of that gives a zeroed record,
    // whose id 0 is the same as that of the first sensor, so the id alone does not prove a hit.
    for (int32_t index : {-1, 2})
    {
        const zpTDeviceSensor none = sensors.GetSensor(index);
        EXPECT_EQ(none.id, 0);
        EXPECT_EQ(none.type, 0);
        EXPECT_EQ(none.name[0], '\0');
        EXPECT_EQ(none.description[0], '\0');
        EXPECT_EQ(none.max, 0.0);
    }
}

// Rows 0 and 2 share product number 5, and rows 0 and 1 share the USB pair, so each lookup has two
// candidates and must take the earlier one. Table order therefore decides the result.
TEST(CommonBaseTest, ProductRowsAreFoundByTheirFirstMatch)
{
    std::vector<zpTProductEntry> table(3);
    zpCopyText(table[0].match.productName, "First");
    table[0].match.productID = 5;
    table[0].match.usbVID = 0x2F1D;
    table[0].match.usbPID = 0x24;
    zpCopyText(table[1].match.productName, "Second");
    table[1].match.productID = 6;
    table[1].match.usbVID = 0x2F1D;
    table[1].match.usbPID = 0x24;
    zpCopyText(table[2].match.productName, "Third");
    table[2].match.productID = 5;

    EXPECT_EQ(zpCvTavrel::FindProductName(5, table), "First");
    EXPECT_EQ(zpCvTavrel::FindProductName(7, table), "");
    const auto row = zpCvTavrel::FindProductByUSBIds(0x2F1D, 0x24, table);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->match.productID, 5);
    // The vendor matches but the product differs by one, and both have to match for a row to be
    // found.
    EXPECT_FALSE(zpCvTavrel::FindProductByUSBIds(0x2F1D, 0x25, table));
}

} // namespace
