// Wires, triggers and pipes of USB 2.0 boards of every firmware generation, checked byte for
// byte against the traffic the simulated board logged.
#include "usb2fixture.h"

namespace
{

using zpSim::FaultKind;
using zpSim::TransferKind;
using Lines = std::vector<std::string>;

// Renders bytes as upper-case pairs parted by single spaces, so {0x02, 0x41} gives "02 41" and an
// empty vector gives an empty string.
std::string Hex(const Bytes& bytes)
{
    std::string out;
    for (uint8_t b : bytes)
    {
        // Room for a space, two digits and the terminator, which is the longest text the format
        // writes for one byte.
        char text[4];
        std::snprintf(text, sizeof text, out.empty() ? "%02X" : " %02X", b);
        out += text;
    }
    return out;
}

// The i >> 8 term keeps one 256-byte page from looking like the next, since 7 * 256 is a multiple
// of 256. With seed 3, byte 0 is 3 and byte 256 is 4, so a page lost or swapped in a loopback
// shows up in the comparison.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return out;
}

// The wire-in update of the command stream: select 0, 32 words, then the update command.
Bytes WireInStream(int width, uint32_t first)
{
    // Appends one command: the opcode, then the operand low byte first. At width 16 the word
    // 0x1230 goes out as 04 30 12; at width 8 the upper bits are dropped and it goes out as 04 30.
    const auto put = [&](Bytes& out, uint8_t opcode, uint32_t operand)
    {
        out.push_back(opcode);
        out.push_back(static_cast<uint8_t>(operand));
        if (width == 16)
            out.push_back(static_cast<uint8_t>(operand >> 8));
    };
    Bytes out;
    // The stream holds 34 commands, one select, 32 words and one update. That makes 68 bytes at
    // width 8 and 102 at width 16, the lengths the wire-in trails expect.
    put(out, 0x02, 0x00);
    for (uint32_t i = 0; i < 32; ++i)
        put(out, 0x04, first + i);
    put(out, 0x00, 0x02);
    return out;
}

class Usb2TransferTest : public Usb2Test
{
protected:
    // Wire-ins first + i, sent.
    void SendWireIns(zpCTavrel& device, uint32_t first)
    {
        // An ASSERT that fails in here leaves this helper but not the test that called it, which
        // is also why the helper returns void.
        for (int32_t i = 0; i < 32; ++i)
            ASSERT_EQ(device.SetWireInValue(i, first + i), 0);
        ASSERT_EQ(device.UpdateWireIns(), 0);
    }
};

// Each case plugs a fresh board and walks it through wire-ins, wire-outs, a trigger-in and two
// trigger-out updates. The order matters, because the later steps check values that the earlier
// ones put into the board.
TEST_F(Usb2TransferTest, WiresAndTriggersGoByTheCommandStreamOrTheEndpointRequests)
{
    // The trails also select the checks below: a wire-in trail starting with B3 means the command
    // stream, and a read trail of two lines means a command followed by a read, where endpoint
    // requests need a single line.
    struct Case
    {
        const char* what;
        int32_t product;
        uint8_t major, minor;
        int width;
        Lines wireIns;
        std::string triggerData; // what ActivateTriggerIn(0x41, 2) sends
        Lines wireOuts;
        Lines triggerOuts;
    };
    // The first and third cases use the same product and differ only in firmware, 1.4 against 1.5,
    // so the choice of protocol is seen to follow the firmware version. Endpoint requests carry
    // bare values, 32 of one byte or 32 of two bytes.
    const std::vector<Case> cases = {
        {"8-bit command stream",
         ZP_PRODUCT_QB1100V1,
         1,
         4,
         8,
         {"B3 OUT 0000 0000 68"},
         "02 41 03 04",
         {"B3 OUT 0000 0000 4", "B3 IN 0004 0000 32"},
         {"B3 OUT 0000 0000 4", "B3 IN 0004 0000 32"}},
        {"16-bit command stream",
         ZP_PRODUCT_QB1100V2,
         2,
         1,
         16,
         {"B3 OUT 0000 0000 102"},
         "02 41 00 03 04 00",
         {"B3 OUT 0000 0000 6", "B3 IN 0004 0000 64"},
         {"B3 OUT 0000 0000 6", "B3 IN 0004 0000 64"}},
        {"8-bit endpoint requests",
         ZP_PRODUCT_QB1100V1,
         1,
         5,
         8,
         {"B5 OUT 0000 0000 32"},
         "04",
         {"B5 IN 0020 0000 32"},
         {"B5 IN 0060 0001 32"}},
        {"16-bit endpoint requests",
         ZP_PRODUCT_QB1200,
         3,
         0,
         16,
         {"B5 OUT 0000 0000 64"},
         "04 00",
         {"B5 IN 0020 0000 64"},
         {"B5 IN 0060 0001 64"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<zpCTavrel> device = PlugAndOpen(c.product, Firmware(c.major, c.minor));
        // Wire values are compared under the board's width, as the upper bits do not travel on an
        // 8-bit board.
        const uint32_t mask = c.width == 16 ? 0xFFFF : 0xFF;

        SendWireIns(*device, 0x1230);
        EXPECT_EQ(Trail(), c.wireIns);
        const Bytes sent = Traffic().at(0).data;
        // The command stream is compared whole, while the endpoint payload is sampled at wire 5.
        // That wire holds 0x1230 + 5 = 0x1235, found at byte offset 10 on 16 bits, or as 0x35 at
        // offset 5 on 8 bits.
        if (c.wireIns[0].rfind("B3", 0) == 0)
            EXPECT_EQ(sent, WireInStream(c.width, 0x1230));
        else
            EXPECT_EQ(c.width == 16 ? zpGetLE16(sent.data() + 2 * 5) : sent[5], 0x1235 & mask);

        // Clearing before each step makes entry 0 of the log the first transfer of that step.
        ClearLog();
        ASSERT_EQ(device->UpdateWireOuts(), 0);
        EXPECT_EQ(Trail(), c.wireOuts);
        // The command sent before the read is the update command followed by a select of 0x20, the
        // first wire-out address. The 32 values then come back in one transfer.
        if (c.wireOuts.size() == 2)
            EXPECT_EQ(Hex(Traffic()[0].data), c.width == 16 ? "00 02 00 02 20 00" : "00 02 02 20");
        // The simulated design answers with the complement of each wire-in, so a buffer merely
        // echoed would fail. Wire 0 was 0x1230 and reads back as 0xEDCF on 16 bits and as 0xCF on
        // 8 bits.
        for (int32_t i = 0; i < 32; ++i)
            EXPECT_EQ(device->GetWireOutValue(0x20 + i), ~(0x1230u + i) & mask) << i;

        ClearLog();
        // Bit 2 travels as the mask 1 << 2 = 4. In the command stream the address 0x41 is part of
        // the data; with endpoint requests it moves to the value field of the setup and the data
        // is the mask alone.
        ASSERT_EQ(device->ActivateTriggerIn(0x41, 2), 0);
        ASSERT_EQ(Traffic().size(), 1u);
        EXPECT_EQ(Hex(Traffic()[0].data), c.triggerData);
        if (c.wireOuts.size() == 1)
            EXPECT_EQ(Describe(Traffic()[0]), std::string("B5 OUT 0041 0001 ") + (c.width == 16 ? "2" : "1"));

        ClearLog();
        ASSERT_EQ(device->UpdateTriggerOuts(), 0);
        EXPECT_EQ(Trail(), c.triggerOuts);
        if (c.triggerOuts.size() == 2)
            EXPECT_EQ(Hex(Traffic()[0].data), c.width == 16 ? "00 04 00 02 60 00" : "00 04 02 60");
        // The trigger sent to 0x41 comes back at 0x61 with the same bit, and the neighbouring
        // address 0x60 must stay clear.
        EXPECT_TRUE(device->IsTriggered(0x61, 1u << 2));
        EXPECT_FALSE(device->IsTriggered(0x60, 0xFFFFFFFF));
        ClearLog();
        ASSERT_EQ(device->UpdateTriggerOuts(), 0);
        EXPECT_FALSE(device->IsTriggered(0x61, 0xFFFFFFFF)) << "a trigger fires once";

        // The connection check is a single two-part command, padded with a high byte on 16 bits.
        ClearLog();
        ASSERT_EQ(usb2->CheckConnection(), 0);
        EXPECT_EQ(Hex(Traffic().at(0).data), c.width == 16 ? "00 01 00" : "00 01");
        // The device goes before its board is unplugged, and the board before the next case, since
        // each case plugs and opens a board under the same default serial number.
        device.reset();
        m_bus.Unplug(board_);
    }
}

// Bits 8 to 31 are accepted on an 8-bit board, but their mask has nothing in its low byte: 1 << 8
// is 0x100, which goes out as 00.
TEST_F(Usb2TransferTest, TriggerBitsBeyondTheWidthSendAZeroMaskAndBitsOutOfRangeNothing)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen(ZP_PRODUCT_QB1100V1, Firmware(1, 5));
    ASSERT_EQ(device->ActivateTriggerIn(0x40, 8), 0);
    ASSERT_EQ(device->ActivateTriggerIn(0x40, 31), 0);
    ASSERT_EQ(Traffic().size(), 2u);
    EXPECT_EQ(Hex(Traffic()[0].data), "00");
    EXPECT_EQ(Hex(Traffic()[1].data), "00");

    ClearLog();
    struct Case
    {
        int32_t endpoint, bit, result;
    };
    // The values sit just outside the accepted ranges. Bits 32 and -1 give -20, and addresses 0x3F
    // and 0x60, on either side of the trigger-ins 0x40 to 0x5F, give -9.
    for (const Case& c : {Case{0x40, 32, -20}, Case{0x40, -1, -20}, Case{0x5F, 1000, -20}, Case{0x60, 0, -9},
                          Case{0x3F, 0, -9}})
        EXPECT_EQ(device->ActivateTriggerIn(c.endpoint, c.bit), c.result) << c.endpoint << " bit " << c.bit;
    EXPECT_TRUE(Traffic().empty());
}

TEST_F(Usb2TransferTest, AFailedReadGivesZeroWordsNotStaleOnes)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen();
    SendWireIns(*device, 0x100);
    ASSERT_EQ(device->UpdateWireOuts(), 0);
    // A non-zero value must be held first, or the zeros expected after the fault would prove
    // nothing.
    ASSERT_NE(device->GetWireOutValue(0x20), 0u);
    m_bus.InjectFault(board_, {TransferKind::ControlIn, FaultKind::Stall, 0xB5});
    EXPECT_EQ(device->UpdateWireOuts(), 0) << "wires report success whatever the transfer gave";
    EXPECT_EQ(device->GetWireOutValue(0x20), 0u);
    EXPECT_EQ(device->GetWireOutValue(0x3F), 0u);
}

// A pipe call first reads the signature with B3 IN, one byte on 8 bits and two on 16. It then
// selects the endpoint with B3 OUT, and a read announces its length with B4 before the bulk
// transfer. B4 carries the address in its value field, and the endpoint-request firmware skips the
// selection for reads.
TEST_F(Usb2TransferTest, PlainPipesSelectAnnounceAndCheckTheSignatureFirst)
{
    struct Case
    {
        const char* what;
        int32_t product;
        uint8_t major, minor;
        Lines write;
        Lines read;
    };
    const std::vector<Case> cases = {
        {"command stream",
         ZP_PRODUCT_QB1100V2,
         2,
         1,
         {"B3 IN 0000 0000 2", "B3 OUT 0000 0000 3", "bulk 02 4096"},
         {"B3 IN 0000 0000 2", "B3 OUT 0000 0000 3", "B4 OUT 00A3 0000 4", "bulk 86 4096"}},
        {"endpoint requests",
         ZP_PRODUCT_QB1200,
         2,
         3,
         {"B3 IN 0000 0000 2", "B3 OUT 0000 0000 3", "bulk 02 4096"},
         {"B3 IN 0000 0000 2", "B4 OUT 00A3 0000 4", "bulk 86 4096"}},
        {"8-bit board",
         ZP_PRODUCT_QB1100V1,
         1,
         4,
         {"B3 IN 0000 0000 1", "B3 OUT 0000 0000 2", "bulk 02 4096"},
         {"B3 IN 0000 0000 1", "B3 OUT 0000 0000 2", "B4 OUT 00A3 0000 4", "bulk 86 4096"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<zpCTavrel> device = PlugAndOpen(c.product, Firmware(c.major, c.minor));
        const Bytes sent = Pattern(4096, 3);
        ASSERT_EQ(device->WriteToPipeIn(0x83, 4096, sent.data()), 4096);
        EXPECT_EQ(Trail(), c.write);
        // Transfer 1 is the selection, whose byte 0 is the opcode and byte 1 the endpoint address.
        EXPECT_EQ(Traffic()[1].data[1], 0x83);
        ClearLog();
        Bytes got(4096);
        ASSERT_EQ(device->ReadFromPipeOut(0xA3, 4096, got.data()), 4096);
        EXPECT_EQ(Trail(), c.read);
        // The announced length is little-endian: 4096 is 0x1000, so 00 10 00 00.
        EXPECT_EQ(Hex(Requests(0xB4)[0].data), "00 10 00 00");
        // What was written to 0x83 is read back from 0xA3, so the contents are checked as well as
        // the order of requests.
        EXPECT_EQ(got, sent);
        EXPECT_EQ(usb2->GetLastTransferLength(), 4096u);
        device.reset();
        m_bus.Unplug(board_);
        ClearLog();
    }
}

TEST_F(Usb2TransferTest, PlainPipesSplitAtTheLargestChunk)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen(ZP_PRODUCT_QB1200, Firmware(2, 3));
    // This is 16777216 bytes, two more than the largest chunk of 0xFFFFFE, so the second chunk
    // carries 2 bytes. The last 32-bit word then straddles the boundary, with two of its bytes in
    // each chunk, and a break in the sequence would spoil it.
    const size_t total = 0x1000000;
    Bytes got(total);
    ASSERT_EQ(device->ReadFromPipeOut(0xA0, int32_t(total), got.data()), int32_t(total));
    const auto announced = Requests(0xB4);
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(zpGetLE32(announced[0].data.data()), 0xFFFFFEu);
    EXPECT_EQ(zpGetLE32(announced[1].data.data()), 2u);
    // The counter pattern of the design runs on across the chunks.
    EXPECT_EQ(zpGetLE32(got.data() + total - 4), uint32_t(total / 4 - 1));
}

// A plain pipe call on this firmware is cut into blocks of the packet size, 1024 bytes here, plus
// a shorter block for the tail. The B7 set-up carries half the block size in its value field, so
// 1024 appears as 0200.
TEST_F(Usb2TransferTest, BlockTransfersOfFirmware3FollowThePacketSize)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen(ZP_PRODUCT_QB1200, Firmware(3, 0));
    const Bytes sent = Pattern(2048, 5);
    ASSERT_EQ(device->WriteToPipeIn(0x80, 2048, sent.data()), 2048);
    // The first B8 poll finds the write unfinished and the second finds it done.
    EXPECT_EQ(Trail(), (Lines{"B3 IN 0000 0000 2", "B7 OUT 0200 0000 2", "bulk 02 2048", "B8 IN 0000 0000 2",
                              "B8 IN 0000 0000 2"}));
    EXPECT_EQ(Hex(Requests(0xB7)[0].data), "80 04");
    EXPECT_EQ(m_clock.TotalSleptMilliseconds(), 25u) << "one polling interval between the polls";

    ClearLog();
    Bytes got(2048 + 1500);
    ASSERT_EQ(device->ReadFromPipeOut(0xA0, 2048, got.data()), 2048);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 2048), sent);
    // The 1500 bytes split into one 1024-byte block and a tail of 476, or 0x1DC. Half of 476 is
    // 238, hence the value 00EE in the second set-up.
    ASSERT_EQ(device->ReadFromPipeOut(0xA0, 1500, got.data() + 2048), 1500);
    EXPECT_EQ(Trail(), (Lines{"B3 IN 0000 0000 2", "B7 OUT 0200 0000 6", "bulk 86 2048", "B3 IN 0000 0000 2",
                              "B7 OUT 0200 0000 6", "bulk 86 1024", "B7 OUT 00EE 0000 6", "bulk 86 476"}));
    const auto setups = Requests(0xB7);
    EXPECT_EQ(Hex(setups[0].data), "A0 06 00 08 00 00");
    EXPECT_EQ(Hex(setups[2].data), "A0 05 DC 01 00 00") << "a block that is no power of two";
    // The written data was used up by the first read, so this read gets the counter pattern from
    // 0. The tail starts at byte 1024, which is word 1024 / 4 = 256.
    EXPECT_EQ(zpGetLE32(got.data() + 2048 + 1024), 256u);

    ClearLog();
    // The two directions may use different block sizes for the same data: 512 gives the value
    // 0100, and 256 gives 0080.
    ASSERT_EQ(device->WriteToBlockPipeIn(0x81, 512, 1024, sent.data()), 1024);
    ASSERT_EQ(device->ReadFromBlockPipeOut(0xA1, 256, 1024, got.data()), 1024);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 1024), Bytes(sent.begin(), sent.begin() + 1024));
    EXPECT_EQ(Describe(Requests(0xB7)[0]), "B7 OUT 0100 0000 2");
    EXPECT_EQ(Hex(Requests(0xB7)[1].data), "A1 06 00 04 00 00");
    EXPECT_EQ(Describe(Requests(0xB7)[1]), "B7 OUT 0080 0000 6");
}

// A block's size goes on the wire as half its length, so an odd tail has no block to travel in:
// on an 8-bit board with block-transfer firmware an odd length is refused before a byte moves,
// while firmware without block transfers still moves it.
TEST_F(Usb2TransferTest, OddLengthsOnAnEightBitBoardMoveWholeOrNotAtAll)
{
    struct Case
    {
        const char* what;
        uint8_t major, minor;
        int32_t length;
        int32_t result;
    };
    // Length 1026 leaves a tail of 2 bytes, the smallest even one, and passes where 1025 and 1 are
    // refused.
    const Case cases[] = {
        {"block firmware, packet and a byte", 3, 0, 1025, -15},
        {"block firmware, one byte", 3, 0, 1, -15},
        {"block firmware, an even tail", 3, 0, 1026, 1026},
        {"plain firmware, packet and a byte", 1, 5, 1025, 1025},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<zpCTavrel> device = PlugAndOpen(ZP_PRODUCT_QB1100V1, Firmware(c.major, c.minor));
        const Bytes sent = Pattern(size_t(c.length), 9);
        EXPECT_EQ(device->WriteToPipeIn(0x80, c.length, sent.data()), c.result);
        EXPECT_EQ(usb2->GetLastTransferLength(), c.result < 0 ? 0u : uint32_t(c.length));
        Bytes got(size_t(c.length));
        EXPECT_EQ(device->ReadFromPipeOut(0xA0, c.length, got.data()), c.result);
        EXPECT_EQ(usb2->GetLastTransferLength(), c.result < 0 ? 0u : uint32_t(c.length));
        // A refusal comes even before the signature read, so the log holds no transfer for either
        // direction.
        if (c.result < 0)
        {
            EXPECT_TRUE(Traffic().empty()) << "refused before anything moved";
        }
        device.reset();
        m_bus.Unplug(board_);
    }
}

TEST_F(Usb2TransferTest, BadPipeArgumentsSendNothing)
{
    struct Case
    {
        const char* what;
        bool block;
        bool read;
        int32_t endpoint, blockSize, length, result;
    };
    // Each row is built so that one rule decides the result. Block size 2048 comes with length
    // 2048, and -64 with 64, so the lengths are whole blocks and only the block size can be at
    // fault. Zero and negative lengths count as nothing to do and give 0, not an error.
    const std::vector<Case> cases = {
        {"odd length on 16 bits", false, true, 0xA0, 0, 3, -15},
        {"odd length written", false, false, 0x80, 0, 1001, -15},
        {"read from a pipe-in", false, true, 0x9F, 0, 64, -9},
        {"write to a pipe-out", false, false, 0xA0, 0, 64, -9},
        {"nothing to read", false, true, 0xA0, 0, 0, 0},
        {"negative length", false, true, 0xA0, 0, -2, 0},
        {"block size 0", true, true, 0xA0, 0, 64, -10},
        {"block size 3", true, true, 0xA0, 3, 64, -10},
        {"block size 2048", true, true, 0xA0, 2048, 2048, -10},
        {"negative block size", true, false, 0x80, -64, 64, -10},
        {"length not whole blocks", true, true, 0xA0, 64, 100, -15},
        {"no blocks to move", true, true, 0xA0, 64, 0, 0},
        {"block read from a pipe-in", true, true, 0x80, 64, 64, -9},
    };
    // One device serves the whole table, because no case may leave a transfer or a transfer length
    // behind for the next.
    std::unique_ptr<zpCTavrel> device = PlugAndOpen(ZP_PRODUCT_QB1200, Firmware(3, 0));
    Bytes data(4096);
    for (const Case& c : cases)
    {
        int32_t result = 0;
        if (c.block)
            result = c.read ? device->ReadFromBlockPipeOut(c.endpoint, c.blockSize, c.length, data.data())
                            : device->WriteToBlockPipeIn(c.endpoint, c.blockSize, c.length, data.data());
        else
            result = c.read ? device->ReadFromPipeOut(c.endpoint, c.length, data.data())
                            : device->WriteToPipeIn(c.endpoint, c.length, data.data());
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_TRUE(Traffic().empty()) << c.what;
        EXPECT_EQ(usb2->GetLastTransferLength(), 0u) << c.what;
    }
}

TEST_F(Usb2TransferTest, BlockSizesFollowTheLinkAndTheFirmware)
{
    zpTUsb2SimBoardOptions full = Firmware(3, 0);
    full.speed = zpPlatform::USB_SPEED_FULL;
    std::unique_ptr<zpCTavrel> device = PlugAndOpen(ZP_PRODUCT_QB1200, full);
    Bytes data(256);
    // Both calls move 128 bytes, so only the block size tells them apart: a full-speed link takes
    // 64 and refuses 128.
    EXPECT_EQ(device->ReadFromBlockPipeOut(0xA0, 128, 128, data.data()), -10);
    EXPECT_EQ(device->ReadFromBlockPipeOut(0xA0, 64, 128, data.data()), 128);
    device.reset();
    m_bus.Unplug(board_);

    // Firmware without block transfers knows no link speed, so no block size fits.
    device = PlugAndOpen(ZP_PRODUCT_QB1200, Firmware(2, 3));
    EXPECT_EQ(device->ReadFromBlockPipeOut(0xA0, 64, 128, data.data()), -10);
    EXPECT_EQ(device->WriteToBlockPipeIn(0x80, 64, 128, data.data()), -10);
    EXPECT_TRUE(Traffic().empty());
}

TEST_F(Usb2TransferTest, OnlyPipesAskForTheSignature)
{
    zpTUsb2SimBoardOptions options = Firmware(3, 0);
    // The design has to be changed before the plug, which builds the board from these options.
    options.bootDesign->hasHostInterface = false;
    std::unique_ptr<zpCTavrel> device = PlugAndOpen(ZP_PRODUCT_QB1200, options);
    EXPECT_EQ(device->UpdateWireIns(), 0);
    EXPECT_EQ(device->UpdateWireOuts(), 0);
    EXPECT_EQ(device->ActivateTriggerIn(0x40, 0), 0);
    EXPECT_TRUE(Requests(0xB3).empty()) << "wires and triggers go out unchecked";
    ClearLog();
    Bytes data(64);
    EXPECT_EQ(device->ReadFromPipeOut(0xA0, 64, data.data()), -15);
    EXPECT_EQ(device->WriteToPipeIn(0x80, 64, data.data()), -15);
    EXPECT_EQ(device->WriteToBlockPipeIn(0x80, 64, 64, data.data()), -15);
    // Each of the three pipe calls reads the signature afresh and stops there, with no selection,
    // set-up or bulk transfer after it.
    EXPECT_EQ(Trail(), (Lines{"B3 IN 0000 0000 2", "B3 IN 0000 0000 2", "B3 IN 0000 0000 2"}));
    EXPECT_FALSE(usb2->HostInterfaceMatched());
    EXPECT_FALSE(device->IsTavrelEnabled());
}

TEST_F(Usb2TransferTest, InjectedFaultsGiveThePipeCodes)
{
    struct Case
    {
        const char* what;
        uint8_t major;
        bool read;
        zpSim::FaultRule fault;
        int32_t result;
    };
    // Bulk rules have -1 in the request field and name a pipe, while control rules name a request.
    // Major version 2 takes the plain path and 3 the block path. A time-out gives -2, a signature
    // that cannot be read gives -15, and the other failures, a short read included, give -1.
    const std::vector<Case> cases = {
        {"read times out", 2, true, {TransferKind::BulkIn, FaultKind::Timeout, -1, 0x86}, -2},
        {"read stalls", 2, true, {TransferKind::BulkIn, FaultKind::Stall, -1, 0x86}, -1},
        {"read comes short", 2, true, {TransferKind::BulkIn, FaultKind::ShortTransfer, -1, 0x86, 100}, -1},
        {"announcement stalls", 2, true, {TransferKind::ControlOut, FaultKind::Stall, 0xB4}, -1},
        {"write times out", 2, false, {TransferKind::BulkOut, FaultKind::Timeout, -1, 0x02}, -2},
        {"write stalls", 2, false, {TransferKind::BulkOut, FaultKind::Stall, -1, 0x02}, -1},
        {"selection stalls", 2, false, {TransferKind::ControlOut, FaultKind::Stall, 0xB3}, -1},
        {"signature stalls", 2, false, {TransferKind::ControlIn, FaultKind::Stall, 0xB3}, -15},
        {"block set-up stalls", 3, true, {TransferKind::ControlOut, FaultKind::Stall, 0xB7}, -1},
        {"block read times out", 3, true, {TransferKind::BulkIn, FaultKind::Timeout, -1, 0x86}, -2},
        {"block write stalls", 3, false, {TransferKind::BulkOut, FaultKind::Stall, -1, 0x02}, -1},
        {"block write times out", 3, false, {TransferKind::BulkOut, FaultKind::Timeout, -1, 0x02}, -2},
        {"completion poll stalls", 3, false, {TransferKind::ControlIn, FaultKind::Stall, 0xB8}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<zpCTavrel> device = PlugAndOpen(ZP_PRODUCT_QB1200, Firmware(c.major, 3));
        // The rule is set after the opening, so that it meets the pipe call and not the requests
        // made while opening.
        m_bus.InjectFault(board_, c.fault);
        Bytes data(4096);
        const int32_t result = c.read ? device->ReadFromPipeOut(0xA0, 4096, data.data())
                                      : device->WriteToPipeIn(0x80, 4096, data.data());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(device->GetLastErrorCode(), c.result);
        device.reset();
        m_bus.ClearFaults();
        m_bus.Unplug(board_);
    }
}

// Polls come at 0, 10 and so on up to 1000 ms, which makes 101. At exactly 1000 the budget is not
// yet exceeded, so one more interval is slept, and the call gives up at 1010.
TEST_F(Usb2TransferTest, AWriteNeverCompletedRunsOutItsBudgetOnTheVirtualClock)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen(ZP_PRODUCT_QB1200, Firmware(3, 0));
    ASSERT_EQ(usb2->SetTimeout(1000), 0);
    ASSERT_EQ(usb2->SetBlockPipePollingInterval(10), 0);
    firmware->HoldWriteCompletion(true);
    Bytes data(1024);
    EXPECT_EQ(device->WriteToPipeIn(0x80, 1024, data.data()), -2);
    EXPECT_EQ(m_clock.TotalSleptMilliseconds(), 1010u);
    EXPECT_EQ(Requests(0xB8).size(), 101u);
}

TEST_F(Usb2TransferTest, ThePipeTimeOutIsTheTransferTimeOut)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen(ZP_PRODUCT_QB1200, Firmware(2, 3));
    ASSERT_EQ(usb2->SetTimeout(750), 0);
    m_bus.InjectFault(board_, {TransferKind::BulkIn, FaultKind::Timeout, -1, 0x86});
    Bytes data(64);
    EXPECT_EQ(device->ReadFromPipeOut(0xA0, 64, data.data()), -2);
    const Transfers traffic = Traffic();
    ASSERT_EQ(Trail().back(), "reset 86") << "the failed pipe is reset";
    // The reset is the last entry in the log, so the timed-out bulk read is the one before it.
    const auto bulk = traffic[traffic.size() - 2];
    EXPECT_EQ(bulk.kind, TransferKind::BulkIn);
    EXPECT_EQ(bulk.timeoutMs, 750u);
    // The simulated time-out passes on the virtual clock, so the test itself does not wait.
    EXPECT_EQ(m_clock.TotalSleptMilliseconds(), 750u);
}

} // namespace
