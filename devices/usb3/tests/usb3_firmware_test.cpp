// The controller's firmware on boards, on the bare controller and its boot loader, and on the
// programmer firmware: which regions each can program, the traffic and progress of each kind of
// region, read-back compares, boot images, the boot choice and the firmware configuration block.
// A program of its own: the controllers are opened as custom devices, which stay registered for
// the life of the process.
#include "platform/byteorder.h"
#include "sim/usb3/usb3controller.h"
#include "sim/usb3/usb3programmer.h"
#include "usb3fixture.h"
#include "zpProductTables.h"
#include "zpUsb3Products.h"

#include <cstring>

namespace
{

using Bytes = std::vector<uint8_t>;
using Sent = Usb3Test::Sent;

// Programs, reads back and configures controller firmware on five kinds of simulated device, and
// compares the exact vendor requests with those expected. OpenAs replaces the plugged device by
// one of the wanted kind and clears the log; the tests then call the USB 3.0 implementation and
// look at Vendor, DataOf and the simulated memories. Pattern and BootImage supply the payloads.
// The same call takes a different path on a board, a controller or the programmer, so request
// codes, chunk sizes, read-back and result codes are checked for each.
enum class Kind
{
    Board,      // a board whose controller has firmware regions
    PlainBoard, // a board without them
    BareController,
    BootLoader,
    Programmer,
};

const char* NameOf(Kind kind)
{
    switch (kind)
    {
    case Kind::Board:
        return "board";
    case Kind::PlainBoard:
        return "board without regions";
    case Kind::BareController:
        return "bare controller";
    case Kind::BootLoader:
        return "boot loader";
    case Kind::Programmer:
        return "programmer";
    }
    return "?";
}

// The three controller states answer as custom devices derived from their product rows.
void RegisterControllers()
{
    // The static initialiser runs once per process, although the fixture's constructor comes here
    // for every test; the registered models outlive each test.
    static const bool registered = []
    {
        for (const zpTProductEntry& row : FX3Products())
        {
            if (!zpIsUsb3ControllerProduct(row.match.productID))
                continue;
            zpTDeviceMatchInfo match = row.match;
            // The name is read from the row and not from match, because snprintf must not read
            // from the buffer it writes.
            std::snprintf(match.productName, sizeof match.productName, "Test %s", row.match.productName);
            // The base ID keeps the behaviour of the original product, while the ID raised by 1000
            // keeps the custom model apart from the built-in one.
            match.productBaseID = row.match.productID;
            match.productID = row.match.productID + 1000;
            EXPECT_EQ(zpCTavrel::AddCustomDevice(match), 0);
        }
        return true;
    }();
    (void)registered;
}

// Gives repeatable bytes in which neighbouring 256-byte pages differ. The term i * 13 alone
// repeats every 256 bytes; i >> 8 shifts each page by one, so with seed 1 byte 0 is 1 and byte 256
// is 2. Pages written in the wrong order would therefore be noticed.
Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
    return bytes;
}

// A boot image: "CY", control and type bytes, the sections, the terminator with the entry point
// and the checksum (which `checksumDelta` puts off by that much).
struct Section
{
    uint32_t address;
    Bytes data; // a whole number of words
};
Bytes BootImage(const std::vector<Section>& sections, uint32_t entry, uint32_t checksumDelta = 0)
{
    Bytes image = {0x43, 0x59, 0x20, 0xB0};
    uint32_t sum = 0;
    auto put32 = [&](uint32_t v)
    {
        // Keeps an offset and not a pointer, since resize may move the bytes.
        const size_t at = image.size();
        image.resize(at + 4);
        zpPutLE32(image.data() + at, v);
    };
    for (const Section& s : sections)
    {
        // Section lengths count 32-bit words: 64 bytes are stored as 16.
        put32(static_cast<uint32_t>(s.data.size() / 4));
        put32(s.address);
        image.insert(image.end(), s.data.begin(), s.data.end());
        // The checksum adds up the data words only; lengths, addresses and the entry point are
        // left out. The sum wraps at 32 bits.
        for (size_t i = 0; i < s.data.size(); i += 4)
            sum += zpGetLE32(s.data.data() + i);
    }
    // A length of zero ends the list of sections, and the word after it is the entry point instead
    // of a load address.
    put32(0);
    put32(entry);
    put32(sum + checksumDelta);
    return image;
}

constexpr uint32_t kRam = zpSim::Usb3Controller::kRamBase;

class Usb3FirmwareTest : public Usb3Test
{
protected:
    Usb3FirmwareTest() { RegisterControllers(); }

    void OpenAs(Kind kind)
    {
        // The handle is closed before its board is unplugged, and the pointers into the old board
        // are cleared before a new one is plugged.
        device.reset();
        if (board_)
            m_bus.Unplug(board_);
        controller = nullptr;
        programmer = nullptr;
        firmware = nullptr;
        if (kind == Kind::Board || kind == Kind::PlainBoard)
        {
            zpTUsb3SimBoardOptions options;
            // Capability 0x10 is what gives a board its firmware regions; with 0x00 the same model
            // has none.
            options.capabilities = kind == Kind::Board ? 0x10 : 0x00;
            Plug(ZP_PRODUCT_QB4100K160T, "SIM0000001", options);
        }
        else
        {
            const int32_t product = kind == Kind::BareController ? ZP_PRODUCT_BARE_FX3
                                    : kind == Kind::BootLoader   ? ZP_PRODUCT_FX3_BOOTLOADER
                                                                 : ZP_PRODUCT_FX3_PROGRAMMER;
            zpSim::SimulatedBoard made = zpMakeUsb3ControllerSimBoard(product, "SIM0000001");
            // The pointer to the simulated device is taken before its owner moves into the bus.
            // Moving the owner leaves the object where it is, so the tests can go on looking into
            // it while it is plugged.
            if (kind == Kind::Programmer)
                programmer = static_cast<zpSim::Usb3Programmer*>(made.personality.get());
            else
                controller = static_cast<zpSim::Usb3Controller*>(made.personality.get());
            board_ = m_bus.Plug(std::move(made.record), std::move(made.personality));
        }
        device = Open();
        ASSERT_TRUE(device) << NameOf(kind);
        usb3 = device->GetUsb3Implementation();
        ASSERT_NE(usb3, nullptr);
        ClearLog();
    }
    // Keeps only the request codes used for firmware work, so other vendor traffic does not
    // disturb the exact comparisons.
    std::vector<Sent> Vendor() const
    {
        return VendorTraffic({0xA0, 0xB3, 0xB7, 0xB8, 0xB9, 0xBA, 0xBC, 0xC2, 0xC3, 0xC4});
    }
    // Returns the payload of the i-th vendor request since the log was cleared. It counts every
    // request whose type bits (0x60) say vendor, not just the codes Vendor() lists, so the two
    // indexes agree only when no other vendor request is in between.
    std::vector<uint8_t> DataOf(size_t i) const
    {
        std::vector<zpSim::LoggedTransfer> vendor;
        for (const auto& t : Log())
            if ((t.setup.requestType & 0x60) == 0x40)
                vendor.push_back(t);
        return vendor.at(i).data;
    }

    std::unique_ptr<zpCTavrel> device;
    zpCUsb3Tavrel* usb3 = nullptr;
    // At most one of these two is set, and both are null for the board kinds, which are inspected
    // through firmware.
    zpSim::Usb3Controller* controller = nullptr;
    zpSim::Usb3Programmer* programmer = nullptr;
};

// Collects the percentages a progress callback receives.
struct Progress
{
    std::vector<int32_t> seen;
    // Static, so that it fits a plain callback; the context pointer carries the collector.
    static void Record(int32_t total, int32_t done, void* context)
    {
        auto* self = static_cast<Progress*>(context);
        EXPECT_EQ(total, 100);
        self->seen.push_back(done);
    }
};

TEST_F(Usb3FirmwareTest, RegionByControllerMatrix)
{
    const Bytes image = BootImage({{kRam, Pattern(64, 1)}}, kRam);
    const Bytes data = Pattern(40, 7);
    const std::vector<Kind> kinds = {Kind::Board, Kind::PlainBoard, Kind::BareController, Kind::BootLoader,
                                     Kind::Programmer};
    // One row per region, one column per kind in the order above: programmed (0) or -15.
    const std::vector<std::pair<int32_t, std::vector<int32_t>>> matrix = {
        {-1, {-15, -15, -15, -15, -15}}, {0, {-15, -15, 0, 0, -15}},     {1, {0, -15, -15, -15, 0}},
        {2, {0, 0, -15, -15, 0}},        {3, {0, 0, -15, -15, 0}},       {4, {0, -15, -15, -15, -15}},
        {5, {0, -15, -15, -15, -15}},    {6, {-15, -15, -15, -15, -15}},
    };
    for (const auto& [region, codes] : matrix)
    {
        for (size_t k = 0; k < kinds.size(); ++k)
        {
            OpenAs(kinds[k]);
            // Region 0 takes a structured boot image, while the other regions take any bytes.
            const Bytes& payload = region == 0 ? image : data;
            const int32_t code = usb3->ProgramRegion(payload.data(), static_cast<uint32_t>(payload.size()),
                                                     region, nullptr, nullptr);
            EXPECT_EQ(code, codes[k]) << "region " << region << " on the " << NameOf(kinds[k]);
            // A refusal must leave the bus untouched, and a success must show traffic, so a call
            // that returned 0 without doing anything would fail here.
            if (codes[k] == -15)
                EXPECT_TRUE(Vendor().empty()) << "region " << region << " on the " << NameOf(kinds[k]);
            else
                EXPECT_FALSE(Vendor().empty()) << "region " << region << " on the " << NameOf(kinds[k]);
        }
    }
}

TEST_F(Usb3FirmwareTest, FlashRegionsOnABoardTravelIn32ByteChunksAndAreReadBack)
{
    struct Case
    {
        int32_t region;
        // The value field of request 0xBC that selects the region: regions 1, 4 and 5 go out as 0,
        // 1 and 2.
        uint16_t value;
        size_t simRegion;
    };
    for (const Case& c : std::vector<Case>{{1, 0, 0}, {4, 1, 1}, {5, 2, 2}})
    {
        OpenAs(Kind::Board);
        const Bytes data = Pattern(40, static_cast<uint8_t>(c.region));
        Progress progress;
        ASSERT_EQ(usb3->ProgramRegion(data.data(), 40, c.region, Progress::Record, &progress), 0) << c.region;
        // 40 bytes make one chunk of 32 and a rest of 8, which is padded to 16. The index is the
        // byte offset, and the read-back starts only after the last write.
        EXPECT_EQ(Vendor(), (std::vector<Sent>{{0xBC, false, c.value, 0, 32},
                                               {0xBC, false, c.value, 32, 16},
                                               {0xBC, true, c.value, 0, 32},
                                               {0xBC, true, c.value, 32, 16}}))
            << c.region;
        Bytes padded(data.begin() + 32, data.end());
        padded.resize(16, 0);
        EXPECT_EQ(DataOf(1), padded) << "the last chunk is padded with zero bytes";
        EXPECT_EQ(Bytes(firmware->Region(c.simRegion).begin(), firmware->Region(c.simRegion).begin() + 40),
                  data);
        // Progress runs twice: 32 of 40 bytes is 80 percent, then 100, and the read-back starts
        // again from 1.
        EXPECT_EQ(progress.seen, (std::vector<int32_t>{1, 80, 100, 1, 80, 100})) << "write, then read-back";

        // A read stores exactly the bytes asked for although the last request asks for 16.
        Bytes back(48, 0xEE);
        ASSERT_EQ(usb3->ReadRegion(back.data(), 40, c.region, nullptr, nullptr), 0);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + 40), data);
        EXPECT_EQ(Bytes(back.begin() + 40, back.end()), Bytes(8, 0xEE));
    }
}

TEST_F(Usb3FirmwareTest, TheReadBackCatchesAFlippedByte)
{
    OpenAs(Kind::Board);
    const Bytes data = Pattern(100, 3);
    // Offset 77 lies within the 100 bytes, so the compare sees the flipped byte; a mismatch in
    // these regions is -4.
    firmware->FlipRegionReadAt(77);
    EXPECT_EQ(usb3->ProgramRegion(data.data(), 100, 4, nullptr, nullptr), -4);

    // 300 bytes into region 3 is behind a 100-byte image and outside the single 256-byte page read
    // back for it. The 1000-byte image below covers that offset and fails, here with -1 and not
    // -4.
    firmware->FlipBootFlashReadAt(0xC0000 + 300);
    EXPECT_EQ(usb3->ProgramRegion(data.data(), 100, 3, nullptr, nullptr), 0) << "beyond the image";
    const Bytes firmwareImage = Pattern(1000, 5);
    EXPECT_EQ(usb3->ProgramRegion(firmwareImage.data(), 1000, 3, nullptr, nullptr), -1);
}

TEST_F(Usb3FirmwareTest, FlashRegionLimits)
{
    OpenAs(Kind::Board);
    // 65536 bytes fill the region exactly, and the last offset still fits the 16-bit index.
    const Bytes whole = Pattern(65536, 9);
    ASSERT_EQ(usb3->ProgramRegion(whole.data(), 65536, 5, nullptr, nullptr), 0);
    EXPECT_EQ(firmware->Region(2), whole);
    ClearLog();
    const Bytes tooLong(65537, 0);
    EXPECT_EQ(usb3->ProgramRegion(tooLong.data(), 65537, 5, nullptr, nullptr), -20)
        << "offsets would wrap onto the region's start";
    Bytes back(65537);
    EXPECT_EQ(usb3->ReadRegion(back.data(), 65537, 5, nullptr, nullptr), -20);
    // Region 2 can be programmed on this board but not read through ReadRegion.
    EXPECT_EQ(usb3->ReadRegion(back.data(), 16, 2, nullptr, nullptr), -15);
    EXPECT_TRUE(Vendor().empty());
    EXPECT_EQ(firmware->Region(2), whole) << "unchanged";

    Progress progress;
    // A null pointer is accepted when the length is 0. Each of the two phases then reports its
    // opening 1 and never reaches 100.
    EXPECT_EQ(usb3->ProgramRegion(nullptr, 0, 1, Progress::Record, &progress), 0);
    EXPECT_EQ(progress.seen, (std::vector<int32_t>{1, 1})) << "nothing to write or read back";
}

// The boot flash erases of a board: one sector request and the polls (three busy, one idle).
std::vector<Sent> BootFlashErase(uint16_t index)
{
    // The index names the first page of the sector to erase, and each poll reads one status byte.
    std::vector<Sent> sent = {{0xB7, false, 2, index, 0}};
    for (int i = 0; i < 4; ++i)
        sent.push_back({0xB7, true, 0, 0, 1});
    return sent;
}

TEST_F(Usb3FirmwareTest, FirmwareRegionsOnABoardEraseTheirOwnSectorsWriteAndReadBack)
{
    struct Case
    {
        int32_t region;
        uint32_t start;
        // Pages are 256 bytes, so this is the start address divided by 256: 0x80000 gives 2048 and
        // 0xC0000 gives 3072.
        uint16_t firstPage;
    };
    for (const Case& c : std::vector<Case>{{2, 0x80000, 2048}, {3, 0xC0000, 3072}})
    {
        OpenAs(Kind::Board);
        // Both regions hold an older firmware; only the target's is replaced.
        const Bytes old = Pattern(0x80000, 0x44);
        // The 512 KiB of old bytes cover both firmware regions, which lie next to each other from
        // 0x80000.
        firmware->BootFlash().Fill(0x80000, old);
        const Bytes data = Pattern(300, static_cast<uint8_t>(c.region));
        Progress progress;
        ASSERT_EQ(usb3->ProgramRegion(data.data(), 300, c.region, Progress::Record, &progress), 0)
            << c.region;

        std::vector<Sent> expected;
        // The whole region is erased, however short the image: four sectors of 64 KiB, 256 pages
        // apart. For region 2 the erases name pages 2048, 2304, 2560 and 2816.
        for (uint16_t k = 0; k < 4; ++k)
        {
            const auto erase = BootFlashErase(static_cast<uint16_t>(c.firstPage + 256 * k));
            expected.insert(expected.end(), erase.begin(), erase.end());
        }
        // 300 bytes are one full page and 44 more, and the writes are addressed by page, not by
        // byte.
        expected.push_back({0xB8, false, 0, c.firstPage, 256});
        expected.push_back({0xB8, false, 0, static_cast<uint16_t>(c.firstPage + 1), 48}); // 44 bytes padded
        // The read-back asks for whole pages, even for the last one that was written only in part.
        expected.push_back({0xB9, true, 0, c.firstPage, 256});
        expected.push_back({0xB9, true, 0, static_cast<uint16_t>(c.firstPage + 1), 256});
        EXPECT_EQ(Vendor(), expected) << c.region;
        EXPECT_EQ(progress.seen, (std::vector<int32_t>{1, 5, 14, 23, 32, 41, 71, 75, 92, 95, 100}))
            << c.region;

        const auto flash = firmware->BootFlash().Bytes();
        EXPECT_EQ(Bytes(flash.begin() + c.start, flash.begin() + c.start + 300), data) << c.region;
        EXPECT_EQ(Bytes(flash.begin() + c.start + 300, flash.begin() + c.start + 304), Bytes(4, 0))
            << "padding";
        EXPECT_EQ(Bytes(flash.begin() + c.start + 304, flash.begin() + c.start + 0x40000),
                  Bytes(0x40000 - 304, 0xFF))
            << "the rest of the region is erased";
        const uint32_t other = c.region == 2 ? 0xC0000 : 0x80000;
        // The old bytes were stored from 0x80000 on, so that address is subtracted to find the
        // matching place in the buffer.
        EXPECT_EQ(Bytes(flash.begin() + other, flash.begin() + other + 0x40000),
                  Bytes(old.begin() + (other - 0x80000), old.begin() + (other - 0x80000) + 0x40000))
            << "the other firmware is untouched";
    }
}

TEST_F(Usb3FirmwareTest, AFirmwareImageLongerThanItsRegionIsRefused)
{
    for (Kind kind : {Kind::Board, Kind::Programmer})
    {
        OpenAs(kind);
        // 0x40000 bytes fill the region to its end. One byte more in region 2 would reach 0xC0000,
        // where region 3 begins, so it is refused before the first erase.
        const Bytes fits = Pattern(0x40000, 1);
        EXPECT_EQ(usb3->ProgramRegion(fits.data(), 0x40000, 2, nullptr, nullptr), 0) << NameOf(kind);
        ClearLog();
        const Bytes tooLong(0x40001, 0);
        EXPECT_EQ(usb3->ProgramRegion(tooLong.data(), 0x40001, 2, nullptr, nullptr), -20) << NameOf(kind);
        EXPECT_EQ(usb3->ProgramRegion(tooLong.data(), 0x40001, 3, nullptr, nullptr), -20) << NameOf(kind);
        EXPECT_TRUE(Vendor().empty()) << NameOf(kind);
    }
}

TEST_F(Usb3FirmwareTest, ABootFlashThatStaysBusyTimesOut)
{
    OpenAs(Kind::Board);
    // With -1 the simulated flash never turns idle.
    firmware->BootFlash().SetBusyPolls(-1);
    const Bytes data = Pattern(16, 1);
    EXPECT_EQ(usb3->ProgramRegion(data.data(), 16, 3, nullptr, nullptr), -2);
    // The call gives up in the first sector: no second erase is sent and nothing is written.
    EXPECT_EQ(VendorTraffic({0xB7}).size(), 41u) << "one erase and 40 polls";
}

TEST_F(Usb3FirmwareTest, TheProgrammerErasesTheSectorsTheImageCoversAndDoesNotReadBack)
{
    OpenAs(Kind::Programmer);
    const Bytes data = Pattern(70000, 2);
    Progress progress;
    ASSERT_EQ(usb3->ProgramRegion(data.data(), 70000, 3, Progress::Record, &progress), 0);
    const std::vector<Sent> sent = Vendor();
    std::vector<Sent> erases;
    for (const Sent& s : sent)
        if (s.request == 0xC4 && !s.in)
            erases.push_back(s);
    // The programmer's erases name 64 KiB sectors, not pages: 0xC0000 is sector 12, and 70000
    // bytes reach into sector 13. A board would have erased all four sectors of the region.
    EXPECT_EQ(erases, (std::vector<Sent>{{0xC4, false, 1, 12, 0}, {0xC4, false, 1, 13, 0}}));
    // Rounded up, this is 274 pages. The last one holds 70000 - 273 * 256 = 112 bytes, already a
    // multiple of 16, so it needs no padding.
    const size_t pages = (70000 + 255) / 256;
    EXPECT_EQ(VendorTraffic({0xC2}).size(), pages);
    EXPECT_EQ(VendorTraffic({0xC2}).front(), (Sent{0xC2, false, 0, 3072, 256}));
    EXPECT_EQ(VendorTraffic({0xC2}).back(),
              (Sent{0xC2, false, 0, static_cast<uint16_t>(3072 + pages - 1), 112}));
    EXPECT_TRUE(VendorTraffic({0xC3, 0xB9}).empty()) << "no read-back";
    const auto flash = programmer->Flash().Bytes();
    EXPECT_EQ(Bytes(flash.begin() + 0xC0000, flash.begin() + 0xC0000 + 70000), data);
    // Stops the test before the iterators below could run past a shorter list.
    ASSERT_GE(progress.seen.size(), 4u);
    EXPECT_EQ(std::vector<int32_t>(progress.seen.begin(), progress.seen.begin() + 3),
              (std::vector<int32_t>{1, 25, 50}));
    EXPECT_EQ(progress.seen.back(), 100);

    // The boot loader's memory: 64-byte chunks, not read back.
    const Bytes loader = Pattern(100, 9);
    ASSERT_EQ(usb3->ProgramRegion(loader.data(), 100, 1, nullptr, nullptr), 0);
    // The rest of 100 bytes after a 64-byte chunk is 36, padded to 48. Boards use 32-byte chunks
    // and request 0xBC for this same region.
    EXPECT_EQ(VendorTraffic({0xBA}), (std::vector<Sent>{{0xBA, false, 0, 0, 64}, {0xBA, false, 0, 64, 48}}));
    EXPECT_EQ(Bytes(programmer->BootLoader().begin(), programmer->BootLoader().begin() + 100), loader);
}

TEST_F(Usb3FirmwareTest, ABootImageIsLoadedSectionBySectionReadBackAndStarted)
{
    OpenAs(Kind::BootLoader);
    const Bytes big = Pattern(6000, 3); // 1500 words: chunks of 4096 and 1904 bytes
    const Bytes small = Pattern(8, 4);
    // The entry point differs from both section addresses, so the start address can only come from
    // the image's terminator.
    const Bytes image = BootImage({{kRam + 0x100, big}, {kRam + 0x10000, small}}, kRam + 0x104);
    ASSERT_EQ(usb3->ProgramRegion(image.data(), static_cast<uint32_t>(image.size()), 0, nullptr, nullptr), 0);
    // The address is split into its low half in the value and its high half in the index, so kRam
    // + 0x1100 goes out as 0x1100 and 0x4000. Each chunk is read back before the next is written.
    // The closing request without data starts the controller at the entry point.
    EXPECT_EQ(Vendor(), (std::vector<Sent>{{0xA0, false, 0x0100, 0x4000, 4096},
                                           {0xA0, true, 0x0100, 0x4000, 4096},
                                           {0xA0, false, 0x1100, 0x4000, 1904},
                                           {0xA0, true, 0x1100, 0x4000, 1904},
                                           {0xA0, false, 0x0000, 0x4001, 8},
                                           {0xA0, true, 0x0000, 0x4001, 8},
                                           {0xA0, false, 0x0104, 0x4000, 0}}));
    EXPECT_EQ(Bytes(controller->Ram().begin() + 0x100, controller->Ram().begin() + 0x100 + 6000), big);
    EXPECT_EQ(Bytes(controller->Ram().begin() + 0x10000, controller->Ram().begin() + 0x10008), small);
    EXPECT_EQ(controller->StartedAt(), kRam + 0x104);
}

TEST_F(Usb3FirmwareTest, ABootImageChecksumOneOffLoadsEverythingButDoesNotStart)
{
    OpenAs(Kind::BareController);
    const Bytes data = Pattern(64, 8);
    // The last argument puts the stored checksum one above the true sum.
    const Bytes image = BootImage({{kRam, data}}, kRam, 1);
    EXPECT_EQ(usb3->ProgramRegion(image.data(), static_cast<uint32_t>(image.size()), 0, nullptr, nullptr),
              -1);
    EXPECT_EQ(Bytes(controller->Ram().begin(), controller->Ram().begin() + 64), data)
        << "loaded and read back";
    EXPECT_FALSE(controller->StartedAt());
    // One write and one read-back: the checksum is judged only after the sections are loaded, and
    // the start request is then left out.
    EXPECT_EQ(Vendor().size(), 2u);

    // From here reads return a wrong byte at offset 10, so an image with a correct checksum fails
    // at the compare.
    controller->CorruptReadsAt(10);
    const Bytes good = BootImage({{kRam, data}}, kRam);
    EXPECT_EQ(usb3->ProgramRegion(good.data(), static_cast<uint32_t>(good.size()), 0, nullptr, nullptr), -1)
        << "a section that does not read back equal";
    EXPECT_FALSE(controller->StartedAt());
}

TEST_F(Usb3FirmwareTest, TruncatedOrHostileBootImagesSendNothing)
{
    OpenAs(Kind::BareController);
    const Bytes good = BootImage({{kRam, Pattern(64, 1)}, {kRam + 0x1000, Pattern(16, 2)}}, kRam);
    struct Case
    {
        const char* name;
        Bytes image;
    };
    Bytes hostile = good;
    // The length counts words: 0x40000000 words are 2^32 bytes, a size that would wrap to 0 in
    // 32-bit arithmetic and look as if it fitted.
    zpPutLE32(hostile.data() + 4, 0x40000000); // a first section of 4 GiB
    Bytes noMagic = good;
    noMagic[1] = 0x58;
    const std::vector<Case> cases = {
        {"no magic", noMagic},
        {"magic only", {0x43, 0x59}},
        {"cut in the first section header", Bytes(good.begin(), good.begin() + 10)},
        {"cut in the first section's data", Bytes(good.begin(), good.begin() + 40)},
        {"cut in the second section's data", Bytes(good.begin(), good.begin() + 4 + 8 + 64 + 8 + 8)},
        {"cut before the entry point", Bytes(good.begin(), good.end() - 8)},
        {"no checksum word", Bytes(good.begin(), good.end() - 4)},
        {"a section longer than the image", hostile},
    };
    for (const Case& c : cases)
    {
        ClearLog();
        EXPECT_EQ(
            usb3->ProgramRegion(c.image.data(), static_cast<uint32_t>(c.image.size()), 0, nullptr, nullptr),
            -1)
            << c.name;
        // The whole structure is checked before the first write, so even damage behind a sound
        // first section leaves the memory as it was.
        EXPECT_TRUE(Vendor().empty()) << c.name;
    }
    EXPECT_EQ(controller->Ram(), Bytes(zpSim::Usb3Controller::kRamSize, 0)) << "unchanged";
    // The undamaged image still loads, which shows that the refusals came from the images and not
    // from the device's state.
    EXPECT_EQ(usb3->ProgramRegion(good.data(), static_cast<uint32_t>(good.size()), 0, nullptr, nullptr), 0);
}

TEST_F(Usb3FirmwareTest, BootChoiceOnABoard)
{
    OpenAs(Kind::Board);
    ASSERT_EQ(usb3->SetBootFirmware({BootFirmwareChoice::MarkerValue, 0}), 0);
    EXPECT_EQ(Vendor(), (std::vector<Sent>{{0xB3, false, 0, 0, 1}}));
    EXPECT_EQ(DataOf(0), (Bytes{0x00}));
    EXPECT_EQ(firmware->BootChoice(), 0);
    // Starts from a value the board does not hold, so the 0 below must have been read.
    uint32_t choice = 7;
    ASSERT_EQ(usb3->GetBootFirmware(choice), 0);
    EXPECT_EQ(choice, 0u);
    ClearLog();
    // A board knows the choices 0 and 1; anything higher is turned away before a request is sent.
    EXPECT_EQ(usb3->SetBootFirmware({BootFirmwareChoice::MarkerValue, 2}), -15);
    EXPECT_TRUE(Vendor().empty());
    ASSERT_EQ(usb3->SetBootFirmware({BootFirmwareChoice::MarkerValue, 1}), 0);
    ASSERT_EQ(usb3->GetBootFirmware(choice), 0);
    EXPECT_EQ(choice, 1u);
}

TEST_F(Usb3FirmwareTest, FirmwareConfigurationOnABoard)
{
    OpenAs(Kind::Board);
    FWCfg cfg;
    // Index 1 carries the four bytes of vendor and product ID, and indexes 2 to 4 carry 128-byte
    // texts.
    ASSERT_EQ(usb3->GetFirmwareConfiguration(0, cfg), 0);
    EXPECT_EQ(Vendor(), (std::vector<Sent>{{0xB3, true, 0, 1, 4},
                                           {0xB3, true, 0, 2, 128},
                                           {0xB3, true, 0, 3, 128},
                                           {0xB3, true, 0, 4, 128}}));
    EXPECT_EQ(cfg.VID, 0x2F1D);
    EXPECT_EQ(cfg.PID, 0x0126);
    EXPECT_STREQ(cfg.Product, "QB4100-K160T");
    EXPECT_STREQ(cfg.Firmware, "Factory firmware");
    // A read leaves Marker at 0, so a block to be written needs its marker set by the caller, as
    // done below.
    EXPECT_EQ(cfg.Marker, 0u);
    EXPECT_EQ(usb3->GetFirmwareConfiguration(2, cfg), -15);

    FWCfg update;
    update.Marker = FWCfg::MarkerValue;
    update.VID = 0x1234;
    std::strcpy(update.Product, "Renamed");
    std::strcpy(update.Manufacturer, "Someone");
    std::strcpy(update.Firmware, "2.1");
    ClearLog();
    // Configuration 0 can be read on a board but not written; only 1 takes an update.
    EXPECT_EQ(usb3->SetFirmwareConfiguration(0, update), -15);
    EXPECT_TRUE(Vendor().empty());
    ASSERT_EQ(usb3->SetFirmwareConfiguration(1, update), 0);
    std::vector<Sent> expected;
    for (uint16_t index = 2; index <= 4; ++index)
    {
        expected.push_back({0xB3, false, 0, index, 128});
        // Each text is followed by polls until the flash is idle, three busy and one idle, before
        // the next text is sent.
        for (int i = 0; i < 4; ++i)
            expected.push_back({0xB7, true, 0, 0, 1});
    }
    EXPECT_EQ(Vendor(), expected) << "three texts and no identity";
    ASSERT_EQ(usb3->GetFirmwareConfiguration(1, cfg), 0);
    EXPECT_STREQ(cfg.Product, "Renamed");
    EXPECT_STREQ(cfg.Manufacturer, "Someone");
    EXPECT_STREQ(cfg.Firmware, "2.1");
    EXPECT_EQ(cfg.VID, 0x2F1D) << "the identity is not written on boards";

    firmware->BootFlash().SetBusyPolls(-1);
    EXPECT_EQ(usb3->SetFirmwareConfiguration(1, update), -2);
}

TEST_F(Usb3FirmwareTest, BootChoiceAndConfigurationPagesOnTheProgrammer)
{
    OpenAs(Kind::Programmer);
    // The programmer takes choice 2, which a board refuses. It reads page 16 to see that it is
    // erased, writes it whole and reads it again.
    ASSERT_EQ(usb3->SetBootFirmware({BootFirmwareChoice::MarkerValue, 2}), 0) << "no range test here";
    EXPECT_EQ(Vendor(),
              (std::vector<Sent>{
                  {0xC3, true, 0, 16, 4096}, {0xC2, false, 0, 16, 4096}, {0xC3, true, 0, 16, 4096}}));
    Bytes page16(4096, 0);
    // The page starts with this marker word, followed by the choice in byte 4 and zeros up to
    // 4096.
    zpPutLE32(page16.data(), 0xC0E7BF09);
    page16[4] = 2;
    EXPECT_EQ(Bytes(programmer->ConfigPage(16).begin(), programmer->ConfigPage(16).end()), page16);
    ClearLog();
    // The call does not erase the page itself, so a second choice finds it in use and fails after
    // the first read.
    EXPECT_EQ(usb3->SetBootFirmware({BootFirmwareChoice::MarkerValue, 1}), -1)
        << "the page was written before";
    EXPECT_EQ(Vendor().size(), 1u) << "only the read";

    FWCfg cfg;
    cfg.Marker = FWCfg::MarkerValue;
    cfg.VID = 0x2F1D;
    cfg.PID = 0x0126;
    cfg.DeviceIDNumber = 255;
    std::strcpy(cfg.DeviceID, "Board 7");
    std::strcpy(cfg.Product, "QB4100");
    std::strcpy(cfg.Manufacturer, "Zephlon");
    std::strcpy(cfg.Firmware, "2.1");
    ASSERT_EQ(usb3->SetFirmwareConfiguration(1, cfg), 0);
    const auto page48 = programmer->ConfigPage(48);
    // Fields have fixed places: marker at 0, vendor ID at 4, product ID at 6, device number at 8,
    // and texts at 12, 76, 204 and 332. Unused bytes are zero, not 0xFF.
    const Bytes expected = [&]
    {
        Bytes b(4096, 0);
        zpPutLE32(b.data(), 0x97DD9786);
        zpPutLE16(b.data() + 4, 0x2F1D);
        zpPutLE16(b.data() + 6, 0x0126);
        zpPutLE32(b.data() + 8, 255);
        std::memcpy(b.data() + 12, "Board 7", 7);
        std::memcpy(b.data() + 76, "QB4100", 6);
        std::memcpy(b.data() + 204, "Zephlon", 7);
        std::memcpy(b.data() + 332, "2.1", 3);
        return b;
    }();
    EXPECT_EQ(Bytes(page48.begin(), page48.end()), expected);
    EXPECT_EQ(usb3->SetFirmwareConfiguration(1, cfg), -1) << "page 48 was written before";
    EXPECT_EQ(Bytes(programmer->ConfigPage(48).begin(), programmer->ConfigPage(48).end()), expected)
        << "unchanged";
    // Configuration 0 lives in page 32 and configuration 1 in page 48, so having written one does
    // not block the other. There is no configuration 2, which the programmer reports as -1 where a
    // board says -15.
    ASSERT_EQ(usb3->SetFirmwareConfiguration(0, cfg), 0) << "page 32 is still erased";
    EXPECT_EQ(usb3->SetFirmwareConfiguration(2, cfg), -1);

    uint32_t choice = 0;
    // The programmer can write the choice and the configuration but offers no call to read them
    // back.
    EXPECT_EQ(usb3->GetBootFirmware(choice), -15);
    EXPECT_EQ(usb3->GetFirmwareConfiguration(0, cfg), -15);
}

// A page is taken as erased only when every byte checked is 0xFF: a partly written page is never
// written over, wherever its written bytes are.
TEST_F(Usb3FirmwareTest, AProgrammerPageWrittenAnywhereItIsCheckedIsNotWrittenOver)
{
    struct Case
    {
        const char* what;
        size_t page;
        size_t written; // the one byte that is no longer 0xFF
        int32_t result;
    };
    // Pairs at the edge of the check: for a configuration the first 256 bytes are examined, so
    // byte 255 blocks the write and byte 256 does not. For the boot choice all 4096 bytes count.
    const Case cases[] = {
        {"configuration past its first bytes", 48, 4, -1},
        {"configuration at the last byte checked", 48, 255, -1},
        {"configuration past the bytes checked", 48, 256, 0},
        {"boot choice past its first bytes", 16, 8, -1},
        {"boot choice at the page's end", 16, 4095, -1},
    };
    FWCfg cfg;
    std::strcpy(cfg.Product, "QB4100");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets a newly plugged programmer, because a page written by an earlier case
        // would be refused for that reason alone.
        OpenAs(Kind::Programmer);
        const uint8_t mark = 0x00;
        programmer->Flash().Fill(c.page * 4096 + c.written, std::span(&mark, 1));
        ClearLog();
        const int32_t result = c.page == 16 ? usb3->SetBootFirmware({BootFirmwareChoice::MarkerValue, 1})
                                            : usb3->SetFirmwareConfiguration(1, cfg);
        EXPECT_EQ(result, c.result);
        if (c.result != 0)
        {
            EXPECT_EQ(Vendor(), (std::vector<Sent>{{0xC3, true, 0, uint16_t(c.page), 4096}}))
                << "only the read";
            // The marked byte is still there, so the refused call has not replaced the page.
            EXPECT_EQ(programmer->ConfigPage(c.page)[c.written], mark);
        }
    }
}

TEST_F(Usb3FirmwareTest, TheBareControllerHasNoBootChoiceConfigurationOrSystemFlash)
{
    for (Kind kind : {Kind::BareController, Kind::BootLoader})
    {
        OpenAs(kind);
        FWCfg cfg;
        uint32_t choice = 0;
        Bytes page(256);
        EXPECT_EQ(usb3->SetBootFirmware({BootFirmwareChoice::MarkerValue, 0}), -15) << NameOf(kind);
        EXPECT_EQ(usb3->GetBootFirmware(choice), -15) << NameOf(kind);
        EXPECT_EQ(usb3->SetFirmwareConfiguration(1, cfg), -15) << NameOf(kind);
        EXPECT_EQ(usb3->GetFirmwareConfiguration(1, cfg), -15) << NameOf(kind);
        EXPECT_EQ(usb3->ReadRegion(page.data(), 16, 1, nullptr, nullptr), -15) << NameOf(kind);
        // Without a flash layout the system-flash operations refuse instead of dividing by zero.
        EXPECT_EQ(device->FlashEraseSector(0x100000), -15) << NameOf(kind);
        EXPECT_EQ(device->FlashWrite(0x100000, 256, page.data()), -15) << NameOf(kind);
        EXPECT_EQ(device->FlashRead(0x100000, 256, page.data()), -15) << NameOf(kind);
        // The refusals are decided on the host: none of these request codes reaches the bus.
        EXPECT_TRUE(VendorTraffic({0xB3, 0xB4, 0xB5, 0xB6, 0xBC}).empty()) << NameOf(kind);
    }
}

TEST_F(Usb3FirmwareTest, ProgrammingFromAFile)
{
    OpenAs(Kind::Board);
    const Bytes data = Pattern(40, 1);
    EXPECT_EQ(usb3->ProgramFirmwareFile(WriteBitstream(data, "loader.img"), 1, nullptr, nullptr), 0);
    EXPECT_EQ(Bytes(firmware->Region(0).begin(), firmware->Region(0).begin() + 40), data);
    // An empty file and a missing one give the same -7, while a readable file for a region that
    // does not exist gets the region's own -15.
    EXPECT_EQ(usb3->ProgramFirmwareFile(WriteBitstream({}, "empty.img"), 1, nullptr, nullptr), -7);
    EXPECT_EQ(usb3->ProgramFirmwareFile("/nonexistent/loader.img", 1, nullptr, nullptr), -7);
    EXPECT_EQ(usb3->ProgramFirmwareFile(WriteBitstream(data, "region6.img"), 6, nullptr, nullptr), -15);
    m_bus.Unplug(board_);
    // The file and the region are good here, so -8 can only come from the unplugged board.
    EXPECT_EQ(usb3->ProgramFirmwareFile(WriteBitstream(data, "again.img"), 1, nullptr, nullptr), -8);
    // Zero stands for no plugged board; OpenAs tests it before unplugging.
    board_ = 0;
}

} // namespace
