// What the USB 3.0 kinds share: reset profiles, device ID, clock-chip defaults and time-out.
#include "sim/common/bytes.h"
#include "usb3fixture.h"
#include "zpResetProfile.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// Drives the device calls against one simulated board and checks their result codes together with
// the requests that reach the bus. OpenBoard plugs a board, opens it and clears the bus log, so a
// test body sees only the traffic of its own calls. Each test then makes calls on the device and
// reads the log through Requests or Log. Calls refused on the host side have to leave that log
// empty, and accepted ones are checked by the bytes they sent.
class Usb3BaseTest : public Usb3Test
{
protected:
    void OpenBoard(int32_t product = ZP_PRODUCT_QB4100K160T)
    {
        Plug(product);
        device = Open();
        ASSERT_TRUE(device);
        impl = device->GetUsb3Implementation();
        ClearLog();
    }
    std::unique_ptr<zpCTavrel> device;
    zpCUsb3Tavrel* impl = nullptr;
};

TEST_F(Usb3BaseTest, StoresAndReadsResetProfilesPerMethod)
{
    OpenBoard();
    zpTFPGAResetProfile profile{};
    profile.magic = 1; // the device always gets the real magic
    // One second of waiting and 256 register entries are the largest values accepted; the next
    // test shows 1000001 and 257 refused.
    profile.doneWaitUS = 1000000;
    profile.registerEntryCount = 256;
    profile.triggerEntryCount = 1;
    profile.triggerEntries[0] = {0x5F, 0x10};
    profile.wireInValues[4] = 44;
    ASSERT_EQ(device->SetFPGAResetProfile(ZP_FPGACONFIGURATIONMETHOD_JTAG, &profile), 0);
    const auto stored = Requests(0xB2);
    ASSERT_EQ(stored.size(), 1u);
    // The configuration method chooses the index of the 0xB2 request: 3 for JTAG here, 2 for NVRAM
    // below.
    EXPECT_EQ(stored[0].setup.index, 3);
    EXPECT_EQ(zpGetLE32(stored[0].data.data()), zpFPGARESETPROFILE_MAGIC);

    zpTFPGAResetProfile back{};
    ASSERT_EQ(device->GetFPGAResetProfile(ZP_FPGACONFIGURATIONMETHOD_JTAG, &back), 0);
    EXPECT_EQ(back.magic, zpFPGARESETPROFILE_MAGIC);
    EXPECT_EQ(back.wireInValues[4], 44u);
    EXPECT_EQ(back.triggerEntries[0].mask, 0x10u);
    ASSERT_EQ(device->GetFPGAResetProfile(ZP_FPGACONFIGURATIONMETHOD_NVRAM, &back), 0);
    // Reads and writes share request 0xB2, so back() picks the latest of them.
    EXPECT_EQ(Requests(0xB2).back().setup.index, 2);
    // Any other method goes out as index 0xFFFF, which the board refuses.
    EXPECT_EQ(device->GetFPGAResetProfile(2, &back), -1);
    EXPECT_EQ(Requests(0xB2).back().setup.index, 0xFFFF);
}

TEST_F(Usb3BaseTest, RefusesResetProfilesBeyondTheLimitsBeforeSendingAnything)
{
    OpenBoard();
    struct Case
    {
        const char* name;
        void (*breakIt)(zpTFPGAResetProfile&);
    };
    const std::vector<Case> cases = {
        {"done wait", [](zpTFPGAResetProfile& p) { p.doneWaitUS = 1000001; }},
        {"reset wait", [](zpTFPGAResetProfile& p) { p.resetWaitUS = 1000001; }},
        {"register wait", [](zpTFPGAResetProfile& p) { p.registerWaitUS = 1000001; }},
        {"register entries", [](zpTFPGAResetProfile& p) { p.registerEntryCount = 257; }},
        {"trigger entries", [](zpTFPGAResetProfile& p) { p.triggerEntryCount = 33; }},
        {"trigger address",
         [](zpTFPGAResetProfile& p)
         {
             // Only the second entry's address lies past the limit, so a check that stopped after
             // the first entry would let this profile through.
             p.triggerEntryCount = 2;
             p.triggerEntries[0] = {0x40, 1};
             p.triggerEntries[1] = {0x60, 1};
         }},
    };
    for (const Case& c : cases)
    {
        // Starting from a zeroed profile leaves each case with a single broken limit.
        zpTFPGAResetProfile profile{};
        c.breakIt(profile);
        EXPECT_EQ(device->SetFPGAResetProfile(0, &profile), -19) << c.name;
    }
    EXPECT_TRUE(Log().empty());
}

TEST_F(Usb3BaseTest, TheDeviceIdIsCutTo32Bytes)
{
    OpenBoard();
    ASSERT_EQ(device->SetDeviceID(std::string(40, 'x')), 0);
    ASSERT_EQ(device->SetDeviceID(""), 0);
    const auto sent = Requests(0xB1);
    ASSERT_EQ(sent.size(), 2u);
    // The request has a fixed size of 32 bytes: 40 characters lose their last 8, and an empty ID
    // goes out as 32 zero bytes.
    EXPECT_EQ(sent[0].data, Bytes(32, 'x'));
    EXPECT_EQ(sent[1].data, Bytes(32, 0));

    ASSERT_EQ(device->SetDeviceID("Renamed"), 0);
    zpTDeviceInfo info{};
    device->GetDeviceInfo(&info);
    EXPECT_STREQ(info.deviceID, "Renamed");
    // A new ID the board refuses changes nothing.
    m_bus.InjectFault(board_, {zpSim::TransferKind::ControlOut, zpSim::FaultKind::Stall, 0xB1, -1, 0, 0, 1});
    EXPECT_EQ(device->SetDeviceID("Refused"), -1);
    const auto refused = Requests(0xB1);
    // The cut ID, the empty one, "Renamed" and the stalled "Refused" make four; a stalled request
    // is logged too, with ok false.
    ASSERT_EQ(refused.size(), 4u);
    EXPECT_FALSE(refused.back().ok);
    device->GetDeviceInfo(&info);
    EXPECT_STREQ(info.deviceID, "Renamed");
    // The comma makes reset() close the old handle before Open() runs, so the ID read next cannot
    // come from the first object's copy.
    auto reopened = (device.reset(), Open());
    ASSERT_TRUE(reopened);
    reopened->GetDeviceInfo(&info);
    EXPECT_STREQ(info.deviceID, "Renamed") << "the board kept it";
}

TEST_F(Usb3BaseTest, OnlyTheFirstTwoModelsLoadClockDefaultsAndNothingIsSent)
{
    OpenBoard(ZP_PRODUCT_QB3500LX150);
    EXPECT_EQ(device->LoadDefaultPLLConfiguration(), 0);
    device.reset();
    m_bus.Unplug(board_);
    OpenBoard(ZP_PRODUCT_QB4500A75);
    EXPECT_EQ(device->LoadDefaultPLLConfiguration(), -15);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Usb3BaseTest, ShortAndEmptyBitstreamFilesMoveNothing)
{
    OpenBoard();
    EXPECT_EQ(device->ConfigureFPGA(WriteBitstream({}, "empty.bit")), -7);
    // Three 0xFF bytes are one short of the four that make a sync word, hence -6; an empty or
    // missing file gives -7.
    EXPECT_EQ(device->ConfigureFPGA(WriteBitstream({0xFF, 0xFF, 0xFF}, "short.bit")), -6);
    EXPECT_EQ(device->ConfigureFPGA("/nonexistent/design.bit"), -7);
    EXPECT_TRUE(Log().empty());
}

} // namespace
