// The simulated USB 2.0 board on its own: what it refuses, so that the device tests against it
// prove something.
#include "sim/common/bitstream.h"
#include "sim/usb2/usb2firmware.h"

#include <gtest/gtest.h>

using namespace zpSim;
using Bytes = std::vector<uint8_t>;

namespace
{

// Sends a vendor request from host to device (request type 0x40). The length field is taken from
// the data, so the two agree up to 65535 bytes; a larger vector would wrap in the 16-bit cast.
TransferResult Out(Usb2Firmware& board, uint8_t request, uint16_t value, uint16_t index, Bytes data = {})
{
    return board.Control({0x40, request, value, index, static_cast<uint16_t>(data.size())}, data);
}

// The reading counterpart, request type 0xC0. The buffer's size on entry is the length asked for,
// so callers must size it first; the answer lands in the same buffer.
TransferResult In(Usb2Firmware& board, uint8_t request, uint16_t value, uint16_t index, Bytes& buffer)
{
    return board.Control({0xC0, request, value, index, static_cast<uint16_t>(buffer.size())}, buffer);
}

// Polls request 0xB2 until the board leaves its busy state, at most ten times. A board still busy
// after that yields kUsb2StatusBusy, so the caller's comparison fails instead of the test looping
// forever.
uint8_t Status(Usb2Firmware& board)
{
    Bytes status(1);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(In(board, 0xB2, 0, 0, status).status, TransferStatus::Ok);
        if (status[0] != kUsb2StatusBusy)
            break;
    }
    return status[0];
}

// Puts the filler after each byte: {5, 9} becomes {5, 0, 9, 0}. A non-zero filler makes data of
// the right length that breaks the doubling rule.
Bytes Doubled(const Bytes& data, uint8_t filler = 0)
{
    Bytes wire;
    for (uint8_t b : data)
        wire.insert(wire.end(), {b, filler});
    return wire;
}

// The order matters: the 0xB2 write opens the configuration, the bulk data follow on endpoint
// 0x02, and only then is the result polled. The bulk transfer is expected to succeed even for bad
// data, because the verdict comes through the status alone.
uint8_t Configure(Usb2Firmware& board, const Bytes& wire)
{
    EXPECT_EQ(Out(board, 0xB2, 0, 0).status, TransferStatus::Ok);
    EXPECT_EQ(board.BulkOut(0x02, wire).status, TransferStatus::Ok);
    return Status(board);
}

TEST(Usb2FirmwareTest, ConfigurationDataAreJudgedAfterTheDoublingIsUndone)
{
    const Bytes design = BuildSimBitstream(SimDesign{}, 0, 100);
    struct Case
    {
        const char* what;
        bool doubled;
        Bytes wire;
        uint8_t status;
    };
    Bytes headed = BuildSimBitstream(SimDesign{}, 12, 100);
    Bytes cut = design;
    cut.pop_back();
    const std::vector<Case> cases = {
        {"doubled design", true, Doubled(design), kUsb2StatusConfigured},
        {"second bytes not zero", true, Doubled(design, 1), kUsb2StatusFailed},
        {"not doubled on a doubling board", true, design, kUsb2StatusFailed},
        {"direct design", false, design, kUsb2StatusConfigured},
        {"header before the sync word", false, headed, kUsb2StatusFailed},
        {"one byte short", false, cut, kUsb2StatusFailed},
        {"1024 zero bytes clear", true, Bytes(1024, 0), kUsb2StatusCleared},
        {"1023 zero bytes", true, Bytes(1023, 0), kUsb2StatusFailed},
    };
    for (const Case& c : cases)
    {
        // A fresh board for each case, so that a design accepted earlier cannot affect the next
        // result.
        Usb2BoardConfig config;
        config.doubledConfiguration = c.doubled;
        Usb2Firmware board(config);
        EXPECT_EQ(Configure(board, c.wire), c.status) << c.what;
        // Clearing has a successful status of its own, yet must leave the board unconfigured.
        EXPECT_EQ(board.IsConfigured(), c.status == kUsb2StatusConfigured) << c.what;
    }
}

TEST(Usb2FirmwareTest, GenerationsServeOnlyTheirOwnRequests)
{
    Usb2BoardConfig old;
    old.endpointRequests = false;
    old.blockTransfers = false;
    Usb2Firmware board(old);
    Bytes words(64);
    EXPECT_EQ(In(board, 0xB5, 0x20, 0, words).status, TransferStatus::Stall);
    Bytes speed(1);
    EXPECT_EQ(In(board, 0xB9, 0, 0, speed).status, TransferStatus::Stall);
    EXPECT_EQ(Out(board, 0xB7, 512, 0, {0xA0, 6, 0, 4, 0, 0}).status, TransferStatus::Stall);

    Usb2Firmware newer{Usb2BoardConfig{}};
    EXPECT_EQ(In(newer, 0xB5, 0x20, 0, words).status, TransferStatus::Ok);
    EXPECT_EQ(In(newer, 0xB9, 0, 0, speed).status, TransferStatus::Ok);
    EXPECT_EQ(speed[0], 1);
}

TEST(Usb2FirmwareTest, TheCommandStreamIsCheckedWholeBeforeAnythingHappens)
{
    Usb2Firmware board{Usb2BoardConfig{}};
    // Compared with later instead of assuming zero, since a design may start with seeded wire
    // values.
    const uint32_t before = board.Design()->WireIns()[0];
    // Full items are three bytes: an opcode and a 16-bit operand, low byte first. The second
    // stream opens with acceptable-looking items, so its bad last item must sink the whole stream.
    const std::vector<Bytes> refused = {
        {0x02, 0x00},                                           // half an item on a 16-bit board
        {0x02, 0x00, 0x00, 0x04, 0x11, 0x00, 0x00, 0x03, 0x00}, // unknown command 3
        {0x02, 0x20, 0x00, 0x03, 0x11, 0x00},                   // data to a wire-out
        {0x07, 0x00, 0x00},                                     // unknown opcode
        {0x02, 0xC0, 0x00},                                     // no such address
    };
    for (const Bytes& stream : refused)
        EXPECT_EQ(Out(board, 0xB3, 0, 0, stream).status, TransferStatus::Stall);
    EXPECT_EQ(board.Design()->WireIns()[0], before);

    // Wire data are latched only by the update command.
    EXPECT_EQ(Out(board, 0xB3, 0, 0, {0x02, 0x00, 0x00, 0x03, 0x34, 0x12}).status, TransferStatus::Ok);
    EXPECT_EQ(board.Design()->WireIns()[0], before);
    // The update goes in a request of its own, so the data sent before it must survive between
    // control transfers.
    EXPECT_EQ(Out(board, 0xB3, 0, 0, {0x00, 0x02, 0x00}).status, TransferStatus::Ok);
    EXPECT_EQ(board.Design()->WireIns()[0], 0x1234u);
}

TEST(Usb2FirmwareTest, BlockSetUpChecksModeLengthAndBlockSize)
{
    Usb2Firmware board{Usb2BoardConfig{}};
    // The request value is the block size in halves: 256 means 512 bytes. After the mode byte
    // comes the length, low byte first, so 0x00, 0x04 is 1024, two such blocks. 0xC9 is 201, which
    // blocks of 100 cannot divide.
    auto setup = [&](uint16_t half, Bytes data) { return Out(board, 0xB7, half, 0, data).status; };
    EXPECT_EQ(setup(256, {0xA0, 6, 0x00, 0x04, 0, 0}), TransferStatus::Ok);     // 512 x 2
    EXPECT_EQ(setup(256, {0xA0, 5, 0x00, 0x04, 0, 0}), TransferStatus::Stall);  // wrong mode
    EXPECT_EQ(setup(50, {0xA0, 5, 0xC8, 0x00, 0, 0}), TransferStatus::Ok);      // 100 x 2
    EXPECT_EQ(setup(50, {0xA0, 5, 0xC9, 0x00, 0, 0}), TransferStatus::Stall);   // not whole blocks
    EXPECT_EQ(setup(1024, {0xA0, 6, 0x00, 0x08, 0, 0}), TransferStatus::Stall); // above the packet
    EXPECT_EQ(setup(256, {0x80, 4}), TransferStatus::Ok);
    EXPECT_EQ(setup(256, {0xA0, 4}), TransferStatus::Stall);
}

// A board whose logic hung answers every request but never leaves its busy states: a design that
// arrived whole is never reported done, and a block write that arrived is never reported complete.
TEST(Usb2FirmwareTest, AHungBoardStaysBusy)
{
    Usb2Firmware board{Usb2BoardConfig{}};
    board.StayBusy();
    Bytes completion(2);
    // 512 halves make a block of 1024 bytes, exactly what the bulk write below delivers.
    ASSERT_EQ(Out(board, 0xB7, 512, 0, {0x80, 4}).status, TransferStatus::Ok);
    ASSERT_EQ(board.BulkOut(0x02, Bytes(1024, 7)).status, TransferStatus::Ok);
    for (int poll = 0; poll < 50; ++poll)
    {
        ASSERT_EQ(In(board, 0xB8, 0, 0, completion).status, TransferStatus::Ok);
        EXPECT_EQ(completion[0], 1);
    }

    Bytes status(1, 0xEE);
    ASSERT_EQ(Out(board, 0xB2, 0, 0).status, TransferStatus::Ok);
    // The same wire data as the first case of the configuration table, which a working doubling
    // board accepts, so the lasting busy state comes from the hang and not from the data.
    ASSERT_EQ(board.BulkOut(0x02, Doubled(BuildSimBitstream(SimDesign{}, 0, 100))).status,
              TransferStatus::Ok);
    for (int poll = 0; poll < 50; ++poll)
    {
        ASSERT_EQ(In(board, 0xB2, 0, 0, status).status, TransferStatus::Ok);
        EXPECT_EQ(status[0], kUsb2StatusBusy);
    }
    EXPECT_FALSE(board.IsConfigured());
}

} // namespace
