// Opening a USB 3.0 board: the probe over the product rows, the handshake and what it records.
#include "usb3fixture.h"

namespace
{

using Trail = std::vector<std::string>;

TEST_F(Usb3Test, OpensBySerialAndDescribesTheBoard)
{
    zpTUsb3SimBoardOptions options;
    options.speed = zpPlatform::USB_SPEED_HIGH;
    options.deviceId = "Lab bench 3";
    Plug(ZP_PRODUCT_QB4100K160T, "SIM0000001", options);
    Plug(ZP_PRODUCT_QB4500A75, "SIM0000002");

    auto device = Open("SIM0000001");
    ASSERT_TRUE(device);
    zpTDeviceInfo info{};
    ASSERT_EQ(device->GetDeviceInfo(&info), 0);
    EXPECT_EQ(info.productID, ZP_PRODUCT_QB4100K160T);
    EXPECT_STREQ(info.productName, "QB4100-K160T");
    EXPECT_STREQ(info.serialNumber, "SIM0000001");
    EXPECT_STREQ(info.deviceID, "Lab bench 3");
    EXPECT_EQ(info.deviceInterface, ZP_INTERFACE_USB3);
    EXPECT_EQ(info.usbSpeed, ZP_USBSPEED_HIGH);
    EXPECT_EQ(info.deviceMajorVersion, 2);
    EXPECT_EQ(info.deviceMinorVersion, 0);
    EXPECT_EQ(info.wireWidth, 32);
    EXPECT_TRUE(info.hasFMCEEPROM);
    EXPECT_EQ(info.flashFPGA.sectorCount, 256u);
    EXPECT_EQ(info.flashSystem.minUserSector, 16u);
    // Attaching read the wire-ins back, so the host interface was asked and found.
    EXPECT_TRUE(info.isTavrelEnabled);
    EXPECT_EQ(info.hostInterfaceMajorVersion, 1);
    EXPECT_EQ(info.hostInterfaceMinorVersion, 2);
    EXPECT_TRUE(device->GetUsb3Implementation());

    zpTUSBIdentifiers ids{};
    ASSERT_EQ(device->GetUSBIdentifiers(ids), 0);
    EXPECT_EQ(ids.vendorID, 0x2F1D);
    EXPECT_EQ(ids.productID, 0x0126);
    // The model forces the capability flag on whatever the board says.
    EXPECT_EQ(ids.capabilityFlag, 1);

    EXPECT_FALSE(Open("NOSUCHSERIAL"));
}

TEST_F(Usb3Test, KeepsTheCapabilityBitsTheBoardReports)
{
    zpTUsb3SimBoardOptions options;
    options.capabilities = 0x16;                          // sensors, settings, firmware regions
    Plug(ZP_PRODUCT_QB3700LX130T, "SIM0000001", options); // a model that leaves the flag to the board
    auto device = Open();
    ASSERT_TRUE(device);
    zpTUsb3Info info{};
    ASSERT_EQ(device->GetUsb3Implementation()->GetUsbInfo(info), 0);
    EXPECT_EQ(info.configFormat, 0x1041u);
    EXPECT_EQ(info.capability0, 0);
    EXPECT_EQ(info.sensorsPresent, 1);
    EXPECT_EQ(info.deviceSettingsSupported, 1);
    EXPECT_EQ(info.extendedInfoPresent, 0);
    EXPECT_EQ(info.firmwareRegionsSupported, 1);
    EXPECT_TRUE(device->HasDeviceSettings());
    zpTUSBIdentifiers ids{};
    ASSERT_EQ(device->GetUSBIdentifiers(ids), 0);
    EXPECT_EQ(ids.settingsFlag, 1);
    EXPECT_EQ(ids.capabilityFlag, 1);
}

TEST_F(Usb3Test, EachCapabilityBitSetsItsOwnFlagAndExtendedInformationBringsBytes8To10)
{
    struct Case
    {
        uint8_t capabilities;
        int capability0, sensors, settings, extended, regions, capability5;
    };
    const Case cases[] = {
        {0x01, 1, 0, 0, 0, 0, 0}, {0x02, 0, 1, 0, 0, 0, 0}, {0x04, 0, 0, 1, 0, 0, 0},
        {0x08, 0, 0, 0, 1, 0, 0}, {0x10, 0, 0, 0, 0, 1, 0}, {0x20, 0, 0, 0, 0, 0, 1},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string serial = "CAP" + std::to_string(n++);
        zpTUsb3SimBoardOptions options;
        options.capabilities = c.capabilities;
        options.infoByte8 = 0x81;
        options.infoByte9 = 0x92;
        options.infoByte10 = 0xA3; // only bit 0 counts
        Plug(ZP_PRODUCT_QB3700LX130T, serial, options); // leaves the sensors flag to the board
        auto device = Open(serial);
        ASSERT_TRUE(device) << serial;
        zpTUsb3Info info{};
        ASSERT_EQ(device->GetUsb3Implementation()->GetUsbInfo(info), 0);
        EXPECT_EQ(info.capability0, c.capability0) << serial;
        EXPECT_EQ(info.sensorsPresent, c.sensors) << serial;
        EXPECT_EQ(info.deviceSettingsSupported, c.settings) << serial;
        EXPECT_EQ(info.extendedInfoPresent, c.extended) << serial;
        EXPECT_EQ(info.firmwareRegionsSupported, c.regions) << serial;
        EXPECT_EQ(info.capability5, c.capability5) << serial;
        EXPECT_EQ(info.infoByte8, c.extended ? 0x81u : 0u) << serial;
        EXPECT_EQ(info.infoByte9, c.extended ? 0x92u : 0u) << serial;
        EXPECT_EQ(info.infoBit, c.extended ? 1 : 0) << serial;
        zpTUSBIdentifiers ids{};
        ASSERT_EQ(device->GetUSBIdentifiers(ids), 0);
        EXPECT_EQ(ids.capabilityFlag, c.sensors) << serial;
        EXPECT_EQ(ids.settingsFlag, c.settings) << serial;
    }
}

TEST_F(Usb3Test, AHostInterfaceWithAWrongMarkerOrIdIsNotTakenForOne)
{
    struct Case
    {
        const char* serial;
        std::optional<uint32_t> marker, id;
        bool enabled;
    };
    const Case cases[] = {
        {"HIOK", std::nullopt, std::nullopt, true},
        {"HIMARKER", 0x12345678u, std::nullopt, false},
        {"HIID", std::nullopt, 0x0BADu, false},
    };
    for (const Case& c : cases)
    {
        zpTUsb3SimBoardOptions options;
        options.wrongHostInterfaceMarker = c.marker;
        options.wrongHostInterfaceId = c.id;
        Plug(ZP_PRODUCT_QB4100K160T, c.serial, options);
        auto device = Open(c.serial);
        ASSERT_TRUE(device) << c.serial;
        EXPECT_EQ(device->IsTavrelEnabled(), c.enabled) << c.serial;
    }
}

TEST_F(Usb3Test, TheHandshakeFollowsTheFirmwareVersion)
{
    struct Case
    {
        uint8_t major, minor;
        Trail handshake;
        uint16_t infoLength;
    };
    const std::vector<Case> cases = {
        {0, 9, {"reset 01", "reset 02", "reset 82", "B0 IN", "B1 IN"}, 1}, // older than 1.5 and 1.7
        {1, 4, {"reset 01", "reset 02", "reset 82", "B0 IN", "B1 IN"}, 1},
        {1, 6, {"reset 01", "reset 02", "reset 82", "B0 IN", "B1 IN"}, 64},
        {1, 7, {"B0 OUT", "B0 IN", "B1 IN"}, 64},
        {2, 0, {"B0 OUT", "B0 IN", "B1 IN"}, 64},
    };
    for (const Case& c : cases)
    {
        const std::string serial = "FW" + std::to_string(c.major) + std::to_string(c.minor);
        zpTUsb3SimBoardOptions options;
        options.firmwareMajor = c.major;
        options.firmwareMinor = c.minor;
        Plug(ZP_PRODUCT_QB3500LX45, serial, options);
        ClearLog();
        auto impl = std::make_unique<zpCUsb3Tavrel>();
        ASSERT_EQ(impl->OpenBySerial(serial), 0) << serial;
        EXPECT_EQ(RequestTrail(), c.handshake) << serial;
        EXPECT_EQ(Requests(0xB0).back().setup.length, c.infoLength) << serial;
        zpTDeviceInfo info{};
        impl->GetDeviceInfo(info);
        EXPECT_EQ(info.deviceMajorVersion, c.major);
        EXPECT_EQ(info.deviceMinorVersion, c.minor);
        m_bus.Unplug(board_);
    }
}

TEST_F(Usb3Test, AFailedHandshakeLeavesTheBoardOpenAndSaysSo)
{
    Plug();
    m_bus.InjectFault(board_, {zpSim::TransferKind::ControlIn, zpSim::FaultKind::Stall, 0xB1});
    zpCUsb3Tavrel impl;
    EXPECT_EQ(impl.OpenBySerial("SIM0000001"), -1);
    EXPECT_TRUE(impl.IsOpen());
}

TEST_F(Usb3Test, CountsThePresentBoardsOfTheKind)
{
    Plug(ZP_PRODUCT_QB4100K160T, "SIM0000001");
    Plug(ZP_PRODUCT_QM4100, "SIM0000002");
    zpCUsb3Tavrel impl;
    ASSERT_EQ(impl.GetDeviceCount(), 2);
    // Listed row by row of the product table: QM4100 comes before the QB4100.
    EXPECT_EQ(impl.GetEnumeratedModel(0), uint32_t(ZP_PRODUCT_QM4100));
    EXPECT_EQ(impl.GetEnumeratedSerial(1), "SIM0000001");
}

} // namespace
