// Opening a TRX board: the handshake, the settings that choose the user FPGA's configuration mode
// and speed, the link FPGA's configuration from the built-in image, and what a failed link leaves.
#include "trxfixture.h"

#include "zpTrxLinkImage.h"
#include "zpTrxProducts.h"

#include <algorithm>

namespace
{

using zpSim::TransferKind;

// Follows one board from plugging to the open device and compares what the device reports with
// three sources: the options given here, the fixed TRX properties and the answers of the link
// FPGA.
TEST_F(TrxTest, OpensAndDescribesTheBoard)
{
    zpTTrxSimBoardOptions options;
    options.deviceId = "Bench TRX";
    PlugTrx("SIMTRX0001", options);
    auto device = OpenTrx();
    ASSERT_TRUE(device && device->IsOpen());
    // The link's result is kept apart from the open state: a device can be open although its link
    // FPGA failed, so both are checked.
    EXPECT_EQ(impl->LinkConfigurationResult(), 0);
    EXPECT_FALSE(device->GetUsb3Implementation());
    EXPECT_TRUE(device->GetUsb3BaseImplementation());

    zpTDeviceInfo info{};
    ASSERT_EQ(device->GetDeviceInfo(&info), 0);
    EXPECT_EQ(info.productID, ZP_PRODUCT_TRXBARE);
    EXPECT_STREQ(info.productName, "Bare TRX");
    EXPECT_STREQ(info.deviceID, "Bench TRX");
    EXPECT_EQ(info.usbSpeed, ZP_USBSPEED_SUPER);
    EXPECT_EQ(info.wireWidth, 32);
    EXPECT_TRUE(info.hasResetProfiles);
    EXPECT_FALSE(info.configuresFromSystemFlash);
    EXPECT_EQ(info.flashSystem.minUserSector, 16u);
    EXPECT_EQ(info.flashSystem.maxUserSector, 255u);
    // zpApplyTrxProductProperties value-initialises this layout, so a sector count of zero stands
    // for no FPGA flash.
    EXPECT_EQ(info.flashFPGA.sectorCount, 0u);
    // The cached flag stays false: the link is what decides.
    EXPECT_FALSE(info.isTavrelEnabled);

    zpTTRXInfo trxInfo{};
    ASSERT_EQ(impl->GetTRXInfo(trxInfo), 0);
    EXPECT_EQ(trxInfo.configFormat, 0x1041u);
    EXPECT_EQ(trxInfo.hostInterfaceId, ZP_TRX_LINK_HOST_INTERFACE_ID);
    EXPECT_EQ(trxInfo.hasDeviceSettings, 1);
    EXPECT_EQ(trxInfo.hasSensors, 0);
    EXPECT_EQ(trxInfo.linkInterfacePresent, 1);
    EXPECT_EQ(trxInfo.linkInterfaceMajorVersion, 2u);
    EXPECT_EQ(trxInfo.linkInterfaceMinorVersion, 1u);
    EXPECT_TRUE(impl->HasDeviceSettings());
    EXPECT_FALSE(impl->HasCapabilityFlag());

    zpTUSBIdentifiers ids{};
    ASSERT_EQ(device->GetUSBIdentifiers(ids), 0);
    EXPECT_EQ(ids.vendorID, 0x2F1D);
    EXPECT_EQ(ids.productID, 0x0135);
    EXPECT_EQ(ids.settingsFlag, 1);
    EXPECT_EQ(ids.capabilityFlag, 0);
}

// Checks the opening's traffic from the 4096-byte header through the bulk data to the first
// requests after it, and that the board recovers the original image from the expanded bytes.
TEST_F(TrxTest, TheBuiltInImageGoesToTheLinkFpgaExpandedAndComesBackWhole)
{
    PlugTrx();
    auto device = OpenTrx();
    ASSERT_TRUE(device);

    const std::span<const uint8_t> image = zpTrxLinkImage();
    ASSERT_EQ(image.size(), 1100037u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), zpSim::LinkImage().begin(), zpSim::LinkImage().end()));
    // The board undid the expansion and took the image as its own.
    EXPECT_EQ(trx->LinkLoads(), 1u);
    EXPECT_EQ(trx->LastLinkData(), zpSim::LinkImage());

    const Transfers headers = Requests(0xC0);
    const zpSim::LoggedTransfer header = At(headers, 0);
    EXPECT_FALSE(header.setup.IsIn());
    EXPECT_EQ(header.setup.value, 1);
    EXPECT_EQ(header.setup.index, 0x8000);
    ASSERT_EQ(header.data.size(), 4096u);
    EXPECT_EQ(WordAt(header.data, 0), 0xBE097C3Du);
    // The header announces the expanded length, not the image's own: 4 * 1100037 = 4400148 bytes.
    EXPECT_EQ(WordAt(header.data, 8), 4u * 1100037u);
    EXPECT_TRUE(std::all_of(header.data.begin() + 12, header.data.end(), [](uint8_t b) { return b == 0; }));

    // 32768 image bytes a chunk, each byte on the second of four lanes.
    const Transfers chunks = Bulk(TransferKind::BulkOut, 0x01);
    // 33 full chunks carry 33 * 32768 = 1081344 image bytes, and the 34th carries the remaining
    // 18693, which are 74772 bytes on the wire.
    ASSERT_EQ(chunks.size(), 34u);
    uint64_t total = 0;
    for (const auto& chunk : chunks)
        total += chunk.data.size();
    EXPECT_EQ(total, 4u * 1100037u);
    const std::vector<uint8_t> chunk0 = At(chunks, 0).data;
    ASSERT_EQ(chunk0.size(), 131072u);
    const std::vector<uint8_t> first(chunk0.begin(), chunk0.begin() + 8);
    EXPECT_EQ(first, (std::vector<uint8_t>{0, image[0], 0, 0, 0, image[1], 0, 0}));

    // Then the status (3 bytes at index 0), the link's host interface and its wire-ins.
    const std::vector<Sent> after = VendorTraffic({0xC0, 0xC1, 0xC2});
    // Entry 0 is the header already checked above. The size is asserted first because the lines
    // below index up to entry 3.
    ASSERT_GE(after.size(), 4u);
    EXPECT_EQ(after[1], (Sent{0xC0, true, 0, 0, 3}));
    EXPECT_EQ(after[2], (Sent{0xC1, true, 0, 0, 64}));
    EXPECT_EQ(after[3], (Sent{0xC2, true, 1, 0x8000, 128}));
}

// Shows that the simulated link FPGA compares the whole load with the built-in image, so a device
// that sends wrong or wrongly expanded data cannot pass the other tests by luck.
TEST_F(TrxTest, TheLinkFpgaTakesOnlyTheBuiltInImage)
{
    // Straight to the board's firmware: a header, the wire bytes, the status.
    auto load = [](zpSim::TrxFirmware& board, const std::vector<uint8_t>& wire)
    {
        // The header carries the marker at offset 0 and the wire length at offset 8. The result is
        // byte 1 of the status: 0x10 for the accepted image, 0 for a refused one, and -1 when the
        // header itself is stalled.
        std::vector<uint8_t> header(4096, 0);
        zpPutLE32(header.data(), 0xBE097C3D);
        zpPutLE32(header.data() + 8, static_cast<uint32_t>(wire.size()));
        if (board.ControlOut(0xC0, 1, 0x8000, header) != zpSim::UsbOutcome::Ok)
            return -1;
        size_t moved = 0;
        board.BulkOut(0x01, wire, moved);
        std::array<uint8_t, 3> status{};
        board.ControlIn(0xC0, 0, 0, status, moved);
        return int(status[1]);
    };
    // Puts each image byte on the second of four lanes, as the device does: image byte 2 lands at
    // wire offset 4 * 2 + 1 = 9, and offsets 8, 10 and 11 stay zero.
    auto expand = [](const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> wire(bytes.size() * 4, 0);
        for (size_t i = 0; i < bytes.size(); ++i)
            wire[4 * i + 1] = bytes[i];
        return wire;
    };
    std::vector<uint8_t> flipped = zpSim::LinkImage();
    flipped[600000] ^= 0x01;
    std::vector<uint8_t> otherLane = expand(zpSim::LinkImage());
    // Offset 8 is the first lane of image byte 2. The image bytes themselves are all in place, so
    // only the stray byte can cause the refusal.
    otherLane[8] = 0x01;
    std::vector<uint8_t> whole = expand(zpSim::LinkImage());
    std::vector<uint8_t> sixteen(4096, 0);
    zpPutLE32(sixteen.data(), 0xBE097C3D);
    zpPutLE32(sixteen.data() + 8, 16);
    sixteen[100] = 1; // a reset profile: the link FPGA takes none

    // One board takes all the loads in turn, the good image last. This also shows that a refused
    // load does not keep a later one from succeeding.
    zpSim::TrxFirmware board({});
    EXPECT_EQ(load(board, expand(zpSim::BuildSimBitstream(zpSim::SimDesign{}))), 0) << "a user design";
    EXPECT_EQ(load(board, expand(flipped)), 0) << "one bit off";
    EXPECT_EQ(load(board, otherLane), 0) << "a byte on another lane";
    EXPECT_FALSE(board.LinkConfigured());
    EXPECT_EQ(board.ControlOut(0xC0, 1, 0, std::vector<uint8_t>(sixteen.begin(), sixteen.end())),
              zpSim::UsbOutcome::Stall)
        << "the header goes to the link FPGA's address space";
    EXPECT_EQ(board.ControlOut(0xC0, 1, 0x8000, sixteen), zpSim::UsbOutcome::Stall);
    EXPECT_EQ(load(board, whole), 0x10);
    EXPECT_TRUE(board.LinkConfigured());
    // The three refused loads are not counted, so the count is 1 and not 4.
    EXPECT_EQ(board.LinkLoads(), 1u);
}

TEST_F(TrxTest, TheLinkFpgasHostInterfaceAnswersAtIndexZero)
{
    // Index 0 is the user FPGA's everywhere else; this one request belongs to the link FPGA, which
    // answers it even while the user FPGA holds no design.
    PlugTrx();
    auto device = OpenTrx();
    ASSERT_TRUE(device);
    // Guards the point of the test: with a user design loaded, an answer at index 0 would not show
    // which FPGA gave it.
    ASSERT_FALSE(trx->UserConfigured());

    std::array<uint8_t, 64> reply{};
    size_t got = 0;
    // The request goes to the firmware object itself, not through the device, so the stalled
    // request at 0x8000 below is not part of the traffic checked at the end.
    ASSERT_EQ(trx->ControlIn(0xC1, 0, 0, reply, got), zpSim::UsbOutcome::Ok);
    EXPECT_EQ(got, 64u);
    EXPECT_EQ(zpGetLE32(reply.data()), ZP_USB3_HOST_INTERFACE_MARKER);
    EXPECT_EQ(zpGetLE32(reply.data() + 4), ZP_TRX_LINK_HOST_INTERFACE_ID);
    EXPECT_EQ(reply[8], 0x21);
    EXPECT_EQ(trx->ControlIn(0xC1, 0, 0x8000, reply, got), zpSim::UsbOutcome::Stall);

    // And the device asks there.
    for (const Sent& s : VendorTraffic({0xC1}))
        EXPECT_EQ(s.index, 0) << s;
}

// Follows each pair of settings from the controller's store through the device's reading of them
// to the link wire-ins and to what the board's user FPGA was configured with.
TEST_F(TrxTest, ModeAndSpeedSettingsChooseTheLinkWireIns)
{
    struct Case
    {
        std::optional<uint32_t> mode, speed;
        // The wire-in values expected for the settings. Modes 0, 1 and 2 become 8, 4 and 2, and
        // other modes or an unset one become 8. Speeds 0 to 4 go out unchanged, and larger ones
        // become 0.
        uint32_t modeCode, speedWire;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 8, 0},
        {0, 0, 8, 0},
        {1, 4, 4, 4},
        {2, 3, 2, 3},
        {3, 5, 8, 0}, // out of range: taken as 0
        {7, 0xFFFFFFFF, 8, 0},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        // A serial of its own for each case, MODE0 to MODE5, so that opening by serial finds the
        // board with this case's settings.
        const std::string serial = "MODE" + std::to_string(n++);
        zpTTrxSimBoardOptions options;
        options.configMode = c.mode;
        options.configSpeed = c.speed;
        auto device = OpenConfigured(serial, options);
        ASSERT_TRUE(device) << serial;
        zpTTRXInfo info{};
        ASSERT_EQ(impl->GetTRXInfo(info), 0);
        // The information reports the mode as the setting's number, not as the wire code, so the
        // code is mapped back: 8 to 0, 4 to 1, 2 to 2. An out-of-range setting such as 7 is
        // therefore reported as 0.
        EXPECT_EQ(info.configMode, c.modeCode == 8 ? 0u : c.modeCode == 4 ? 1u : 2u) << serial;
        EXPECT_EQ(info.configSpeed, c.speedWire) << serial;

        // The settings were read with the integer read of the named settings.
        const std::vector<Sent> reads = VendorTraffic({0xBB});
        // Exactly two reads: one for the mode, then one for the speed.
        ASSERT_EQ(reads.size(), 2u) << serial;
        EXPECT_EQ(reads[0], (Sent{0xBB, true, 0x57A1, 0x0001, 8})) << serial;
        EXPECT_EQ(reads[1], (Sent{0xBB, true, 0x57B1, 0x0001, 8})) << serial;

        // The link's wire-ins 0x00 and 0x01 as written before the start trigger.
        const Transfers writes = Requests(0xC2);
        // The same request also serves reads and the user FPGA's wire-ins, so the search takes the
        // first write to the link's address space.
        const auto link = std::find_if(writes.begin(), writes.end(),
                                       [](const zpSim::LoggedTransfer& t)
                                       { return !t.setup.IsIn() && t.setup.index == 0x8000; });
        // Must stop the test here, since the lines below dereference the iterator.
        ASSERT_NE(link, writes.end()) << serial;
        EXPECT_EQ(WordAt(link->data, 0), c.modeCode) << serial;
        EXPECT_EQ(WordAt(link->data, 4), c.speedWire) << serial;
        EXPECT_EQ(trx->UserConfigMode(), c.modeCode) << serial;
        EXPECT_EQ(trx->UserConfigSpeed(), c.speedWire) << serial;
        // The device's own copy of the link wire-ins has to match what was sent.
        EXPECT_EQ(impl->LinkShadowWireIns()[0], c.modeCode) << serial;
    }
}

// Breaks the link's configuration in two ways and checks that the device still opens with a
// warning, that user transfers are refused without reaching an FPGA, and that the controller's
// services go on working.
TEST_F(TrxTest, AFailedLinkLeavesTheDeviceOpenWithUserTransfersRefused)
{
    struct Case
    {
        const char* serial;
        // A callable rather than a ready fault, because board_ is known only once the case's board
        // has been plugged.
        std::function<void()> fault;
        int32_t linkResult;
        const char* logged;
    };
    const std::vector<Case> cases = {
        // The image stops half-way: the link FPGA stays busy.
        {"LINKCUT",
         [&]
         {
             // The skip lets ten of the 34 chunks through and stalls the next. The link FPGA has
             // then received 10 * 131072 = 1310720 of the 4400148 bytes its header announced.
             m_bus.InjectFault(
                 board_,
                 {.kind = TransferKind::BulkOut, .fault = zpSim::FaultKind::Stall, .pipe = 0x01, .skip = 10});
         },
         -2, "Transfer timed out"},
        // The header never arrived: the link FPGA is not configuring at all.
        {"LINKHEAD",
         [&]
         {
             m_bus.InjectFault(
                 board_,
                 {.kind = TransferKind::ControlOut, .fault = zpSim::FaultKind::Stall, .request = 0xC0});
         },
         -3, "DONE not high"},
    };
    for (const Case& c : cases)
    {
        PlugTrx(c.serial);
        // Has to come after the plug, which sets board_, and before the opening, which sends the
        // link image.
        c.fault();
        // The warning is written during the opening, so the capture encloses just that call.
        testing::internal::CaptureStderr();
        auto device = OpenTrx(c.serial);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(device && device->IsOpen()) << c.serial;
        EXPECT_EQ(impl->LinkConfigurationResult(), c.linkResult) << c.serial;
        EXPECT_NE(log.find("WRN: "), std::string::npos) << log;
        EXPECT_NE(log.find(c.serial), std::string::npos) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // The link FPGA's status is asked ten times, then the opening gives up on it.
        const std::vector<Sent> statusPolls = VendorTraffic({0xC0});
        EXPECT_EQ(std::count(statusPolls.begin(), statusPolls.end(), Sent{0xC0, true, 0, 0, 3}), 10)
            << c.serial;

        // Drops the opening's traffic, so that the checks below see only what the calls after it
        // send.
        ClearLog();
        zpTEndpointWords words{};
        std::vector<uint8_t> buffer(256);
        const std::vector<uint8_t> bits = UserBitstream(1000);
        EXPECT_EQ(impl->UpdateWireIns(words), -15) << c.serial;
        // Endpoint 0x40 has to be a valid trigger-in: the range is checked before the link, and a
        // bad endpoint would give InvalidEndpoint instead of -15.
        EXPECT_EQ(impl->ActivateTriggerIn(0x40, 0), -15) << c.serial;
        EXPECT_EQ(impl->WriteToPipeIn(0x80, 256, buffer.data()), -15) << c.serial;
        EXPECT_EQ(impl->CheckConnection(), -1) << c.serial;
        EXPECT_FALSE(impl->IsTavrelEnabled()) << c.serial;
        // Nothing went to either FPGA: only the link FPGA's host interface was asked.
        for (const Sent& s : VendorTraffic({0xC0, 0xC2, 0xC3, 0xC4, 0xC6}))
            ADD_FAILURE() << c.serial << ": " << s;
        // A configuration starts with the prepare, which the link FPGA refuses.
        EXPECT_EQ(impl->ConfigureFPGA(bits.data(), bits.size(), nullptr, nullptr), -1) << c.serial;
        // The refused prepare is the only request of these kinds: no wire-ins, trigger or pipe
        // command follows it.
        EXPECT_EQ(VendorTraffic({0xC0, 0xC2, 0xC4, 0xC6}), (std::vector<Sent>{{0xC0, false, 4, 0, 0}}))
            << c.serial;

        // The controller's own services skip the link.
        std::vector<uint8_t> flash(256);
        EXPECT_EQ(impl->FlashRead(16 * 65536, 256, flash.data()), 0) << c.serial;
        zpTFPGAResetProfile profile{};
        EXPECT_EQ(impl->GetFPGAResetProfile(ZP_FPGACONFIGURATIONMETHOD_NVRAM, profile), 0) << c.serial;
        uint32_t mode = 0;
        // The board was plugged without a configuration mode, so the store holds no value for this
        // name and the read fails.
        EXPECT_EQ(impl->GetDeviceSettings()->GetInt("TRX_FPGA_CONFIG_MODE", mode), -1) << "unset";
        // All cases share the bus, so this case's fault is removed before the next board is
        // plugged.
        m_bus.ClearFaults();
    }
}

// The link FPGA takes its image here but gives a different host interface identifier. Opening
// succeeds with a warning, and user transfers are refused as they are with a failed link.
TEST_F(TrxTest, ALinkFpgaThatAnswersWithAnotherIdentifierIsNotTakenForTheLink)
{
    zpTTrxSimBoardOptions options;
    options.wrongLinkHostInterfaceId = 0x0E3A0099;
    PlugTrx("LINKID", options);
    testing::internal::CaptureStderr();
    auto device = OpenTrx("LINKID");
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(device && device->IsOpen());
    // The result covers only the loading of the image, which went well. The identifier is judged
    // separately, hence the warning.
    EXPECT_EQ(impl->LinkConfigurationResult(), 0);
    EXPECT_NE(log.find("WRN: "), std::string::npos) << log;
    EXPECT_NE(log.find("host interface"), std::string::npos) << log;
    zpTEndpointWords words{};
    EXPECT_EQ(impl->UpdateWireOuts(words), -15);
}

TEST_F(TrxTest, TheControllersServicesWorkWithoutTheUserFpga)
{
    // Reset profiles, named settings and the system flash are the USB 3.0 controller's: they
    // need neither the link nor a user design.
    PlugTrx();
    auto device = OpenTrx();
    ASSERT_TRUE(device);
    ASSERT_FALSE(trx->UserConfigured());
    // The opening itself talks to the link FPGA, so without this the empty-traffic check at the
    // end would fail.
    ClearLog();

    zpTFPGAResetProfile profile{};
    profile.wireInValues[2] = 0x600D;
    ASSERT_EQ(impl->SetFPGAResetProfile(ZP_FPGACONFIGURATIONMETHOD_JTAG, profile), 0);
    // Read into a fresh, zeroed profile, so that the value can only have come from the board.
    zpTFPGAResetProfile back{};
    ASSERT_EQ(impl->GetFPGAResetProfile(ZP_FPGACONFIGURATIONMETHOD_JTAG, back), 0);
    EXPECT_EQ(back.wireInValues[2], 0x600Du);
    // 300 entries break the profile's limit, and the call is refused with the code that a
    // configuration gives for 257.
    profile.registerEntryCount = 300;
    EXPECT_EQ(impl->SetFPGAResetProfile(ZP_FPGACONFIGURATIONMETHOD_JTAG, profile), -19);

    std::unique_ptr<zpCDeviceSettingsImpl> settings = impl->GetDeviceSettings();
    ASSERT_EQ(settings->SetInt("TRX_FPGA_CONFIG_SPEED", 3), 0);
    ASSERT_EQ(settings->SetString("TRX_CARRIER_PRODUCT_NAME", "Carrier board"), 0);
    uint32_t speed = 0;
    std::string name;
    ASSERT_EQ(settings->GetInt("TRX_FPGA_CONFIG_SPEED", speed), 0);
    ASSERT_EQ(settings->GetString("TRX_CARRIER_PRODUCT_NAME", name), 0);
    EXPECT_EQ(speed, 3u);
    EXPECT_EQ(name, "Carrier board");

    const uint32_t address = 16 * 65536;
    std::vector<uint8_t> page(256);
    // The 256 values all differ (byte 0 is 0x5A, byte 1 is 0x5B), so shifted or swapped bytes
    // would show in the comparison.
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(i ^ 0x5A);
    // The sector is erased before the write, as flash programming needs.
    ASSERT_EQ(impl->FlashEraseSector(address), 0);
    ASSERT_EQ(impl->FlashWrite(address, 256, page.data()), 0);
    std::vector<uint8_t> read(256);
    ASSERT_EQ(impl->FlashRead(address, 256, read.data()), 0);
    EXPECT_EQ(read, page);
    // Sector 15 is the last one below the user sectors, so this checks the boundary itself.
    EXPECT_EQ(impl->FlashWrite(15 * 65536, 256, page.data()), -20) << "the protected sectors";

    // None of it went to either FPGA, nor asked the link.
    EXPECT_TRUE(VendorTraffic({0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC6}).empty());
}

// Separates two refusals: an open board answers -15 for a feature the kind lacks, while an object
// that was never opened answers -8.
TEST_F(TrxTest, WhatTheKindDoesNotHave)
{
    PlugTrx();
    auto device = OpenTrx();
    ASSERT_TRUE(device);
    zpCDeviceSensors sensors;
    EXPECT_EQ(impl->GetDeviceSensors(sensors), -15);
    EXPECT_EQ(impl->ClearFPGAConfiguration(), -15);
    EXPECT_EQ(impl->ReloadFPGAConfiguration(), -15);
    uint8_t byte = 0;
    EXPECT_EQ(impl->ReadI2C(0x50, 1, &byte), -15);
    EXPECT_EQ(impl->WriteI2C(0x50, 1, &byte), -15);

    // Never opened, so it has no board behind it. Calls that return a code give -8, and the plain
    // yes-or-no question gives false.
    zpCUsbTRX closed;
    EXPECT_EQ(closed.GetDeviceSensors(sensors), -8);
    EXPECT_EQ(closed.CheckConnection(), -8);
    EXPECT_FALSE(closed.IsTavrelEnabled());
    // A well-formed bitstream, so that the refusal can only come from the closed device and not
    // from a missing sync word.
    const std::vector<uint8_t> bits = UserBitstream(1000);
    EXPECT_EQ(closed.ConfigureFPGA(bits.data(), bits.size(), nullptr, nullptr), -8);
    std::vector<zpTRegisterEntry> entries(1);
    // ReadRegisters checks for an open device before it checks the link; in the other order this
    // would be -15.
    EXPECT_EQ(closed.ReadRegisters(entries), -8);
}

} // namespace
