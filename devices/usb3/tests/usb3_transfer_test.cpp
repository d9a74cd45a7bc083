// Endpoint transfers of a USB 3.0 board through the device object, checked against the traffic
// the simulated board logged.
#include "sim/common/bytes.h"
#include "usb3fixture.h"

#include <numeric>

namespace
{

using Bytes = std::vector<uint8_t>;
using zpSim::TransferKind;

// The fields of a pipe command that the tests look at by themselves; the test of the exact command
// compares all 32 bytes instead.
struct PipeCommand
{
    uint32_t count;
    uint16_t block;
    uint32_t direction;
    uint8_t endpoint;
};

// Picks the fields out of the data of a C6 request, which must hold at least 15 bytes because
// nothing is checked here. The numbers are packed without alignment (the direction starts at byte
// 6), so they are read through the byte helpers and not by casting to a struct.
PipeCommand Decode(const zpSim::LoggedTransfer& t)
{
    const uint8_t* p = t.data.data();
    return {zpGetLE32(p), zpGetLE16(p + 4), zpGetLE32(p + 6), p[14]};
}

class Usb3TransferTest : public Usb3Test
{
protected:
    // The speed decides the packet size and with it the block sizes a pipe may use. After opening,
    // the host interface counts as up, so the first transfer of a test goes out without a C1
    // request in front.
    void OpenBoard(uint8_t speed = zpPlatform::USB_SPEED_SUPER)
    {
        zpTUsb3SimBoardOptions options;
        options.speed = speed;
        Plug(ZP_PRODUCT_QB4100K160T, "SIM0000001", options);
        device = Open();
        ASSERT_TRUE(device);
        ClearLog();
    }
    std::unique_ptr<zpCTavrel> device;
};

TEST_F(Usb3TransferTest, WireInsComeBackAsWireOuts)
{
    OpenBoard();
    // The design's own initial wire-ins were read back when the device was attached.
    ASSERT_EQ(device->UpdateWireOuts(), 0);
    // The simulated design returns each wire-in inverted on the wire-out 0x20 above it, and starts
    // with wire-in i at 0x5EED0000 + i.
    EXPECT_EQ(device->GetWireOutValue(0x20), ~0x5EED0000u);
    EXPECT_EQ(device->GetWireOutValue(0x3F), ~(0x5EED0000u + 31));

    ASSERT_EQ(device->SetWireInValue(0x03, 0x12345678), 0);
    // Only the masked bits 8 to 15 change: 0x5EED001F becomes 0x5EEDFF1F, and wire-out 0x3F shows
    // its inverse.
    ASSERT_EQ(device->SetWireInValue(0x1F, 0x0000FFFF, 0x0000FF00), 0);
    ClearLog();
    ASSERT_EQ(device->UpdateWireIns(), 0);
    ASSERT_EQ(device->UpdateWireOuts(), 0);
    EXPECT_EQ(device->GetWireOutValue(0x23), ~0x12345678u);
    EXPECT_EQ(device->GetWireOutValue(0x3F), ~(((0x5EED0000u + 31) & ~0xFF00u) | 0xFF00u));
    EXPECT_EQ(device->GetWireOutValue(0x20), ~0x5EED0000u) << "untouched wire-ins keep their read-back value";

    const auto sent = Requests(0xC2);
    // Both changes go out in a single request that carries all 32 words, 128 bytes. Wire-in 3
    // therefore sits at byte 3 * 4 = 12.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].setup.requestType, 0x40);
    EXPECT_EQ(sent[0].setup.length, 128);
    EXPECT_EQ(zpGetLE32(sent[0].data.data() + 12), 0x12345678u);
    EXPECT_EQ(At(Requests(0xC3), 0).setup.length, 128);
}

// Reading the wire-ins back follows an attach or a configuration, after which the design may be
// another one: the host interface is asked again even when it was known to be up.
TEST_F(Usb3TransferTest, ReadingTheWireInsBackAsksTheHostInterfaceFirst)
{
    OpenBoard();
    ASSERT_EQ(device->UpdateWireOuts(), 0);
    ClearLog();
    ASSERT_EQ(device->UpdateWireOuts(), 0);
    ASSERT_EQ(RequestTrail(), std::vector<std::string>{"C3 IN"}) << "the host interface is known to be up";

    ClearLog();
    zpTEndpointWords words{};
    ASSERT_EQ(device->GetUsb3Implementation()->ReadBackWireIns(words), 0);
    EXPECT_EQ(RequestTrail(), (std::vector<std::string>{"C1 IN", "C2 IN"}));
    // The same request code C2 writes the wire-ins in the OUT direction; reading them back is the
    // IN direction with value 1.
    EXPECT_EQ(At(Requests(0xC2), 0).setup.value, 1);
    EXPECT_EQ(words[0], 0x5EED0000u);
}

TEST_F(Usb3TransferTest, TriggerInRaisesTriggerOut)
{
    OpenBoard();
    ASSERT_EQ(device->ActivateTriggerIn(0x45, 3), 0);
    const auto pulse = Requests(0xC4);
    // The pulse fits into the setup packet, with the bit number in the value and the endpoint in
    // the index, so there is no data stage.
    ASSERT_EQ(pulse.size(), 1u);
    EXPECT_EQ(pulse[0].setup.value, 3);
    EXPECT_EQ(pulse[0].setup.index, 0x45);
    EXPECT_EQ(pulse[0].setup.length, 0);

    ASSERT_EQ(device->UpdateWireOutsAndTriggerOuts(), 0);
    // The design passes trigger-in 0x45 on to trigger-out 0x65, bit for bit; the neighbour 0x64
    // must stay quiet. The combined update fetches the triggers (C5) before the wire-outs (C3).
    EXPECT_TRUE(device->IsTriggered(0x65, 1u << 3));
    EXPECT_FALSE(device->IsTriggered(0x64, 0xFFFFFFFF));
    EXPECT_EQ(RequestTrail(), (std::vector<std::string>{"C4 OUT", "C5 IN", "C3 IN"}));
    ASSERT_EQ(device->UpdateTriggerOuts(), 0);
    EXPECT_FALSE(device->IsTriggered(0x65, 0xFFFFFFFF)) << "a trigger fires once";

    ClearLog();
    // 0x60 is no trigger-in endpoint, so the call is refused with -9 before anything is sent.
    EXPECT_EQ(device->ActivateTriggerIn(0x60, 0), -9);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Usb3TransferTest, PipeInThenPipeOutGivesTheSameBytes)
{
    OpenBoard();
    // 49152 bytes, three blocks of 16384, still go through a single command in each direction.
    const Bytes sent = Pattern(3 * 16384, 1);
    ASSERT_EQ(device->WriteToPipeIn(0x82, static_cast<int32_t>(sent.size()), sent.data()),
              int32_t(sent.size()));
    EXPECT_EQ(device->GetUsb3Implementation()->GetLastTransferLength(), sent.size());
    Bytes got(sent.size());
    ASSERT_EQ(device->ReadFromPipeOut(0xA2, static_cast<int32_t>(got.size()), got.data()),
              int32_t(got.size()));
    EXPECT_EQ(got, sent);
    EXPECT_EQ(device->GetLastErrorCode(), 0);

    // One command each way, the write confirmed through the completion status.
    EXPECT_EQ(RequestTrail(), (std::vector<std::string>{"C6 OUT", "bulk 02", "C7 IN", "C6 OUT", "bulk 82"}));
    const auto commands = Requests(0xC6);
    ASSERT_EQ(commands.size(), 2u);
    // The value of the command request gives the direction, 0 for a write and 1 for a read. Only
    // the write is followed by a C7 status request; a read is complete once its bytes have
    // arrived.
    EXPECT_EQ(commands[0].setup.value, 0);
    EXPECT_EQ(commands[1].setup.value, 1);
}

TEST_F(Usb3TransferTest, BlockPipesMoveWholeBlocks)
{
    OpenBoard(zpPlatform::USB_SPEED_HIGH);
    const Bytes sent = Pattern(8 * 512, 9);
    // Written in blocks of 512 and read in blocks of 256: the block size shapes the transfer but
    // not the data, so the bytes still match.
    ASSERT_EQ(device->WriteToBlockPipeIn(0x80, 512, 4096, sent.data()), 4096);
    Bytes got(4096);
    ASSERT_EQ(device->ReadFromBlockPipeOut(0xA0, 256, 4096, got.data()), 4096);
    EXPECT_EQ(got, sent);
    const auto commands = Requests(0xC6);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(Decode(commands[0]).block, 512);
    EXPECT_EQ(Decode(commands[1]).block, 256);
    // Once the FIFO is empty the pipe-out goes on with its counter.
    ASSERT_EQ(device->ReadFromBlockPipeOut(0xA0, 16, 32, got.data()), 32);
    // 32 bytes are eight counter words, 0 to 7, so the last one starts at byte 28.
    EXPECT_EQ(zpGetLE32(got.data()), 0u);
    EXPECT_EQ(zpGetLE32(got.data() + 28), 7u);
}

TEST_F(Usb3TransferTest, ThePipeCommandIsExactAndFollowsThePacketSize)
{
    struct Case
    {
        uint8_t speed;
        uint32_t length;
        std::vector<std::pair<uint32_t, uint16_t>> commands; // bytes, block size
    };
    // A transfer is cut into commands of whole blocks, with the remainder in a command of its own.
    // At high speed a command carries at most 16776192 = 16383 * 1024 bytes: of 20000000 bytes
    // 3223808 are left, which are 3148 * 1024 = 3223552 and a tail of 256 in one block of that
    // size. At full speed 208 is 3 * 64 + 16. A length below the largest block, such as 1008, is
    // one block by itself.
    const std::vector<Case> cases = {
        {zpPlatform::USB_SPEED_SUPER, 1008, {{1008, 1008}}},
        {zpPlatform::USB_SPEED_SUPER, 65536, {{65536, 16384}}},
        {zpPlatform::USB_SPEED_HIGH, 4096, {{4096, 1024}}},
        {zpPlatform::USB_SPEED_HIGH, 20000000, {{16776192, 1024}, {3223552, 1024}, {256, 256}}},
        {zpPlatform::USB_SPEED_FULL, 208, {{192, 64}, {16, 16}}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        // Every row gets its own serial, so that Open(serial) finds the board plugged for this
        // row.
        const std::string serial = "PIPE" + std::to_string(n++);
        zpTUsb3SimBoardOptions options;
        options.speed = c.speed;
        Plug(ZP_PRODUCT_QB4100K160T, serial, options);
        auto dev = Open(serial);
        ASSERT_TRUE(dev);
        ClearLog();
        Bytes buffer(c.length);
        ASSERT_EQ(dev->ReadFromPipeOut(0xA5, static_cast<int32_t>(c.length), buffer.data()),
                  int32_t(c.length));
        const auto commands = Requests(0xC6);
        ASSERT_EQ(commands.size(), c.commands.size()) << serial;
        for (size_t i = 0; i < commands.size(); ++i)
        {
            ASSERT_EQ(commands[i].data.size(), 32u);
            // Starts from zeros and compares all 32 bytes, so a stray value in a byte that is not
            // set below fails as well.
            Bytes expected(32, 0);
            zpPutLE32(expected.data(), c.commands[i].first);
            zpPutLE16(expected.data() + 4, c.commands[i].second);
            zpPutLE32(expected.data() + 6, 0x0C);
            zpPutLE32(expected.data() + 10, 1);
            expected[14] = 0xA5;
            // A quarter of the block size, for example 4096 for blocks of 16384 bytes.
            zpPutLE16(expected.data() + 18, c.commands[i].second / 4);
            EXPECT_EQ(commands[i].data, expected) << serial << " command " << i;
            EXPECT_EQ(commands[i].setup.value, 1);
        }
        // Bulk reads of at most 1,024,000 bytes each.
        for (const auto& piece : Bulk(TransferKind::BulkIn, 0x82))
            EXPECT_LE(piece.requested, 1024000u);
        m_bus.Unplug(board_);
    }
}

TEST_F(Usb3TransferTest, SizeChecksComeInTheirOrderAndMoveNothing)
{
    // Full speed has 64-byte packets, the smallest limit of the three speeds used here, so blocks
    // of 128 and 1024 are both too large.
    OpenBoard(zpPlatform::USB_SPEED_FULL);
    Bytes buffer(8192);
    uint8_t* b = buffer.data();
    struct Case
    {
        const char* name;
        // The calls are stored and run later in the loop, so that the last length and last error
        // can be checked straight after each one.
        std::function<int32_t()> call;
        int32_t result;
    };
    // The endpoint is looked at first, whatever else is wrong. A block read then tests the length
    // against the block before it rejects a size such as 48: length 100 gives -15, while 96 = 2 *
    // 48 gives -10. A block write judges the size first, so 48 with length 100 gives -10. A read
    // of length 0 succeeds even with a block of 1024 that is above the packet size, yet a negative
    // block size fails before that.
    const std::vector<Case> cases = {
        {"read endpoint below the range", [&] { return device->ReadFromPipeOut(0x9F, 1000, b); }, -9},
        {"read length not a multiple of 16", [&] { return device->ReadFromPipeOut(0xA0, 1000, b); }, -15},
        {"read length 0", [&] { return device->ReadFromPipeOut(0xA0, 0, b); }, 0},
        {"read negative length", [&] { return device->ReadFromPipeOut(0xA0, -16, b); }, 0},
        {"write endpoint above the range", [&] { return device->WriteToPipeIn(0xA0, 16, b); }, -9},
        {"write length not a multiple of 16", [&] { return device->WriteToPipeIn(0x80, 24, b); }, -15},
        {"block read endpoint", [&] { return device->ReadFromBlockPipeOut(0xC0, 48, 100, b); }, -9},
        {"block read size 48, length off", [&] { return device->ReadFromBlockPipeOut(0xA0, 48, 100, b); },
         -15},
        {"block read size 48, length whole", [&] { return device->ReadFromBlockPipeOut(0xA0, 48, 96, b); },
         -10},
        {"block read size 0", [&] { return device->ReadFromBlockPipeOut(0xA0, 0, 96, b); }, -10},
        // A negative block size is refused before the length is looked at, as a write's is.
        {"block read negative size, length 0", [&] { return device->ReadFromBlockPipeOut(0xA0, -16, 0, b); },
         -10},
        {"block read size not a multiple of 16",
         [&] { return device->ReadFromBlockPipeOut(0xA0, 40, 80, b); }, -10},
        {"block read above the packet size",
         [&] { return device->ReadFromBlockPipeOut(0xA0, 1024, 4096, b); }, -10},
        {"block read length 0", [&] { return device->ReadFromBlockPipeOut(0xA0, 1024, 0, b); }, 0},
        {"block write size 48", [&] { return device->WriteToBlockPipeIn(0x80, 48, 100, b); }, -10},
        {"block write size 0", [&] { return device->WriteToBlockPipeIn(0x80, 0, 0, b); }, -10},
        {"block write above the packet size", [&] { return device->WriteToBlockPipeIn(0x80, 128, 100, b); },
         -10},
        {"block write length off", [&] { return device->WriteToBlockPipeIn(0x80, 32, 100, b); }, -15},
        {"block write length 0", [&] { return device->WriteToBlockPipeIn(0x80, 32, 0, b); }, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(device->GetUsb3Implementation()->GetLastTransferLength(), 0u) << c.name;
        // A call that returns 0 also clears the error of the row before it, as the length 0 rows
        // that follow a failure show.
        EXPECT_EQ(device->GetLastErrorCode(), c.result < 0 ? c.result : 0) << c.name;
    }
    EXPECT_TRUE(Log().empty());
}

TEST_F(Usb3TransferTest, ARegisterBatchIsSplitAt64ReadsAnd32Writes)
{
    OpenBoard();
    zpCUsb3Tavrel* impl = device->GetUsb3Implementation();
    // One entry more than a write batch holds, and the 65 reads below are likewise one more than a
    // read batch, so each splits into a full batch and a batch of one.
    std::vector<zpTRegisterEntry> writes(33);
    for (uint32_t i = 0; i < writes.size(); ++i)
        writes[i] = {0x1000 + i, 0xD000 + i};
    ASSERT_EQ(impl->WriteRegisters(writes), 0);
    std::vector<zpTRegisterEntry> reads(65);
    // There are fewer registers than reads, so the addresses wrap around: read 33 asks for 0x1000
    // again and must give the data of read 0.
    for (uint32_t i = 0; i < reads.size(); ++i)
        reads[i] = {0x1000 + (i % 33), 0};
    ASSERT_EQ(impl->ReadRegisters(reads), 0);
    for (uint32_t i = 0; i < reads.size(); ++i)
        EXPECT_EQ(reads[i].data, 0xD000 + (i % 33)) << i;

    // Taken before the single register calls further down, which would add requests with the same
    // codes.
    const auto writeBatches = Requests(0xC9);
    ASSERT_EQ(writeBatches.size(), 2u);
    EXPECT_EQ(writeBatches[0].setup.index, 32);
    EXPECT_EQ(writeBatches[1].setup.index, 1);
    const auto readBatches = Requests(0xCA);
    // Each read batch takes two requests, the second with value 1, so two batches make four. The
    // index holds the number of entries, 64 and then 1.
    ASSERT_EQ(readBatches.size(), 4u);
    EXPECT_EQ(readBatches[0].setup.index, 64);
    EXPECT_EQ(readBatches[1].setup.value, 1);
    EXPECT_EQ(readBatches[3].setup.index, 1);
    // The data stage keeps its full 256 bytes even for a batch of one: 32 writes of 8 bytes each,
    // or 64 reads of 4 bytes each.
    for (const auto& t : writeBatches)
        EXPECT_EQ(t.setup.length, 256);
    for (const auto& t : readBatches)
        EXPECT_EQ(t.setup.length, 256);

    uint32_t value = 0;
    ASSERT_EQ(device->WriteRegister(7, 77), 0);
    ASSERT_EQ(device->ReadRegister(7, &value), 0);
    EXPECT_EQ(value, 77u);
    ClearLog();
    std::vector<zpTRegisterEntry> none;
    EXPECT_EQ(impl->ReadRegisters(none), 0);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Usb3TransferTest, APipeTimeOutAbortsResetsAndChecksAgain)
{
    OpenBoard();
    Bytes buffer(65536);
    // The pipe stops after 16384 of the 65536 bytes, and the last transfer length below reports
    // just that part.
    m_bus.InjectFault(board_, {TransferKind::BulkIn, zpSim::FaultKind::Timeout, -1, 0x82, 16384});
    EXPECT_EQ(device->ReadFromPipeOut(0xA0, 65536, buffer.data()), -2);
    EXPECT_EQ(device->GetLastErrorCode(), -2);
    EXPECT_EQ(device->GetUsb3Implementation()->GetLastTransferLength(), 16384u);
    // After a time-out the endpoint is reset, the pipe aborted with C8, whose index is 1 for a
    // read and 0 for a write, and the interface reset with B0.
    EXPECT_EQ(RequestTrail(),
              (std::vector<std::string>{"C6 OUT", "bulk 82", "reset 82", "C8 OUT", "B0 OUT"}));
    EXPECT_EQ(At(Requests(0xC8), 0).setup.index, 1);

    ClearLog();
    m_bus.InjectFault(board_, {TransferKind::BulkOut, zpSim::FaultKind::Timeout, -1, 0x02});
    EXPECT_EQ(device->WriteToPipeIn(0x80, 4096, buffer.data()), -2);
    // The C1 in front comes from the time-out before: the host interface is no longer taken to be
    // up. No C7 follows, since the bulk transfer itself failed and there is nothing to confirm.
    EXPECT_EQ(RequestTrail(),
              (std::vector<std::string>{"C1 IN", "C6 OUT", "bulk 02", "reset 02", "C8 OUT", "B0 OUT"}));
    EXPECT_EQ(At(Requests(0xC8), 0).setup.index, 0);

    // Any other failure aborts without the interface reset.
    ClearLog();
    m_bus.InjectFault(board_, {TransferKind::BulkIn, zpSim::FaultKind::ShortTransfer, -1, 0x82, 32});
    EXPECT_EQ(device->ReadFromPipeOut(0xA0, 4096, buffer.data()), -1);
    EXPECT_EQ(RequestTrail(), (std::vector<std::string>{"C1 IN", "C6 OUT", "bulk 82", "C8 OUT"}));

    ClearLog();
    ASSERT_EQ(device->UpdateWireOuts(), 0);
    EXPECT_EQ(RequestTrail(), (std::vector<std::string>{"C1 IN", "C3 IN"}));
}

TEST_F(Usb3TransferTest, AWriteTheBoardNeverConfirmsTimesOutAfterTheTransferTimeOut)
{
    OpenBoard();
    ASSERT_EQ(device->GetUsb3Implementation()->SetTimeout(2000), 0);
    firmware->HoldWriteCompletion(true);
    Bytes buffer(4096);
    // Opening the board may have slept on the simulated clock already, so only the difference
    // counts.
    const uint64_t before = m_clock.TotalSleptMilliseconds();
    // All the data arrives and only the confirmation is withheld, but the caller gets the same -2
    // and the board the same reset as for a stuck bulk transfer.
    EXPECT_EQ(device->WriteToPipeIn(0x80, 4096, buffer.data()), -2);
    // 25 ms polls until the 2000 ms are used up, then one more look.
    EXPECT_EQ(m_clock.TotalSleptMilliseconds() - before, 2025u);
    EXPECT_EQ(RequestTrail().back(), "B0 OUT");
    EXPECT_EQ(At(Bulk(TransferKind::BulkOut, 0x02), 0).timeoutMs, 2000u);
}

TEST_F(Usb3TransferTest, AFailedTransferMakesTheNextOneCheckTheHostInterface)
{
    OpenBoard();
    // A single stall is enough to distrust the host interface. The next call asks with C1, and
    // once that has succeeded the question is dropped again.
    m_bus.InjectFault(board_, {TransferKind::ControlIn, zpSim::FaultKind::Stall, 0xC3});
    EXPECT_EQ(device->UpdateWireOuts(), -1);
    ClearLog();
    EXPECT_EQ(device->UpdateWireOuts(), 0);
    EXPECT_EQ(RequestTrail(), (std::vector<std::string>{"C1 IN", "C3 IN"}));
    ClearLog();
    EXPECT_EQ(device->UpdateWireOuts(), 0);
    EXPECT_EQ(RequestTrail(), std::vector<std::string>{"C3 IN"});
}

TEST_F(Usb3TransferTest, AGoneBoardNeverAnswersTheTransportsOwnMinusThree)
{
    OpenBoard();
    zpCUsb3Tavrel* impl = device->GetUsb3Implementation();
    m_bus.Unplug(board_);
    Bytes buffer(4096);
    std::vector<zpTRegisterEntry> entries = {{1, 0}};
    zpTFPGAResetProfile profile{};
    zpTEndpointWords words{};
    // The list is evaluated from left to right, so each call runs on the same device after its
    // board has gone. -3 belongs to the transport below, and each layer above has to turn it into
    // a code of its own; a failing index i below names the call by its place here.
    const std::vector<int32_t> results = {
        device->UpdateWireIns(),
        device->UpdateWireOuts(),
        device->ActivateTriggerIn(0x40, 1),
        device->WriteToPipeIn(0x80, 4096, buffer.data()),
        device->ReadFromPipeOut(0xA0, 4096, buffer.data()),
        impl->ReadRegisters(entries),
        impl->ReadBackWireIns(words),
        impl->GetFPGAResetProfile(0, profile),
        impl->SetDeviceID("x"),
        impl->ClearFPGAConfiguration(),
        impl->ReloadFPGAConfiguration(),
        device->ConfigureFPGA(WriteBitstream(zpSim::BuildSimBitstream(zpSim::SimDesign{}))),
    };
    for (size_t i = 0; i < results.size(); ++i)
    {
        EXPECT_NE(results[i], -3) << i;
        EXPECT_LT(results[i], 0) << i;
    }
    EXPECT_EQ(impl->CheckConnection(), -8);
}

TEST_F(Usb3TransferTest, AFailedPieceMidTransferIsNotPassedOnAsTheTransportCode)
{
    OpenBoard();
    Bytes buffer(65536);
    // The board vanishes after 4096 of 65536 bytes. The caller gets the general failure -1, and
    // the last error code agrees with it.
    m_bus.InjectFault(board_, {TransferKind::BulkIn, zpSim::FaultKind::UnplugMidTransfer, -1, 0x82, 4096});
    EXPECT_EQ(device->ReadFromPipeOut(0xA0, 65536, buffer.data()), -1);
    EXPECT_EQ(device->GetLastErrorCode(), -1);
}

} // namespace
