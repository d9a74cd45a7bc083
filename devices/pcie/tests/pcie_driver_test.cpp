// The driver layer of the PCI Express boards against the simulated driver: the requests and
// buffers of each operation, finding and opening boards, FPGA configuration and the bridge's
// I2C engine with the board EEPROM.
#include "pciefixture.h"

#include "platform/event.h"
#include "platform/faults.h"
#include "platform/lasterror.h"

#include <gmock/gmock.h>

#include <numeric>

namespace
{

using testing::ElementsAre;
using testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

// Builds request buffers as they are laid out in memory, lowest byte first: 0x20 becomes the bytes
// 20 00 00 00.
Bytes Le32s(std::initializer_list<uint32_t> words)
{
    Bytes out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return out;
}

class PCIeDriverTest : public PCIeTest
{
protected:
    // Opens the first board through the driver layer, as the device does.
    void OpenConnection(const std::string& serial = "")
    {
        ASSERT_EQ(zpPCIeOpenBySerial(connection, serial), 0);
        ClearLog();
    }
    // Besides the open device this holds the I2C clock and prescaler values, so the bus speed test
    // can work on it without a board.
    zpTPCIeHandle connection;
};

TEST_F(PCIeDriverTest, EachOperationSendsItsRequestAndBuffer)
{
    zpTPCIeSimBoardOptions unconfigured;
    unconfigured.bootDesign.reset();
    Plug("PCI0000001", unconfigured);
    OpenConnection();

    uint32_t value = 0;
    ASSERT_EQ(zpPCIeReadMemory16(connection, 4, 0x002, value), 0);
    // Offset 2 of region 4 gives the PCI device ID: 0x0020 is also the ID under which the listing
    // test finds the fixture's default product.
    EXPECT_EQ(value, 0x0020u);
    ASSERT_EQ(zpPCIeWriteMemory32(connection, 4, 0xA00, 0x12345678), 0);
    // The read is refused, so its buffer comes back as it was sent, with a result field of 0. The
    // log rows below check that.
    ASSERT_EQ(zpPCIeReadMemory32(connection, 4, 0xA00, value), -1) << "0xA00 cannot be read back";
    const Bytes bitstream = zpSim::BuildSimBitstream(zpSim::SimDesign{});
    ASSERT_EQ(zpPCIeConfigureFPGA(connection, bitstream.size(), bitstream.data()), 0);
    const zpPlatform::EventHandle event = zpPlatform::CreateManualResetEvent();
    Bytes data(64);
    // The registers that precede a transfer in the pipe functions have not been written here, so
    // the board refuses the request.
    ASSERT_EQ(zpPCIeDMATransfer(connection, data.data(), 64, 1, event), -1) << "no channel armed";
    EXPECT_TRUE(zpPCIeIsAlive(connection));
    zpPlatform::CloseEvent(event);

    const auto log = driver.LogOf(boardId);
    ASSERT_EQ(log.size(), 6u);
    struct Row
    {
        uint32_t request;
        Bytes in;
        Bytes out;
        bool ok;
    };
    // Some requests carry the caller's pointers, so their expected bytes can only be worked out at
    // run time. They are split into a low and a high 32-bit half.
    const uint64_t address = reinterpret_cast<uintptr_t>(bitstream.data());
    const uint64_t buffer = reinterpret_cast<uintptr_t>(data.data());
    // Memory requests hold the region, the offset, a width code (1 for 16 bits, 2 for 32) and the
    // value; a read gets its result in that last word. A configuration request holds the length
    // and the bitstream's address, and the driver's answer comes back in the fifth word. A DMA
    // request begins with the buffer's address and the length.
    const Row expected[] = {
        {0x22E40C, Le32s({4, 0x002, 1, 0}), Le32s({4, 0x002, 1, 0x20}), true},
        {0x22E410, Le32s({4, 0xA00, 2, 0x12345678}), Le32s({4, 0xA00, 2, 0x12345678}), true},
        {0x22E40C, Le32s({4, 0xA00, 2, 0}), Le32s({4, 0xA00, 2, 0}), false},
        {0x22E41C, Le32s({uint32_t(bitstream.size()), 0, uint32_t(address), uint32_t(address >> 32), 0, 0}),
         Le32s({uint32_t(bitstream.size()), 0, uint32_t(address), uint32_t(address >> 32), 259, 0}), true},
        {0x22E430, Le32s({uint32_t(buffer), uint32_t(buffer >> 32), 64, 64, uint32_t(event.value), 0}),
         Le32s({uint32_t(buffer), uint32_t(buffer >> 32), 64, 64, uint32_t(event.value), 0}), false},
        {0x22E43C, Bytes(12, 0), Bytes(12, 0), true},
    };
    // The earlier ASSERT on six log entries keeps this index inside the table, which has one row
    // for each.
    for (size_t i = 0; i < log.size(); ++i)
    {
        SCOPED_TRACE(log[i].ToString());
        EXPECT_EQ(log[i].request, expected[i].request);
        EXPECT_EQ(log[i].in, expected[i].in);
        EXPECT_EQ(log[i].out, expected[i].out);
        EXPECT_EQ(log[i].ok, expected[i].ok);
    }
}

TEST_F(PCIeDriverTest, FailedRequestsPrintTheirLineWithTheSystemError)
{
    Plug();
    OpenConnection();
    // The first -1 matches requests of whatever kind, and the last keeps the fault from being used
    // up, so the calls below fail one after the other.
    driver.InjectFault(boardId, {-1, zpSim::PcieFaultKind::Fail, 0, -1});
    uint32_t value = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(zpPCIeReadMemory16(connection, 4, 2, value), -1);
    EXPECT_EQ(zpPCIeReadMemory32(connection, 0, 0x80, value), -1);
    EXPECT_EQ(zpPCIeWriteMemory32(connection, 0, 0x90, 1), -1);
    EXPECT_EQ(zpPCIeConfigureFPGA(connection, 4, reinterpret_cast<const uint8_t*>("abcd")), -1);
    EXPECT_EQ(zpPCIeDMATransfer(connection, reinterpret_cast<uint8_t*>(&value), 8, 1, {}), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in DeviceIoControl (ReadMemory16) : 31\n"
                                                      "Error in DeviceIoControl (ReadMemory32) : 31\n"
                                                      "Error in DeviceIoControl (WriteMemory32) : 31\n"
                                                      "Error in DeviceIoControl (ConfigureFPGA) : 31\n"
                                                      "Error in DeviceIoControl (DMATransfer) : 31\n");
    EXPECT_FALSE(zpPCIeIsAlive(connection));
    // The function returns the ID itself and no status, so a failed read shows as 0.
    EXPECT_EQ(zpPCIeGetDeviceID(connection), 0u);
}

TEST_F(PCIeDriverTest, AnAnswerCutShortFailsAsARefusedRequestDoes)
{
    Plug();
    OpenConnection();
    // The result field of a read lies past the first eight bytes: as it went in, it would read 0.
    driver.InjectFault(boardId, {-1, zpSim::PcieFaultKind::ShortTransfer, 0, 2, 8});
    // A recognisable value that a failed read has to leave alone.
    uint32_t value = 0xAAAA;
    testing::internal::CaptureStdout();
    // The answer is four 32-bit words with the result in bytes 12 to 15. Eight bytes cover the
    // region and the offset alone, so accepting the short answer would pass off the 0 that was
    // sent as a register value.
    EXPECT_EQ(zpPCIeReadMemory32(connection, 0, 0xB0, value), -1);
    EXPECT_EQ(value, 0xAAAAu);
    EXPECT_FALSE(zpPCIeIsAlive(connection));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in DeviceIoControl (ReadMemory32) : 31\n");
    // The fault was set for two requests, and the read and the liveness check above have used them
    // up.
    EXPECT_EQ(zpPCIeReadMemory32(connection, 0, 0xB0, value), 0);
    EXPECT_EQ(value, 6u);
}

TEST_F(PCIeDriverTest, OnlyBoardsWithOurDeviceIdsAreOpenedOrListed)
{
    // Plugged first, so the opening with an empty serial further down has to pass over it to reach
    // PCI0000001.
    driver.Plug(zpMakePCIeSimBoardWithDeviceID(0x0024, "FOREIGN001"));
    Plug("PCI0000001");
    driver.Plug(zpMakePCIeSimBoardWithDeviceID(0x0023, "PCI0000003"));

    // The ID matches the foreign board exactly, yet nothing is listed: an ID must also belong to a
    // known product.
    EXPECT_EQ(zpPCIeListDevices(connection, 0x0024), std::vector<std::string>{});
    EXPECT_EQ(zpPCIeListDevices(connection, 0x0020), std::vector<std::string>{"PCI0000001"});
    // 0x10023 loses its upper bits and becomes 0x0023, so it finds the same board as the plain ID
    // would.
    EXPECT_EQ(zpPCIeListDevices(connection, 0x10023), std::vector<std::string>{"PCI0000003"})
        << "the device ID is compared as 16 bits";
    EXPECT_EQ(zpPCIeOpenBySerial(connection, "FOREIGN001"), -1);
    EXPECT_EQ(driver.OpenHandleCount(), 0u) << "listing and failed opening leave nothing open";

    ASSERT_EQ(zpPCIeOpenBySerial(connection, ""), 0) << "an empty serial takes the first accepted board";
    EXPECT_EQ(zpPCIeGetSerialNumber(connection), "PCI0000001");
    EXPECT_EQ(connection.i2cClockHz, 100000000u);
    // The bus speed test gets the same control word for 100000 on a 100 MHz clock, so opening
    // leaves the engine set to that speed.
    EXPECT_EQ(zpPCIeI2CControlWord(connection), 0x554Eu);
}

TEST_F(PCIeDriverTest, OpeningBySerialWantsTheWholeSerial)
{
    Plug("PCI0000001");
    // This serial is the first nine characters of the other board's, which was plugged before it.
    // A comparison by prefix could therefore settle on the wrong board.
    Plug("PCI000000");
    ASSERT_EQ(zpPCIeOpenBySerial(connection, "PCI000000"), 0);
    EXPECT_EQ(zpPCIeGetSerialNumber(connection), "PCI000000");
    EXPECT_EQ(driver.OpenHandleCount(), 1u);
    // "PCI00000" begins both serials and equals neither, so nothing may be opened.
    EXPECT_EQ(zpPCIeOpenBySerial(connection, "PCI00000"), -1);
    EXPECT_EQ(driver.OpenHandleCount(), 0u) << "the board open before is closed first";

    zpTPCIeHandle other;
    ASSERT_EQ(zpPCIeOpenBySerial(connection, "PCI0000001"), 0);
    EXPECT_EQ(zpPCIeOpenBySerial(other, "PCI0000001"), -1) << "a board opens for one connection only";
}

TEST_F(PCIeDriverTest, WalkFailuresPrintTheirLines)
{
    Plug();
    // Tied to this scope, so that injected failures do not carry over into later tests.
    zpPlatform::ScopedCallFailures failures;
    struct Case
    {
        zpPlatform::PlatformCall call;
        const char* line;
    };
    // Both lines report the same error 31: the first prints it in hexadecimal as 1f, the second in
    // decimal. The expected texts keep that difference.
    for (const Case& c :
         {Case{zpPlatform::PlatformCall::GetPresentDeviceInterfaces, "SetupDiGetClassDevs failed: 1f\n"},
          Case{zpPlatform::PlatformCall::GetDeviceInterfacePath,
               "SetupDiGetDeviceInterfaceDetail failed 31\n"}})
    {
        zpPlatform::InjectCallFailure(c.call, zpPlatform::ERROR_GEN_FAILURE);
        testing::internal::CaptureStdout();
        EXPECT_EQ(zpPCIeOpenBySerial(connection, ""), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
    zpPlatform::InjectCallFailure(zpPlatform::PlatformCall::GetPresentDeviceInterfaces,
                                  zpPlatform::ERROR_GEN_FAILURE);
    testing::internal::CaptureStdout();
    // A failed walk gives an empty list, just as a machine without boards does. The printed line
    // is what tells them apart.
    EXPECT_TRUE(zpPCIeListDevices(connection, 0x20).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SetupDiGetClassDevs failed: 1f\n");
}

struct ConfigureCase
{
    const char* name;
    // The number of polls the simulated driver needs before it reports the end of the load.
    uint32_t polls;
    bool valid;
    int32_t result;
    // The starting request counts as well, so a load that ends on the third poll takes 4.
    size_t requests;
    uint64_t slept; // milliseconds between polls
};

class PCIeConfigureTest : public PCIeDriverTest, public testing::WithParamInterface<ConfigureCase>
{
};

TEST_P(PCIeConfigureTest, PollsUntilTheDriverReportsTheEnd)
{
    const ConfigureCase& c = GetParam();
    zpTPCIeSimBoardOptions options;
    options.configurePolls = c.polls;
    Plug("PCI0000001", options);
    OpenConnection();
    Bytes bitstream = zpSim::BuildSimBitstream(zpSim::SimDesign{}, 16);
    // One flipped bit in the last byte is enough to make the driver report a failed load.
    if (!c.valid)
        bitstream.back() ^= 1;
    EXPECT_EQ(zpPCIeConfigureFPGA(connection, bitstream.size(), bitstream.data()), c.result);
    const auto requests = Requests(zpPlatform::PCIE_REQUEST_CONFIGURE_FPGA);
    // This has to be an ASSERT, because the lines after it index into the list.
    ASSERT_EQ(requests.size(), c.requests);
    EXPECT_EQ(requests[0].In32(0), bitstream.size());
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].In32(0), 0u) << "a poll sends length 0";
    // One millisecond passes after a poll that finds the load unfinished. With three polls the
    // first two sleep, which makes 2; when the limit of ten is reached all ten have slept, which
    // makes 10.
    EXPECT_EQ(clock.TotalSleptMilliseconds(), c.slept);
    // The board boots with a design, so finding it unconfigured after a failure or a time-out
    // shows that starting a load gives up the old design.
    EXPECT_EQ(board->IsConfigured(), c.result == 0);
}

// The last case would need 1000 polls, far beyond the limit: the start and ten polls make 11
// requests, and the result is -4 instead of the -1 of a failed load. The lambda puts the case
// names into the test names.
INSTANTIATE_TEST_SUITE_P(Outcomes, PCIeConfigureTest,
                         testing::Values(ConfigureCase{"CompleteAtOnce", 0, true, 0, 1, 0},
                                         ConfigureCase{"CompleteOnThirdPoll", 3, true, 0, 4, 2},
                                         ConfigureCase{"FailedOnAPoll", 2, false, -1, 3, 1},
                                         ConfigureCase{"NeverCompletes", 1000, true, -4, 11, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// Transactions of an I2C log: for each start (a write of 0x908), the bytes queued in 0x90C before it.
std::vector<size_t> QueuedPerTransaction(const std::vector<zpSim::LoggedRequest>& log)
{
    std::vector<size_t> out;
    size_t queued = 0;
    for (const auto& r : log)
    {
        // Reads, other kinds of request and writes to other regions are passed over. In a memory
        // request word 0 is the region and the word at byte 4 the offset.
        if (r.request != zpPlatform::PCIE_REQUEST_WRITE_MEMORY || r.In32(0) != 4)
            continue;
        if (r.In32(4) == 0x90C)
            ++queued;
        else if (r.In32(4) == 0x908)
        {
            // The count starts again with each transaction. Bytes queued with no start after them
            // do not appear in the result.
            out.push_back(queued);
            queued = 0;
        }
    }
    return out;
}

TEST_F(PCIeDriverTest, WritesTheEepromPageByPage)
{
    Plug();
    OpenConnection();
    Bytes id(32);
    // Consecutive values let a byte written to the wrong place show up in the comparison with the
    // EEPROM.
    std::iota(id.begin(), id.end(), uint8_t{'A'});
    // The engine takes 8 bytes per transaction, and the offset byte uses one of them. From 0xE0
    // the first write covers 0xE0 to 0xE6, the next just 0xE7 at the end of the page, and so on:
    // four pages of 7 + 1 bytes make the 32.
    EXPECT_EQ(zpPCIeI2CWrite(connection, id.data(), 0x56, 0xE0, 32), 32u);
    // Offset byte plus data: 7, 1, 7, 1, ... data bytes, never across an 8-byte page.
    EXPECT_THAT(QueuedPerTransaction(driver.LogOf(boardId)), ElementsAre(8, 2, 8, 2, 8, 2, 8, 2));
    EXPECT_TRUE(std::equal(id.begin(), id.end(), board->Eeprom().begin() + 0xE0));

    ClearLog();
    Bytes back(10);
    EXPECT_EQ(zpPCIeI2CRead(connection, back.data(), 0x56, 0xE0, 10), 10u);
    EXPECT_EQ(back, Bytes(id.begin(), id.begin() + 10));
    std::vector<uint32_t> counts;
    // The write to 0x914 carries the number of bytes wanted, in the value word at byte 12 of the
    // request. Ten bytes are fetched as 8 and then 2.
    for (const auto& r : Requests(zpPlatform::PCIE_REQUEST_WRITE_MEMORY))
        if (r.In32(4) == 0x914)
            counts.push_back(r.In32(12));
    EXPECT_THAT(counts, ElementsAre(8, 2)) << "a read takes at most 8 bytes a transfer";
}

TEST_F(PCIeDriverTest, BothOperationsEnableTheEngineFirst)
{
    Plug();
    Bytes bytes(4, 0x5A);
    for (bool read : {true, false})
    {
        SCOPED_TRACE(read ? "read" : "write");
        driver.ClearLog();
        // In the first round the connection has not been opened yet, so closing must accept that
        // too.
        zpPCIeClose(connection);
        driver.Unplug(boardId);
        // A fresh board for each direction, because the engine enabled in the first round would
        // hide a missing enable in the second.
        Plug();
        OpenConnection();
        ASSERT_FALSE(board->I2CEnabled());
        EXPECT_EQ(read ? zpPCIeI2CRead(connection, bytes.data(), 0x56, 0, 4)
                       : zpPCIeI2CWrite(connection, bytes.data(), 0x56, 0, 4),
                  4u);
        const auto trail = Trail();
        ASSERT_GE(trail.size(), 3u);
        // Register 0x804 is read before it is written, and these two accesses must come ahead of
        // the other I2C traffic.
        EXPECT_EQ(trail[0], "R4 804");
        EXPECT_EQ(trail[1], "W4 804=10000");
    }
}

TEST_F(PCIeDriverTest, OtherAddressesAreNotAcknowledged)
{
    Plug();
    OpenConnection();
    Bytes bytes(4, 0);
    testing::internal::CaptureStdout();
    // The EEPROM answers at 0x56. For other addresses the return value, a count of bytes moved, is
    // 0.
    EXPECT_EQ(zpPCIeI2CRead(connection, bytes.data(), 0x50, 0, 4), 0u);
    EXPECT_EQ(zpPCIeI2CWrite(connection, bytes.data(), 0x57, 0, 4), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NACK detected or TIMEOUT, IRT_STATUS = 0x4!!\n"
                                                      "NACK detected or TIMEOUT, IRT_STATUS = 0x4!!\n");
    // Compared with a newly made EEPROM of the same serial and device ID, which shows that the
    // refused write changed no byte.
    EXPECT_EQ(board->Eeprom(), zpSim::MakePcieEeprom("PCI0000001", "Simulated board"));
}

TEST_F(PCIeDriverTest, AHungEngineIsGivenUpOnTheClock)
{
    Plug();
    OpenConnection();
    board->HangI2C(true);
    Bytes bytes(32, 1);
    testing::internal::CaptureStdout();
    const uint64_t start = clock.NowMilliseconds();
    EXPECT_EQ(zpPCIeI2CRead(connection, bytes.data(), 0x56, 0xE0, 32), 0u);
    const uint64_t readTook = clock.NowMilliseconds() - start;
    EXPECT_EQ(zpPCIeI2CWrite(connection, bytes.data(), 0x56, 0xE0, 32), 0u);
    // start is shared by both measurements, so the time of the read is taken off again.
    const uint64_t writeTook = clock.NowMilliseconds() - start - readTook;
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("ERROR!! - I2C_MAX_RETRY reached\n"));
    // These are upper limits on the virtual clock and not exact times, so the polling interval can
    // change without breaking the test.
    EXPECT_LE(readTook, 300u);
    EXPECT_LE(writeTook, 1200u);
    // Polling without a sleep would flood the log with status reads while the virtual clock stood
    // still.
    EXPECT_LT(driver.LogOf(boardId).size(), 1000u) << "the polls sleep between reads";
}

TEST_F(PCIeDriverTest, BusSpeedSetsThePrescaler)
{
    // Set by hand because no board is opened here; opening would fill it in, as the test of the
    // accepted device IDs shows.
    connection.i2cClockHz = 100000000;
    struct Case
    {
        uint32_t speed;
        uint32_t prescale;
    };
    // On the 100 MHz clock a slower bus needs a larger prescaler: 21 for 100000 and 44 for half
    // that speed. Speeds too high for the clock stop at 0, where an unsigned subtraction could
    // otherwise wrap to a huge value.
    for (const Case& c :
         {Case{100000, 21}, Case{400000, 4}, Case{50000, 44}, Case{3000000, 0}, Case{0xFFFFFFFF, 0}})
    {
        zpPCIeSetI2CSpeed(connection, c.speed);
        EXPECT_EQ(connection.i2cPrescale, c.prescale) << c.speed;
        EXPECT_EQ(connection.i2cPrescaleHigh, 1u);
    }
    // Sets a known speed first, so there is a control word for the call with 0 to leave unchanged.
    zpPCIeSetI2CSpeed(connection, 100000);
    zpPCIeSetI2CSpeed(connection, 0);
    EXPECT_EQ(zpPCIeI2CControlWord(connection), 0x554Eu) << "a speed of 0 changes nothing";
}

} // namespace
