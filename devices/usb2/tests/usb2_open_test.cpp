// Opening USB 2.0 boards: the information step by product and firmware generation, the device
// ID in the EEPROM, custom devices, enumeration and a board that goes away.
#include "usb2fixture.h"

#include "zpProductTables.h"

#include <map>

namespace
{

class Usb2OpenTest : public Usb2Test
{
};

// Opens each product with a given firmware and compares the public record and the product
// information with the table. Firmware versions are chosen around the points where behaviour
// changes.
TEST_F(Usb2OpenTest, TheInformationStepFollowsProductAndFirmware)
{
    struct Case
    {
        int32_t product;
        uint8_t major, minor;
        // The speed the simulated board runs at; usbSpeed further down is what the record should
        // report, which can be unknown even for a high-speed board.
        uint8_t speed;
        int32_t width;
        bool pll22150, pll22393;
        bool endpointRequests;
        bool block;
        int32_t usbSpeed;
        uint32_t signatureLength;
        bool direct;
        uint32_t flashSectors;
    };
    using P = zpPlatform::UsbSpeed;
    // The first two pairs differ only in firmware: endpoint requests appear between 1.4 and 1.5 on
    // the QB1100V1 and between 2.1 and 2.2 on the QB1100V2. Rows without block transfers expect an
    // unknown speed, as that firmware is never asked for it.
    const std::vector<Case> cases = {
        {ZP_PRODUCT_QB1100V1, 1, 4, P::USB_SPEED_HIGH, 8, true, false, false, false, ZP_USBSPEED_UNKNOWN, 1,
         false, 0},
        {ZP_PRODUCT_QB1100V1, 1, 5, P::USB_SPEED_HIGH, 8, true, false, true, false, ZP_USBSPEED_UNKNOWN, 1,
         false, 0},
        {ZP_PRODUCT_QB1100V2, 2, 1, P::USB_SPEED_HIGH, 16, true, false, false, false, ZP_USBSPEED_UNKNOWN, 2,
         false, 0},
        {ZP_PRODUCT_QB1100V2, 2, 2, P::USB_SPEED_HIGH, 16, true, false, true, false, ZP_USBSPEED_UNKNOWN, 2,
         false, 0},
        {ZP_PRODUCT_QB1200, 3, 0, P::USB_SPEED_HIGH, 16, false, true, true, true, ZP_USBSPEED_HIGH, 2, false,
         0},
        {ZP_PRODUCT_QB1300, 2, 4, P::USB_SPEED_HIGH, 16, true, false, true, false, ZP_USBSPEED_UNKNOWN, 2,
         false, 8},
        {ZP_PRODUCT_QB1100CL, 3, 0, P::USB_SPEED_HIGH, 16, true, false, true, false, ZP_USBSPEED_UNKNOWN, 2,
         false, 0},
        {ZP_PRODUCT_QB3300LX45, 3, 1, P::USB_SPEED_FULL, 16, false, true, true, true, ZP_USBSPEED_FULL, 2,
         true, 64},
        {ZP_PRODUCT_QB2100, 2, 0, P::USB_SPEED_HIGH, 16, false, false, true, false, ZP_USBSPEED_UNKNOWN, 2,
         true, 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(zpCTavrel::GetBoardModelString(c.product) + " firmware " + std::to_string(c.major) +
                     "." + std::to_string(c.minor));
        // The options are kept in a variable because the device ID set here, different for each
        // product, is compared with the record later.
        zpTUsb2SimBoardOptions options = Firmware(c.major, c.minor);
        options.speed = c.speed;
        options.deviceId = "Board " + std::to_string(c.product);
        const zpSim::BoardId board = Plug(c.product, options);
        std::unique_ptr<zpCTavrel> device = Open();
        ASSERT_TRUE(device && device->IsOpen());

        zpTDeviceInfo info{};
        ASSERT_EQ(device->GetDeviceInfo(&info), 0);
        EXPECT_EQ(info.productID, c.product);
        EXPECT_EQ(info.deviceInterface, ZP_INTERFACE_USB2);
        EXPECT_EQ(info.fpgaVendor, zpFPGAVENDOR_XILINX);
        EXPECT_EQ(info.deviceMajorVersion, c.major);
        EXPECT_EQ(info.deviceMinorVersion, c.minor);
        EXPECT_STREQ(info.serialNumber, "SIM2000001");
        EXPECT_STREQ(info.deviceID, options.deviceId.c_str());
        EXPECT_EQ(info.wireWidth, c.width);
        EXPECT_EQ(info.triggerWidth, c.width);
        EXPECT_EQ(info.pipeWidth, c.width);
        EXPECT_EQ(device->GetWireWidth(), c.width);
        EXPECT_EQ(info.isPLL22150Supported, c.pll22150);
        EXPECT_EQ(info.isPLL22393Supported, c.pll22393);
        EXPECT_EQ(info.usbSpeed, c.usbSpeed);
        EXPECT_EQ(info.flashFPGA.sectorCount, c.flashSectors);
        EXPECT_EQ(info.flashSystem.sectorCount, 0u);
        EXPECT_EQ(usb2->IsBlockTransferCapable(), c.block);
        zpTUsb2ProductInfo product{};
        ASSERT_EQ(usb2->GetProductInfo(product), 0);
        EXPECT_EQ(product.hasEndpointRequests, c.endpointRequests);
        EXPECT_EQ(product.signatureLength, c.signatureLength);
        EXPECT_EQ(product.directConfigurationData, c.direct);
        EXPECT_EQ(product.deviceIdEepromAddress, 0x1FD0u);
        // The speed is asked only of firmware with block transfers.
        EXPECT_EQ(Requests(0xB9).size(), c.block ? 1u : 0u);
        device.reset();
        m_bus.Unplug(board);
        // The B9 count is taken over the log since opening, so the log is emptied for the next
        // board.
        ClearLog();
    }
}

// The fixed properties of every USB 2.0 model, as the product documentation lists them, on
// firmware 3.0 (block transfers, and the first 8-bit model still without endpoint requests).
TEST_F(Usb2OpenTest, EveryModelIsOpenedWithItsOwnProperties)
{
    struct Model
    {
        int32_t product;
        int32_t width;
        int chip; // 0 none, 22150 or 22393
        uint32_t signatureLength;
        // Only a label: models with the same letter must share a signature and models with
        // different letters must not. The signature values themselves aren't written down in this
        // test.
        char signatureGroup;
        bool direct;
        uint32_t flashSectors; // 0: none
        bool endpointRequests;
        bool block;
    };
    // Products 5 and 9 have no block transfers even on firmware 3.0, so that ability depends on
    // the product as well as on the version. Product 1 is the only one with 8-bit wires and a
    // one-byte signature.
    const Model models[] = {
        {1, 8, 22150, 1, 'A', false, 0, false, true},  {2, 16, 22150, 2, 'B', false, 0, true, true},
        {3, 16, 22393, 2, 'B', false, 0, true, true},  {6, 16, 22393, 2, 'B', false, 0, true, true},
        {7, 16, 22393, 2, 'B', false, 0, true, true},  {4, 16, 22150, 2, 'B', false, 8, true, true},
        {5, 16, 22150, 2, 'B', false, 0, true, false}, {9, 16, 22150, 2, 'B', false, 0, true, false},
        {8, 16, 22150, 2, 'B', false, 0, true, true},  {10, 16, 0, 2, 'B', true, 64, true, true},
        {19, 16, 0, 2, 'B', true, 64, true, true},     {12, 16, 22150, 2, 'B', true, 64, true, true},
        {13, 16, 22393, 2, 'C', true, 64, true, true}, {14, 16, 22393, 2, 'C', true, 64, true, true},
        {16, 16, 0, 2, 'C', true, 0, true, true},      {17, 16, 0, 2, 'C', true, 0, true, true},
        {18, 16, 0, 2, 'C', true, 0, true, true},      {25, 16, 22150, 2, 'C', true, 0, true, true},
        {34, 16, 22150, 2, 'C', true, 64, true, true}, {35, 16, 22150, 2, 'C', true, 64, true, true},
        {41, 16, 0, 2, 'C', true, 64, true, true},     {42, 16, 0, 2, 'C', true, 64, true, true},
    };
    // Counts the product table's rows of kind 1 and compares them with the 22 models above, so a
    // board added to the product table fails here until it gets a row.
    size_t boards = 0;
    for (const zpTProductEntry& row : FX2Products())
        boards += row.kind == 1 ? 1 : 0;
    EXPECT_EQ(boards, std::size(models));

    // Two maps, one for each direction: the first finds a signature that varies within a group,
    // the second finds one shared between groups. Either alone would miss the other mistake.
    std::map<char, uint32_t> signatures;
    std::map<uint32_t, char> groups;
    for (const Model& m : models)
    {
        SCOPED_TRACE(zpCTavrel::GetBoardModelString(m.product));
        const zpSim::BoardId board = Plug(m.product, Firmware(3, 0));
        std::unique_ptr<zpCTavrel> device = Open();
        ASSERT_TRUE(device && device->IsOpen());
        zpTDeviceInfo info{};
        ASSERT_EQ(device->GetDeviceInfo(&info), 0);
        zpTUsb2ProductInfo product{};
        ASSERT_EQ(usb2->GetProductInfo(product), 0);

        EXPECT_EQ(info.productID, m.product);
        EXPECT_EQ(info.wireWidth, m.width);
        EXPECT_EQ(info.triggerWidth, m.width);
        EXPECT_EQ(info.pipeWidth, m.width);
        EXPECT_EQ(info.isPLL22150Supported, m.chip == 22150);
        EXPECT_EQ(info.isPLL22393Supported, m.chip == 22393);
        // Zero stands for no clock chip; otherwise the address follows from the chip model alone.
        EXPECT_EQ(product.pllEepromAddress, m.chip == 22150 ? 0x1FF0u : m.chip == 22393 ? 0x1FA0u : 0u);
        EXPECT_EQ(product.signatureLength, m.signatureLength);
        EXPECT_EQ(product.directConfigurationData, m.direct);
        EXPECT_EQ(product.hasEndpointRequests, m.endpointRequests);
        EXPECT_EQ(usb2->IsBlockTransferCapable(), m.block);
        EXPECT_EQ(info.flashFPGA.sectorCount, m.flashSectors);
        // Skipped for models without flash, where flashSectors - 1 would wrap round to 4294967295.
        // With 64 sectors the last user sector is 63.
        if (m.flashSectors != 0)
        {
            EXPECT_EQ(info.flashFPGA.sectorSize, 65536u);
            EXPECT_EQ(info.flashFPGA.pageSize, 256u);
            EXPECT_EQ(info.flashFPGA.minUserSector, 0u);
            EXPECT_EQ(info.flashFPGA.maxUserSector, m.flashSectors - 1);
        }
        // The same for every model.
        EXPECT_EQ(info.fpgaVendor, zpFPGAVENDOR_XILINX);
        EXPECT_EQ(product.deviceIdEepromAddress, 0x1FD0u);
        EXPECT_EQ(info.flashSystem.sectorCount, 0u);
        EXPECT_EQ(info.flashSystem.sectorSize, 0u);

        // emplace keeps an existing entry and returns it, so the first model of a group records
        // the signature and each later one is compared with it.
        const auto [group, newGroup] = signatures.emplace(m.signatureGroup, product.signature);
        EXPECT_EQ(group->second, product.signature) << "differs within group " << m.signatureGroup;
        const auto [signature, newSignature] = groups.emplace(product.signature, m.signatureGroup);
        EXPECT_EQ(signature->second, m.signatureGroup) << "shared with group " << signature->second;
        device.reset();
        m_bus.Unplug(board);
    }
}

TEST_F(Usb2OpenTest, TheDeviceIdIsRead33BytesAndWritten32)
{
    zpTUsb2SimBoardOptions options;
    // Exactly 32 characters, so the stored field has no room for a terminator and the text fills
    // it completely.
    options.deviceId = "An identification of 32 letters!";
    Plug(ZP_PRODUCT_QB3300LX45, options);
    std::unique_ptr<zpCTavrel> device = Open();
    ASSERT_TRUE(device);
    // The log hasn't been cleared since opening, so this single B0 request is the read made by the
    // information step.
    const auto reads = Requests(0xB0);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(Describe(reads[0]), "B0 IN 1FD0 0000 33");
    zpTDeviceInfo info{};
    device->GetDeviceInfo(&info);
    EXPECT_STREQ(info.deviceID, "An identification of 32 letters!") << "the 33rd byte is the terminator";

    ClearLog();
    // Longer than the field: the first 32 characters are sent and the rest is dropped. The record
    // shows the cut name too, not the one passed in.
    ASSERT_EQ(device->SetDeviceID("A name much longer than the thirty-two bytes of the field"), 0);
    const auto writes = Requests(0xB0);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(Describe(writes[0]), "B0 OUT 1FD0 0000 32");
    EXPECT_EQ(std::string(writes[0].data.begin(), writes[0].data.end()), "A name much longer than the thir");
    device->GetDeviceInfo(&info);
    EXPECT_STREQ(info.deviceID, "A name much longer than the thir");

    ASSERT_EQ(device->SetDeviceID("Short"), 0);
    // The field runs from 0x1FD0 up to but not including 0x1FF0, where the image of a 22150 chip
    // begins on boards that have one. It still held a 32-character name, so the 27 bytes after
    // "Short" are zero only if the write cleared them.
    const Bytes stored(firmware->Eeprom().begin() + 0x1FD0, firmware->Eeprom().begin() + 0x1FF0);
    Bytes expected(32, 0);
    std::copy_n("Short", 5, expected.begin());
    EXPECT_EQ(stored, expected) << "the whole field is written, zero-padded";

    // The write is refused after a successful one, so a record updated before the transfer
    // succeeded would now show "Lost".
    m_bus.InjectFault(board_, {zpSim::TransferKind::ControlOut, zpSim::FaultKind::Stall, 0xB0});
    EXPECT_EQ(device->SetDeviceID("Lost"), -1);
    device->GetDeviceInfo(&info);
    EXPECT_STREQ(info.deviceID, "Short") << "a refused ID stays out of the record";
}

TEST_F(Usb2OpenTest, AFailedInformationStepOpensNothingUsable)
{
    Plug(ZP_PRODUCT_QB3300LX45);
    // B0 is the request that reads the device ID during opening, so the board is found but its
    // information step can't finish.
    m_bus.InjectFault(board_, {zpSim::TransferKind::ControlIn, zpSim::FaultKind::Stall, 0xB0});
    // The implementation is used directly because OpenBySerial returns the code. It is -1 both for
    // a failed information step and for a serial that isn't there.
    zpCUsbTavrel impl;
    EXPECT_EQ(impl.OpenBySerial("SIM2000001"), -1);
    EXPECT_EQ(impl.OpenBySerial("NOSUCHONE"), -1);
}

// A custom device takes its name, product number and USB IDs from the match entry, and its
// hardware properties from the built-in product named as its base.
TEST_F(Usb2OpenTest, ACustomDeviceOfABuiltInBaseReportsItsOwnIdentity)
{
    zpTDeviceMatchInfo match{};
    std::snprintf(match.productName, sizeof match.productName, "Lab board 13");
    match.productBaseID = ZP_PRODUCT_QB3300LX45;
    match.productID = ZP_PRODUCT_OEM_START + 14;
    match.usbVID = 0x2F1D;
    match.usbPID = 0x0500;
    ASSERT_EQ(zpCTavrel::AddCustomDevice(match), 0);

    // Created after the registration, so its table includes the custom device, which comes after
    // the built-in rows as the last of 24 entries.
    zpCUsbTavrel probe;
    ASSERT_EQ(probe.GetProbeTable().size(), 24u);
    EXPECT_EQ(probe.GetProbeTable().back().match.usbPID, 0x0500u);

    Plug(match.productID);
    std::unique_ptr<zpCTavrel> device = Open();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetBoardModel(), match.productID);
    zpTDeviceInfo info{};
    device->GetDeviceInfo(&info);
    EXPECT_STREQ(info.productName, "Lab board 13");
    EXPECT_TRUE(info.isPLL22393Supported);
    zpTUsb2ProductInfo product{};
    usb2->GetProductInfo(product);
    // The address belongs to the QB3300-LX45's 22393 chip, so the properties were looked up by the
    // base ID and not by the custom product number.
    EXPECT_EQ(product.pllEepromAddress, 0x1FA0u);
}

TEST_F(Usb2OpenTest, EnumerationListsTheBoardsRowByRow)
{
    // Plugged in the opposite order to the expected result, so the list has to follow the product
    // table and not the order of arrival.
    Plug(ZP_PRODUCT_QB3300LX45, {}, "SIM2000003");
    Plug(ZP_PRODUCT_QB1100V1, {}, "SIM2000004");
    zpCUsbTavrel impl;
    ASSERT_EQ(impl.GetDeviceCount(), 2);
    EXPECT_EQ(impl.GetEnumeratedModel(0), uint32_t(ZP_PRODUCT_QB1100V1));
    EXPECT_EQ(impl.GetEnumeratedSerial(0), "SIM2000004");
    EXPECT_EQ(impl.GetEnumeratedModel(1), uint32_t(ZP_PRODUCT_QB3300LX45));
}

// The board goes away while the connection object lives on. Most calls then answer -8, but pipes
// answer -15 and wire updates still answer 0, so callers can't detect the loss from a wire update.
TEST_F(Usb2OpenTest, AnUnpluggedBoardAnswersNotOpenAndPipesUnsupported)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen();
    EXPECT_EQ(usb2->CheckConnection(), 0);
    m_bus.Unplug(board_);
    // Holds as soon as either object reports that it is closed; it doesn't require both to.
    EXPECT_FALSE(device->IsOpen() && usb2->IsOpen());
    EXPECT_EQ(usb2->CheckConnection(), -8);
    EXPECT_EQ(device->SetDeviceID("x"), -8);
    EXPECT_EQ(usb2->ClearFPGAConfiguration(), -8);
    zpCPLL22393 pll;
    EXPECT_EQ(device->GetPLL22393Configuration(pll), -8);
    // A null buffer gives -20 on an open board; here the answer is -8, so the connection is
    // checked before the arguments.
    EXPECT_EQ(usb2->ReadI2C(0x20, 1, nullptr), -8);
    Bytes data(64);
    EXPECT_EQ(device->ReadFromPipeOut(0xA0, 64, data.data()), -15);
    EXPECT_EQ(device->UpdateWireOuts(), 0) << "wires report success even so";
    EXPECT_EQ(usb2->GetSerialNumber(), "");
    EXPECT_FALSE(device->IsTavrelEnabled());
}

// The flag starts as true on a new connection and is kept on the host: changing it in either
// direction sends the board nothing and leaves the last error code at 0.
TEST_F(Usb2OpenTest, AsynchronousTransfersAreAFlagOfTheConnection)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen();
    EXPECT_TRUE(usb2->GetAsynchronousTransfers());
    device->EnableAsynchronousTransfers(false);
    EXPECT_FALSE(usb2->GetAsynchronousTransfers());
    EXPECT_EQ(device->GetLastErrorCode(), 0);
    device->EnableAsynchronousTransfers(true);
    EXPECT_TRUE(usb2->GetAsynchronousTransfers());
    EXPECT_TRUE(Traffic().empty()) << "the flag changes no transfer";
}

} // namespace
