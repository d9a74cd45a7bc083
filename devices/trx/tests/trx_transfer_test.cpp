// Transfers of the user FPGA through the link: the TRX pipe command, the size checks, chunks,
// registers, link down (also in the middle of a transfer) and time-outs.
#include "trxfixture.h"

#include <functional>

namespace
{

using zpSim::FaultKind;
using zpSim::FaultRule;
using zpSim::TransferKind;
using Bytes = std::vector<uint8_t>;

// Runs pipe, wire, trigger and register transfers against a simulated board and checks the
// returned code, the stored last transfer length and the vendor requests in the bus log. OpenBoard
// plugs in a board, opens it and empties the log, so a test starts with its own traffic. Tests
// then call the driver through `impl`, change the board's behaviour through `trx` (link down, hung
// logic) and make requests fail through `m_bus`. The log keeps growing until ClearLog, so tests
// that count the requests of a later step clear it first.
class TrxTransferTest : public TrxTest
{
protected:
    // Sets `trx` and `board_` through PlugTrx and `impl` through OpenTrx, so it has to run before
    // a test uses them. The user design is there from power-on, so transfers work without a
    // ConfigureFPGA call.
    void OpenBoard(uint8_t speed = zpPlatform::USB_SPEED_SUPER)
    {
        zpTTrxSimBoardOptions options;
        options.speed = speed;
        // A user design from power-on: at full speed the link pipe cannot take its 256-byte blocks.
        options.userBootDesign = zpSim::SimDesign{};
        PlugTrx("SIMTRX0001", options);
        device = OpenTrx("SIMTRX0001");
        ASSERT_TRUE(device);
        // Drops the requests made while opening; otherwise they would show up in the exact request
        // lists the tests compare.
        ClearLog();
    }
    // Owns the opened board. `impl` is a plain pointer into it, so it is valid just as long as
    // this object lives. A second OpenBoard replaces both.
    std::unique_ptr<zpCTavrel> device;
};

TEST_F(TrxTransferTest, ThePipeCommandHasTheTrxLayout)
{
    OpenBoard();
    Bytes data(2048, 0x5A);
    ASSERT_EQ(impl->WriteToBlockPipeIn(0x85, 512, 2048, data.data()), 2048);
    Bytes buffer(4096);
    ASSERT_EQ(impl->ReadFromPipeOut(0xA5, 4096, buffer.data()), 4096);

    const auto commands = Requests(0xC6);
    // One command per transfer: both lengths fit into a single command and are whole multiples of
    // their block size.
    ASSERT_EQ(commands.size(), 2u);
    // Length, block size, operation, 1, endpoint, 0, block size / 4, the length again, zeros.
    const Bytes write = {0x00, 0x08, 0x00, 0x00, 0x00, 0x02, 0x10, 0x00, 0x00, 0x00, 0x01,
                         0x00, 0x00, 0x00, 0x85, 0x00, 0x80, 0x00, 0x00, 0x08, 0x00, 0x00,
                         0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
    // The read names no block size, so the driver picks it: here the whole 4096 bytes (00 10),
    // which makes the quarter 1024 (00 04).
    const Bytes read = {0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x0C, 0x00, 0x00, 0x00, 0x01,
                        0x00, 0x00, 0x00, 0xA5, 0x00, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00,
                        0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
    EXPECT_EQ(commands[0].data, write);
    // The setup value repeats the direction: 0 for the write, 1 for the read below.
    EXPECT_EQ(commands[0].setup.value, 0);
    EXPECT_EQ(commands[0].setup.index, 0);
    EXPECT_EQ(commands[1].data, read);
    EXPECT_EQ(commands[1].setup.value, 1);
    EXPECT_EQ(commands[1].setup.index, 0);
}

TEST_F(TrxTransferTest, PipesLoopBackThroughTheLink)
{
    OpenBoard();
    Bytes out(8192);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(impl->WriteToPipeIn(0x83, 8192, out.data()), 8192);
    Bytes in(8192);
    // The two ends differ on purpose: the write leaves the block size to the driver while the read
    // asks for 1024, and the data must match all the same.
    ASSERT_EQ(impl->ReadFromBlockPipeOut(0xA3, 1024, 8192, in.data()), 8192);
    EXPECT_EQ(in, out);
    EXPECT_EQ(impl->GetLastTransferLength(), 8192u);
}

TEST_F(TrxTransferTest, ALongTransferGoesInCommandsOfAtMost16777200Bytes)
{
    OpenBoard(zpPlatform::USB_SPEED_HIGH);
    // Above the limit of one command and not a multiple of 1024, so the transfer needs both a
    // split by the limit and a smaller last block size.
    const int32_t length = 20000000;
    Bytes buffer(static_cast<size_t>(length));
    ASSERT_EQ(impl->ReadFromPipeOut(0xA0, length, buffer.data()), length);
    EXPECT_EQ(impl->GetLastTransferLength(), static_cast<uint32_t>(length));
    std::vector<std::pair<uint32_t, uint32_t>> commands; // length, block size
    for (const auto& command : PipeCommands())
        commands.emplace_back(WordAt(command, 0), zpGetLE16(command.data() + 4));
    // 16777200 is not a multiple of 1024, so the first command takes 16383 blocks, 16776192 bytes.
    // Of the 3223808 left, 3148 blocks make 3223552, and the last 256 bytes go in a command with a
    // block size of 256. The three add up to 20000000.
    EXPECT_EQ(commands,
              (std::vector<std::pair<uint32_t, uint32_t>>{{16776192, 1024}, {3223552, 1024}, {256, 256}}));
    // Commands and bulk requests are split separately: the data of one command arrives in pieces
    // of at most 1000 blocks of 1024 bytes.
    for (const auto& piece : Bulk(TransferKind::BulkIn, 0x82))
        EXPECT_LE(piece.requested, 1024000u);
}

TEST_F(TrxTransferTest, SizeChecksComeInTheirOrderAndMoveNothing)
{
    // Full speed matters here: its bulk packets hold at most 64 bytes, which makes a block size of
    // 128 invalid by speed alone.
    OpenBoard(zpPlatform::USB_SPEED_FULL);
    Bytes buffer(8192);
    uint8_t* b = buffer.data();
    struct Case
    {
        const char* name;
        std::function<int32_t()> call;
        int32_t result;
    };
    // -9 is a bad endpoint address, -10 a bad block size, -15 a bad length; zero and negative
    // lengths return 0 as nothing to do. Where two arguments are wrong, the code shows which check
    // runs first: 200 bytes in blocks of 128 breaks both rules and gives -15 for a read but -10
    // for a write.
    const std::vector<Case> cases = {
        {"read endpoint below the range", [&] { return impl->ReadFromPipeOut(0x9F, 1024, b); }, -9},
        {"write endpoint above the range", [&] { return impl->WriteToPipeIn(0xA0, 1024, b); }, -9},
        {"read length 24", [&] { return impl->ReadFromPipeOut(0xA0, 24, b); }, -15},
        {"write length 24", [&] { return impl->WriteToPipeIn(0x80, 24, b); }, -15},
        {"read length 0", [&] { return impl->ReadFromPipeOut(0xA0, 0, b); }, 0},
        {"negative length", [&] { return impl->WriteToPipeIn(0x80, -16, b); }, 0},
        {"block size 48", [&] { return impl->ReadFromBlockPipeOut(0xA0, 48, 96, b); }, -10},
        {"block size 0", [&] { return impl->ReadFromBlockPipeOut(0xA0, 0, 96, b); }, -10},
        {"block size 128 at full speed", [&] { return impl->ReadFromBlockPipeOut(0xA0, 128, 256, b); }, -10},
        {"read: the length is tested before the packet size",
         [&] { return impl->ReadFromBlockPipeOut(0xA0, 128, 200, b); }, -15},
        {"write: the packet size is tested before the length",
         [&] { return impl->WriteToBlockPipeIn(0x80, 128, 200, b); }, -10},
        {"write block size 20000", [&] { return impl->WriteToBlockPipeIn(0x80, 20000, 20000, b); }, -10},
        {"write length not a multiple", [&] { return impl->WriteToBlockPipeIn(0x80, 64, 96, b); }, -15},
        {"trigger address below the range", [&] { return impl->ActivateTriggerIn(0x3F, 0); }, -9},
        {"trigger address above the range", [&] { return impl->ActivateTriggerIn(0x60, 0); }, -9},
    };
    for (const Case& c : cases)
    {
        ClearLog();
        EXPECT_EQ(c.call(), c.result) << c.name;
        // A rejected call also has to leave the last transfer length at 0, so a caller cannot
        // mistake an older count for its own.
        EXPECT_EQ(impl->GetLastTransferLength(), 0u) << c.name;
        // 0xC4 carries triggers and 0xC6 pipe commands; neither may go out for a rejected call.
        EXPECT_TRUE(VendorTraffic({0xC4, 0xC6}).empty()) << c.name;
    }
}

TEST_F(TrxTransferTest, RegistersGoInBatches)
{
    OpenBoard();
    std::vector<zpTRegisterEntry> entries(100);
    for (uint32_t i = 0; i < entries.size(); ++i)
        entries[i] = {0x1000 + i, 0xA0000000u + i};
    ASSERT_EQ(impl->WriteRegisters(entries), 0);
    // Clears the values just written, so the comparison below can pass only with data that came
    // back from the board.
    for (auto& e : entries)
        e.data = 0;
    ASSERT_EQ(impl->ReadRegisters(entries), 0);
    for (uint32_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].data, 0xA0000000u + i);

    // The index of a register request holds the number of entries in its batch.
    std::vector<uint16_t> writes, reads;
    for (const Sent& s : VendorTraffic({0xC9, 0xCA}))
        (s.request == 0xC9 ? writes : reads).push_back(s.index);
    // Writes go 32 entries at a time: 3 * 32 + 4 = 100.
    EXPECT_EQ(writes, (std::vector<uint16_t>{32, 32, 32, 4}));
    // Reads go 64 at a time and take two requests per batch, so the pairs 64, 64 and 36, 36 stand
    // for 64 + 36 = 100 entries.
    EXPECT_EQ(reads, (std::vector<uint16_t>{64, 64, 36, 36}));

    // An empty list succeeds while the link is up but gives -15 once it is down, which proves that
    // the link test comes before the early return for nothing to do.
    std::vector<zpTRegisterEntry> none;
    EXPECT_EQ(impl->ReadRegisters(none), 0);
    trx->SetLinkDown(true);
    EXPECT_EQ(impl->ReadRegisters(none), -15) << "the link is checked first";
    EXPECT_EQ(impl->WriteRegisters(entries), -15);
}

TEST_F(TrxTransferTest, WithTheLinkDownUserTransfersGive15UntilItIsUpAgain)
{
    OpenBoard();
    trx->SetLinkDown(true);
    // Cleared after the link went down, so the traffic checks below cover the refused calls alone.
    ClearLog();
    zpTEndpointWords words{};
    Bytes buffer(1024);
    EXPECT_EQ(impl->UpdateWireIns(words), -15);
    EXPECT_EQ(impl->UpdateWireOuts(words), -15);
    EXPECT_EQ(impl->UpdateTriggerOuts(words), -15);
    EXPECT_EQ(impl->ActivateTriggerIn(0x41, 3), -15);
    EXPECT_EQ(impl->ReadFromPipeOut(0xA0, 1024, buffer.data()), -15);
    EXPECT_EQ(impl->WriteToBlockPipeIn(0x80, 256, 1024, buffer.data()), -15);
    EXPECT_EQ(impl->CheckConnection(), -1);
    EXPECT_FALSE(impl->IsTavrelEnabled());
    // Nothing reached the user FPGA; the link FPGA was only asked whether the link is up.
    EXPECT_TRUE(TrafficAt(0, {0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC0}).empty());
    // Index 0x8000 addresses the link FPGA and index 0 the user FPGA.
    for (const Sent& s : VendorTraffic({0xC3}))
        EXPECT_EQ(s.index, 0x8000) << s;
    // The link FPGA itself still takes its transfers.
    EXPECT_EQ(impl->ActivateTriggerIn(zpCUsbTRX::LinkSpace, 0x50, 2), 0);

    // No reopening is needed: the next transfer finds the link up and goes through.
    trx->SetLinkDown(false);
    EXPECT_EQ(impl->UpdateWireOuts(words), 0);
    EXPECT_EQ(impl->ReadFromPipeOut(0xA0, 1024, buffer.data()), 1024);
    ClearLog();
    EXPECT_EQ(impl->CheckConnection(), 0);
    EXPECT_EQ(VendorTraffic({0xC0}), (std::vector<Sent>{{0xC0, false, 4, 0, 0}, {0xC0, false, 4, 1, 0}}));
}

TEST_F(TrxTransferTest, TheLinkGoingDownMidTransferEndsItWithTheInterfaceReset)
{
    struct Case
    {
        const char* name;
        bool read;
    };
    for (const Case c : {Case{"read", true}, Case{"write", false}})
    {
        OpenBoard();
        // Far less than the 65536 bytes asked for, and not a multiple of the 1024-byte block, so
        // the link drops inside a block.
        trx->DropLinkAfterPipeBytes(3000);
        Bytes buffer(1 << 16);
        const int32_t result = c.read ? impl->ReadFromBlockPipeOut(0xA1, 1024, 1 << 16, buffer.data())
                                      : impl->WriteToBlockPipeIn(0x81, 1024, 1 << 16, buffer.data());
        EXPECT_EQ(result, -2) << c.name;
        // The bytes moved before the failure are still counted, although the call itself returns
        // -2.
        EXPECT_EQ(impl->GetLastTransferLength(), 3000u) << c.name;
        // The abort of the direction, then the interface reset.
        const std::vector<Sent> after = VendorTraffic({0xC8, 0xB0});
        EXPECT_EQ(after,
                  (std::vector<Sent>{{0xC8, false, 0, uint16_t(c.read ? 1 : 0), 0}, {0xB0, false, 0, 0, 0}}))
            << c.name;
        // The link reset makes the next transfer ask the link FPGA again, and the link is down.
        ClearLog();
        zpTEndpointWords words{};
        EXPECT_EQ(impl->UpdateWireOuts(words), -15) << c.name;
        EXPECT_EQ(VendorTraffic({0xC1}).size(), 1u) << c.name;
        trx->SetLinkDown(false);
        EXPECT_EQ(impl->UpdateWireOuts(words), 0) << c.name;
        // The next round plugs in a board with the same serial number, so this one has to leave
        // the bus first.
        m_bus.Unplug(board_);
    }
}

TEST_F(TrxTransferTest, FailedRequestsResetTheLinkAndGive1)
{
    struct Case
    {
        const char* name;
        // A rule for a control request goes by its request code; a rule for bulk data has -1 there
        // and goes by the endpoint, 0x82 in or 0x02 out.
        FaultRule fault;
        std::function<int32_t()> call;
        int32_t result;
        // Holds just the abort (0xC8, index 1 for reads and 0 for writes) and the interface reset
        // (0xB0). It is empty where a control request failed, since neither follows then.
        std::vector<Sent> trail; // the requests after the fault, of those listed below
    };
    Bytes buffer(4096);
    zpTEndpointWords words{};
    std::vector<zpTRegisterEntry> entries(3);
    // A time-out gives -2 and is followed by abort and interface reset. A short piece gives -1 and
    // stops after the abort. A refused control request gives -1 with no cleanup request, except
    // 0xC1: without its answer the link counts as down, hence -15.
    const std::vector<Case> cases = {
        {"a pipe command refused",
         {TransferKind::ControlOut, FaultKind::Stall, 0xC6},
         [&] { return impl->ReadFromPipeOut(0xA0, 4096, buffer.data()); },
         -1,
         {}},
        {"a piece that times out",
         {TransferKind::BulkIn, FaultKind::Timeout, -1, 0x82},
         [&] { return impl->ReadFromPipeOut(0xA0, 4096, buffer.data()); },
         -2,
         {{0xC8, false, 0, 1, 0}, {0xB0, false, 0, 0, 0}}},
        {"a time-out whose abort fails",
         {TransferKind::BulkIn, FaultKind::Timeout, -1, 0x82},
         [&]
         {
             // A case holds one rule, so the second fault is added when the call runs. With the
             // abort refused, the result turns from -2 into -1 and the interface reset is not
             // sent.
             m_bus.InjectFault(board_, {TransferKind::ControlOut, FaultKind::Stall, 0xC8});
             return impl->ReadFromPipeOut(0xA0, 4096, buffer.data());
         },
         -1,
         {{0xC8, false, 0, 1, 0}}},
        {"a short piece",
         {TransferKind::BulkIn, FaultKind::ShortTransfer, -1, 0x82, 100},
         [&] { return impl->ReadFromPipeOut(0xA0, 4096, buffer.data()); },
         -1,
         {{0xC8, false, 0, 1, 0}}},
        {"a write piece that times out",
         {TransferKind::BulkOut, FaultKind::Timeout, -1, 0x02},
         [&] { return impl->WriteToPipeIn(0x80, 4096, buffer.data()); },
         -2,
         {{0xC8, false, 0, 0, 0}, {0xB0, false, 0, 0, 0}}},
        {"a completion poll that fails",
         {TransferKind::ControlIn, FaultKind::Stall, 0xC7},
         [&] { return impl->WriteToPipeIn(0x80, 4096, buffer.data()); },
         -1,
         {}},
        {"wire-ins refused",
         {TransferKind::ControlOut, FaultKind::Stall, 0xC2},
         [&] { return impl->UpdateWireIns(words); },
         -1,
         {}},
        {"trigger refused",
         {TransferKind::ControlOut, FaultKind::Stall, 0xC4},
         [&] { return impl->ActivateTriggerIn(0x40, 1); },
         -1,
         {}},
        {"trigger-outs refused",
         {TransferKind::ControlIn, FaultKind::Stall, 0xC5},
         [&] { return impl->UpdateTriggerOuts(words); },
         -1,
         {}},
        {"register read refused",
         {TransferKind::ControlIn, FaultKind::Stall, 0xCA},
         [&] { return impl->ReadRegisters(entries); },
         -1,
         {}},
        {"the link FPGA's host interface request refused",
         {TransferKind::ControlIn, FaultKind::Stall, 0xC1},
         [&] { return impl->ReadBackWireIns(words); },
         -15,
         {}},
        {"register write refused",
         {TransferKind::ControlOut, FaultKind::Stall, 0xC9},
         [&] { return impl->WriteRegisters(entries); },
         -1,
         {}},
    };
    for (const Case& c : cases)
    {
        // A fresh board per case, so that no fault or link state carries over from the case
        // before.
        OpenBoard();
        m_bus.InjectFault(board_, c.fault);
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(VendorTraffic({0xC8, 0xB0}), c.trail) << c.name;
        // The fault has to go before the follow-up transfer, which is expected to succeed.
        m_bus.ClearFaults();
        // The link state was reset: the next transfer asks the link FPGA again, and works.
        ClearLog();
        EXPECT_EQ(impl->UpdateWireOuts(words), 0) << c.name;
        EXPECT_EQ(VendorTraffic({0xC1}).size(), 1u) << c.name;
        m_bus.Unplug(board_);
    }
}

// A board whose logic hung: every busy state it reaches from then on stays set.
TEST_F(TrxTransferTest, AHungBoardStaysBusy)
{
    {
        // Hung before opening: the link FPGA takes its image and never reports done.
        PlugTrx();
        // Has to come between plugging and opening, because opening is what loads the link FPGA.
        trx->StayBusy();
        device = OpenTrx();
        // Opening still succeeds with a link FPGA that failed to configure; the failure is kept in
        // LinkConfigurationResult, and user transfers then give -15.
        ASSERT_TRUE(impl);
        EXPECT_EQ(impl->LinkConfigurationResult(), -2);
        EXPECT_FALSE(trx->LinkConfigured());
        zpTEndpointWords words{};
        EXPECT_EQ(impl->UpdateWireOuts(words), -15);
        device.reset();
        m_bus.Unplug(board_);
    }
    {
        // Hung as the data are declared complete: the user FPGA never comes up.
        OpenBoard();
        // Injected after a normal opening, so the link FPGA is configured and the hang hits the
        // user FPGA's configuration alone.
        m_bus.InjectFault(board_, {TransferKind::ControlOut, FaultKind::BusyForever, 0xC4, -1, 0, 1});
        const Bytes bits = UserBitstream(1000);
        EXPECT_EQ(impl->ConfigureFPGA(bits.data(), bits.size(), nullptr, nullptr), -3);
        EXPECT_FALSE(trx->UserConfigured());
        device.reset();
        m_bus.Unplug(board_);
    }
    {
        // A pipe write is never confirmed, and the erase of a flash sector never ends.
        OpenBoard();
        // Set after opening this time: the link works, and the busy states that follow are those
        // of the pipe write and the flash.
        trx->StayBusy();
        Bytes data(4096, 0x5A);
        EXPECT_EQ(impl->WriteToPipeIn(0x80, 4096, data.data()), -2);
        EXPECT_EQ(VendorTraffic({0xB0}).size(), 1u) << "the interface reset after the time-out";
        // Byte address 1048576, the start of the 64 KiB block number 16. The call has to give up
        // with an error while the flash is still busy, not wait for it forever.
        EXPECT_LT(impl->FlashEraseSector(16 * 65536), 0);
        EXPECT_TRUE(trx->Controller().SystemFlash().IsBusy());
    }
}

TEST_F(TrxTransferTest, ReadingTheWireInsBackAsksBothFpgas)
{
    OpenBoard();
    zpTEndpointWords ins{};
    // A value in the user FPGA's wire-ins alone, so a mix-up of the two address spaces would show
    // in one of the checks below.
    ins[0] = 77;
    ASSERT_EQ(impl->UpdateWireIns(ins), 0);
    ClearLog();
    zpTEndpointWords back{};
    ASSERT_EQ(impl->ReadBackWireIns(back), 0);
    EXPECT_EQ(back[0], 77u);
    EXPECT_EQ(impl->LinkShadowWireIns()[0], 0u) << "the link FPGA's own wire-ins";
    // One read-back makes two rounds, the link FPGA first (index 0x8000), then the user FPGA
    // (index 0). Each round asks 0xC1 before it reads 128 bytes of wire-ins. The caller's array
    // gets the second answer, the link shadow the first.
    EXPECT_EQ(VendorTraffic({0xC1, 0xC2}), (std::vector<Sent>{{0xC1, true, 0, 0, 64},
                                                              {0xC2, true, 1, 0x8000, 128},
                                                              {0xC1, true, 0, 0, 64},
                                                              {0xC2, true, 1, 0, 128}}));
    impl->ResetCachedState();
    EXPECT_EQ(impl->LinkShadowWireIns()[0], 0u);
}

} // namespace
