/*
 * Drives a simulated USB board through the calls a host would make: control requests announce a
 * configuration or a pipe transfer, and bulk calls then move its bytes. The order matters, since a
 * bulk call with nothing announced ends in a time-out. The helpers build the command blocks and
 * wire data, and the tests read the outcome from the status byte, the pending and held byte counts
 * and the flash contents. Each test builds its own boards, so no state passes from one test to the
 * next.
 */
#include "sim/common/bitstream.h"
#include "sim/common/bytes.h"
#include "sim/usb3/usb3firmware.h"

#include <gtest/gtest.h>

using namespace zpSim;
using Bytes = std::vector<uint8_t>;

namespace
{

// Builds the 4096-byte block that announces a configuration. The length at offset 8 counts wire
// bytes, not bitstream bytes, and the rest stays zero.
Bytes Header(uint32_t wireLength)
{
    Bytes header(4096, 0);
    zpPutLE32(header.data(), 0xBE097C3D);
    zpPutLE32(header.data() + 8, wireLength);
    return header;
}

// Spreads each data byte over a group of four with the data in the second place, so n bytes become
// 4n: 7, 8 turns into 0 7 0 0 0 8 0 0.
Bytes SecondLane(const Bytes& data)
{
    Bytes wire;
    for (uint8_t b : data)
        wire.insert(wire.end(), {0, b, 0, 0});
    return wire;
}

// Returns the second byte of the two-byte reply. A failed request is recorded by EXPECT_EQ without
// ending the calling test.
uint8_t Status(Usb3Firmware& board)
{
    uint8_t reply[2] = {};
    size_t got = 0;
    EXPECT_EQ(board.ControlIn(0xC0, 0, 0, reply, got), UsbOutcome::Ok);
    return reply[1];
}

// Packs the fields at fixed little-endian offsets, some of them unaligned, which is why they are
// written by offset and not through a struct. Offset 18 repeats the block size in 32-bit words, so
// a block of 1024 gives 256. Bytes not written stay zero, as the board requires of the reserved
// ones.
Bytes PipeCommand(uint32_t count, uint16_t block, uint32_t direction, uint8_t endpoint)
{
    Bytes c(32, 0);
    zpPutLE32(c.data(), count);
    zpPutLE16(c.data() + 4, block);
    zpPutLE32(c.data() + 6, direction);
    zpPutLE32(c.data() + 10, 1);
    c[14] = endpoint;
    zpPutLE16(c.data() + 18, static_cast<uint16_t>(block / 4));
    return c;
}

} // namespace

TEST(Usb3FirmwareTest, ConfiguresOnlyFromTheAnnouncedLengthOfAValidImage)
{
    Usb3BoardConfig config;
    // Without a boot design the board starts unconfigured, so a later configured state can come
    // only from the data sent here.
    config.bootDesign.reset();
    Usb3Firmware board(config);
    const Bytes wire = SecondLane(BuildSimBitstream(SimDesign{}, 0, 16));
    size_t moved = 0;

    // One byte short: still busy; the last byte brings the design up.
    ASSERT_EQ(board.ControlOut(0xC0, 1, 0, Header(static_cast<uint32_t>(wire.size()))), UsbOutcome::Ok);
    EXPECT_EQ(board.BulkOut(0x01, std::span(wire).first(wire.size() - 1), moved), UsbOutcome::Ok);
    EXPECT_EQ(Status(board), 0x01);
    EXPECT_EQ(board.BulkOut(0x01, std::span(wire).last(1), moved), UsbOutcome::Ok);
    EXPECT_EQ(Status(board), 0x10);
    EXPECT_TRUE(board.IsConfigured());

    // A damaged lane leaves the FPGA unconfigured; data beyond the announced length is refused.
    Bytes bad = wire;
    // The first place of each group must be zero. Setting it spoils the data without changing its
    // length, so the board takes all the bytes and fails only when it evaluates them.
    bad[0] = 1;
    ASSERT_EQ(board.ControlOut(0xC0, 1, 0, Header(static_cast<uint32_t>(bad.size()))), UsbOutcome::Ok);
    EXPECT_EQ(board.BulkOut(0x01, bad, moved), UsbOutcome::Ok);
    EXPECT_EQ(Status(board), 0x00);
    EXPECT_FALSE(board.IsConfigured());
    // All announced bytes have arrived, so the board expects no more, although the configuration
    // failed.
    EXPECT_EQ(board.BulkOut(0x01, wire, moved), UsbOutcome::Timeout);
}

TEST(Usb3FirmwareTest, RefusesMalformedPipeCommands)
{
    Usb3BoardConfig config;
    // At this speed code a block of 1024 is accepted and one of 2048 is refused.
    config.speedCode = kSpeedHigh;
    Usb3Firmware board(config);
    struct Case
    {
        const char* name;
        uint16_t value;
        Bytes command;
        UsbOutcome outcome;
    };
    Bytes trailing = PipeCommand(1024, 1024, 0x0C, 0xA0);
    // The command would be accepted but for this one byte in the reserved tail.
    trailing[25] = 1;
    const std::vector<Case> cases = {
        {"read", 1, PipeCommand(2048, 1024, 0x0C, 0xA0), UsbOutcome::Ok},
        {"write", 0, PipeCommand(2048, 1024, 0x10, 0x80), UsbOutcome::Ok},
        {"direction code disagrees", 1, PipeCommand(2048, 1024, 0x10, 0xA0), UsbOutcome::Stall},
        {"write to a pipe-out", 0, PipeCommand(2048, 1024, 0x10, 0xA0), UsbOutcome::Stall},
        {"block above the packet size", 1, PipeCommand(4096, 2048, 0x0C, 0xA0), UsbOutcome::Stall},
        {"length not whole blocks", 1, PipeCommand(1040, 1024, 0x0C, 0xA0), UsbOutcome::Stall},
        {"reserved bytes set", 1, trailing, UsbOutcome::Stall},
        {"short command", 1, Bytes(31, 0), UsbOutcome::Stall},
    };
    // One board takes all the commands in turn. The write is accepted although the read before it
    // moved no data, so a new command may follow an unfinished one. For the uneven length, 1040
    // leaves 16 bytes after one block of 1024.
    for (const auto& c : cases)
        EXPECT_EQ(board.ControlOut(0xC6, c.value, 0, c.command), c.outcome) << c.name;
}

TEST(Usb3FirmwareTest, PipeOutDrainsTheFifoThenCountsOn)
{
    Usb3Firmware board(Usb3BoardConfig{});
    const Bytes in = {9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6};
    size_t moved = 0;
    // Puts one block of 16 bytes into the FIFO that the read below drains.
    ASSERT_EQ(board.ControlOut(0xC6, 0, 0, PipeCommand(16, 16, 0x10, 0x81)), UsbOutcome::Ok);
    ASSERT_EQ(board.BulkOut(0x02, in, moved), UsbOutcome::Ok);
    ASSERT_EQ(board.ControlOut(0xC6, 1, 0, PipeCommand(32, 16, 0x0C, 0xA1)), UsbOutcome::Ok);
    // The fill value differs from both the FIFO data and the counter, so bytes the board failed to
    // write would show.
    Bytes out(32, 0xEE);
    ASSERT_EQ(board.BulkIn(0x82, out, moved), UsbOutcome::Ok);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), in);
    // The read asks for 32 bytes and the FIFO holds 16. The other 16 are four counter words, 0 to
    // 3, the first at offset 16 and the last at 16 + 3 * 4 = 28.
    EXPECT_EQ(zpGetLE32(out.data() + 16), 0u);
    EXPECT_EQ(zpGetLE32(out.data() + 28), 3u);
    // Nothing announced: the board never answers.
    EXPECT_EQ(board.BulkIn(0x82, out, moved), UsbOutcome::Timeout);
}

TEST(Usb3FirmwareTest, ConfigurationRequestsCarryIndexZero)
{
    Usb3BoardConfig config;
    config.bootDesign.reset();
    Usb3Firmware board(config);
    // The header itself is well formed and is accepted further down with index 0, so only the
    // index can cause this refusal.
    EXPECT_EQ(board.ControlOut(0xC0, 1, 1, Header(64)), UsbOutcome::Stall);
    EXPECT_EQ(board.ControlOut(0xC0, 3, 2, {}), UsbOutcome::Stall);
    EXPECT_EQ(Status(board), 0x00) << "a refused header must not start a configuration";
    EXPECT_EQ(board.ControlOut(0xC0, 1, 0, Header(64)), UsbOutcome::Ok);
    EXPECT_EQ(Status(board), 0x01);
}

// An abort must name the direction of the transfer left unfinished, also after the host reset the
// pipe the transfer ran on, as it does after a time-out. One that names the other direction is a
// fault of the host code and is refused.
TEST(Usb3FirmwareTest, AnAbortNamesTheDirectionOfTheUnfinishedTransfer)
{
    struct Case
    {
        const char* what;
        bool read;
        bool pipeReset;
    };
    const Case cases[] = {
        {"read cut short", true, false},
        {"read timed out", true, true},
        {"write cut short", false, false},
        {"write timed out", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Usb3Firmware board(Usb3BoardConfig{});
        ASSERT_EQ(board.ControlOut(0xC6, c.read ? 1 : 0, 0,
                                   PipeCommand(64, 16, c.read ? 0x0C : 0x10, c.read ? 0xA0 : 0x80)),
                  UsbOutcome::Ok);
        // Half of the 64 announced bytes, so 32 are still pending when the abort comes.
        Bytes half(32, 5);
        size_t moved = 0;
        ASSERT_EQ(c.read ? board.BulkIn(0x82, half, moved) : board.BulkOut(0x02, half, moved),
                  UsbOutcome::Ok);
        if (c.pipeReset)
            board.ResetPipe(c.read ? 0x82 : 0x02);
        // The index of the abort request names the direction, 1 for a read and 0 for a write, so 1
        // - right is the other one.
        const uint16_t right = c.read ? 1 : 0;
        // The wrong direction has to be tried first. Once the right abort is accepted nothing is
        // pending, and either direction would be taken.
        EXPECT_EQ(board.ControlOut(0xC8, 0, static_cast<uint16_t>(1 - right), {}), UsbOutcome::Stall);
        EXPECT_EQ(board.ControlOut(0xC8, 0, right, {}), UsbOutcome::Ok);
        EXPECT_EQ(board.PendingPipeBytes(), 0u);
    }

    // With nothing left unfinished there is nothing to name: an abort of either direction is taken.
    Usb3Firmware board(Usb3BoardConfig{});
    Bytes all(64, 5);
    size_t moved = 0;
    ASSERT_EQ(board.ControlOut(0xC6, 1, 0, PipeCommand(64, 16, 0x0C, 0xA0)), UsbOutcome::Ok);
    ASSERT_EQ(board.BulkIn(0x82, all, moved), UsbOutcome::Ok);
    EXPECT_EQ(board.ControlOut(0xC8, 0, 0, {}), UsbOutcome::Ok);
    EXPECT_EQ(board.ControlOut(0xC8, 0, 1, {}), UsbOutcome::Ok);
    // An index that names no direction is refused even when the board is idle.
    EXPECT_EQ(board.ControlOut(0xC8, 0, 2, {}), UsbOutcome::Stall);
}

// A copy starts in the original's state and is a board of its own from then on: the flash loader
// of the copy erases the copy's FPGA flash, and its regions and system flash are its own.
TEST(Usb3FirmwareTest, ACopyIsABoardOfItsOwn)
{
    Usb3BoardConfig config;
    SimDesign loader;
    loader.flashLoader = true;
    config.bootDesign = loader;
    // Two sectors, so erasing one does not clear the whole flash.
    config.fpgaFlashSize = 2 * FpgaFlash::kSectorSize;
    Usb3Firmware original(config);
    // Zeros, because an erased byte reads 0xFF: the value alone then tells which board's flash was
    // erased.
    original.FpgaConfigFlash().Fill(0, Bytes(16, 0x00));
    original.SystemFlash().Fill(0, Bytes(4, 0x11));
    original.Region(1)[0] = 0x22;

    Usb3Firmware copy(original);
    ASSERT_TRUE(copy.IsConfigured());
    EXPECT_EQ(copy.FpgaConfigFlash().Memory().Bytes()[0], 0x00);
    EXPECT_EQ(copy.SystemFlash().Bytes()[0], 0x11);
    EXPECT_EQ(copy.Region(1)[0], 0x22);

    // With no time per sector the erase is finished when the trigger returns, and the checks need
    // not wait.
    copy.FpgaConfigFlash().SetEraseMsPerSector(0);
    std::array<uint32_t, LoopbackDesign::kWords> words{};
    words[1] = 1; // one sector from sector 0
    copy.Design()->SetWireIns(words);
    // The erase goes through the copy's design. A design still tied to the original's flash would
    // erase that one, and the sector counts below would show it.
    ASSERT_TRUE(copy.Design()->ActivateTrigger(0x40, 3));
    copy.SystemFlash().Fill(0, Bytes(4, 0x33));
    copy.Region(1)[0] = 0x44;

    EXPECT_EQ(copy.FpgaConfigFlash().ErasedSectorCount(), 1u);
    EXPECT_EQ(copy.FpgaConfigFlash().Memory().Bytes()[0], 0xFF);
    EXPECT_EQ(original.FpgaConfigFlash().ErasedSectorCount(), 0u);
    EXPECT_EQ(original.FpgaConfigFlash().Memory().Bytes()[0], 0x00);
    EXPECT_EQ(original.SystemFlash().Bytes()[0], 0x11);
    EXPECT_EQ(original.Region(1)[0], 0x22);
}

// The wire copy is four to eight times the bitstream: the board holds it only while the data
// comes, however the configuration ends.
TEST(Usb3FirmwareTest, TheWireCopyIsLetGoOnceTheConfigurationEnds)
{
    const Bytes valid = SecondLane(BuildSimBitstream(SimDesign{}, 0, 4096));
    Bytes damaged = valid;
    damaged[0] = 1;
    // Covers the ways a configuration can end: success, data that breaks the lane rule, data that
    // keeps the rule but holds no design, and a reload while half of it is still due.
    const struct
    {
        const char* what;
        Bytes wire;
        size_t sent;      // of the wire bytes
        bool reloadAfter; // the host has the board reload from its boot source
        bool configured;
    } cases[] = {
        {"a valid image", valid, valid.size(), false, true},
        {"a damaged lane", damaged, damaged.size(), false, false},
        {"a block of zeros", Bytes(valid.size(), 0), valid.size(), false, false},
        {"half sent, then a reload", valid, valid.size() / 2, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Usb3BoardConfig config;
        config.bootDesign.reset();
        Usb3Firmware board(config);
        size_t moved = 0;
        ASSERT_EQ(board.ControlOut(0xC0, 1, 0, Header(static_cast<uint32_t>(c.wire.size()))), UsbOutcome::Ok);
        // The announced length is that of the whole wire data even when only half is sent, so the
        // reload case stops in the middle of the configuration.
        ASSERT_EQ(board.BulkOut(0x01, std::span(c.wire).first(c.sent), moved), UsbOutcome::Ok);
        if (c.reloadAfter)
        {
            // Checked before the reload. Without it, a board that held nothing at any time would
            // pass the zero check below.
            EXPECT_GE(board.HeldConfigWireBytes(), c.sent) << "held while the data comes";
            ASSERT_EQ(board.ControlOut(0xC0, 3, 0, {}), UsbOutcome::Ok);
        }
        EXPECT_EQ(board.IsConfigured(), c.configured);
        EXPECT_EQ(board.HeldConfigWireBytes(), 0u);
    }
}
