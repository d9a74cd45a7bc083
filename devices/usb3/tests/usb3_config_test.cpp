// FPGA configuration of a USB 3.0 board and the host-interface check that follows it.
#include "sim/common/bytes.h"
#include "usb3fixture.h"
#include "zpResetProfile.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// Loads simulated designs into simulated boards and checks the bytes sent, what the board made of
// them and the code returned. Design describes a design, BuildSimBitstream turns it into file
// bytes, WriteBitstream stores them, and ConfigureFPGA sends a header by request 0xC0, the data
// over bulk endpoint 0x01, and then polls the status. HeaderWord and BulkBytes take the logged
// transfers apart. A successful configuration also renews the remembered answer to whether the
// design has a host interface, on which the transfer calls depend.
zpSim::SimDesign Design(bool hostInterface, uint32_t seed = 0x5EED0000)
{
    zpSim::SimDesign design;
    design.hasHostInterface = hostInterface;
    design.wireInSeed = seed;
    return design;
}

// Reads a little-endian word at a byte offset of the header: the magic is at 0 and the length on
// the wire at 8.
uint32_t HeaderWord(const zpSim::LoggedTransfer& header, size_t offset)
{
    return zpGetLE32(header.data.data() + offset);
}

size_t BulkBytes(const std::vector<zpSim::LoggedTransfer>& transfers)
{
    size_t n = 0;
    for (const auto& t : transfers)
        n += t.data.size();
    return n;
}

TEST_F(Usb3Test, ConfiguresFromAFileInEachFormatOfTheModels)
{
    struct Case
    {
        int32_t product;
        uint32_t format;
        size_t header; // file header in front of the sync word
        // Bytes on the wire for each byte of the file.
        size_t factor;
        // True when the whole file is sent; false when sending starts at the sync word and the
        // file header is dropped.
        bool headerSent;
    };
    const std::vector<Case> cases = {
        {ZP_PRODUCT_QB4100K160T, 0x1041, 120, 4, false},
        {ZP_PRODUCT_QM4100, 0x2041, 0, 4, true},
        {ZP_PRODUCT_QM4100, 0x2041, 37, 4, true},
        {ZP_PRODUCT_QM5100A7, 0x2042, 0, 8, true},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        // Boards of earlier passes stay plugged, so each needs a serial of its own for Open to
        // find the right one.
        const std::string serial = "CFG" + std::to_string(n++);
        zpTUsb3SimBoardOptions options;
        // Without a boot design the board starts unconfigured, so the host interface seen at the
        // end must come from the file.
        options.bootDesign.reset();
        Plug(c.product, serial, options);
        auto device = Open(serial);
        ASSERT_TRUE(device) << serial;
        EXPECT_FALSE(device->IsTavrelEnabled());

        // 70,000 bytes: three chunks, the last one short and of odd length.
        const Bytes file =
            zpSim::BuildSimBitstream(Design(true, 0x100 * n), c.header, 70000 - 24 - c.header + 1);
        ClearLog();
        ASSERT_EQ(device->ConfigureFPGA(WriteBitstream(file)), 0) << serial;

        const auto headers = Requests(0xC0);
        ASSERT_FALSE(headers.empty());
        EXPECT_EQ(headers[0].setup.value, 1);
        EXPECT_EQ(HeaderWord(headers[0], 0), zpFPGARESETPROFILE_MAGIC);
        const size_t sent = c.headerSent ? file.size() : file.size() - c.header;
        // The header announces the spread length, not the file's: for the QM5100A7 that is eight
        // times the bytes sent.
        EXPECT_EQ(HeaderWord(headers[0], 8), sent * c.factor) << serial;
        const auto chunks = Bulk(zpSim::TransferKind::BulkOut, 0x01);
        // Chunks are cut at 32768 bytes of the file, before spreading, so their number is the same
        // for factor 4 and factor 8. The division rounds up to count the short last chunk.
        EXPECT_EQ(chunks.size(), (sent + 32767) / 32768) << serial;
        EXPECT_EQ(BulkBytes(chunks), sent * c.factor) << serial;
        // The board got the file from the sync word on (or whole), byte for byte.
        EXPECT_EQ(firmware->LastConfigData(),
                  Bytes(file.begin() + (c.headerSent ? 0 : c.header), file.end()));
        // The wire copy, four or eight times the file, is let go once the configuration ends.
        EXPECT_EQ(firmware->HeldConfigWireBytes(), 0u) << serial;
        EXPECT_TRUE(device->IsTavrelEnabled()) << serial;
        // The new design's wire-ins were read back into the cache.
        device->UpdateWireOuts();
        // The simulated design returns wire-in 1 inverted on wire-out 0x21, and wire-in 1 starts
        // as the seed plus 1. As n was already raised when the design was built, the first board
        // has seed 0x100 and gives ~0x101, which is 0xFFFFFEFE.
        EXPECT_EQ(device->GetWireOutValue(0x21), ~(0x100u * n + 1)) << serial;
    }
}

namespace
{
// The callback is a plain function, so its reports collect here; the test clears the list before
// each configuration.
std::vector<std::pair<int32_t, int32_t>> g_progress;
void RecordProgress(int32_t total, int32_t done, void*)
{
    g_progress.emplace_back(total, done);
}
} // namespace

TEST_F(Usb3Test, ProgressCountsTheDataFromTheSyncWordAndAFailedChunkEndsTheSending)
{
    Plug(ZP_PRODUCT_QB4100K160T); // its format skips the file header
    auto device = Open();
    ASSERT_TRUE(device);
    constexpr size_t kHeader = 120;
    const Bytes file = zpSim::BuildSimBitstream(Design(true), kHeader, 70000);
    const int32_t total = static_cast<int32_t>(file.size() - kHeader);

    g_progress.clear();
    ASSERT_EQ(device->ConfigureFPGA(WriteBitstream(file), RecordProgress), 0);
    // One report for each chunk, with the chunk count rounded up.
    ASSERT_EQ(g_progress.size(), (static_cast<size_t>(total) + 32767) / 32768);
    for (const auto& [reportedTotal, done] : g_progress)
        EXPECT_EQ(reportedTotal, total) << "the total is the data after the sync word";
    // The last report equals the total in file bytes, so progress is not counted in the spread
    // bytes of the wire.
    EXPECT_EQ(g_progress.back().second, total);

    // The second chunk fails: nothing more is sent and no more progress is reported.
    g_progress.clear();
    ClearLog();
    m_bus.InjectFault(board_, {zpSim::TransferKind::BulkOut, zpSim::FaultKind::Stall, -1, 0x01, 0, 1, 1});
    EXPECT_NE(device->ConfigureFPGA(WriteBitstream(file, "again.bit"), RecordProgress), 0);
    const auto chunks = Bulk(zpSim::TransferKind::BulkOut, 0x01);
    // The failed chunk is logged as well, so two entries mean one delivered, one stalled and no
    // third attempt.
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_TRUE(chunks[0].ok);
    EXPECT_FALSE(chunks[1].ok);
    // Only the first chunk was reported: progress follows a successful transfer, not an attempted
    // one.
    EXPECT_EQ(g_progress.size(), 1u);
}

TEST_F(Usb3Test, TheSyncWordMustStartBelowOffset1000)
{
    Plug(ZP_PRODUCT_QB4100K160T);
    auto device = Open();
    ASSERT_TRUE(device);

    ClearLog();
    // 999 is the last offset at which a sync word is accepted; the board then receives the file
    // without those 999 bytes.
    EXPECT_EQ(device->ConfigureFPGA(WriteBitstream(zpSim::BuildSimBitstream(Design(true), 999), "a.bit")), 0);
    EXPECT_EQ(firmware->LastConfigData().size() + 999, zpSim::BuildSimBitstream(Design(true), 999).size());

    // Drops the traffic of the accepted file, so that the empty log below speaks for the refused
    // one alone.
    ClearLog();
    EXPECT_EQ(device->ConfigureFPGA(WriteBitstream(zpSim::BuildSimBitstream(Design(true), 1000), "b.bit")),
              -6);
    EXPECT_TRUE(Log().empty()) << "an invalid bitstream sends nothing";
    // A file with no sync word at all gives the same code as one whose sync word comes too late.
    EXPECT_EQ(device->ConfigureFPGA(WriteBitstream(Bytes(3000, 0x55), "c.bit")), -6);
}

TEST_F(Usb3Test, AConfigurationWithAResetProfileCarriesItInTheHeader)
{
    Plug(ZP_PRODUCT_QB4100K160T);
    auto device = Open();
    ASSERT_TRUE(device);
    zpCUsb3Tavrel* impl = device->GetUsb3Implementation();
    zpTFPGAResetProfile profile{};
    profile.magic = 0x12345678; // replaced by the real magic
    profile.configFileLocation = 0x40000;
    profile.configFileLength = 7; // replaced by the wire length
    profile.doneWaitUS = 1000;
    for (uint32_t i = 0; i < 32; ++i)
        profile.wireInValues[i] = 0xA000 + i;
    profile.registerEntryCount = 1;
    profile.registerEntries[0] = {0x10, 0xBEEF};
    const Bytes file = zpSim::BuildSimBitstream(Design(true), 0, 100);

    ClearLog();
    ASSERT_EQ(impl->ConfigureFPGAWithResetProfile(file.data(), file.size(), profile, nullptr, nullptr), 0);
    const auto header = At(Requests(0xC0), 0);
    // The expected header is the caller's profile with only the words at 0 and 8 replaced.
    // Comparing all bytes shows that the other fields, such as configFileLocation, travel
    // unchanged.
    zpTResetProfileBytes expected = zpEncodeResetProfile(profile);
    zpPutLE32(expected.data(), zpFPGARESETPROFILE_MAGIC);
    // This model's format puts four bytes on the wire for each byte of the file.
    zpPutLE32(expected.data() + 8, file.size() * 4);
    EXPECT_EQ(header.data, Bytes(expected.begin(), expected.end()));
    // The board applied the profile: wire-ins and register as it said.
    zpTEndpointWords wireIns{};
    // Asks the board itself instead of the cached wire-ins, so 0xA005 (0xA000 + 5) shows that the
    // profile took effect there.
    ASSERT_EQ(impl->ReadBackWireIns(wireIns), 0);
    EXPECT_EQ(wireIns[5], 0xA005u);
    uint32_t value = 0;
    ASSERT_EQ(device->ReadRegister(0x10, &value), 0);
    EXPECT_EQ(value, 0xBEEFu);

    profile.triggerEntryCount = 1;
    // 0x60 is past the trigger-in addresses, and the profile is checked before the header goes
    // out.
    profile.triggerEntries[0] = {0x60, 1};
    ClearLog();
    EXPECT_EQ(impl->ConfigureFPGAWithResetProfile(file.data(), file.size(), profile, nullptr, nullptr), -19);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Usb3Test, TheStatusPollTellsBusyFromNotDone)
{
    Plug();
    auto device = Open();
    ASSERT_TRUE(device);
    const std::string file = WriteBitstream(zpSim::BuildSimBitstream(Design(true)));
    struct Case
    {
        uint8_t status;
        int32_t result;
    };
    // Status 0x01 is still busy after the last poll and gives -2; 0x00 is idle but not configured
    // and gives -3. In 0x11 the 0x10 bit counts as done even though 0x01 is set too.
    for (const Case c : {Case{0x01, -2}, Case{0x00, -3}, Case{0x11, 0}})
    {
        firmware->ForceConfigStatus(c.status);
        ClearLog();
        const uint64_t before = m_clock.TotalSleptMilliseconds();
        EXPECT_EQ(device->ConfigureFPGA(file), c.result) << int(c.status);
        if (c.result != 0)
        {
            EXPECT_EQ(Requests(0xC0).size(), 11u); // the header and ten polls
            // Ten polls sleep 100 ms in total on the test clock.
            EXPECT_EQ(m_clock.TotalSleptMilliseconds() - before, 100u);
        }
    }
    // Hands the status back to the simulated board; a forced answer would hide what it makes of
    // the damaged file.
    firmware->ForceConfigStatus(std::nullopt);
    // A design the board cannot take never comes up.
    Bytes damaged = zpSim::BuildSimBitstream(Design(true));
    // The flipped bit lies behind the sync word, so the host still accepts and sends the file. The
    // failure therefore shows up as -3 from the polls and not as the -6 of an invalid bitstream.
    damaged[30] ^= 0x40;
    EXPECT_EQ(device->ConfigureFPGA(WriteBitstream(damaged, "bad.bit")), -3);
    EXPECT_FALSE(firmware->IsConfigured());
}

TEST_F(Usb3Test, ClearsAndReloadsTheFPGA)
{
    Plug();
    auto device = Open();
    ASSERT_TRUE(device);
    zpCUsb3Tavrel* impl = device->GetUsb3Implementation();

    ClearLog();
    EXPECT_EQ(impl->ClearFPGAConfiguration(), 0);
    EXPECT_FALSE(firmware->IsConfigured());
    const auto header = At(Requests(0xC0), 0);
    // Clearing sends 1024 zero bytes as they are: the header and the bulk transfer agree on 1024,
    // with no spreading factor.
    EXPECT_EQ(HeaderWord(header, 8), 1024u);
    EXPECT_EQ(At(Bulk(zpSim::TransferKind::BulkOut, 0x01), 0).data, Bytes(1024, 0));
    EXPECT_FALSE(device->IsTavrelEnabled());

    // A board whose design comes up anyway was not cleared.
    firmware->ForceConfigStatus(0x10);
    // For a clear the meaning of the status turns round: the done bit 0x10 is the failure, and
    // busy is again -2.
    EXPECT_EQ(impl->ClearFPGAConfiguration(), -1);
    firmware->ForceConfigStatus(0x01);
    EXPECT_EQ(impl->ClearFPGAConfiguration(), -2);
    firmware->ForceConfigStatus(std::nullopt);

    ClearLog();
    EXPECT_EQ(impl->ReloadFPGAConfiguration(), 0);
    // A reload is told from a configuration by value 3 in the 0xC0 request, where a configuration
    // sends 1.
    EXPECT_EQ(At(Requests(0xC0), 1).setup.value, 3);
    EXPECT_TRUE(device->IsTavrelEnabled());

    firmware->ForceConfigStatus(0x00);
    const uint64_t before = m_clock.TotalSleptMilliseconds();
    // The same status 0x00 that ConfigureFPGA reports as -3 is -2 here, and the reload waits 1000
    // ms for it instead of 100.
    EXPECT_EQ(impl->ReloadFPGAConfiguration(), -2);
    EXPECT_EQ(m_clock.TotalSleptMilliseconds() - before, 1000u);
}

TEST_F(Usb3Test, ADesignWithoutHostInterfaceRefusesEveryTransferUntilOneWithItIsLoaded)
{
    zpTUsb3SimBoardOptions options;
    options.bootDesign = Design(false);
    Plug(ZP_PRODUCT_QB4100K160T, "SIM0000001", options);
    auto device = Open();
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->IsTavrelEnabled());

    Bytes buffer(1024);
    std::vector<zpTRegisterEntry> entries = {{1, 0}};
    zpCUsb3Tavrel* impl = device->GetUsb3Implementation();
    // IsTavrelEnabled has already asked the board and its answer is kept, so clearing the log here
    // lets the test prove that none of the eleven calls asks again.
    ClearLog();
    EXPECT_EQ(device->UpdateWireIns(), -15);
    EXPECT_EQ(device->UpdateWireOuts(), -15);
    EXPECT_EQ(device->UpdateTriggerOuts(), -15);
    EXPECT_EQ(device->UpdateWireOutsAndTriggerOuts(), -15);
    EXPECT_EQ(device->ActivateTriggerIn(0x40, 0), -15);
    EXPECT_EQ(device->WriteToPipeIn(0x80, 1024, buffer.data()), -15);
    EXPECT_EQ(device->ReadFromPipeOut(0xA0, 1024, buffer.data()), -15);
    EXPECT_EQ(device->WriteToBlockPipeIn(0x80, 512, 1024, buffer.data()), -15);
    EXPECT_EQ(device->ReadFromBlockPipeOut(0xA0, 512, 1024, buffer.data()), -15);
    EXPECT_EQ(impl->ReadRegisters(entries), -15);
    EXPECT_EQ(impl->WriteRegisters(entries), -15);
    EXPECT_TRUE(Log().empty()) << "the refused check is remembered";

    // A new configuration replaces the remembered refusal; without that the transfers below would
    // still give -15.
    ASSERT_EQ(device->ConfigureFPGA(WriteBitstream(zpSim::BuildSimBitstream(Design(true)))), 0);
    EXPECT_EQ(device->UpdateWireOuts(), 0);
    // Pipe calls return the number of bytes moved, not 0, when they succeed.
    EXPECT_EQ(device->WriteToPipeIn(0x80, 1024, buffer.data()), 1024);
}

TEST_F(Usb3Test, AFreshCheckAfterARefusalAsksAgainOnlyAfterAReset)
{
    zpTUsb3SimBoardOptions options;
    options.bootDesign = Design(false);
    Plug(ZP_PRODUCT_QB4100K160T, "SIM0000001", options);
    auto device = Open();
    ASSERT_TRUE(device);
    ClearLog();
    EXPECT_FALSE(device->IsTavrelEnabled());
    EXPECT_EQ(device->ActivateTriggerIn(0x41, 3), -15);
    // Two calls cause a single read of request 0xC1: IsTavrelEnabled asks, and the trigger call
    // uses its answer.
    EXPECT_EQ(RequestTrail(), std::vector<std::string>{"C1 IN"});
}

TEST_F(Usb3Test, ABoardGoneDuringConfigurationIsReportedAsGone)
{
    Plug();
    auto device = Open();
    ASSERT_TRUE(device);
    // The board vanishes 100 bytes into the bulk data, after the header was accepted.
    m_bus.InjectFault(board_,
                      {zpSim::TransferKind::BulkOut, zpSim::FaultKind::UnplugMidTransfer, -1, 0x01, 100});
    const int32_t result = device->ConfigureFPGA(WriteBitstream(zpSim::BuildSimBitstream(Design(true))));
    EXPECT_EQ(result, -8);
    // The handle stays on -8: a later attempt does not turn into another error.
    EXPECT_EQ(device->ConfigureFPGA(WriteBitstream(zpSim::BuildSimBitstream(Design(true)), "again.bit")), -8);
}

} // namespace
