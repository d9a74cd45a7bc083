// The named settings of the USB 3.0 boards through zpCDeviceSettings, against the typed store of
// a simulated board.
#include "usb3fixture.h"

namespace
{

using Bytes = std::vector<uint8_t>;
using Sent = Usb3Test::Sent;

// Looks a code up in the program's own table, the one the names are resolved with. A wrong row
// would move both sides together, which is why the traffic checks spell out codes as numbers, such
// as 16402.
uint32_t Code(const char* name)
{
    return zpFindDeviceSettingCode(name);
}

class Usb3SettingsTest : public Usb3Test
{
protected:
    // Opens a board and takes its settings before each test. A failed ASSERT here keeps the test
    // body from running, so the bodies can use both members unchecked. The log is cleared last,
    // after the requests of opening.
    void SetUp() override
    {
        Plug();
        device = Open();
        ASSERT_TRUE(device);
        ASSERT_EQ(device->GetDeviceSettings(settings), 0);
        ASSERT_FALSE(settings.IsEmpty());
        ClearLog();
    }
    std::vector<Sent> Traffic() const { return VendorTraffic({0xBB}); }
    // Reaches straight into the simulated board, so preparing or inspecting a value adds nothing
    // to Traffic().
    zpSim::SettingsStore& Store() { return firmware->Settings(); }

    // Declared before the settings so that it is destroyed after them, as members go in reverse
    // order.
    std::unique_ptr<zpCTavrel> device;
    zpCDeviceSettings settings;
};

TEST_F(Usb3SettingsTest, IntegersTravelAsTheirCodeAndLittleEndianValue)
{
    ASSERT_EQ(settings->SetInt("QB5100_VIO1_VOLTAGE", 1800), 0);
    // The fields are request, direction, value, index and length: the code travels in the value,
    // and index 2 marks a write. 1800 is 0x0708, hence the data bytes 08 07 00 00.
    ASSERT_EQ(Traffic(), (std::vector<Sent>{{0xBB, false, 16402, 2, 4}}));
    EXPECT_EQ(Log().back().data, (Bytes{0x08, 0x07, 0x00, 0x00}));
    ASSERT_NE(Store().Find(Code("QB5100_VIO1_VOLTAGE")), nullptr);
    EXPECT_EQ(Store().Find(Code("QB5100_VIO1_VOLTAGE"))->number, 1800u);

    // Four different bytes with the top bit set: a wrong byte order or a signed conversion on the
    // way would change the number.
    Store().SetNumber(Code("FMC1_VADJ_VOLTAGE"), 0x89ABCDEF);
    ClearLog();
    uint32_t value = 0;
    ASSERT_EQ(settings->GetInt("FMC1_VADJ_VOLTAGE", value), 0);
    EXPECT_EQ(value, 0x89ABCDEFu);
    // A read has index 1 and asks for 8 bytes, although the number itself fills only four.
    EXPECT_EQ(Traffic(), (std::vector<Sent>{{0xBB, true, 300 * 16 + 2, 1, 8}}));
}

TEST_F(Usb3SettingsTest, TextsTravelWithTheTypeNibbleInTheIndex)
{
    Store().SetText(Code("USB_CUSTOM_PRODUCT_NAME"), "Bench board");
    std::string text;
    ASSERT_EQ(settings->GetString("USB_CUSTOM_PRODUCT_NAME", text), 0);
    EXPECT_EQ(text, "Bench board");
    // The 1 in the top digit of 0x1001 is the text type and the low digit the read operation, as
    // for integers. The request asks for 260 bytes whatever the length of the text, whereas a
    // write sends just its characters without a closing zero.
    EXPECT_EQ(Traffic(), (std::vector<Sent>{{0xBB, true, 3331, 0x1001, 260}}));

    ClearLog();
    ASSERT_EQ(settings->SetString("ZP_DEVICE_ID", "Renamed"), 0);
    EXPECT_EQ(Traffic(), (std::vector<Sent>{{0xBB, false, 100 * 16 + 3, 0x1002, 7}}));
    EXPECT_EQ(Log().back().data, (Bytes{'R', 'e', 'n', 'a', 'm', 'e', 'd'}));
    EXPECT_EQ(Store().Find(Code("ZP_DEVICE_ID"))->text, "Renamed");
}

TEST_F(Usb3SettingsTest, TextLimitsAtTheEdges)
{
    struct Case
    {
        size_t length;
        int32_t code;
        size_t sent; // bytes of the request; 0 with no traffic expected when refused
        size_t kept; // characters the board keeps
    };
    const std::vector<Case> cases = {
        {1, 0, 1, 1},
        {255, 0, 255, 255},
        {256, 0, 256, 255}, // the last character goes out as a zero byte
        {257, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        ClearLog();
        // Without this, the text of the previous row would still be in the store, and a refused
        // write could not be told from one that went through.
        Store().Remove(Code("USB_CUSTOM_PRODUCT_NAME"));
        const std::string text(c.length, 'a');
        EXPECT_EQ(settings->SetString("USB_CUSTOM_PRODUCT_NAME", text), c.code) << c.length;
        if (c.code != 0)
        {
            EXPECT_TRUE(Traffic().empty()) << c.length;
            EXPECT_EQ(Store().Find(Code("USB_CUSTOM_PRODUCT_NAME")), nullptr) << c.length;
            continue;
        }
        ASSERT_EQ(Log().back().data.size(), c.sent) << c.length;
        // At 256 characters all 256 bytes go out, but the last is zero, so the read below gives
        // 255. Up to 255 the last byte is still the letter.
        EXPECT_EQ(Log().back().data.back(), c.kept == c.length ? 'a' : 0) << c.length;
        std::string back;
        ASSERT_EQ(settings->GetString("USB_CUSTOM_PRODUCT_NAME", back), 0) << c.length;
        EXPECT_EQ(back, std::string(c.kept, 'a')) << c.length;
    }
}

TEST_F(Usb3SettingsTest, TextRepliesAreCutByTheirLengthWord)
{
    struct Case
    {
        const char* name;
        std::string stored;
        std::optional<uint32_t> lengthWord;
        int32_t code;
        std::string read;
    };
    // Only the low byte of the length word counts: 256 + 4 gives four characters. A length of 0 is
    // a failure and not an empty text, so an empty stored text cannot be read back. The last row
    // passes its size to the string constructor, since the literal alone would end at its inner
    // zero.
    const std::vector<Case> cases = {
        {"length word 0 with text after it", "ignored", 0u, -1, ""},
        {"an empty text", "", std::nullopt, -1, ""},
        {"a length shorter than the text", "abcdef", 3u, 0, "abc"},
        {"the length counts modulo 256", "abcdef", 256u + 4, 0, "abcd"},
        {"the text ends at its zero byte", std::string("ab\0cd", 5), 5u, 0, "ab"},
    };
    for (const Case& c : cases)
    {
        Store().SetText(Code("USB_FACTORY_FW_STRING"), c.stored, c.lengthWord);
        std::string read = "untouched";
        EXPECT_EQ(settings->GetString("USB_FACTORY_FW_STRING", read), c.code) << c.name;
        if (c.code == 0)
        {
            EXPECT_EQ(read, c.read) << c.name;
        }
    }
}

TEST_F(Usb3SettingsTest, WrongTypesAndUnknownNamesFailWithoutTraffic)
{
    uint32_t number = 0;
    std::string text;
    EXPECT_EQ(settings->GetInt("ZP_DEVICE_ID", number), -1);
    EXPECT_EQ(settings->SetInt("ZP_DEVICE_ID", 1), -1);
    EXPECT_EQ(settings->GetString("FMC1_STATUS", text), -1);
    EXPECT_EQ(settings->SetString("FMC1_STATUS", "x"), -1);
    EXPECT_EQ(settings->GetInt("NO_SUCH_SETTING", number), -1);
    EXPECT_EQ(settings->Delete("NO_SUCH_SETTING"), -1);
    // Checked before the next call, which does reach the board. Up to here the table alone was
    // enough to refuse, by type or by name, with the same -1 that a stalled request gives.
    EXPECT_TRUE(Traffic().empty());

    // A setting the board does not have: it stalls that request only.
    EXPECT_EQ(settings->GetInt("QB4100_FAN_MODE", number), -1);
    Store().SetNumber(Code("QB4100_FAN_ENABLE"), 1);
    EXPECT_EQ(settings->GetInt("QB4100_FAN_ENABLE", number), 0);
    EXPECT_EQ(number, 1u);
}

TEST_F(Usb3SettingsTest, DeleteAndSave)
{
    Store().SetNumber(Code("FMC1_STATUS"), 7);
    Store().SetText(Code("USB_CUSTOM_PRODUCT_NAME"), "kept");
    ASSERT_EQ(settings->Delete("FMC1_STATUS"), 0);
    // The second delete is sent as well, as the two equal requests below show: the host keeps no
    // record of what the board holds and leaves the answer to it.
    ASSERT_EQ(settings->Delete("FMC1_STATUS"), -1) << "the board has it no more";
    ASSERT_EQ(settings->Save(), 0);
    EXPECT_EQ(Traffic(), (std::vector<Sent>{
                             {0xBB, false, 4865, 4, 0}, {0xBB, false, 4865, 4, 0}, {0xBB, false, 0, 3, 0}}));
    // Saving copies the working settings as they stand, so the deleted number is missing and the
    // text alone remains.
    EXPECT_EQ(Store().Saved(), Store().Working());
    EXPECT_EQ(Store().Saved().size(), 1u);
}

TEST_F(Usb3SettingsTest, ListingPagesThroughSixtyFourCodesAndSkipsUnknownOnes)
{
    // 70 settings the program knows (the peripheral-port rows) and one it does not.
    std::vector<std::string> expected;
    const auto table = zpGetDeviceSettingsTable();
    for (const zpTDeviceSettingEntry& row : table)
    {
        // rfind with position 0 tests for a prefix only. The size condition stops at 70 rows,
        // which with the unknown code makes 71 and so needs a second page.
        if (std::string(row.name).rfind("PEXLOR", 0) != 0 || expected.size() == 70)
            continue;
        expected.push_back(row.name);
        if (zpDeviceSettingType(row.code) == ZP_DEVICE_SETTING_TYPE_STRING)
            Store().SetText(row.code, "x");
        else
            Store().SetNumber(row.code, 1);
    }
    Store().SetNumber(zpMakeDeviceSettingCode(1207, 1, 0), 5); // between two ports, unknown here

    std::vector<std::string> names = {"stale"};
    ASSERT_EQ(settings->List(names), 0);
    // The names come back in table order with the old entry gone, so the listing replaces the
    // vector. At four bytes a code, a 256-byte page holds 64; the second page brings 7 and, being
    // short, ends the listing.
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Traffic(), (std::vector<Sent>{{0xBB, true, 0, 5, 256}, {0xBB, true, 1, 5, 256}}));

    // A failed page ends the listing with what the pages before it gave.
    m_bus.InjectFault(board_, {zpSim::TransferKind::ControlIn, zpSim::FaultKind::Stall, 0xBB, -1, 0, 1, 1});
    ASSERT_EQ(settings->List(names), -1);
    EXPECT_EQ(names.size(), 63u) << "64 codes on the first page, one of them unknown";
}

TEST_F(Usb3SettingsTest, AnEmptyListIsOnePage)
{
    std::vector<std::string> names = {"stale"};
    ASSERT_EQ(settings->List(names), 0);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(Traffic().size(), 1u);
}

TEST_F(Usb3SettingsTest, AClosedDeviceGivesMinusEightButCodesStillAnswer)
{
    m_bus.Unplug(board_);
    uint32_t number = 0;
    std::string text;
    std::vector<std::string> names;
    EXPECT_EQ(settings->GetInt("FMC1_STATUS", number), -8);
    EXPECT_EQ(settings->GetString("ZP_DEVICE_ID", text), -8);
    EXPECT_EQ(settings->SetInt("FMC1_STATUS", 1), -8);
    EXPECT_EQ(settings->SetString("ZP_DEVICE_ID", "x"), -8);
    EXPECT_EQ(settings->Delete("FMC1_STATUS"), -8);
    EXPECT_EQ(settings->Save(), -8);
    EXPECT_EQ(settings->List(names), -8);
    // Looking up a code needs no board, so it works on a closed device. An unknown name gives all
    // ones.
    EXPECT_EQ(settings->GetCode("NO_SUCH_SETTING"), 0xFFFFFFFFu);
    EXPECT_EQ(settings->GetCode("PEXLOR15_SERIAL_NUMBER"), zpMakeDeviceSettingCode(1355, 1, 1));
}

} // namespace
