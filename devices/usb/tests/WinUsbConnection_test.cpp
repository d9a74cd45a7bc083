/*
 * Checks the path parser against a table of texts, then the connection and the enumeration against
 * boards plugged into a simulated bus. The fixture installs that bus and a virtual clock behind
 * the platform's calls, so the connection's own code runs without hardware or real waiting. Tests
 * plug boards, drive the connection, and then compare its answers with the bus's transfer log, its
 * count of open handles, or the pipe resets a board has seen.
 */
#include "WinUsbConnection.h"

#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "platform/sim/generic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zpPlatform;
using namespace zpSim;

namespace
{

// Begins with the "#{" that the parser needs after an instance, so it can be appended straight to
// one.
const std::string BoardClass = "#{5e3a9c71-2b84-4d6f-a1c9-3f7e0b6d8a25}";

struct PathCase
{
    std::string path;
    std::string serial;
    uint16_t vendorId;
    uint16_t productId;
    bool generated;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is shown by its path and
// not as raw bytes.
void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.path;
}

class ParseUsbDevicePathTest : public testing::TestWithParam<PathCase>
{
};

TEST_P(ParseUsbDevicePathTest, GivesTheSerialAndIdentifiers)
{
    const PathCase& c = GetParam();
    // A value no accepted case uses, so a rejected path must show it unchanged.
    uint16_t vendorId = 0xEEEE;
    uint16_t productId = 0xEEEE;
    bool generated = false;
    EXPECT_EQ(ParseUsbDevicePath(c.path, &vendorId, &productId, &generated), c.serial);
    EXPECT_EQ(vendorId, c.vendorId);
    EXPECT_EQ(productId, c.productId);
    EXPECT_EQ(generated, c.generated);
}

// An empty serial has two meanings here, told apart by the IDs: an empty instance still sets them,
// while a rejected path leaves 0xEEEE. The rejected forms fail at different steps: a missing "{"
// after the instance, a missing closing '#', a wrong bus name, the non-hex G in 2F1G, and a text
// ending before "&PID_".
INSTANTIATE_TEST_SUITE_P(
    Paths, ParseUsbDevicePathTest,
    testing::Values(
        // Ten characters are a serial number; eleven are the system's own text, hashed.
        PathCase{"\\\\?\\USB#VID_2F1D&PID_0126#1234567890" + BoardClass, "1234567890", 0x2F1D, 0x0126, false},
        PathCase{"\\\\?\\USB#VID_2F1D&PID_0126#12345678901" + BoardClass, "ZPe02aaa63", 0x2F1D, 0x0126, true},
        // Only a to f are folded before hashing.
        PathCase{"\\\\?\\USB#VID_2F1D&PID_0126#abcdefghijk" + BoardClass, "ZP7af98307", 0x2F1D, 0x0126, true},
        PathCase{"\\\\?\\USB#VID_2F1D&PID_0126#ABCDEFghijk" + BoardClass, "ZP7af98307", 0x2F1D, 0x0126, true},
        PathCase{"\\\\?\\USB#VID_2F1D&PID_0126#ABCDEFGHIJK" + BoardClass, "ZP78a45a67", 0x2F1D, 0x0126, true},
        PathCase{"\\\\?\\USB#VID_04B4&PID_00F3#6&2c3a1b7f&0&4" + BoardClass, "ZPc2fe510a", 0x04B4, 0x00F3,
                 true},
        // A byte from 0x80 up counts as negative (ZP7a0cd374 were it taken as it stands).
        PathCase{"\\\\?\\USB#VID_2F1D&PID_0126#caf\xC3\xA9-board-7" + BoardClass, "ZPf30ab174", 0x2F1D,
                 0x0126, true},
        // The fixed parts compare without regard to case, and the digits are hexadecimal.
        PathCase{"\\\\?\\usb#vid_2f1d&pid_0135#trx01#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", "trx01", 0x2F1D,
                 0x0135, false},
        PathCase{"\\\\?\\USB#VID_2F1D&PID_0126#" + BoardClass, "", 0x2F1D, 0x0126, false},
        // Anything else is not a USB path: no serial, out arguments untouched.
        PathCase{"\\\\?\\USB#VID_2F1D&PID_0126#1234567890#5e3a9c71", "", 0xEEEE, 0xEEEE, false},
        PathCase{"\\\\?\\USB#VID_2F1D&PID_0126#1234567890", "", 0xEEEE, 0xEEEE, false},
        PathCase{"\\\\?\\PCI#VEN_2F1D&DEV_0020#1234567890" + BoardClass, "", 0xEEEE, 0xEEEE, false},
        PathCase{"\\\\?\\USB#VID_2F1G&PID_0126#1234567890" + BoardClass, "", 0xEEEE, 0xEEEE, false},
        PathCase{"\\\\?\\USB#VID_2F1D", "", 0xEEEE, 0xEEEE, false}));

TEST(ParseUsbDevicePathTest, OutArgumentsAreOptional)
{
    EXPECT_EQ(ParseUsbDevicePath("\\\\?\\USB#VID_2F1D&PID_0126#abc" + BoardClass), "abc");
}

class WinUsbConnectionTest : public testing::Test
{
protected:
    // Keeps the transferred bytes in the log, which the setup-packet test compares.
    WinUsbConnectionTest() { bus.SetLogContents(true); }

    BoardId Plug(UsbBoardRecord record, GenericPersonality** personality = nullptr)
    {
        auto generic = std::make_unique<GenericPersonality>();
        // Taken before the move empties generic; the bus is handed the object, so the pointer must
        // not be used after the board's end.
        if (personality)
            *personality = generic.get();
        return bus.Plug(std::move(record), std::move(generic));
    }

    // Declaration order matters: members are destroyed in reverse, so connection closes its
    // handles while the bus is still installed, and each scoped guard goes before the object it
    // refers to.
    VirtualClock clock;
    ScopedClock useClock{clock};
    SimBus bus;
    ScopedUsbBackend useBus{bus};
    WinUsbConnection connection;
};

TEST_F(WinUsbConnectionTest, OpensByPathSerialOrByDescriptorSerial)
{
    // The path says PATHSER and the descriptor DESCSER; either name must lead to this board, past
    // OTHER, which is plugged first.
    UsbBoardRecord differing = UsbBoardRecord::WithSerial(0x2F1D, 0x0126, "PATHSER");
    differing.serialNumber = "DESCSER";
    Plug(UsbBoardRecord::WithSerial(0x2F1D, 0x0126, "OTHER"));
    Plug(differing);

    for (const char* serial : {"PATHSER", "DESCSER"})
    {
        ASSERT_EQ(connection.Open(serial, 0x2F1D, 0x0126), WINUSB_SUCCESS) << serial;
        EXPECT_EQ(connection.GetSerialNumber(), "DESCSER");
    }
    // Wrong case, wrong product and wrong vendor each match nothing; a product ID of 0 does not
    // switch off the vendor check. The first attempt has already closed the board left open by the
    // loop.
    EXPECT_EQ(connection.Open("pathser", 0, 0), WINUSB_NOT_OPEN);
    EXPECT_EQ(connection.Open("DESCSER", 0x2F1D, 0x0127), WINUSB_NOT_OPEN);
    EXPECT_EQ(connection.Open("DESCSER", 0x1234, 0), WINUSB_NOT_OPEN);
    EXPECT_FALSE(connection.IsOpen());
    // Every device looked at and not taken was released.
    EXPECT_EQ(bus.OpenHandleCount(), 0u);
}

TEST_F(WinUsbConnectionTest, EmptySerialAndZeroIdsOpenTheFirstUsableBoard)
{
    UsbBoardRecord held = UsbBoardRecord::WithSerial(0x2F1D, 0x0120, "HELD");
    held.heldByAnotherProcess = true;
    Plug(held);
    UsbBoardRecord second = UsbBoardRecord::WithSerial(0x2F1D, 0x0020, "SECOND");
    second.bcdDevice = 0x0305;
    Plug(second);
    Plug(UsbBoardRecord::WithSerial(0x2F1D, 0x0021, "THIRD"));

    ASSERT_EQ(connection.Open("", 0, 0), WINUSB_SUCCESS);
    EXPECT_EQ(connection.GetSerialNumber(), "SECOND");
    EXPECT_EQ(connection.GetVendorId(), 0x2F1D);
    EXPECT_EQ(connection.GetProductId(), 0x0020);
    uint8_t major = 0;
    uint8_t minor = 0;
    EXPECT_EQ(connection.GetFirmwareVersion(major, minor), WINUSB_SUCCESS);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 5);
    // Opening again closes the previous device first.
    ASSERT_EQ(connection.Open("THIRD", 0, 0), WINUSB_SUCCESS);
    // One board takes two handles, file and USB; a board left open would make it four.
    EXPECT_EQ(bus.OpenHandleCount(), 2u);
}

TEST_F(WinUsbConnectionTest, VendorRequestsSendTheirSetupPackets)
{
    const BoardId board = Plug(UsbBoardRecord::WithSerial(0x2F1D, 0x0020, "S1"));
    ASSERT_EQ(connection.Open("S1", 0x2F1D, 0x0020), WINUSB_SUCCESS);
    bus.ClearLog();

    const uint8_t out[3] = {0xA1, 0xB2, 0xC3};
    uint8_t in[2] = {};
    uint8_t eeprom[4] = {};
    EXPECT_EQ(connection.ControlOut(0xB4, 0x0102, 0x8000, 3, out), WINUSB_SUCCESS);
    EXPECT_EQ(connection.ControlIn(0xB5, 0x0000, 0x0001, 2, in), WINUSB_SUCCESS);
    EXPECT_EQ(connection.ReadEeprom(0x1FD0, 4, eeprom), WINUSB_SUCCESS);
    EXPECT_EQ(connection.WriteEeprom(0x1FF0, 3, out), WINUSB_SUCCESS);

    const auto log = bus.LogOf(board);
    std::vector<std::array<uint8_t, 8>> setups;
    for (const LoggedTransfer& transfer : log)
    {
        // Request 0x06 is the USB standard's descriptor read, which is not one of the four
        // requests under test.
        if (transfer.kind == TransferKind::ControlOut ||
            (transfer.kind == TransferKind::ControlIn && transfer.setup.request != 0x06))
            setups.push_back(transfer.setup.ToBytes());
    }
    // Setup packets are little-endian after the first two bytes: value 0x0102 becomes 02 01, index
    // 0x8000 becomes 00 80, and the EEPROM address 0x1FD0 travels as the value, D0 1F.
    EXPECT_THAT(setups,
                testing::ElementsAre(std::array<uint8_t, 8>{0x40, 0xB4, 0x02, 0x01, 0x00, 0x80, 0x03, 0x00},
                                     std::array<uint8_t, 8>{0xC0, 0xB5, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00},
                                     std::array<uint8_t, 8>{0xC0, 0xB0, 0xD0, 0x1F, 0x00, 0x00, 0x04, 0x00},
                                     std::array<uint8_t, 8>{0x40, 0xB0, 0xF0, 0x1F, 0x00, 0x00, 0x03, 0x00}));
    EXPECT_EQ(log.front().data, std::vector<uint8_t>(out, out + 3));

    bus.InjectFault(board, {TransferKind::ControlIn, FaultKind::Stall, 0xB5});
    EXPECT_EQ(connection.ControlIn(0xB5, 0, 1, 2, in), WINUSB_FAILED);
}

TEST_F(WinUsbConnectionTest, PipeIdsMustPointTheRightWay)
{
    const BoardId board = Plug(UsbBoardRecord::WithSerial(0x2F1D, 0x0126, "P"));
    ASSERT_EQ(connection.Open("P", 0, 0), WINUSB_SUCCESS);
    bus.ClearLog();
    uint8_t buffer[4] = {1, 2, 3, 4};
    uint32_t length = 4;
    // 0x02 lacks the IN bit and 0x82 has it, so both calls are refused. The empty log shows that
    // neither a transfer nor a pipe reset reached the board.
    EXPECT_EQ(connection.ReadPipe(0x02, buffer, length), WINUSB_FAILED);
    EXPECT_EQ(length, 0u);
    length = 4;
    EXPECT_EQ(connection.WritePipe(0x82, buffer, length), WINUSB_FAILED);
    EXPECT_TRUE(bus.LogOf(board).empty());

    length = 4;
    EXPECT_EQ(connection.WritePipe(0x02, buffer, length), WINUSB_SUCCESS);
    EXPECT_EQ(length, 4u);
    length = 4;
    uint8_t back[4] = {};
    EXPECT_EQ(connection.ReadPipe(0x82, back, length), WINUSB_SUCCESS);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(back[3], 4);
}

TEST_F(WinUsbConnectionTest, ATimedOutReadResetsThePipeAndAnswersTimeout)
{
    GenericPersonality* generic = nullptr;
    const BoardId board = Plug(UsbBoardRecord::WithSerial(0x2F1D, 0x0126, "T"), &generic);
    ASSERT_EQ(connection.Open("T", 0, 0), WINUSB_SUCCESS);
    EXPECT_EQ(connection.GetPipeTimeout(), 10000u);
    connection.SetPipeTimeout(-5);
    EXPECT_EQ(connection.GetPipeTimeout(), 10000u);
    connection.SetPipeTimeout(300);
    // Three bytes for a read of eight: the transfer runs into the time-out with part of the data
    // delivered, and length must report that part.
    generic->QueueBulkInData({7, 7, 7});
    bus.ClearLog();

    const uint64_t start = NowMilliseconds();
    uint8_t buffer[8] = {};
    uint32_t length = 8;
    EXPECT_EQ(connection.ReadPipe(0x82, buffer, length), WINUSB_PIPE_TIMEOUT);
    EXPECT_EQ(length, 3u);
    // The virtual clock moves by exactly the time-out set above; the test itself does not wait.
    EXPECT_EQ(NowMilliseconds() - start, 300u);
    EXPECT_EQ(generic->PipeResets(), 1);

    // Another failure also resets, but answers plain failure.
    bus.InjectFault(board, {TransferKind::BulkOut, FaultKind::Stall, -1, 0x02});
    length = 8;
    EXPECT_EQ(connection.WritePipe(0x02, buffer, length), WINUSB_FAILED);
    EXPECT_EQ(generic->PipeResets(), 2);

    const auto log = bus.LogOf(board);
    // Each failed transfer is followed by the reset of its own pipe: bulk in, reset 0x82, bulk
    // out, reset 0x02.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].kind, TransferKind::BulkIn);
    EXPECT_EQ(log[0].timeoutMs, 300u);
    EXPECT_EQ(log[1].kind, TransferKind::PipeReset);
    EXPECT_EQ(log[1].pipe, 0x82);
    EXPECT_EQ(log[3].pipe, 0x02);
}

TEST_F(WinUsbConnectionTest, AnUnpluggedBoardIsFoundClosed)
{
    const BoardId board = Plug(UsbBoardRecord::WithSerial(0x2F1D, 0x0126, "GONE"));
    ASSERT_EQ(connection.Open("GONE", 0, 0), WINUSB_SUCCESS);
    EXPECT_TRUE(connection.IsOpen());
    bus.Unplug(board);

    // The first call finds the board gone and frees both handles; the second answers from the
    // empty handles alone.
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(bus.OpenHandleCount(), 0u);
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(connection.GetSerialNumber(), "");
    EXPECT_EQ(connection.GetVendorId(), 0);
    uint8_t major = 0;
    uint8_t minor = 0;
    EXPECT_EQ(connection.GetFirmwareVersion(major, minor), WINUSB_NOT_OPEN);
    uint8_t buffer[2] = {};
    uint32_t length = 2;
    EXPECT_EQ(connection.ReadPipe(0x82, buffer, length), WINUSB_NOT_OPEN);
    EXPECT_EQ(connection.ControlOut(0xB0, 0, 0, 2, buffer), WINUSB_NOT_OPEN);
    EXPECT_EQ(connection.ResetPipe(0x82), WINUSB_NOT_OPEN);
}

TEST_F(WinUsbConnectionTest, EnumerationListsMatchingBoardsAndPrefersTheDescriptorSerial)
{
    // Four cases for one ID pair: DESCSER replaces PATHSER with a warning, abc123 keeps the path's
    // spelling because only case differs, the 14-character instance becomes a hash and DESC2 is
    // not listed, and the held board is left out.
    UsbBoardRecord mismatched = UsbBoardRecord::WithSerial(0x2F1D, 0x0126, "PATHSER");
    mismatched.serialNumber = "DESCSER";
    UsbBoardRecord caseOnly = UsbBoardRecord::WithSerial(0x2F1D, 0x0126, "abc123");
    caseOnly.serialNumber = "ABC123";
    UsbBoardRecord generated = UsbBoardRecord::WithSerial(0x2F1D, 0x0126, "DESC2");
    generated.instance = "6&2c3a1b7f&0&4";
    UsbBoardRecord held = UsbBoardRecord::WithSerial(0x2F1D, 0x0126, "HELD");
    held.heldByAnotherProcess = true;
    Plug(mismatched);
    Plug(UsbBoardRecord::WithSerial(0x2F1D, 0x0127, "OTHERPID"));
    Plug(caseOnly);
    Plug(generated);
    Plug(held);

    // The warning goes to standard error; exactly one is expected, as the case-only and generated
    // boards must log nothing.
    testing::internal::CaptureStderr();
    const std::vector<std::string> serials = EnumerateUsbSerials(0x2F1D, 0x0126);
    const std::string warnings = testing::internal::GetCapturedStderr();

    EXPECT_EQ(serials, (std::vector<std::string>{"DESCSER", "abc123", "ZPc2fe510a"}));
    EXPECT_EQ(
        warnings,
        "WRN: Serial number in the device path (PATHSER) doesn't match device serial number (DESCSER)\n");
    EXPECT_EQ(bus.OpenHandleCount(), 0u);
    EXPECT_TRUE(EnumerateUsbSerials(0x2F1D, 0x0999).empty());
}

} // namespace
