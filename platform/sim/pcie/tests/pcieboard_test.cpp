// The simulated PCI Express board refuses what its registers cannot take, so device code that
// sends the wrong access fails against it; and the simulated driver checks every request's buffer.
#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/lasterror.h"
#include "platform/pcie.h"
#include "sim/pcie/pcieboard.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{

using zpSim::PcieBoard;

// Keeps the default boot design, so the host interface is running. The refusals tested in window 0
// depend on that: on an unconfigured board, aligned 32-bit accesses there succeed and do nothing.
PcieBoard Configured()
{
    zpSim::PcieBoardConfig config;
    config.hostInterfaceId = 0x1234;
    return PcieBoard(config);
}

TEST(PcieBoardTest, RefusesAccessesItsRegistersCannotTake)
{
    struct Case
    {
        const char* what;
        bool write;
        uint32_t window;
        uint32_t offset;
        // The width code for a read (1 is 16 bits, 2 is 32 bits) or the value for a write, since
        // WriteMemory takes no width.
        uint32_t widthOrValue;
    };
    const Case cases[] = {
        {"a window the board does not have", false, 1, 0x80, 2},
        {"an unaligned host-interface offset", false, 0, 0x82, 2},
        {"a 16-bit host-interface read", false, 0, 0x80, 1},
        {"a host-interface register that does not exist", false, 0, 0x84, 2},
        {"a wire-in read back", false, 0, 0x98, 2}, // the endpoint address is still 0x00
        {"the device ID read as 32 bits", false, 4, 0x002, 2},
        {"an I2C register before the engine is enabled", false, 4, 0x910, 2},
        {"a command the host interface does not know", true, 0, 0x88, 3},
        {"an endpoint address past 0x7F", true, 0, 0x90, 0x80},
        {"a test output wider than four bits", true, 0, 0xB0, 0x10},
        {"arming a DMA channel that was not reset", true, 0, 0xD0, 2},
        {"ending a DMA channel that was never armed", true, 0, 0xD4, 4},
        {"an abort value other than 2", true, 0, 0x30, 1},
        {"a link register value other than 0x4000", true, 4, 0x814, 1},
        {"an I2C write before the engine is enabled", true, 4, 0x900, 0x554E},
    };
    for (const Case& c : cases)
    {
        // A new board for each case keeps one case's writes from preparing the next. The wire-in
        // case needs endpoint 0x00 still selected, and the DMA cases need both channels idle.
        PcieBoard board = Configured();
        uint32_t value = 0;
        const bool ok = c.write ? board.WriteMemory(c.window, c.offset, c.widthOrValue)
                                : board.ReadMemory(c.window, c.offset, c.widthOrValue, value);
        EXPECT_FALSE(ok) << c.what;
    }
}

// Walks one write-mode session in which each refusal leaves the engine's state unchanged, so the
// later checks still see the queue the earlier ones built.
TEST(PcieBoardTest, TheI2CEngineChecksItsQueueAndCount)
{
    PcieBoard board = Configured();
    // Without this bit in 0x804, every I2C access below would be refused for the wrong reason.
    ASSERT_TRUE(board.WriteMemory(4, 0x804, PcieBoard::kI2CEnable));
    // The low byte 0x4E has bit 0 clear, which selects write mode and lets 0x90C take bytes.
    ASSERT_TRUE(board.WriteMemory(4, 0x900, 0x554E));
    EXPECT_FALSE(board.WriteMemory(4, 0x908, 0x56)) << "a write transfer needs the offset byte";
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(board.WriteMemory(4, 0x90C, i));
    EXPECT_FALSE(board.WriteMemory(4, 0x90C, 8)) << "the queue holds the offset and seven bytes";
    // Masked with 0xFE, the low byte 0x40 is not 0x4E, so the word is refused before it can clear
    // the queue.
    EXPECT_FALSE(board.WriteMemory(4, 0x900, 0x5540)) << "the low byte of the control word is fixed";
    EXPECT_FALSE(board.WriteMemory(4, 0x914, 9));
    EXPECT_FALSE(board.WriteMemory(4, 0x914, 0));
    uint32_t value = 0;
    EXPECT_FALSE(board.ReadMemory(4, 0x90C, 2, value)) << "nothing was read";
}

// Runs the pipe-out channel (control 0xD4, word count 0xC4) through a finished transfer and then
// one that never completes.
TEST(PcieBoardTest, DmaNeedsAnArmedChannelAndTheMode)
{
    PcieBoard board = Configured();
    std::array<uint8_t, 64> buffer{};
    EXPECT_FALSE(board.StartDma(buffer, 64)) << "no channel armed";
    ASSERT_TRUE(board.WriteMemory(0, 0xD4, 1));
    ASSERT_TRUE(board.WriteMemory(0, 0xD4, 2));
    EXPECT_FALSE(board.StartDma(buffer, 32)) << "the mode is always 64";
    ASSERT_TRUE(board.StartDma(buffer, 64));
    // The first transfer left the channel in Started, and only Armed lets another begin.
    EXPECT_FALSE(board.StartDma(buffer, 64)) << "the channel must be armed again";
    uint32_t words = 0;
    ASSERT_TRUE(board.ReadMemory(0, 0xC4, 2, words));
    // The 64-byte buffer holds eight 8-byte words.
    EXPECT_EQ(words, 8u);

    // From here on a started transfer stays pending. The writes of 4, 1 and 2 that follow close
    // the finished transfer and arm the channel again.
    board.SetDmaCompletion(std::nullopt);
    ASSERT_TRUE(board.WriteMemory(0, 0xD4, 4));
    ASSERT_TRUE(board.WriteMemory(0, 0xD4, 1));
    ASSERT_TRUE(board.WriteMemory(0, 0xD4, 2));
    ASSERT_TRUE(board.StartDma(buffer, 64));
    EXPECT_FALSE(board.WriteMemory(0, 0xD4, 1)) << "a pending transfer must be aborted first";
    // The abort clears the pending flag and returns the channel to Idle, which is why the reset
    // refused just above is accepted afterwards.
    ASSERT_TRUE(board.WriteMemory(0, 0x30, 2));
    EXPECT_TRUE(board.WriteMemory(0, 0xD4, 1));
}

TEST(PcieBoardTest, ABoardThatStaysBusyFinishesNothingMore)
{
    PcieBoard board = Configured();
    ASSERT_TRUE(board.WriteMemory(4, 0x804, PcieBoard::kI2CEnable));
    // Called after the I2C engine is enabled, because StayBusy leaves the enable bit alone and the
    // busy register can be read only with it set.
    board.StayBusy();
    uint32_t busy = 0;
    ASSERT_TRUE(board.ReadMemory(4, 0x904, 2, busy));
    EXPECT_EQ(busy & 0x100, 0x100u) << "the I2C engine";

    const std::vector<uint8_t> bitstream = zpSim::BuildSimBitstream(zpSim::SimDesign{});
    // Zero is a real answer meaning still running, not an empty optional. The default
    // configuration asks for no polls, so without StayBusy this call would already return the
    // outcome.
    EXPECT_EQ(board.Configure(bitstream), 0u);
    for (int poll = 0; poll < 100; ++poll)
        ASSERT_EQ(board.Configure({}), 0u) << "the configuration";

    // A second board is needed because starting a configuration removed the first one's design,
    // and StartDma refuses to run without a host interface.
    PcieBoard dma = Configured();
    dma.StayBusy();
    std::array<uint8_t, 64> buffer{};
    ASSERT_TRUE(dma.WriteMemory(0, 0xD0, 1));
    ASSERT_TRUE(dma.WriteMemory(0, 0xD0, 2));
    const std::optional<zpSim::DmaCompletion> started = dma.StartDma(buffer, 64);
    ASSERT_TRUE(started);
    // The outer optional shows that the board accepted the transfer; the empty inner one shows
    // that its end will never be signalled.
    EXPECT_FALSE(started->afterMs) << "the DMA transfer";
}

// Plugs a default board into the simulated driver and opens it, so the tests send their requests
// through the platform calls. The tests replace id, device and, where they look inside the board,
// the board pointer when they plug another one; the destructor closes whichever handle is current.
class SimPcieDriverTest : public testing::Test
{
protected:
    SimPcieDriverTest() : m_use(driver), m_useClock(clock)
    {
        driver.SetLogContents(true);
        zpSim::PcieBoardConfig config;
        auto made = std::make_unique<PcieBoard>(config);
        // Ownership passes to the driver on the next line, so this raw pointer is the fixture's
        // only way to look inside the board.
        board = made.get();
        id = driver.Plug(std::move(made));
        device = zpPlatform::OpenPcieDevice(driver.DevicePath(id));
    }
    ~SimPcieDriverTest() override { zpPlatform::ClosePcieDevice(device); }

    // A request for a register of window 0 (0xB0, the test output).
    static std::vector<uint8_t> Memory(uint32_t value = 0)
    {
        // The request is 16 bytes of little-endian fields: window at 0, offset at 4, width at 8
        // and value at 12. The window stays 0, and a read places its result in the value field.
        std::vector<uint8_t> buffer(16, 0);
        zpPutLE32(buffer.data() + 4, 0xB0);
        zpPutLE32(buffer.data() + 8, zpPlatform::PCIE_WIDTH_32);
        zpPutLE32(buffer.data() + 12, value);
        return buffer;
    }
    // A DMA request over `data`, signalling `event`.
    static std::vector<uint8_t> Dma(std::vector<uint8_t>& data, zpPlatform::EventHandle event)
    {
        // The request is 24 bytes: the data address at 0, its length at 8, the mode at 12 and the
        // event at 16. It holds only the address of the data, so the vector must stay alive and
        // keep its storage until the request is done.
        std::vector<uint8_t> buffer(24, 0);
        zpPutLE64(buffer.data(), reinterpret_cast<uintptr_t>(data.data()));
        zpPutLE32(buffer.data() + 8, static_cast<uint32_t>(data.size()));
        zpPutLE32(buffer.data() + 12, 64);
        zpPutLE64(buffer.data() + 16, event.value);
        return buffer;
    }
    bool Send(uint32_t request, std::vector<uint8_t>& buffer, uint32_t* returned = nullptr)
    {
        return zpPlatform::PcieDeviceIoControl(device, request, buffer.data(), buffer.size(), returned);
    }

    // The driver and the clock are declared before the scoped objects built from them. Members are
    // constructed in this order and destroyed in reverse, so each scoped object ends while what it
    // refers to still exists.
    zpSim::SimPcieDriver driver;
    zpPlatform::ScopedPcieDriverBackend m_use;
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock m_useClock;
    PcieBoard* board = nullptr;
    zpSim::PcieBoardId id = 0;
    zpPlatform::PcieDeviceHandle device;
};

// Each case sends a request with one thing wrong and expects the error that belongs to it.
TEST_F(SimPcieDriverTest, ChecksEachRequestsBuffer)
{
    struct Case
    {
        const char* what;
        uint32_t request;
        std::vector<uint8_t> buffer;
        uint32_t error;
    };
    std::vector<uint8_t> readWidth3(16, 0);
    zpPutLE32(readWidth3.data() + 4, 0x80);
    // Byte 8 is the low byte of the little-endian width field, so this sets the width code to 3.
    readWidth3[8] = 3;
    std::vector<uint8_t> writeWidth16(16, 0);
    writeWidth16[8] = 1;
    std::vector<uint8_t> configureReserved(24, 0);
    configureReserved[4] = 1;
    std::vector<uint8_t> dmaNoEvent(24, 0);
    // The request uses its own storage as an 8-byte data buffer, so the address and length are
    // sound and the event handle is what fails. The copy placed in the table still points at this
    // original, which outlives the loop.
    zpPutLE64(dmaNoEvent.data(), reinterpret_cast<uintptr_t>(dmaNoEvent.data()));
    zpPutLE32(dmaNoEvent.data() + 8, 8);
    zpPutLE64(dmaNoEvent.data() + 16, 0xDEAD);
    std::vector<uint8_t> liveness(12, 0);
    // Setting only the last of the twelve bytes shows that the check covers the whole buffer.
    liveness[11] = 1;
    const Case cases[] = {
        {"an unknown request", 0x22E400, std::vector<uint8_t>(16), zpPlatform::ERROR_NOT_SUPPORTED},
        {"a short memory buffer", zpPlatform::PCIE_REQUEST_READ_MEMORY, std::vector<uint8_t>(12),
         zpPlatform::ERROR_INVALID_PARAMETER},
        {"a width code the driver lacks", zpPlatform::PCIE_REQUEST_READ_MEMORY, readWidth3,
         zpPlatform::ERROR_INVALID_PARAMETER},
        {"a 16-bit write", zpPlatform::PCIE_REQUEST_WRITE_MEMORY, writeWidth16,
         zpPlatform::ERROR_INVALID_PARAMETER},
        {"a configuration with a reserved field set", zpPlatform::PCIE_REQUEST_CONFIGURE_FPGA,
         configureReserved, zpPlatform::ERROR_INVALID_PARAMETER},
        {"a DMA naming no event", zpPlatform::PCIE_REQUEST_DMA_TRANSFER, dmaNoEvent,
         zpPlatform::ERROR_INVALID_HANDLE},
        {"a liveness query that is not all zero", zpPlatform::PCIE_REQUEST_LIVENESS, liveness,
         zpPlatform::ERROR_INVALID_PARAMETER},
    };
    // Copied by value because the call takes a writable buffer while the table is const.
    for (Case c : cases)
    {
        EXPECT_FALSE(zpPlatform::PcieDeviceIoControl(device, c.request, c.buffer.data(), c.buffer.size()))
            << c.what;
        EXPECT_EQ(zpPlatform::GetLastError(), c.error) << c.what;
    }
    // Refused requests are counted too, one for each case.
    EXPECT_EQ(driver.Counts().failed, std::size(cases));
}

TEST_F(SimPcieDriverTest, ABoardOpensForOneHandleAndFailsOnceUnplugged)
{
    // The fixture already holds the board open, so this second open must fail, while the first
    // handle goes on working as the liveness request shows.
    EXPECT_FALSE(zpPlatform::OpenPcieDevice(driver.DevicePath(id)));
    EXPECT_EQ(zpPlatform::GetLastError(), zpPlatform::ERROR_ACCESS_DENIED);
    std::array<uint8_t, 12> liveness{};
    EXPECT_TRUE(
        zpPlatform::PcieDeviceIoControl(device, zpPlatform::PCIE_REQUEST_LIVENESS, liveness.data(), 12));
    driver.Unplug(id);
    // The handle itself is still open; the request fails because its board has gone.
    EXPECT_FALSE(
        zpPlatform::PcieDeviceIoControl(device, zpPlatform::PCIE_REQUEST_LIVENESS, liveness.data(), 12));
    EXPECT_EQ(zpPlatform::GetLastError(), zpPlatform::ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(SimPcieDriverTest, EachFaultStrikesItsRequestAsTheBoardWouldFail)
{
    struct Case
    {
        zpSim::PcieFaultKind fault;
        bool ok;
        uint32_t error;
        uint32_t returned;
        // A failed request leaves the field at the 0 that Memory put there.
        uint32_t value;  // the result field as the caller sees it (the register holds 6)
        uint64_t waited; // virtual milliseconds the request took
        bool plugged;
    };
    using K = zpSim::PcieFaultKind;
    // The short read returns 8 of its 16 bytes, and the result field starts at byte 12, so it
    // keeps its 0 although the request succeeds. Staying busy does not disturb a plain register
    // read, which still gives 6.
    const Case cases[] = {
        {K::Fail, false, zpPlatform::ERROR_GEN_FAILURE, 0, 0, 0, true},
        {K::Timeout, false, zpPlatform::ERROR_SEM_TIMEOUT, 0, 0, zpSim::kPcieRequestTimeoutMs, true},
        {K::ShortTransfer, true, 0, 8, 0, 0, true}, // the result field did not come back
        {K::BusyForever, true, 0, 16, 6, 0, true},
        {K::UnplugAfter, true, 0, 16, 6, 0, false},
        {K::UnplugMidRequest, false, zpPlatform::ERROR_DEVICE_NOT_CONNECTED, 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.fault));
        // Some faults leave the board unplugged, so each case starts with a new board and a new
        // handle.
        driver.Unplug(id);
        zpPlatform::ClosePcieDevice(device);
        id = driver.Plug(std::make_unique<PcieBoard>(zpSim::PcieBoardConfig{}));
        device = zpPlatform::OpenPcieDevice(driver.DevicePath(id));
        // The second read of the register is struck.
        driver.InjectFault(id, {int(zpPlatform::PCIE_REQUEST_READ_MEMORY), c.fault, 1, 1, 8});
        std::vector<uint8_t> first = Memory();
        ASSERT_TRUE(Send(zpPlatform::PCIE_REQUEST_READ_MEMORY, first));
        EXPECT_EQ(zpGetLE32(first.data() + 12), 6u);

        std::vector<uint8_t> read = Memory();
        // No case expects 99, so the comparison fails unless the request sets the count, even when
        // it fails.
        uint32_t returned = 99;
        // Time here is virtual, so the difference can be compared exactly, including 0 for the
        // requests that should not wait.
        const uint64_t before = clock.NowMilliseconds();
        EXPECT_EQ(Send(zpPlatform::PCIE_REQUEST_READ_MEMORY, read, &returned), c.ok);
        EXPECT_EQ(clock.NowMilliseconds() - before, c.waited);
        if (!c.ok)
        {
            EXPECT_EQ(zpPlatform::GetLastError(), c.error);
        }
        EXPECT_EQ(returned, c.returned);
        EXPECT_EQ(zpGetLE32(read.data() + 12), c.value);
        EXPECT_EQ(driver.LogOf(id).back().returned, c.returned);
        EXPECT_EQ(driver.IsPlugged(id), c.plugged);
        // A board that has left cannot answer the follow-up read that shows the fault is spent.
        if (!c.plugged)
            continue;
        std::vector<uint8_t> again = Memory();
        EXPECT_TRUE(Send(zpPlatform::PCIE_REQUEST_READ_MEMORY, again, &returned)) << "the fault strikes once";
        EXPECT_EQ(returned, 16u);
    }
}

TEST_F(SimPcieDriverTest, CutRequestsHandTheBoardPartOfTheirDataAndUnplugsStillCarryThemOut)
{
    // A write the board took before it left.
    driver.InjectFault(id,
                       {int(zpPlatform::PCIE_REQUEST_WRITE_MEMORY), zpSim::PcieFaultKind::UnplugMidRequest});
    // The register starts at 6, so reading 9 afterwards proves that the write reached the board
    // even though the caller was told it failed.
    std::vector<uint8_t> write = Memory(9);
    EXPECT_FALSE(Send(zpPlatform::PCIE_REQUEST_WRITE_MEMORY, write));
    uint32_t value = 0;
    // Read from the board object directly, because the driver no longer accepts requests for an
    // unplugged board.
    EXPECT_TRUE(board->ReadMemory(0, 0xB0, zpPlatform::PCIE_WIDTH_32, value));
    EXPECT_EQ(value, 9u);

    // The fault above unplugged the first board, so the remaining steps need another one, and the
    // pointer, id and handle are all replaced.
    zpSim::PcieBoardConfig config;
    auto made = std::make_unique<PcieBoard>(config);
    board = made.get();
    zpPlatform::ClosePcieDevice(device);
    id = driver.Plug(std::move(made));
    device = zpPlatform::OpenPcieDevice(driver.DevicePath(id));

    // A DMA transfer cut to two of its eight words: the board reports what it moved.
    driver.InjectFault(
        id, {int(zpPlatform::PCIE_REQUEST_DMA_TRANSFER), zpSim::PcieFaultKind::ShortTransfer, 0, 1, 16});
    // Arms the pipe-in channel on the board itself, leaving the DMA request as the only one that
    // goes through the driver.
    ASSERT_TRUE(board->WriteMemory(0, 0xD0, 1));
    ASSERT_TRUE(board->WriteMemory(0, 0xD0, 2));
    std::vector<uint8_t> data(64, 0x5A);
    const zpPlatform::EventHandle done = zpPlatform::CreateManualResetEvent();
    std::vector<uint8_t> dma = Dma(data, done);
    uint32_t returned = 0;
    EXPECT_TRUE(Send(zpPlatform::PCIE_REQUEST_DMA_TRANSFER, dma, &returned));
    // The cut applies to the data, not to the request, so all 24 request bytes are still reported.
    EXPECT_EQ(returned, 24u);
    ASSERT_TRUE(board->ReadMemory(0, 0xC0, zpPlatform::PCIE_WIDTH_32, value));
    // The board was handed 16 of the 64 bytes, and 16 / 8 gives 2 words.
    EXPECT_EQ(value, 2u);
    zpPlatform::CloseEvent(done);

    // Configuration data cut short do not make a design.
    const std::vector<uint8_t> bitstream = zpSim::BuildSimBitstream(zpSim::SimDesign{});
    driver.InjectFault(id, {int(zpPlatform::PCIE_REQUEST_CONFIGURE_FPGA), zpSim::PcieFaultKind::ShortTransfer,
                            0, 1, static_cast<uint32_t>(bitstream.size() / 2)});
    // The configuration request holds the data length at 0, the data address at 8 and the outcome
    // at 16. The bytes from 4 to 7 are reserved and stay 0.
    std::vector<uint8_t> configure(24, 0);
    zpPutLE32(configure.data(), static_cast<uint32_t>(bitstream.size()));
    zpPutLE64(configure.data() + 8, reinterpret_cast<uintptr_t>(bitstream.data()));
    // The request succeeds because the driver carried it out; that the half bitstream did not
    // parse shows only in the outcome field.
    EXPECT_TRUE(Send(zpPlatform::PCIE_REQUEST_CONFIGURE_FPGA, configure));
    EXPECT_EQ(zpGetLE64(configure.data() + 16), zpPlatform::PCIE_CONFIGURE_FAILED);
    EXPECT_FALSE(board->IsConfigured());
}

// A program that polls a board for long keeps the latest requests only: past its limit, the log
// lets its oldest ones go and holds no more than the limit.
TEST_F(SimPcieDriverTest, ALogPastItsLimitDropsItsOldestRequests)
{
    // A read first, then writes: the read is the oldest entry.
    std::vector<uint8_t> request = Memory(0);
    ASSERT_TRUE(Send(zpPlatform::PCIE_REQUEST_READ_MEMORY, request));
    // With a single entry logged, the footprint is the cost of one entry. The later requests use
    // buffers of the same size, so dividing the limit by it gives the number of entries that fit.
    const size_t each = driver.LogFootprint();
    ASSERT_GT(each, request.size());
    const size_t kept = zpSim::SimPcieDriver::kLogLimit / each;
    const size_t count = kept + 1000;
    // Starts at 1 because the read above was the first request, making count requests in all, 1000
    // more than the log can hold.
    for (size_t i = 1; i < count; ++i)
    {
        request = Memory(1);
        if (!Send(zpPlatform::PCIE_REQUEST_WRITE_MEMORY, request))
            FAIL() << "request " << i;
    }
    EXPECT_LE(driver.LogFootprint(), zpSim::SimPcieDriver::kLogLimit);
    const std::vector<zpSim::LoggedRequest> log = driver.Log();
    ASSERT_EQ(log.size(), kept);
    // The single read was the oldest entry, so finding a write at the front proves that entries
    // are dropped from that end.
    EXPECT_EQ(log.front().request, zpPlatform::PCIE_REQUEST_WRITE_MEMORY) << "the oldest went";
    const zpSim::PcieRequestCounts counts = driver.Counts();
    EXPECT_EQ(counts.byRequest.at(zpPlatform::PCIE_REQUEST_READ_MEMORY), 1u)
        << "the counts keep every request";
    EXPECT_EQ(counts.byRequest.at(zpPlatform::PCIE_REQUEST_WRITE_MEMORY), count - 1);
}

} // namespace
