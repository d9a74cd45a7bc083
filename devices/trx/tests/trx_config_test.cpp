// Configuring the user FPGA through the link: prepare, the mode and speed wire-ins, the start
// trigger, the data in 256-byte blocks and a zero-padded tail on the link pipe, the complete
// trigger, the done bit and the finish with or without a reset profile.
#include "trxfixture.h"

namespace
{

using zpSim::TransferKind;

std::vector<uint8_t> Tail(const std::vector<uint8_t>& bytes, size_t from)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end()};
}

TEST_F(TrxTest, TheBitstreamGoesInWholeBlocksAndAPaddedTail)
{
    struct Case
    {
        size_t fromSync, header;
        std::vector<uint32_t> commands; // pipe command lengths, block size 256 each
    };
    const Case cases[] = {
        {1000, 40, {768, 256}}, // 768 through the block pipe, 232 padded to 256
        {512, 0, {512}},        // nothing left over: no tail write
        {100, 7, {256}},        // shorter than a block: only the padded tail
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string serial = "BLOCKS" + std::to_string(n++);
        PlugTrx(serial);
        auto device = OpenTrx(serial);
        ASSERT_TRUE(device) << serial;
        ClearLog();
        const std::vector<uint8_t> bits = UserBitstream(c.fromSync, c.header);
        ASSERT_EQ(impl->ConfigureFPGA(bits.data(), bits.size(), nullptr, nullptr), 0) << serial;
        EXPECT_TRUE(trx->UserConfigured()) << serial;

        // The link pipe got the data from the sync word on, padded with zeros to whole blocks.
        std::vector<uint8_t> expected = Tail(bits, c.header);
        expected.resize((expected.size() + 255) / 256 * 256, 0);
        EXPECT_EQ(trx->LastUserData(), expected) << serial;

        const auto commands = PipeCommands();
        ASSERT_EQ(commands.size(), c.commands.size()) << serial;
        for (size_t i = 0; i < commands.size(); ++i)
        {
            EXPECT_EQ(WordAt(commands[i], 0), c.commands[i]) << serial;
            EXPECT_EQ(zpGetLE16(commands[i].data() + 4), 256) << serial;
            EXPECT_EQ(commands[i][14], 0x9F) << serial;
        }
        for (const auto& t : Requests(0xC6))
            EXPECT_EQ(t.setup.index, 0x8000) << serial;

        // The order of the steps, all in the link FPGA's address space but the status polls.
        std::vector<Sent> expectedTrail = {
            {0xC0, false, 4, 0, 0},        // prepare
            {0xC2, false, 0, 0x8000, 128}, // mode and speed
            {0xC4, false, 0, 0x8053, 0},   // start
        };
        for (size_t i = 0; i < c.commands.size(); ++i)
        {
            expectedTrail.push_back({0xC6, false, 0, 0x8000, 32});
            expectedTrail.push_back({0xC7, true, 0, 0, 32});
        }
        expectedTrail.push_back({0xC4, false, 1, 0x8053, 0});  // the data are complete
        expectedTrail.push_back({0xC3, true, 0, 0x8000, 128}); // done?
        expectedTrail.push_back({0xC0, false, 4, 1, 0});       // finish
        // Checks of the link FPGA's own space read nothing more, so this is the whole traffic.
        EXPECT_EQ(VendorTraffic({0xC0, 0xC2, 0xC3, 0xC4, 0xC6, 0xC7}), expectedTrail) << serial;
        m_bus.Unplug(board_);
    }
}

TEST_F(TrxTest, AConfiguredUserFpgaBringsTheLinkUp)
{
    PlugTrx();
    auto device = OpenTrx();
    ASSERT_TRUE(device);
    EXPECT_FALSE(impl->IsTavrelEnabled()) << "no user design yet, so no link";
    zpTEndpointWords words{};
    EXPECT_EQ(impl->UpdateWireOuts(words), -15);

    const std::vector<uint8_t> bits = UserBitstream(1000, 12);
    ASSERT_EQ(impl->ConfigureFPGA(bits.data(), bits.size(), nullptr, nullptr), 0);
    EXPECT_TRUE(impl->IsTavrelEnabled());
    zpTEndpointWords ins{};
    ins[3] = 0x12345678;
    ASSERT_EQ(impl->UpdateWireIns(ins), 0);
    ASSERT_EQ(impl->UpdateWireOuts(words), 0);
    EXPECT_EQ(words[3], ~0x12345678u);

    // Through the device object's file path, as the device window configures.
    const std::string path = WriteBitstream(UserBitstream(4000, 30), "user.bit");
    ASSERT_EQ(device->ConfigureFPGA(path), 0);
    EXPECT_TRUE(trx->UserConfigured());
    EXPECT_TRUE(device->IsTavrelEnabled());
}

TEST_F(TrxTest, AUserDesignWithoutTheLinksOtherEndLeavesTheLinkDown)
{
    PlugTrx();
    auto device = OpenTrx();
    ASSERT_TRUE(device);
    zpSim::SimDesign design;
    design.hasHostInterface = false;
    const std::vector<uint8_t> bits = UserBitstream(600, 0, design);
    EXPECT_EQ(impl->ConfigureFPGA(bits.data(), bits.size(), nullptr, nullptr), 0) << "the FPGA is done";
    EXPECT_TRUE(trx->UserConfigured());
    EXPECT_FALSE(impl->IsTavrelEnabled());
    zpTEndpointWords words{};
    EXPECT_EQ(impl->UpdateTriggerOuts(words), -15);
}

TEST_F(TrxTest, BadBitstreamsGiveTheirCodes)
{
    PlugTrx();
    auto device = OpenTrx();
    ASSERT_TRUE(device);

    // A damaged design: the user FPGA does not report done.
    std::vector<uint8_t> damaged = UserBitstream(1000);
    damaged[500] ^= 0x40;
    ClearLog();
    EXPECT_EQ(impl->ConfigureFPGA(damaged.data(), damaged.size(), nullptr, nullptr), -3);
    EXPECT_FALSE(trx->UserConfigured());
    EXPECT_TRUE(VendorTraffic({0xC0}).size() == 1) << "no finish after a failed configuration";

    // No sync word in the first 1000 bytes: nothing is sent.
    const std::vector<uint8_t> late = UserBitstream(200, 1000);
    const std::vector<uint8_t> early = UserBitstream(200, 999);
    ClearLog();
    EXPECT_EQ(impl->ConfigureFPGA(late.data(), late.size(), nullptr, nullptr), -6);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(impl->ConfigureFPGA(early.data(), early.size(), nullptr, nullptr), 0);

    // An empty bitstream has no sync word either; a null one with a length is refused.
    EXPECT_EQ(impl->ConfigureFPGA(nullptr, 0, nullptr, nullptr), -6);
    EXPECT_EQ(impl->ConfigureFPGA(nullptr, 10, nullptr, nullptr), -20);

    // A reset profile that breaks a limit: nothing is sent.
    zpTFPGAResetProfile profile{};
    profile.registerEntryCount = 257;
    const std::vector<uint8_t> bits = UserBitstream(1000);
    ClearLog();
    EXPECT_EQ(impl->ConfigureFPGAWithResetProfile(bits.data(), bits.size(), profile, nullptr, nullptr), -19);
    EXPECT_TRUE(Log().empty());
}

TEST_F(TrxTest, AtFullSpeedTheLinkPipeCannotTakeItsBlocks)
{
    // The 256-byte blocks of the link pipe are larger than a full-speed packet.
    zpTTrxSimBoardOptions options;
    options.speed = zpPlatform::USB_SPEED_FULL;
    PlugTrx("SIMTRX0001", options);
    auto device = OpenTrx();
    ASSERT_TRUE(device);
    const std::vector<uint8_t> bits = UserBitstream(1000);
    ClearLog();
    EXPECT_EQ(impl->ConfigureFPGA(bits.data(), bits.size(), nullptr, nullptr), -10);
    EXPECT_TRUE(Requests(0xC6).empty());
}

TEST_F(TrxTest, AResetProfileTravelsWithTheFinish)
{
    PlugTrx();
    auto device = OpenTrx();
    ASSERT_TRUE(device);
    zpTFPGAResetProfile profile{};
    profile.wireInValues[5] = 0xCAFEF00D;
    profile.doneWaitUS = 1000000;
    const std::vector<uint8_t> bits = UserBitstream(1000);
    ClearLog();
    ASSERT_EQ(impl->ConfigureFPGAWithResetProfile(bits.data(), bits.size(), profile, nullptr, nullptr), 0);

    const Transfers finishes = Requests(0xC0);
    const zpSim::LoggedTransfer finish = At(finishes, 1);
    EXPECT_EQ(finish.setup.value, 4);
    EXPECT_EQ(finish.setup.index, 2);
    ASSERT_EQ(finish.data.size(), 4096u);
    zpTResetProfileBytes expected = zpEncodeResetProfile(profile);
    zpPutLE32(expected.data(), 0xBE097C3D);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), finish.data.begin()));
    // The board applied it to the new design.
    ASSERT_TRUE(trx->UserDesign());
    EXPECT_EQ(trx->UserDesign()->WireIns()[5], 0xCAFEF00Du);
}

} // namespace
