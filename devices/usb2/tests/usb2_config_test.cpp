// FPGA configuration of USB 2.0 boards: the synchronisation pattern, the doubling of 16-bit
// ports, pieces and progress, clearing, the bounded status poll and the failure codes.
#include "usb2fixture.h"

namespace
{

using zpSim::FaultKind;
using zpSim::TransferKind;

// A default design with header bytes in front and filler inside. The design itself is 24 bytes
// longer than the filler, so Design(40, 69976) holds 70000 bytes after the header.
Bytes Design(size_t header, size_t filler = 64)
{
    return zpSim::BuildSimBitstream(zpSim::SimDesign{}, header, filler);
}

// Collects the progress calls in order. The callback is a plain function, so the object reaches it
// through the context pointer and must outlive the configuration call.
struct Progress
{
    std::vector<std::pair<int32_t, int32_t>> calls;
    static void Record(int32_t maximum, int32_t current, void* context)
    {
        static_cast<Progress*>(context)->calls.emplace_back(maximum, current);
    }
};

class Usb2ConfigTest : public Usb2Test
{
protected:
    // Gives the sizes asked for, not the sizes moved, of the bulk writes in the log. Clear the log
    // first to see one operation alone.
    std::vector<uint32_t> BulkLengths() const
    {
        std::vector<uint32_t> out;
        for (const auto& t : Traffic())
            if (t.kind == TransferKind::BulkOut)
                out.push_back(t.requested);
        return out;
    }
};

TEST_F(Usb2ConfigTest, SixteenBitPortsGetEveryByteDoubledUnlessDirect)
{
    // The factor is the number of bytes sent for each design byte.
    struct Case
    {
        const char* what;
        int32_t product;
        uint32_t factor;
    };
    for (const Case& c : {Case{"doubled", ZP_PRODUCT_QB1200, 2}, Case{"direct", ZP_PRODUCT_QB3300LX45, 1},
                          Case{"8-bit", ZP_PRODUCT_QB1100V1, 1}})
    {
        SCOPED_TRACE(c.what);
        zpTUsb2SimBoardOptions unconfigured;
        unconfigured.bootDesign.reset();
        std::unique_ptr<zpCTavrel> device = PlugAndOpen(c.product, unconfigured);
        EXPECT_FALSE(device->IsTavrelEnabled());

        // 70000 bytes of design after a 40-byte file header: three pieces.
        const Bytes file = Design(40, 70000 - 24);
        Progress progress;
        ClearLog();
        ASSERT_EQ(usb2->ConfigureFPGA(file.data(), uint32_t(file.size()), Progress::Record, &progress), 0);
        // 32768 + 32768 + 4464 makes 70000. When doubled, the pieces are 65536, 65536 and 8928
        // bytes.
        EXPECT_EQ(BulkLengths(),
                  (std::vector<uint32_t>{32768 * c.factor, 32768 * c.factor, 4464 * c.factor}));
        // The board must end up with the design undoubled and without the 40 header bytes.
        EXPECT_EQ(firmware->LastConfigData(), Bytes(file.begin() + 40, file.end()));
        const auto first = Traffic().front();
        EXPECT_EQ(Describe(first), "B2 OUT 0000 0000 0");
        if (c.factor == 2)
        {
            // Entry 0 is the start request, so entry 1 is the first piece. A design byte of FF
            // goes out as FF 00, and the third byte already belongs to the next design byte.
            const auto bulk = Traffic()[1];
            EXPECT_EQ(bulk.data[0], 0xFF);
            EXPECT_EQ(bulk.data[1], 0x00);
            EXPECT_EQ(bulk.data[2], 0xFF);
        }
        // Progress counts design bytes, so the doubled case reports the same numbers as the
        // others.
        EXPECT_EQ(progress.calls,
                  (std::vector<std::pair<int32_t, int32_t>>{{70000, 32768}, {70000, 65536}, {70000, 70000}}));
        EXPECT_TRUE(device->IsTavrelEnabled());
        // The device is closed before its board is unplugged, so the next case starts with a board
        // of its own.
        device.reset();
        m_bus.Unplug(board_);
    }
}

TEST_F(Usb2ConfigTest, TheSynchronisationPatternMustStartBelow1000)
{
    struct Case
    {
        const char* what;
        Bytes file;
        int32_t result;
    };
    // 999 is the last offset accepted and 1000 the first refused. The other two files hold no
    // pattern at all and get the same code.
    const std::vector<Case> cases = {
        {"pattern at 999", Design(999), 0},
        {"pattern at 1000", Design(1000), -6},
        {"shorter than the pattern", {0xFF, 0xFF, 0xFF}, -6},
        {"no pattern", Bytes(5000, 0x55), -6},
    };
    std::unique_ptr<zpCTavrel> device = PlugAndOpen();
    for (const Case& c : cases)
    {
        ClearLog();
        EXPECT_EQ(usb2->ConfigureFPGA(c.file.data(), uint32_t(c.file.size()), nullptr, nullptr), c.result)
            << c.what;
        if (c.result != 0)
        {
            // A refused file must be turned down before the start request, which would otherwise
            // cost the board its running design.
            EXPECT_TRUE(Traffic().empty()) << c.what;
        }
    }
    EXPECT_EQ(usb2->ConfigureFPGA(nullptr, 0, nullptr, nullptr), -6);
}

TEST_F(Usb2ConfigTest, ConfigurationFailuresHaveTheirCodes)
{
    struct Case
    {
        const char* what;
        std::optional<zpSim::FaultRule> fault;
        bool corrupt;
        int32_t result;
    };
    // The rules strike one stage each: the start request, the bulk data, or the status read. The
    // last case has no fault, so the whole transfer goes through and the failure has to come from
    // the board's status.
    const std::vector<Case> cases = {
        {"start refused", zpSim::FaultRule{TransferKind::ControlOut, FaultKind::Stall, 0xB2}, false, -5},
        {"data refused", zpSim::FaultRule{TransferKind::BulkOut, FaultKind::Stall, -1, 0x02}, false, -4},
        {"data cut short", zpSim::FaultRule{TransferKind::BulkOut, FaultKind::ShortTransfer, -1, 0x02, 10},
         false, -4},
        {"status refused", zpSim::FaultRule{TransferKind::ControlIn, FaultKind::Stall, 0xB2}, false, -5},
        {"no design in the data", std::nullopt, true, -3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<zpCTavrel> device = PlugAndOpen();
        if (c.fault)
            m_bus.InjectFault(board_, *c.fault);
        // With no file header, byte 30 lies within the design, so flipping a bit there damages
        // what the board receives and not text that is skipped.
        Bytes file = Design(0);
        if (c.corrupt)
            file[30] ^= 1;
        EXPECT_EQ(usb2->ConfigureFPGA(file.data(), uint32_t(file.size()), nullptr, nullptr), c.result);
        // The board came up with a design, so this shows that a failed configuration also drops
        // the earlier match of the host interface.
        EXPECT_FALSE(usb2->HostInterfaceMatched());
        device.reset();
        // Faults are cleared as well as the board unplugged, so that no rule carries over into the
        // next case.
        m_bus.ClearFaults();
        m_bus.Unplug(board_);
    }
}

TEST_F(Usb2ConfigTest, ClearingSendsZerosAndSucceedsOnlyOnStatus2)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen();
    // Clearing proves something only on a board that has a design to lose.
    ASSERT_TRUE(firmware->IsConfigured());
    ASSERT_EQ(usb2->ClearFPGAConfiguration(), 0);
    EXPECT_FALSE(firmware->IsConfigured());
    const auto trail = Trail();
    ASSERT_GE(trail.size(), 3u);
    // Clearing opens with the same start request as configuring, sends 1024 zero bytes and ends
    // with a status read.
    EXPECT_EQ(trail[0], "B2 OUT 0000 0000 0");
    EXPECT_EQ(trail[1], "bulk 02 1024");
    EXPECT_EQ(Traffic()[1].data, Bytes(1024, 0));
    EXPECT_EQ(trail.back(), "B2 IN 0000 0000 1");
    EXPECT_FALSE(device->IsTavrelEnabled());

    // Status 1 after clearing counts as a failure, -1. The stall injected next gives -4 instead,
    // because the data fails before the status is polled.
    firmware->ForceConfigStatus(1);
    EXPECT_EQ(usb2->ClearFPGAConfiguration(), -1);
    m_bus.InjectFault(board_, {TransferKind::BulkOut, FaultKind::Stall, -1, 0x02});
    EXPECT_EQ(usb2->ClearFPGAConfiguration(), -4);
}

TEST_F(Usb2ConfigTest, AStuckStatusGivesTimeoutAfterFiveSecondsOfVirtualTime)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen();
    // A status held at 0 is neither success nor failure, so the poll goes on until its time runs
    // out.
    firmware->ForceConfigStatus(0);
    const Bytes file = Design(0);
    const uint64_t start = m_clock.NowMilliseconds();
    EXPECT_EQ(usb2->ConfigureFPGA(file.data(), uint32_t(file.size()), nullptr, nullptr), -2);
    const uint64_t waited = m_clock.NowMilliseconds() - start;
    // The simulated clock moves on during the sleeps, so the test does not really wait. The 20 ms
    // above 5000 leave room for the poll to overrun by its last steps.
    EXPECT_GE(waited, 5000u);
    EXPECT_LE(waited, 5020u);
    // Clearing has to give up on a stuck status with the same code.
    EXPECT_EQ(usb2->ClearFPGAConfiguration(), -2);
    // A status that comes in time ends the poll.
    firmware->ForceConfigStatus(std::nullopt);
    EXPECT_EQ(usb2->ConfigureFPGA(file.data(), uint32_t(file.size()), nullptr, nullptr), 0);
}

TEST_F(Usb2ConfigTest, TheDeviceObjectConfiguresFromAFile)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen(ZP_PRODUCT_QB1200, Firmware(2, 3));
    // A seed of its own makes the new design's answers recognisable at the end of the test.
    zpSim::SimDesign design;
    design.wireInSeed = 0x4000;
    const Bytes bitstream = zpSim::BuildSimBitstream(design, 120);
    const std::string path = testing::TempDir() + "usb2-config-test.bit";
    {
        // The file is closed within this block, so its content is complete on disk before the
        // device opens it.
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(file);
        std::fwrite(bitstream.data(), 1, bitstream.size(), file);
        std::fclose(file);
    }
    EXPECT_EQ(device->ConfigureFPGA(path), 0);
    std::remove(path.c_str());
    EXPECT_TRUE(device->IsTavrelEnabled());
    // The wire outs must be fetched first, as GetWireOutValue takes no new reading. Wire 0x21 is
    // the second one and answers the complement of seed + 1: ~0x4001 cut to 16 bits is 0xBFFE.
    ASSERT_EQ(device->UpdateWireOuts(), 0);
    EXPECT_EQ(device->GetWireOutValue(0x21), ~0x4001u & 0xFFFF) << "the new design answers";
}

} // namespace
