// USB 3.0 boards declared in a simulated-boards file come with the sensor block, variant and
// settings the file gives them; a declaration the board cannot take is refused with its reason.
#include "platform/sim/boardfile.h"
#include "usb3fixture.h"
#include "zpCustomDevices.h"

#include <cstring>

namespace
{

class Usb3BoardFileTest : public Usb3Test
{
protected:
    zpSim::InstallReport Install(const std::string& extra, const std::string& model = "QB1700")
    {
        const std::string path = WriteBitstream({}, "boards.toml");
        std::ofstream(path) << "[[board]]\nkind = \"usb3\"\nserial = \"SIM0000001\"\nmodel = \"" << model
                            << "\"\n"
                            << extra;
        return zpSim::InstallBoards(m_bus, zpSim::ReadBoardFile(path));
    }
};

// Two custom models may share a product ID; each board still carries its own model's USB IDs, by
// which the device layer finds it.
TEST_F(Usb3BoardFileTest, ACustomModelThatRepeatsAProductIDIsDeclaredWithItsOwnUsbIds)
{
    // The other tests of the program register custom models of their own once, without overrides;
    // they find them again.
    struct RestoredModels
    {
        std::vector<zpTProductEntry> rows = zpGetCustomDeviceRows();
        ~RestoredModels()
        {
            zpClearCustomDevices();
            for (const zpTProductEntry& row : rows)
                zpAddCustomDevice(row.match, nullptr);
        }
    } restored;
    for (const auto& [name, usbPID] : {std::pair{"Alpha", 0x0042}, std::pair{"Beta", 0x0043}})
    {
        zpTDeviceMatchInfo match{};
        std::strncpy(match.productName, name, sizeof match.productName - 1);
        match.productBaseID = ZP_PRODUCT_QB4100K160T;
        match.productID = 11000;
        match.usbVID = 0x1234;
        match.usbPID = usbPID;
        ASSERT_EQ(zpCTavrel::AddCustomDevice(match), 0);
    }
    const zpSim::InstallReport report = Install("", "Beta");
    ASSERT_EQ(report.plugged.size(), 1u) << (report.refused.empty() ? "" : report.refused[0]);
    auto device = Open();
    ASSERT_TRUE(device);
    zpTUSBIdentifiers ids{};
    ASSERT_EQ(device->GetUSBIdentifiers(ids), 0);
    EXPECT_EQ(ids.vendorID, 0x1234);
    EXPECT_EQ(ids.productID, 0x0043);
    EXPECT_EQ(device->GetBoardModel(), 11000);
    // Lookups by the product ID give the earlier model.
    EXPECT_EQ(zpCTavrel::GetBoardModelString(11000), "Alpha");
}

TEST_F(Usb3BoardFileTest, DeclaredSensorsVariantAndSettingsAreWhatTheDeviceReads)
{
    const zpSim::InstallReport report = Install(R"(capabilities = 0x04
info_byte2 = 1
sensor_block = "@60 02 @12 0F A0"
setting_QB1700_VIO1_VOLTAGE = 1800
setting_ZP_DEVICE_ID = "Bench board"
)");
    ASSERT_EQ(report.plugged.size(), 1u) << (report.refused.empty() ? "" : report.refused[0]);
    auto device = Open();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->HasDeviceSettings());

    zpCDeviceSensors sensors;
    ASSERT_EQ(device->GetDeviceSensors(sensors), 0);
    ASSERT_FALSE(sensors.empty());
    EXPECT_STREQ(sensors.front().name, "+1.8 Voltage");
    EXPECT_DOUBLE_EQ(sensors.front().value, 0x0FA0 * 0.00030518);
    EXPECT_STREQ(sensors.back().name, "VIO Ok");
    EXPECT_EQ(sensors.back().value, 1);

    zpCDeviceSettings settings;
    ASSERT_EQ(device->GetDeviceSettings(settings), 0);
    uint32_t number = 0;
    std::string text;
    ASSERT_EQ(settings->GetInt("QB1700_VIO1_VOLTAGE", number), 0);
    EXPECT_EQ(number, 1800u);
    ASSERT_EQ(settings->GetString("ZP_DEVICE_ID", text), 0);
    EXPECT_EQ(text, "Bench board");
}

TEST_F(Usb3BoardFileTest, DeclarationsTheBoardCannotTakeAreRefused)
{
    struct Case
    {
        const char* extra;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"sensor_block = \"@10 1G\"\n", "sensor_block"},
        {"sensor_block = \"@600 01\"\n", "sensor_block"},
        {"sensor_block = \"@511 01 02\"\n", "more than 512 bytes"},
        {"sensor_block = \"100\"\n", "sensor_block"},
        {"setting_NO_SUCH_SETTING = 1\n", "no setting is named NO_SUCH_SETTING"},
        {"setting_ZP_DEVICE_ID = 5\n", "must be a text"},
        {"setting_FMC1_STATUS = \"on\"\n", "must be a number"},
        {"setting_FMC1_STATUS = -1\n", "must be a number"},
        {"info_byte2 = 256\n", "info_byte2"},
        {"capabilities = -1\n", "capabilities"},
    };
    for (const Case& c : cases)
    {
        const zpSim::InstallReport report = Install(c.extra);
        EXPECT_TRUE(report.plugged.empty()) << c.extra;
        ASSERT_EQ(report.refused.size(), 1u) << c.extra;
        EXPECT_NE(report.refused[0].find(c.reason), std::string::npos) << report.refused[0];
    }
}

} // namespace
