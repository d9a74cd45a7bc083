// Fixed layouts, text fields, the reset profile's stored form and the named-settings table.

#include "platform/byteorder.h"
#include "zpCDeviceSettingsImpl.h"
#include "zpResetProfile.h"
#include "zpTavrelTypes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

// The field has 128 bytes, so 200 characters are cut to 127 to leave room for the terminator.
TEST(TextFieldTest, TextIsCutToTheFieldAndZeroTerminated)
{
    zpTDeviceInfo info{};
    zpCopyText(info.productName, std::string(200, 'p'));
    EXPECT_EQ(zpFieldText(info.productName), std::string(127, 'p'));
    EXPECT_EQ(info.productName[127], '\0');

    zpCopyText(info.productName, "short");
    EXPECT_EQ(zpFieldText(info.productName), "short");
    // "short" and its terminator fill indexes 0 to 5. Index 6 would still hold a 'p' from the
    // first copy if the tail were left alone.
    EXPECT_EQ(info.productName[6], '\0') << "the rest of the field is cleared";

    // Without a terminator the reader has to stop at the size of the array.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(zpFieldText(unterminated), "abcd");
}

// Sets the first and last element of the arrays, with different values, so that a wrong element
// size or a shifted array shows up at one of its ends. The last entries lie far beyond the counts
// of 2 and 1 on purpose: the stored form holds every slot, used or not.
zpTFPGAResetProfile SampleProfile()
{
    zpTFPGAResetProfile profile{};
    profile.magic = zpFPGARESETPROFILE_MAGIC;
    profile.configFileLocation = 0x11223344;
    profile.configFileLength = 0x55667788;
    profile.doneWaitUS = 1000;
    profile.resetWaitUS = 2000;
    profile.registerWaitUS = 3000;
    profile.wireInValues[0] = 0xA0A0A0A0;
    profile.wireInValues[31] = 0xB1B1B1B1;
    profile.registerEntryCount = 2;
    profile.registerEntries[0] = {0x10, 0x20};
    profile.registerEntries[255] = {0x30, 0x40};
    profile.triggerEntryCount = 1;
    profile.triggerEntries[0] = {0x40, 0x1};
    profile.triggerEntries[31] = {0x5F, 0x80000000};
    profile.padBytes2[1519] = 0xEE;
    return profile;
}

TEST(ResetProfileTest, FieldsLandAtTheirStoredOffsetsInLittleEndian)
{
    const zpTResetProfileBytes bytes = zpEncodeResetProfile(SampleProfile());
    const struct
    {
        size_t offset;
        // The offsets follow from the element sizes: wire value 31 is at 136 + 31 * 4 = 260,
        // register entry 255 at 268 + 255 * 8 = 2308, and trigger entry 31 at 2320 + 31 * 8 =
        // 2568. Changing one of them would make stored profiles unreadable.
        uint32_t value;
    } words[] = {
        {0, 0xBE097C3D},   {4, 0x11223344},   {8, 0x55667788}, {12, 1000},  {16, 2000},   {20, 3000},
        {136, 0xA0A0A0A0}, {260, 0xB1B1B1B1}, {264, 2},        {268, 0x10}, {272, 0x20},  {2308, 0x30},
        {2312, 0x40},      {2316, 1},         {2320, 0x40},    {2324, 1},   {2568, 0x5F}, {2572, 0x80000000},
    };
    for (const auto& w : words)
    {
        EXPECT_EQ(zpGetLE32(bytes.data() + w.offset), w.value) << "offset " << w.offset;
    }
    EXPECT_EQ(bytes[0], 0x3D) << "least significant byte first";
    // The trailing padding starts at 2576, so its element 1519 is the last byte of the 4096-byte
    // block.
    EXPECT_EQ(bytes[4095], 0xEE);
}

TEST(ResetProfileTest, DecodingGivesBackTheEncodedProfile)
{
    const zpTFPGAResetProfile profile = SampleProfile();
    const zpTResetProfileBytes bytes = zpEncodeResetProfile(profile);
    const zpTFPGAResetProfile decoded = zpDecodeResetProfile(bytes);
    // Encoding again compares every stored field at once, including those not checked by name
    // below.
    EXPECT_EQ(zpEncodeResetProfile(decoded), bytes);
    EXPECT_EQ(decoded.registerEntries[255].data, 0x40u);
    EXPECT_EQ(decoded.triggerEntries[31].mask, 0x80000000u);
}

TEST(ResetProfileTest, LimitsAreChecked)
{
    const struct
    {
        const char* what;
        // The lambdas capture nothing and so convert to a plain function pointer. Each case
        // applies one change to a profile that is otherwise valid, so a refusal can only come from
        // that change.
        void (*change)(zpTFPGAResetProfile&);
        // Limits are inclusive: waits up to 1000000, 256 registers, 32 triggers, and trigger
        // addresses from 0x40 to 0x5F. Only entries below the count are examined, so a bad address
        // in entry 5 does no harm while the count is 1.
        bool valid;
    } cases[] = {
        {"sample", [](zpTFPGAResetProfile&) {}, true},
        {"done wait at the limit", [](zpTFPGAResetProfile& p) { p.doneWaitUS = 1000000; }, true},
        {"done wait above", [](zpTFPGAResetProfile& p) { p.doneWaitUS = 1000001; }, false},
        {"reset wait above", [](zpTFPGAResetProfile& p) { p.resetWaitUS = 1000001; }, false},
        {"register wait above", [](zpTFPGAResetProfile& p) { p.registerWaitUS = 0xFFFFFFFF; }, false},
        {"256 registers", [](zpTFPGAResetProfile& p) { p.registerEntryCount = 256; }, true},
        {"257 registers", [](zpTFPGAResetProfile& p) { p.registerEntryCount = 257; }, false},
        {"32 triggers",
         [](zpTFPGAResetProfile& p)
         {
             p.triggerEntryCount = 32;
             // With all 32 entries in use, the zero addresses left by the sample would fall
             // outside the trigger range and fail the case for the wrong reason.
             for (auto& entry : p.triggerEntries)
             {
                 entry.address = 0x5F;
             }
         },
         true},
        {"33 triggers", [](zpTFPGAResetProfile& p) { p.triggerEntryCount = 33; }, false},
        {"trigger at 0x60", [](zpTFPGAResetProfile& p) { p.triggerEntries[0].address = 0x60; }, false},
        {"trigger at 0x3F", [](zpTFPGAResetProfile& p) { p.triggerEntries[0].address = 0x3F; }, false},
        {"unused entry ignored", [](zpTFPGAResetProfile& p) { p.triggerEntries[5].address = 0x99; }, true},
    };
    for (const auto& c : cases)
    {
        // A new sample per case keeps the changes from adding up.
        zpTFPGAResetProfile profile = SampleProfile();
        c.change(profile);
        EXPECT_EQ(zpIsValidResetProfile(profile), c.valid) << c.what;
    }
}

TEST(ByteOrderTest, RoundTripsEveryWidth)
{
    uint8_t bytes[8] = {};
    zpPutLE16(bytes, 0xA1B2);
    EXPECT_EQ(bytes[0], 0xB2);
    EXPECT_EQ(zpGetLE16(bytes), 0xA1B2);
    // Every byte has a different value, so any swap within the eight bytes would be noticed.
    zpPutLE64(bytes, 0x0102030405060708ull);
    EXPECT_EQ(bytes[0], 0x08);
    EXPECT_EQ(bytes[7], 0x01);
    EXPECT_EQ(zpGetLE64(bytes), 0x0102030405060708ull);
}

TEST(DeviceSettingsTableTest, NamesGiveTheirCodes)
{
    const struct
    {
        const char* name;
        uint32_t number;
        uint32_t access;
        // The peripheral-port names show a stride of ten numbers per port: port 7 starts at 1270
        // and its version is 1274, port 15 starts at 1350 and its serial number is 1355.
        uint32_t type;
    } cases[] = {
        {"ZP_TEST_PRIVATE_INT32", 1, 0, ZP_DEVICE_SETTING_TYPE_INT32},
        {"ZP_TEST_WRITEONLY_STRING", 9, 4, ZP_DEVICE_SETTING_TYPE_STRING},
        {"ZP_DEVICE_ID", 100, 3, ZP_DEVICE_SETTING_TYPE_STRING},
        {"USB_BASE_VID", 201, 0, ZP_DEVICE_SETTING_TYPE_INT32},
        {"FMC1_CONTROL", 303, 4, ZP_DEVICE_SETTING_TYPE_INT32},
        {"QB5400_PZG_TXR4_PORTS", 1055, 2, ZP_DEVICE_SETTING_TYPE_INT32},
        {"PEXLOR0_PORT_STATUS", 1200, 1, ZP_DEVICE_SETTING_TYPE_INT32},
        {"PEXLOR0_MANUFACTURER_NAME", 1201, 1, ZP_DEVICE_SETTING_TYPE_STRING},
        {"PEXLOR7_PRODUCT_VERSION", 1274, 1, ZP_DEVICE_SETTING_TYPE_STRING},
        {"PEXLOR15_SERIAL_NUMBER", 1355, 1, ZP_DEVICE_SETTING_TYPE_STRING},
        {"TRX_CARRIER_SERIAL_NUMBER", 1408, 1, ZP_DEVICE_SETTING_TYPE_STRING},
    };
    for (const auto& c : cases)
    {
        const uint32_t code = zpFindDeviceSettingCode(c.name);
        EXPECT_EQ(zpDeviceSettingNumber(code), c.number) << c.name;
        EXPECT_EQ(zpDeviceSettingAccess(code), c.access) << c.name;
        EXPECT_EQ(zpDeviceSettingType(code), c.type) << c.name;
        // The low 12 bits of a code are unused and must stay clear.
        EXPECT_EQ(code & 0xFFF, 0u) << c.name;
    }
    // Spells out one code: the number sits above bit 20 and the access bits start at bit 16, while
    // the INT32 type adds nothing.
    EXPECT_EQ(zpFindDeviceSettingCode("PEXLOR0_PORT_STATUS"), (1200u << 20) | (1u << 16));
}

TEST(DeviceSettingsTableTest, UnknownNamesGiveTheMarker)
{
    // Names must match exactly: lower case, a trailing space and port 16, one past the last, are
    // all refused.
    for (const char* name : {"", "zp_device_id", "ZP_DEVICE_ID ", "PEXLOR16_PORT_STATUS", "NOPE"})
    {
        EXPECT_EQ(zpFindDeviceSettingCode(name), ZP_DEVICE_SETTING_UNKNOWN) << name;
    }
}

TEST(DeviceSettingsTableTest, TheTableHoldsEveryKnownSettingOnce)
{
    const auto table = zpGetDeviceSettingsTable();
    EXPECT_EQ(table.size(), 187u);
    // Sets swallow duplicates, so a size equal to the table's proves that every name and every
    // number is unique.
    std::set<std::string> names;
    std::set<uint32_t> numbers;
    for (const zpTDeviceSettingEntry& entry : table)
    {
        names.insert(entry.name);
        numbers.insert(zpDeviceSettingNumber(entry.code));
    }
    EXPECT_EQ(names.size(), table.size());
    EXPECT_EQ(numbers.size(), table.size());
    // The peripheral-port block sits between the last board row and the TRX rows.
    EXPECT_STREQ(table[81].name, "QB5400_PZG_TXR4_PORTS");
    EXPECT_STREQ(table[82].name, "PEXLOR0_PORT_STATUS");
    // 16 ports with 6 settings each fill indexes 82 to 177, which puts the first TRX row at 178.
    EXPECT_STREQ(table[178].name, "TRX_FPGA_GENERATION");
}

// Stands for settings without an open device: every operation that would need one fails with -8.
// GetCode is not overridden, so the tests reach the base class version.
class ClosedSettings : public zpCDeviceSettingsImpl
{
public:
    int32_t GetString(const std::string&, std::string&) override { return -8; }
    int32_t GetInt(const std::string&, uint32_t&) override { return -8; }
    int32_t SetString(const std::string&, const std::string&) override { return -8; }
    int32_t SetInt(const std::string&, uint32_t) override { return -8; }
    int32_t List(std::vector<std::string>&) override { return -8; }
    int32_t Delete(const std::string&) override { return -8; }
    int32_t Save() override { return -8; }
};

TEST(DeviceSettingsTableTest, CodesNeedNoDevice)
{
    // A right answer here can only come from the name table, since all the other calls of this
    // object fail.
    ClosedSettings settings;
    EXPECT_EQ(settings.GetCode("NOT_A_SETTING"), ZP_DEVICE_SETTING_UNKNOWN);
    EXPECT_EQ(settings.GetCode("ZP_DEVICE_ID"),
              zpMakeDeviceSettingCode(100, 3, ZP_DEVICE_SETTING_TYPE_STRING));
}

} // namespace
