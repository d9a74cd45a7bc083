// Opening a USB 3.0 board: the probe over the product rows, the handshake and what it records.
#include "usb3fixture.h"
#include "zpUsb3Products.h"

#include <map>

namespace
{

using Trail = std::vector<std::string>;

// Opens simulated USB 3.0 boards that differ in model, firmware version and capability bits, and
// checks what the device code records about them. Some values come from the model's product row
// and others from the board's answers, so the tests vary one side while the other stays fixed.
// Most plug a board with chosen options, open it by serial and compare the information structures.
// The handshake test reads the request log instead, which it clears between plugging and opening.
// Loops give each board its own serial, so that the intended one is opened.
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
    // User sectors start at 16, so sectors 0 to 15 of the system flash lie outside the user range.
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

    // Two boards are present here, so an unknown serial must give null and not fall back to one of
    // them.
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
    // 0x16 is 0x10 + 0x04 + 0x02, so bits 1, 2 and 4 are set. Bits 0 and 3 are clear, which is why
    // capability0 and extendedInfoPresent are expected to be 0.
    EXPECT_EQ(info.capability0, 0);
    EXPECT_EQ(info.sensorsPresent, 1);
    EXPECT_EQ(info.deviceSettingsSupported, 1);
    EXPECT_EQ(info.extendedInfoPresent, 0);
    EXPECT_EQ(info.firmwareRegionsSupported, 1);
    EXPECT_TRUE(device->HasDeviceSettings());
    zpTUSBIdentifiers ids{};
    ASSERT_EQ(device->GetUSBIdentifiers(ids), 0);
    // The identifiers repeat two of the bits: settingsFlag follows bit 2 and capabilityFlag
    // follows bit 1, the sensors bit.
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
    // Each row sets a single bit, from 0x01 up to 0x20, and expects a single flag. A flag tied to
    // the wrong bit therefore fails twice: missing in its own row and present in another.
    const Case cases[] = {
        {0x01, 1, 0, 0, 0, 0, 0}, {0x02, 0, 1, 0, 0, 0, 0}, {0x04, 0, 0, 1, 0, 0, 0},
        {0x08, 0, 0, 0, 1, 0, 0}, {0x10, 0, 0, 0, 0, 1, 0}, {0x20, 0, 0, 0, 0, 0, 1},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        // The boards of earlier rounds stay plugged, so each needs a different serial, CAP0 to
        // CAP5.
        const std::string serial = "CAP" + std::to_string(n++);
        zpTUsb3SimBoardOptions options;
        options.capabilities = c.capabilities;
        // Set for every case, although only the 0x08 row may show these bytes; in the other rows
        // the recorded values must stay 0.
        options.infoByte8 = 0x81;
        options.infoByte9 = 0x92;
        options.infoByte10 = 0xA3;                      // only bit 0 counts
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
        // 0xA3 is 10100011 in binary, so its bit 0 is 1. The other set bits must not reach
        // infoBit.
        EXPECT_EQ(info.infoBit, c.extended ? 1 : 0) << serial;
        zpTUSBIdentifiers ids{};
        ASSERT_EQ(device->GetUSBIdentifiers(ids), 0);
        EXPECT_EQ(ids.capabilityFlag, c.sensors) << serial;
        EXPECT_EQ(ids.settingsFlag, c.settings) << serial;
    }
}

// The fixed properties of every USB 3.0 model, as the product documentation lists them. Each
// model is opened twice, once on a board that reports the sensors capability bit and once on one
// that does not, so that a forced flag is told from one left to the board.
TEST_F(Usb3Test, EveryModelIsOpenedWithItsOwnProperties)
{
    // Off and On are forced by the model whatever the board reports; Device leaves the flag to the
    // board's sensors bit.
    enum Capability
    {
        Off,
        On,
        Device
    };
    struct Model
    {
        int32_t product;
        uint32_t configFormat;
        Capability capability;
        uint32_t fpgaFlashSectors; // 0: none
        bool fmcEeprom, resetProfiles;
        int32_t vendor;
        int32_t interfaceCount, interfaceIndex;
        bool fromSystemFlash, quadFlash;
        char hostInterfaceGroup; // models share an identifier only within their group
    };
    constexpr int32_t X = zpFPGAVENDOR_XILINX, I = zpFPGAVENDOR_INTEL, U = zpFPGAVENDOR_UNKNOWN;
    // Model 27 is the only row that leaves the sensors flag to the board. Model 52 is the only one
    // with configuration format 0 and interface index 1; it has no FPGA flash, yet shares the host
    // interface identifier of 49 to 51.
    const Model models[] = {
        {20, 0x2041, Off, 256, false, true, I, 1, 0, true, false, 'a'},
        {21, 0x1041, Off, 256, false, true, X, 1, 0, true, false, 'b'},
        {22, 0x1041, Off, 256, false, true, X, 1, 0, true, false, 'b'},
        {26, 0x1041, Off, 256, false, true, X, 1, 0, true, false, 'b'},
        {31, 0x1041, Off, 256, false, true, X, 1, 0, true, false, 'b'},
        {43, 0x1041, Off, 256, false, true, X, 1, 0, true, false, 'i'},
        {44, 0x1041, Off, 256, false, true, X, 1, 0, true, false, 'i'},
        {27, 0x1041, Device, 256, false, true, X, 1, 0, true, false, 'c'},
        {28, 0x1041, On, 256, true, true, X, 1, 0, true, false, 'd'},
        {29, 0x1041, On, 256, true, true, X, 1, 0, true, false, 'd'},
        {30, 0x1041, On, 256, true, true, X, 1, 0, true, false, 'd'},
        {36, 0x1041, On, 256, true, true, X, 1, 0, true, false, 'f'},
        {37, 0x1041, On, 256, true, true, X, 1, 0, true, false, 'f'},
        {32, 0x2042, Off, 256, false, true, I, 1, 0, true, false, 'e'},
        {33, 0x2042, Off, 256, false, true, I, 1, 0, true, false, 'e'},
        {38, 0x2042, Off, 256, false, true, I, 1, 0, true, false, 'g'},
        {39, 0x2042, Off, 256, false, true, I, 1, 0, true, false, 'g'},
        {40, 0x2042, Off, 256, false, true, I, 1, 0, true, false, 'h'},
        {45, 0x1041, Off, 256, false, true, U, 1, 0, true, false, 'j'},
        {46, 0x1041, Off, 256, false, true, U, 1, 0, true, false, 'j'},
        {47, 0x1041, Off, 256, false, true, U, 1, 0, true, false, 'k'},
        {53, 0x1041, Off, 256, false, true, U, 1, 0, true, false, 'm'},
        {54, 0x1041, Off, 256, false, true, U, 1, 0, true, false, 'm'},
        {49, 0x1041, On, 512, true, false, U, 2, 0, false, true, 'l'},
        {50, 0x1041, On, 512, true, false, U, 2, 0, false, true, 'l'},
        {51, 0x1041, On, 512, true, false, U, 2, 0, false, true, 'l'},
        {52, 0, Off, 0, false, false, U, 2, 1, false, false, 'l'},
        {55, 0x1041, On, 512, true, false, U, 1, 0, false, false, 'n'},
        {56, 0x1041, On, 512, false, false, U, 1, 0, false, true, 'o'},
        {57, 0x1041, On, 512, false, false, U, 1, 0, false, true, 'p'},
        {60, 0x1041, On, 512, false, false, U, 1, 0, false, true, 's'},
        {58, 0x1041, Off, 0, false, true, X, 1, 0, true, false, 'q'},
        {59, 0x1041, On, 512, true, false, U, 1, 0, false, true, 'r'},
    };
    // Every board model of the table is listed.
    size_t boards = 0;
    for (const zpTProductEntry& row : zpUsb3ProductRows())
        boards += row.kind == 1 ? 1 : 0;
    // The loop below opens only the models listed above. This count makes a product row added
    // without a line in the list fail here instead of going untested.
    EXPECT_EQ(boards, std::size(models));

    // The two maps together check a one-to-one match: groupIds finds a group with two identifiers,
    // idGroups an identifier used by two groups.
    std::map<char, uint32_t> groupIds;
    std::map<uint32_t, char> idGroups;
    for (const Model& m : models)
    {
        for (const bool boardSaysSensors : {false, true})
        {
            // The suffix tells the two boards of a model apart, in the serial and in the trace:
            // P27S reports the sensors bit, P27N does not.
            const std::string serial = "P" + std::to_string(m.product) + (boardSaysSensors ? "S" : "N");
            SCOPED_TRACE(serial);
            zpTUsb3SimBoardOptions options;
            options.capabilities = boardSaysSensors ? 0x02 : 0x00;
            Plug(m.product, serial, options);
            auto device = Open(serial);
            ASSERT_TRUE(device);
            zpTDeviceInfo info{};
            ASSERT_EQ(device->GetDeviceInfo(&info), 0);
            zpTUsb3Info usb{};
            ASSERT_EQ(device->GetUsb3Implementation()->GetUsbInfo(usb), 0);

            EXPECT_EQ(info.productID, m.product);
            EXPECT_EQ(usb.configFormat, m.configFormat);
            // Model 27 expects 1 for P27S and 0 for P27N. A model marked On expects 1 for both,
            // and one marked Off expects 0 for both.
            const int sensors = m.capability == Device ? (boardSaysSensors ? 1 : 0)
                                : m.capability == On   ? 1
                                                       : 0;
            EXPECT_EQ(usb.sensorsPresent, sensors);
            EXPECT_EQ(info.flashFPGA.sectorCount, m.fpgaFlashSectors);
            // Sizes and user range are checked only where there is FPGA flash. With none,
            // maxUserSector could not be the count less one, as 0 - 1 wraps round in unsigned
            // arithmetic.
            if (m.fpgaFlashSectors != 0)
            {
                EXPECT_EQ(info.flashFPGA.sectorSize, 65536u);
                EXPECT_EQ(info.flashFPGA.pageSize, 256u);
                EXPECT_EQ(info.flashFPGA.minUserSector, 0u);
                // Sectors count from 0 and the whole FPGA flash is open to the user, so 512
                // sectors end at 511.
                EXPECT_EQ(info.flashFPGA.maxUserSector, m.fpgaFlashSectors - 1);
            }
            EXPECT_EQ(info.hasFMCEEPROM, m.fmcEeprom);
            EXPECT_EQ(info.hasResetProfiles, m.resetProfiles);
            EXPECT_EQ(info.fpgaVendor, m.vendor);
            EXPECT_EQ(info.interfaceCount, m.interfaceCount);
            EXPECT_EQ(info.interfaceIndex, m.interfaceIndex);
            EXPECT_EQ(info.configuresFromSystemFlash, m.fromSystemFlash);
            EXPECT_EQ(info.hasQuadConfigFlash, m.quadFlash);
            // The same for every model.
            for (const int32_t width : {info.wireWidth, info.triggerWidth, info.pipeWidth,
                                        info.registerAddressWidth, info.registerDataWidth})
                EXPECT_EQ(width, 32);
            EXPECT_FALSE(info.isPLL22150Supported);
            EXPECT_FALSE(info.isPLL22393Supported);
            EXPECT_EQ(info.flashSystem.sectorCount, 256u);
            EXPECT_EQ(info.flashSystem.sectorSize, 65536u);
            EXPECT_EQ(info.flashSystem.pageSize, 256u);
            EXPECT_EQ(info.flashSystem.minUserSector, 16u);
            EXPECT_EQ(info.flashSystem.maxUserSector, 255u);

            // emplace keeps an existing entry. The first model of a group stores its identifier
            // and later ones are compared with it: 21 stores the one for group b, then 22 has to
            // match.
            const auto [group, newGroup] = groupIds.emplace(m.hostInterfaceGroup, usb.hostInterfaceId);
            EXPECT_EQ(group->second, usb.hostInterfaceId) << "differs within group " << m.hostInterfaceGroup;
            // The same in reverse: an identifier already stored under another group keeps that
            // group's letter, and the comparison fails.
            const auto [id, newId] = idGroups.emplace(usb.hostInterfaceId, m.hostInterfaceGroup);
            EXPECT_EQ(id->second, m.hostInterfaceGroup) << "shared with group " << id->second;
            // Leaves one board at a time on the bus; 33 models opened twice would otherwise pile
            // up 66.
            m_bus.Unplug(board_);
        }
    }
}

TEST_F(Usb3Test, AHostInterfaceWithAWrongMarkerOrIdIsNotTakenForOne)
{
    struct Case
    {
        const char* serial;
        // An empty optional leaves the simulated board's own value in place.
        std::optional<uint32_t> marker, id;
        bool enabled;
    };
    // The first row is the control with nothing changed. The other two spoil one value each, so
    // that each check is shown to work without the other.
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
        // A host interface that is not recognised does not make the open fail; the board opens and
        // only reports itself as not enabled.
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
    // Two limits are covered. From 1.5 on, the information request asks for 64 bytes instead of 1;
    // from 1.7 on, a single B0 OUT replaces the three pipe resets. Version 1.6 lies between them
    // and so has the resets together with the long request.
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
        // Cleared after plugging, so that the trail starts with the first request of the open.
        ClearLog();
        // Uses the implementation directly, not the fixture's Open, because attaching a device
        // object sends further requests that would lengthen the trail.
        auto impl = std::make_unique<zpCUsb3Tavrel>();
        ASSERT_EQ(impl->OpenBySerial(serial), 0) << serial;
        EXPECT_EQ(RequestTrail(), c.handshake) << serial;
        // From 1.7 on there are two B0 requests, OUT and then IN. The last one is the read whose
        // length is meant.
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
    // B1 is the last request of the handshake, so everything before it has already succeeded when
    // the stall comes.
    m_bus.InjectFault(board_, {zpSim::TransferKind::ControlIn, zpSim::FaultKind::Stall, 0xB1});
    zpCUsb3Tavrel impl;
    EXPECT_EQ(impl.OpenBySerial("SIM0000001"), -1);
    // An error from OpenBySerial does not mean that the board is closed: the handle is still held,
    // so callers have to check the return value and not IsOpen alone.
    EXPECT_TRUE(impl.IsOpen());
}

TEST_F(Usb3Test, CountsThePresentBoardsOfTheKind)
{
    // Plugged in the opposite order to the product table, so that a listing in order of plugging
    // would fail below.
    Plug(ZP_PRODUCT_QB4100K160T, "SIM0000001");
    Plug(ZP_PRODUCT_QM4100, "SIM0000002");
    zpCUsb3Tavrel impl;
    ASSERT_EQ(impl.GetDeviceCount(), 2);
    // Listed row by row of the product table: QM4100 comes before the QB4100.
    EXPECT_EQ(impl.GetEnumeratedModel(0), uint32_t(ZP_PRODUCT_QM4100));
    EXPECT_EQ(impl.GetEnumeratedSerial(1), "SIM0000001");
}

} // namespace
