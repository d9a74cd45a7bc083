// The PCI Express device against the simulated driver: opening and information, the
// host-interface test, FPGA configuration, wires and triggers, DMA pipes with their status codes
// and time-out abort, the EEPROM device ID, and boards that are pulled.
#include "pciefixture.h"

#include "platform/event.h"
#include "zpCustomDevices.h"

#include <gmock/gmock.h>

#include <numeric>

namespace
{

using testing::ElementsAre;
using testing::ElementsAreArray;
using Bytes = std::vector<uint8_t>;

// Byte i is seed + 7i + i/256, cut to 8 bits. Without the last term the pattern would repeat after
// 256 bytes; with it, byte 256 is seed + 1 instead of seed, so data displaced by a 256-byte block
// is noticed.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return out;
}

// The counter pattern of the loopback design's pipe-out: 32-bit words 0, 1, 2, ...
Bytes Counter(size_t n, uint32_t first = 0)
{
    // n has to be a multiple of 4, because the loop stores whole words. Counter(8, 5) gives the
    // words 5 and 6.
    Bytes out(n);
    for (size_t i = 0; i < n; i += 4)
        zpPutLE32(out.data() + i, first + static_cast<uint32_t>(i / 4));
    return out;
}

class PCIeDeviceTest : public PCIeTest
{
protected:
    // Opens the board's implementation directly, to reach the kind's own operations.
    void OpenBoard(const zpTPCIeSimBoardOptions& options = {})
    {
        Plug("PCI0000001", options);
        // A failing ASSERT leaves this helper but not the test that called it, so the test body
        // still runs on.
        ASSERT_EQ(pcie.OpenBySerial("PCI0000001"), 0);
        // Opening makes accesses of its own. Clearing them here lets the tests compare Trail()
        // with exactly the accesses they cause.
        ClearLog();
    }
    zpCPCITavrel pcie;
};

TEST_F(PCIeDeviceTest, OpeningReadsTheBoardInformation)
{
    zpTPCIeSimBoardOptions options;
    // This text is placed in the simulated EEPROM, so finding it in the device information shows
    // that opening read it from the board.
    options.deviceId = "Lab bench board";
    Plug("PCI0000001", options, ZP_PRODUCT_QB3100V2LX150);
    std::unique_ptr<zpCTavrel> device = Open("PCI0000001");
    ASSERT_TRUE(device);
    zpTDeviceInfo info{};
    ASSERT_EQ(device->GetDeviceInfo(&info), 0);
    EXPECT_EQ(info.productID, ZP_PRODUCT_QB3100V2LX150);
    EXPECT_STREQ(info.productName, "QB3100v2-LX150");
    EXPECT_EQ(info.deviceInterface, ZP_INTERFACE_PCIE);
    EXPECT_STREQ(info.serialNumber, "PCI0000001");
    EXPECT_STREQ(info.deviceID, "Lab bench board");
    EXPECT_EQ(info.deviceMajorVersion, 1);
    EXPECT_EQ(info.wireWidth, 32);
    EXPECT_EQ(info.triggerWidth, 32);
    EXPECT_EQ(info.pipeWidth, 64);
    EXPECT_FALSE(info.isPLL22150Supported || info.isPLL22393Supported);
    // The fields start at 1, so the zeros expected below must have been written by the call.
    // OR-ing the four together checks them in one comparison.
    zpTUSBIdentifiers ids{1, 1, 1, 1};
    ASSERT_EQ(device->GetUSBIdentifiers(ids), 0);
    EXPECT_EQ(ids.vendorID | ids.productID | ids.settingsFlag | ids.capabilityFlag, 0);
    EXPECT_EQ(device->GetWireWidth(), 32);
    EXPECT_FALSE(device->HasDeviceSettings());
    // One handle belongs to the open device; whatever the search for the board opened has been
    // closed again.
    EXPECT_EQ(driver.OpenHandleCount(), 1u);
}

TEST_F(PCIeDeviceTest, EnumerationListsEachBoardWithItsModel)
{
    // Plugged in the reverse of the table order, so the order of the list cannot come from the
    // order of plugging.
    Plug("PCI0000001", {}, ZP_PRODUCT_QB3100LX150);
    Plug("PCI0000002", {}, ZP_PRODUCT_QB3100LX45);
    // Device ID 0x0024 has no row in the product table, so this board is left out of the count of
    // 2 and cannot be opened by its serial.
    driver.Plug(zpMakePCIeSimBoardWithDeviceID(0x0024, "FOREIGN001"));
    zpCTavrel scanner;
    ASSERT_EQ(scanner.EnumerateDevices(), 2);
    // Rows in table order: the LX45 row comes before the LX150 row.
    EXPECT_EQ(scanner.GetEnumeratedSerial(0), "PCI0000002");
    EXPECT_EQ(scanner.GetEnumeratedModel(0), uint32_t(ZP_PRODUCT_QB3100LX45));
    EXPECT_EQ(scanner.GetEnumeratedSerial(1), "PCI0000001");
    EXPECT_EQ(scanner.GetEnumeratedModel(1), uint32_t(ZP_PRODUCT_QB3100LX150));
    // A handle left open by the listing would block a later opening, since a board opens for one
    // connection at a time.
    EXPECT_EQ(driver.OpenHandleCount(), 0u);
    EXPECT_FALSE(Open("FOREIGN001"));
}

TEST_F(PCIeDeviceTest, CustomDevicesAreFoundByDeviceIdAndOpenOnlyOnABoardBase)
{
    zpTDeviceMatchInfo good{};
    zpCopyText(good.productName, "Custom PCIe board");
    good.productBaseID = ZP_PRODUCT_QB3100LX45;
    good.productID = 12001;
    good.pciDID = 0x0021;
    // The second row starts as a copy of the first, then gets its own name, base product, product
    // ID and PCI device ID, so the two rows match different boards.
    zpTDeviceMatchInfo bad = good;
    zpCopyText(bad.productName, "Custom USB-based");
    bad.productBaseID = ZP_PRODUCT_QB1100V1;
    bad.productID = 12002;
    bad.pciDID = 0x0022;
    ASSERT_EQ(zpAddCustomDevice(good, nullptr), 0);
    ASSERT_EQ(zpAddCustomDevice(bad, nullptr), 0);
    driver.Plug(zpMakePCIeSimBoardWithDeviceID(0x0021, "CUSTOM0001"));
    driver.Plug(zpMakePCIeSimBoardWithDeviceID(0x0022, "CUSTOM0002"));

    zpCPCITavrel lister;
    // Two boards give four entries because each is matched by a built-in row and by a custom row.
    // The built-in matches take indexes 0 and 1, the custom ones 2 and 3.
    ASSERT_EQ(lister.GetDeviceCount(), 4) << "built-in and custom rows both list their boards";
    EXPECT_EQ(lister.GetEnumeratedModel(2), 12001u);
    EXPECT_EQ(lister.GetEnumeratedModel(3), 12002u);

    // Opening takes the first row of the board's device ID, and the built-in rows come first.
    zpCPCITavrel custom;
    EXPECT_EQ(custom.OpenBySerial("CUSTOM0002"), 0);
    zpTDeviceInfo info{};
    ASSERT_EQ(custom.GetDeviceInfo(info), 0);
    // CUSTOM0002 has device ID 0x0022, which the built-in LX45 v2 row carries as well. That row is
    // met first, so its product ID is reported and not 12002.
    EXPECT_EQ(info.productID, ZP_PRODUCT_QB3100V2LX45);
    // The custom rows were added through a free function and belong to no device object, so
    // destroying lister and custom would not remove them.
    zpClearCustomDevices();
}

TEST_F(PCIeDeviceTest, HostInterfaceTestRunsItsSixSteps)
{
    OpenBoard();
    EXPECT_TRUE(pcie.IsTavrelEnabled());
    // A trail entry gives the direction, the memory region, the hexadecimal offset and, for a
    // write, the value: "W0 0B0=C" writes 0xC at offset 0x0B0 of region 0. ElementsAre fixes both
    // order and number, so an added or moved access fails the test.
    EXPECT_THAT(Trail(), ElementsAre("W4 814=4000", "R4 814", "W4 A00=0", "W4 A04=F", "R4 A10", "R0 080",
                                     "W0 0B0=C", "R4 A10", "W0 0B0=6", "R4 A10", "R4 814"));
}

TEST_F(PCIeDeviceTest, HostInterfaceTestFailsWithoutTheDesign)
{
    struct Case
    {
        const char* name;
        bool configured;
        bool hostInterface;
        bool linkStuck;
        size_t requests; // the step that fails is the last one sent
    };
    // The request counts can be read off the trail of the passing test above. A stuck link ends it
    // at the second access, the read of 814; a board without a design or without its host
    // interface ends it at the fifth, the first read of A10.
    for (const Case& c :
         {Case{"unconfigured", false, true, false, 5}, Case{"no host interface", true, false, false, 5},
          Case{"link stuck", true, true, true, 2}})
    {
        SCOPED_TRACE(c.name);
        zpTPCIeSimBoardOptions options;
        if (!c.configured)
            options.bootDesign.reset();
        else
            options.bootDesign->hasHostInterface = c.hostInterface;
        // The rounds use the same serial, so the board of the round before has to go first. In the
        // first round this test has not plugged one yet.
        driver.Unplug(boardId);
        Plug("PCI0000001", options);
        board->StickLink(c.linkStuck);
        // Declared inside the loop, so the device is destroyed before the next round unplugs its
        // board.
        zpCPCITavrel device;
        ASSERT_EQ(device.OpenBySerial("PCI0000001"), 0);
        ClearLog();
        EXPECT_FALSE(device.IsTavrelEnabled());
        EXPECT_EQ(Trail().size(), c.requests);
    }
}

TEST_F(PCIeDeviceTest, ConfigurationLoadsTheDesign)
{
    // Starting without a design makes IsTavrelEnabled go from false to true, which then must come
    // from the load and not from the boot design.
    zpTPCIeSimBoardOptions unconfigured;
    unconfigured.bootDesign.reset();
    OpenBoard(unconfigured);
    EXPECT_FALSE(pcie.IsTavrelEnabled());
    const Bytes bitstream = zpSim::BuildSimBitstream(zpSim::SimDesign{}, 40);
    std::vector<std::pair<int32_t, int32_t>> progress;
    // The lambda captures nothing, so it can be passed as a plain callback; the vector to fill
    // travels through the context pointer instead.
    auto record = [](int32_t total, int32_t done, void* context)
    { static_cast<std::vector<std::pair<int32_t, int32_t>>*>(context)->emplace_back(total, done); };
    ASSERT_EQ(pcie.ConfigureFPGA(bitstream.data(), bitstream.size(), record, &progress), 0);
    // Progress is reported once, as 100 of 100. No intermediate steps are to be expected by a
    // caller that draws a progress bar.
    EXPECT_THAT(progress, ElementsAre(std::make_pair(100, 100)));
    EXPECT_TRUE(pcie.IsTavrelEnabled());

    Bytes broken = bitstream;
    // Changing the last byte makes the load fail. The design loaded before does not survive the
    // attempt, so the host-interface test fails afterwards as well.
    broken.back() ^= 0xFF;
    EXPECT_EQ(pcie.ConfigureFPGA(broken.data(), broken.size(), nullptr, nullptr), -1);
    EXPECT_FALSE(pcie.IsTavrelEnabled());
    driver.Unplug(boardId);
    // A missing board gives -8 where a rejected bitstream gave -1, so a caller can tell the two
    // apart.
    EXPECT_EQ(pcie.ConfigureFPGA(bitstream.data(), bitstream.size(), nullptr, nullptr), -8);
}

TEST_F(PCIeDeviceTest, WiresMoveAWordAtATime)
{
    OpenBoard();
    zpTEndpointWords ins{};
    // Endpoint i gets 0xA0000000 + i. With distinct values, a skipped or swapped endpoint shows up
    // in the trail and in the values read back.
    std::iota(ins.begin(), ins.end(), 0xA0000000u);
    ASSERT_EQ(pcie.UpdateWireIns(ins), 0);
    std::vector<std::string> expected;
    // An endpoint takes two writes: its number goes to 0x090, then its word to 0x098. With the
    // closing write to 0x088 that makes 32 * 2 + 1 = 65 accesses.
    for (uint32_t i = 0; i < 32; ++i)
    {
        char address[16], data[24];
        std::snprintf(address, sizeof address, "W0 090=%X", i);
        std::snprintf(data, sizeof data, "W0 098=%X", 0xA0000000u + i);
        expected.push_back(address);
        expected.push_back(data);
    }
    expected.push_back("W0 088=2");
    EXPECT_THAT(Trail(), ElementsAreArray(expected)) << "65 accesses for a wire update";

    ClearLog();
    zpTEndpointWords outs{};
    ASSERT_EQ(pcie.UpdateWireOuts(outs), 0);
    // The simulated design answers with the complement of the wire-in of the same index: wire-in 0
    // holds 0xA0000000, so wire-out 0 reads 0x5FFFFFFF.
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(outs[i], ~(0xA0000000u + i));
    const auto trail = Trail();
    ASSERT_EQ(trail.size(), 65u);
    // Here the write to 0x088 comes first, while the wire-in update ends with it: outputs are
    // latched before they are read, inputs are loaded before they take effect. The wire-outs are
    // then addressed from 0x20 on, with a write of the number and a read of the word for each.
    EXPECT_EQ(trail[0], "W0 088=2");
    EXPECT_EQ(trail[1], "W0 090=20");
    EXPECT_EQ(trail[2], "R0 098");
    EXPECT_EQ(trail[64], "R0 098");
}

TEST_F(PCIeDeviceTest, TriggerInRaisesTriggerOut)
{
    OpenBoard();
    // The bit number becomes a mask, so bit 31 is sent as 0x80000000 and bit 0 as 1. Endpoints
    // 0x40 and 0x5F are the two ends of the trigger-in range.
    ASSERT_EQ(pcie.ActivateTriggerIn(0x40, 31), 0);
    ASSERT_EQ(pcie.ActivateTriggerIn(0x5F, 0), 0);
    EXPECT_THAT(Trail(), ElementsAre("W0 090=40", "W0 098=80000000", "W0 090=5F", "W0 098=1"));
    zpTEndpointWords triggers{};
    ClearLog();
    ASSERT_EQ(pcie.UpdateTriggerOuts(triggers), 0);
    // The simulated design hands a trigger-in on to the trigger-out of the same index and bit:
    // 0x40 arrives at index 0 and 0x5F at index 31.
    EXPECT_EQ(triggers[0], 0x80000000u);
    EXPECT_EQ(triggers[31], 1u);
    EXPECT_EQ(Trail().front(), "W0 088=4");
    EXPECT_EQ(Trail().size(), 65u);

    ClearLog();
    struct Case
    {
        int32_t endpoint;
        int32_t bit;
        int32_t result;
    };
    // 0x3F and 0x60 lie just outside the range 0x40 to 0x5F and give -9. A bit outside 0 to 31
    // gives -20, below zero as well as above.
    for (const Case& c : {Case{0x3F, 0, -9}, Case{0x60, 0, -9}, Case{0x40, 32, -20}, Case{0x40, -1, -20},
                          Case{0x41, 1000, -20}})
        EXPECT_EQ(pcie.ActivateTriggerIn(c.endpoint, c.bit), c.result) << c.endpoint << " bit " << c.bit;
    EXPECT_TRUE(Trail().empty()) << "refused triggers touch nothing";
}

TEST_F(PCIeDeviceTest, PipesMoveByDmaInBothDirections)
{
    OpenBoard();
    const Bytes out = Pattern(4096, 3);
    EXPECT_EQ(pcie.WriteToPipeIn(0x80, out.size(), out.data()), 4096);
    // A transfer is framed by writes of 1, 2 and 4 to one register, with the DMA request between
    // the 2 and the 4. Two further registers are read once it has completed. The pipe-out trail
    // below has the same shape with its registers 4 higher: 0D4, 0C4 and 0CC.
    EXPECT_THAT(Trail(),
                ElementsAre("W0 0D0=1", "W0 0D0=2", "DMA 4096 mode 64", "W0 0D0=4", "R0 0C0", "R0 0C8"));
    ClearLog();
    Bytes in(4096);
    EXPECT_EQ(pcie.ReadFromPipeOut(0xA0, in.size(), in.data()), 4096);
    EXPECT_EQ(in, out) << "pipe-out drains what pipe-in filled";
    EXPECT_THAT(Trail(),
                ElementsAre("W0 0D4=1", "W0 0D4=2", "DMA 4096 mode 64", "W0 0D4=4", "R0 0C4", "R0 0CC"));
    const auto dma = Requests(zpPlatform::PCIE_REQUEST_DMA_TRANSFER);
    EXPECT_EQ(zpGetLE64(dma[0].in.data()), reinterpret_cast<uintptr_t>(in.data()))
        << "the board moves the data straight into the caller's buffer";

    // Block pipes ignore the block size.
    ClearLog();
    EXPECT_EQ(pcie.ReadFromBlockPipeOut(0xA0, 12345, 64, in.data()), 64);
    // The earlier read emptied the loopback, so the design falls back to its counter: 64 bytes are
    // the words 0 to 15.
    EXPECT_EQ(Bytes(in.begin(), in.begin() + 64), Counter(64));
    EXPECT_THAT(Trail(),
                ElementsAre("W0 0D4=1", "W0 0D4=2", "DMA 64 mode 64", "W0 0D4=4", "R0 0C4", "R0 0CC"));
    // The last transfer length stays 0 for this kind of board even after successful transfers.
    // Callers have to use the pipe functions' return values.
    EXPECT_EQ(pcie.GetLastTransferLength(), 0u);
    EXPECT_EQ(zpPlatform::OpenEventCount(), 0u) << "every transfer's event is released";
}

TEST_F(PCIeDeviceTest, PipeLengthsAreChecked)
{
    OpenBoard();
    Bytes buffer(64);
    struct Case
    {
        int32_t length;
        int32_t result;
    };
    // Lengths must be multiples of 8 bytes, the 64-bit pipe width; 12 shows that a multiple of 4
    // is not enough. The remainder matters before the sign does: -12 leaves one and gives -15,
    // while -8 leaves none and counts as an empty transfer with result 0.
    for (const Case& c : {Case{12, -15}, Case{7, -15}, Case{-12, -15}, Case{0, 0}, Case{-8, 0}})
    {
        EXPECT_EQ(pcie.ReadFromPipeOut(0xA0, c.length, buffer.data()), c.result) << c.length;
        EXPECT_EQ(pcie.WriteToPipeIn(0x80, c.length, buffer.data()), c.result) << c.length;
    }
    EXPECT_TRUE(Trail().empty()) << "refused lengths never reach the board";
}

TEST_F(PCIeDeviceTest, LongPipesMoveIn32MiBChunks)
{
    OpenBoard();
    // Two full chunks of 32 MiB (0x2000000 bytes) and a rest of 64 bytes, hence the three requests
    // expected below.
    const size_t length = (64u << 20) + 64;
    Bytes in(length);
    EXPECT_EQ(pcie.ReadFromPipeOut(0xA0, static_cast<int32_t>(length), in.data()), int32_t(length));
    const auto dma = Requests(zpPlatform::PCIE_REQUEST_DMA_TRANSFER);
    ASSERT_EQ(dma.size(), 3u);
    // A DMA request holds the 64-bit buffer address in bytes 0 to 7, followed by the length at
    // byte 8.
    EXPECT_EQ(dma[0].In32(8), 0x2000000u);
    EXPECT_EQ(dma[1].In32(8), 0x2000000u);
    EXPECT_EQ(dma[2].In32(8), 64u);
    EXPECT_EQ(zpGetLE64(dma[1].in.data()) - zpGetLE64(dma[0].in.data()), 0x2000000u);
    // The last word checks continuity over the chunk borders: 67108928 bytes are 16777232 words,
    // so the last one has to read 16777231.
    EXPECT_EQ(zpGetLE32(in.data() + length - 4), uint32_t(length / 4 - 1)) << "the counter runs on unbroken";
}

TEST_F(PCIeDeviceTest, StatusBitsGiveTheirCodes)
{
    OpenBoard();
    Bytes buffer(64);
    struct Case
    {
        uint32_t bits;
        int32_t result;
    };
    // With several bits set the lowest one decides: 7 gives the -18 of bit value 1, and 6 the -17
    // of bit value 2.
    for (const Case& c : {Case{1, -18}, Case{2, -17}, Case{4, -16}, Case{7, -18}, Case{6, -17}})
    {
        board->ForceNextDmaStatus(c.bits);
        EXPECT_EQ(pcie.ReadFromPipeOut(0xA0, 64, buffer.data()), c.result) << c.bits;
        // A forced status serves one transfer, so it is set again for the other direction.
        board->ForceNextDmaStatus(c.bits);
        EXPECT_EQ(pcie.WriteToPipeIn(0x80, 64, buffer.data()), c.result) << c.bits;
    }
    EXPECT_EQ(pcie.ReadFromPipeOut(0xA0, 64, buffer.data()), 64) << "the engine is usable after an error";
}

TEST_F(PCIeDeviceTest, WordsMovedAreTrustedOnlyWithinTheChunk)
{
    OpenBoard();
    Bytes buffer(64, 0xEE);
    // A board reporting more words than the chunk must not carry the position past the buffer.
    board->ForceNextWordsMoved(1000);
    // The engine counts words of 8 bytes, so a 64-byte chunk has 8 of them. The report of 1000 is
    // cut down to the chunk, giving a result of 64 and no second request.
    EXPECT_EQ(pcie.ReadFromPipeOut(0xA0, 64, buffer.data()), 64);
    EXPECT_EQ(Requests(zpPlatform::PCIE_REQUEST_DMA_TRANSFER).size(), 1u);

    // Fewer words: the rest goes in a further transfer.
    ClearLog();
    board->ForceNextWordsMoved(3);
    EXPECT_EQ(pcie.ReadFromPipeOut(0xA0, 64, buffer.data()), 64);
    const auto dma = Requests(zpPlatform::PCIE_REQUEST_DMA_TRANSFER);
    ASSERT_EQ(dma.size(), 2u);
    // Three words are 24 bytes, so the second transfer asks for 64 - 24 = 40 bytes and starts 24
    // bytes into the buffer.
    EXPECT_EQ(dma[1].In32(8), 40u);
    EXPECT_EQ(zpGetLE64(dma[1].in.data()), reinterpret_cast<uintptr_t>(buffer.data()) + 24);
}

TEST_F(PCIeDeviceTest, AChunkThatMovesNothingIsTriedOnceMore)
{
    OpenBoard();
    Bytes buffer(64);
    board->ForceNextWordsMoved(0);
    EXPECT_EQ(pcie.ReadFromPipeOut(0xA0, 64, buffer.data()), 64) << "a single stall is retried";
    // The stalled transfer and its repeat are both requests, hence 2.
    EXPECT_EQ(Requests(zpPlatform::PCIE_REQUEST_DMA_TRANSFER).size(), 2u);

    ClearLog();
    // The second argument makes two transfers in a row move nothing. The pipe then gives up with
    // -1 and sends no third request.
    board->ForceNextWordsMoved(0, 2);
    EXPECT_EQ(pcie.WriteToPipeIn(0x80, 64, buffer.data()), -1) << "twice nothing: the pipe fails";
    EXPECT_EQ(Requests(zpPlatform::PCIE_REQUEST_DMA_TRANSFER).size(), 2u);
}

TEST_F(PCIeDeviceTest, ANeverCompletingTransferIsAbortedAfterTheTimeOut)
{
    zpTPCIeSimBoardOptions never;
    // Without a completion time the simulated engine accepts a transfer and leaves it pending for
    // good.
    never.dmaCompletionMs.reset();
    OpenBoard(never);
    Bytes buffer(256);
    const uint64_t start = clock.NowMilliseconds();
    EXPECT_EQ(pcie.ReadFromPipeOut(0xA0, 256, buffer.data()), -2);
    EXPECT_EQ(clock.NowMilliseconds() - start, 10000u) << "the default time-out, on the virtual clock";
    // After the time-out, register 0x030 is read and 2 is written to it. The closing write of 4
    // and the status reads of a normal transfer do not follow.
    EXPECT_THAT(Trail(), ElementsAre("W0 0D4=1", "W0 0D4=2", "DMA 256 mode 64", "R0 030", "W0 030=2"));
    // The engine moves data straight into the caller's buffer, so the transfer must no longer be
    // pending once the call has returned and the buffer may be freed.
    EXPECT_FALSE(board->DmaPending());

    ASSERT_EQ(pcie.SetTimeout(250), 0);
    EXPECT_EQ(pcie.WriteToPipeIn(0x80, 256, buffer.data()), -2);
    // Elapsed times add up from the same start: 10000 + 250 here, and 40 more after the late
    // completion below.
    EXPECT_EQ(clock.NowMilliseconds() - start, 10250u);

    board->SetDmaCompletion(40);
    ClearLog();
    EXPECT_EQ(pcie.WriteToPipeIn(0x80, 256, buffer.data()), 256) << "the engine works again after the abort";
    EXPECT_EQ(clock.NowMilliseconds() - start, 10290u) << "a late completion is waited for";
    // 400 ms is beyond the 250 ms set above, which is still in force.
    board->SetDmaCompletion(400);
    EXPECT_EQ(pcie.WriteToPipeIn(0x80, 256, buffer.data()), -2)
        << "a completion after the time-out is too late";
}

TEST_F(PCIeDeviceTest, APulledBoardGivesItsCodesAndNothingWaits)
{
    OpenBoard();
    Bytes buffer(256);
    // Pulled while the transfer runs: the driver completes it, the registers no longer answer.
    driver.InjectFault(boardId,
                       {int(zpPlatform::PCIE_REQUEST_DMA_TRANSFER), zpSim::PcieFaultKind::UnplugAfter});
    const uint64_t start = clock.NowMilliseconds();
    // The failing requests print to standard output. Capturing it keeps the test log readable and
    // lets the lines be compared.
    testing::internal::CaptureStdout();
    const int32_t pulled = pcie.ReadFromPipeOut(0xA0, 256, buffer.data());
    const std::string lines = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pulled, -1);
    // The transfer itself reports no error. The two lines belong to the steps after it: the
    // closing write, then the first status read. The pipe stops there, so no second read line
    // appears. 1167 is the Windows code for a device that is not connected.
    EXPECT_EQ(lines, "Error in DeviceIoControl (WriteMemory32) : 1167\n"
                     "Error in DeviceIoControl (ReadMemory32) : 1167\n");
    EXPECT_EQ(clock.NowMilliseconds(), start) << "no time-out is waited out";
    EXPECT_FALSE(pcie.IsOpen());
    EXPECT_EQ(pcie.CheckConnection(), -8);
    // The code for a missing board depends on the call: pipes give -1, while the connection check,
    // SetDeviceID and GetDeviceInfo give -8.
    EXPECT_EQ(pcie.WriteToPipeIn(0x80, 256, buffer.data()), -1);
    zpTEndpointWords words{};
    EXPECT_EQ(pcie.UpdateWireIns(words), 0) << "wire updates report 0 whatever the board did";
    EXPECT_EQ(pcie.SetDeviceID("x"), -8);
    EXPECT_FALSE(pcie.IsTavrelEnabled());
    zpTDeviceInfo info{};
    EXPECT_EQ(pcie.GetDeviceInfo(info), -8);
}

TEST_F(PCIeDeviceTest, APulledBoardEndsATransferThatWouldNeverComplete)
{
    zpTPCIeSimBoardOptions never;
    never.dmaCompletionMs.reset();
    OpenBoard(never);
    Bytes buffer(256);
    // The board leaves while the host waits: the driver completes the transfer, which then fails
    // as the board's registers are gone, rather than timing out.
    clock.SetSleepHook([&](uint32_t) { driver.Unplug(boardId); });
    testing::internal::CaptureStdout();
    const int32_t result = pcie.WriteToPipeIn(0x80, 256, buffer.data());
    testing::internal::GetCapturedStdout();
    // The hook would unplug the board at any later sleep too, so it is taken out once the wait is
    // over.
    clock.SetSleepHook(nullptr);
    // -1 and not the -2 of a time-out shows that the wait ended through the driver's completion.
    EXPECT_EQ(result, -1);
}

TEST_F(PCIeDeviceTest, ARefusedTransferFailsAtOnce)
{
    OpenBoard();
    Bytes buffer(64);
    driver.InjectFault(boardId, {int(zpPlatform::PCIE_REQUEST_DMA_TRANSFER), zpSim::PcieFaultKind::Fail});
    const uint64_t start = clock.NowMilliseconds();
    testing::internal::CaptureStdout();
    const int32_t result = pcie.WriteToPipeIn(0x80, 64, buffer.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in DeviceIoControl (DMATransfer) : 31\n");
    EXPECT_EQ(result, -1);
    // A refused transfer will not signal its event, so waiting for it would cost the whole
    // time-out. The unchanged clock shows that no wait was made.
    EXPECT_EQ(clock.NowMilliseconds(), start);
    // The closing write of 4 is sent even though the transfer was refused, but the status
    // registers are not read.
    EXPECT_THAT(Trail(), ElementsAre("W0 0D0=1", "W0 0D0=2", "DMA 64 mode 64 failed", "W0 0D0=4"));
    // The injected fault is used up by one request, so the same pipe works again at once.
    EXPECT_EQ(pcie.WriteToPipeIn(0x80, 64, buffer.data()), 64);
}

TEST_F(PCIeDeviceTest, DeviceIdIsWrittenToTheEeprom)
{
    Plug();
    auto first = std::make_unique<zpCPCITavrel>();
    ASSERT_EQ(first->OpenBySerial("PCI0000001"), 0);
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    EXPECT_EQ(first->SetDeviceID(forty), 0);
    // The field runs from 0xE0 to 0xFF, 32 bytes. Of the 40 characters the last 8 are dropped
    // without an error, and a full field has no room for a terminating zero.
    EXPECT_EQ(std::string(board->Eeprom().begin() + 0xE0, board->Eeprom().begin() + 0x100),
              forty.substr(0, 32));
    zpTDeviceInfo info{};
    ASSERT_EQ(first->GetDeviceInfo(info), 0);
    EXPECT_STREQ(info.deviceID, "Simulated board") << "the cached ID stays until the board is opened again";

    EXPECT_EQ(first->SetDeviceID("Short"), 0);
    // "Short" fills 0xE0 to 0xE4. The 27 bytes after it still held the longer text, so they have
    // to be cleared for the ID to read back correctly.
    EXPECT_TRUE(std::all_of(board->Eeprom().begin() + 0xE5, board->Eeprom().begin() + 0x100,
                            [](uint8_t b) { return b == 0; }))
        << "zero bytes fill the field";
    // The board opens for one connection only, so the first device must be gone before the second
    // can open it.
    first.reset();
    zpCPCITavrel reopened;
    ASSERT_EQ(reopened.OpenBySerial("PCI0000001"), 0);
    ASSERT_EQ(reopened.GetDeviceInfo(info), 0);
    EXPECT_STREQ(info.deviceID, "Short");

    board->HangI2C(true);
    testing::internal::CaptureStdout();
    const int32_t hung = reopened.SetDeviceID("Never written");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(hung, -1) << "a write that did not complete is reported";
    board->HangI2C(false);
    // The fault is given a 30 so that it strikes later than the first register write, when the
    // EEPROM write is already under way.
    driver.InjectFault(boardId, {int(zpPlatform::PCIE_REQUEST_WRITE_MEMORY), zpSim::PcieFaultKind::Fail, 30});
    testing::internal::CaptureStdout();
    const int32_t cut = reopened.SetDeviceID("Half written");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(cut, -1) << "a write cut short is reported";
}

} // namespace
