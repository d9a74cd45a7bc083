// The system flash of the USB 3.0 boards: only whole pages inside the user sectors are touched,
// and the simulated flash shows what reached it.
#include "usb3fixture.h"

#include <numeric>

namespace
{

using Bytes = std::vector<uint8_t>;
using Sent = Usb3Test::Sent;

constexpr uint32_t kMiB = 1u << 20;
constexpr uint32_t kSector = 65536;
// Sixteen sectors of 256 pages each put the first user page at number 4096, the index that the
// expected erase and write traffic starts from.
constexpr uint32_t kUserStart = 16 * kSector; // 1,048,576
// This end is exclusive. The flash holds 65536 pages of 256 bytes, so the last page, 65535, is
// also the largest number a 16-bit index can carry.
constexpr uint32_t kFlashEnd = 16 * kMiB;

// Copies bytes straight out of the simulated flash without going through the device, so a check
// does not rely on FlashRead being right. The range is not checked, so address + size must stay
// within the flash. Both iterators must come from the same object, which is why the result of
// Bytes() is held in one variable.
Bytes FlashBytes(zpSim::Usb3Firmware& board, size_t address, size_t size)
{
    const auto all = board.SystemFlash().Bytes();
    return Bytes(all.begin() + address, all.begin() + address + size);
}

// Gives each test an opened board and an empty traffic log.
class Usb3FlashTest : public Usb3Test
{
protected:
    void SetUp() override
    {
        Plug();
        device = Open();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // device without checking it.
        ASSERT_TRUE(device);
        // Clearing comes after the open, so a test sees only the traffic it causes itself.
        ClearLog();
    }
    // Keeps the erase, write and read requests. An erase and its busy polls share 0xB4, so both
    // show up here.
    std::vector<Sent> FlashTraffic() const { return VendorTraffic({0xB4, 0xB5, 0xB6}); }

    // Being a member of the derived class, it is destroyed before the inherited bus and board.
    std::unique_ptr<zpCTavrel> device;
};

// An erase sends the sector's first page and polls until the board is idle: the simulated flash
// stays busy for three polls after each erase.
std::vector<Sent> EraseTraffic(uint16_t page)
{
    // The page is the sector's first one, whatever address was given: kFlashEnd - 1 lies in the
    // sector starting at 16,711,680, and dividing that by 256 gives 65280.
    std::vector<Sent> sent = {{0xB4, false, 2, page, 0}};
    // Three polls answer busy and the fourth answers idle, which ends the wait.
    for (int i = 0; i < 4; ++i)
        sent.push_back({0xB4, true, 0, 0, 1});
    return sent;
}

TEST_F(Usb3FlashTest, BoundaryCasesGiveTheirCodeAndOnlyTheirTraffic)
{
    enum class Op
    {
        Erase,
        Write,
        Read,
    };
    struct Case
    {
        const char* name;
        Op op;
        uint32_t address;
        uint32_t length;
        int32_t code;
        // Compared as a whole and in order. It is empty where the call must be refused, or has
        // nothing to do, before any flash request goes out.
        std::vector<Sent> sent;
    };
    // A write is cut into chunks of at most 4096 bytes, and the index moves on by 16 pages per
    // chunk: 10240 bytes become 4096, 4096 and 2048 at pages 4096, 4112 and 4128. A zero length
    // succeeds only at a valid address, as the last case shows.
    const std::vector<Case> cases = {
        {"erase the last boot sector", Op::Erase, kUserStart - 1, 0, -20, {}},
        {"erase the first user sector", Op::Erase, kUserStart, 0, 0, EraseTraffic(4096)},
        {"erase inside the last user sector", Op::Erase, kFlashEnd - 1, 0, 0, EraseTraffic(65280)},
        {"erase past the flash", Op::Erase, kFlashEnd, 0, -20, {}},
        {"write before the user area", Op::Write, kUserStart - 256, 256, -20, {}},
        {"write into the user area from the boot sectors", Op::Write, kUserStart - 256, 512, -20, {}},
        {"write at an address off the page", Op::Write, 1048704, 256, -20, {}},
        {"write a length off the page", Op::Write, kUserStart, 100, -20, {}},
        {"write 10000 bytes", Op::Write, kUserStart, 10000, -20, {}},
        {"write 10240 bytes in three chunks",
         Op::Write,
         kUserStart,
         10240,
         0,
         {{0xB5, false, 0, 4096, 4096}, {0xB5, false, 0, 4112, 4096}, {0xB5, false, 0, 4128, 2048}}},
        {"write the last user page", Op::Write, kFlashEnd - 256, 256, 0, {{0xB5, false, 0, 65535, 256}}},
        {"write one page past the user area", Op::Write, kFlashEnd - 256, 512, -20, {}},
        // The second chunk's page number would be 65536, which a 16-bit index turns into page 0.
        {"write that would wrap onto the boot sectors", Op::Write, kFlashEnd - 4096, 8192, -20, {}},
        {"read the last user page", Op::Read, kFlashEnd - 256, 256, 0, {{0xB6, true, 0, 65535, 256}}},
        {"read one page past the user area", Op::Read, kFlashEnd - 256, 512, -20, {}},
        {"read that would wrap onto the boot sectors", Op::Read, kFlashEnd - 4096, 8192, -20, {}},
        {"read nothing", Op::Read, kUserStart, 0, 0, {}},
        {"write nothing", Op::Write, kUserStart, 0, 0, {}},
        {"read nothing before the user area", Op::Read, 0, 0, -20, {}},
    };
    // Marks the boot sectors so that any write reaching them would show.
    const Bytes boot = Pattern(kUserStart, 0x11);
    firmware->SystemFlash().Fill(0, boot);
    for (const Case& c : cases)
    {
        ClearLog();
        Bytes data = Pattern(c.length, 0x5A);
        int32_t code = 0;
        switch (c.op)
        {
        case Op::Erase:
            code = device->FlashEraseSector(c.address);
            break;
        case Op::Write:
            code = device->FlashWrite(c.address, c.length, data.data());
            break;
        case Op::Read:
            code = device->FlashRead(c.address, c.length, data.data());
            break;
        }
        EXPECT_EQ(code, c.code) << c.name;
        // Successful cases follow refused ones, so this also proves that a success replaces the
        // earlier -20 with 0.
        EXPECT_EQ(device->GetLastErrorCode(), c.code) << c.name;
        EXPECT_EQ(FlashTraffic(), c.sent) << c.name;
    }
    // One comparison after the loop covers all the cases, since nothing refills the boot sectors
    // in between.
    EXPECT_EQ(FlashBytes(*firmware, 0, kUserStart), boot) << "the boot sectors were never touched";
}

TEST_F(Usb3FlashTest, WrittenPagesReadBackAndUnerasedBitsOnlyClear)
{
    // Three full chunks and a short one of 512 bytes, so both the chunk joins and the tail are
    // covered.
    const Bytes first = Pattern(3 * 4096 + 512, 0x21);
    ASSERT_EQ(device->FlashEraseSector(kUserStart), 0);
    ASSERT_EQ(device->FlashWrite(kUserStart, first.size(), first.data()), 0);
    Bytes back(first.size());
    ASSERT_EQ(device->FlashRead(kUserStart, back.size(), back.data()), 0);
    EXPECT_EQ(back, first);
    // The round trip alone would miss a write and a read that were wrong in the same way, so the
    // flash itself is compared too.
    EXPECT_EQ(FlashBytes(*firmware, kUserStart, first.size()), first);

    // Writing again without an erase ANDs the new bytes into the old ones, as flash does.
    const Bytes second(256, 0x0F);
    ASSERT_EQ(device->FlashWrite(kUserStart, second.size(), second.data()), 0);
    Bytes page(256);
    ASSERT_EQ(device->FlashRead(kUserStart, page.size(), page.data()), 0);
    for (size_t i = 0; i < page.size(); ++i)
        ASSERT_EQ(page[i], first[i] & 0x0F) << i;

    ASSERT_EQ(device->FlashEraseSector(kUserStart + 5), 0) << "any address in the sector erases it";
    EXPECT_EQ(FlashBytes(*firmware, kUserStart, kSector), Bytes(kSector, 0xFF));
}

TEST_F(Usb3FlashTest, AnEraseThatNeverFinishesTimesOutAfterOneHundredPolls)
{
    // With -1 the flash stays busy for good, so only the poll limit can end the erase.
    firmware->SystemFlash().SetBusyPolls(-1);
    const uint64_t start = zpPlatform::NowMilliseconds();
    EXPECT_EQ(device->FlashEraseSector(kUserStart), -2);
    // One erase command plus 100 polls.
    EXPECT_EQ(VendorTraffic({0xB4}).size(), 101u);
    EXPECT_EQ(zpPlatform::NowMilliseconds() - start, 5000u) << "a poll every 50 ms";
}

TEST_F(Usb3FlashTest, AFailedTransferEndsTheRunWithTheChunksBeforeItDone)
{
    const Bytes data = Pattern(3 * 4096, 0x33);
    // The first 0xB5 transfer passes and the second stalls, so the first 4096 bytes land and the
    // third chunk is never sent.
    m_bus.InjectFault(board_, {zpSim::TransferKind::ControlOut, zpSim::FaultKind::Stall, 0xB5, -1, 0, 1, 1});
    EXPECT_EQ(device->FlashWrite(kUserStart, data.size(), data.data()), -1);
    EXPECT_EQ(FlashTraffic().size(), 2u) << "nothing after the failed chunk";
    EXPECT_EQ(FlashBytes(*firmware, kUserStart, 4096), Bytes(data.begin(), data.begin() + 4096));
    // Both later chunks still read as erased, including the one whose transfer stalled.
    EXPECT_EQ(FlashBytes(*firmware, kUserStart + 4096, 8192), Bytes(8192, 0xFF));

    // Only the inbound 0xB4 transfer stalls, so the erase command itself goes out and the first
    // poll fails.
    m_bus.InjectFault(board_, {zpSim::TransferKind::ControlIn, zpSim::FaultKind::Stall, 0xB4, -1, 0, 0, 1});
    EXPECT_EQ(device->FlashEraseSector(kUserStart), -1) << "a failed busy poll";
    Bytes back(256);
    m_bus.InjectFault(board_, {zpSim::TransferKind::ControlIn, zpSim::FaultKind::Stall, 0xB6, -1, 0, 0, 1});
    EXPECT_EQ(device->FlashRead(kUserStart, back.size(), back.data()), -1);
}

TEST_F(Usb3FlashTest, AClosedDeviceAndAMissingBufferAreRefusedFirst)
{
    Bytes data(256);
    EXPECT_EQ(device->FlashRead(kUserStart, 256, nullptr), -20);
    EXPECT_EQ(device->FlashWrite(kUserStart, 256, nullptr), -20);
    // The buffer checks come first, while the board is still plugged in. From here on the
    // arguments are valid, so -8 can only come from the missing board.
    m_bus.Unplug(board_);
    EXPECT_EQ(device->FlashEraseSector(kUserStart), -8);
    EXPECT_EQ(device->FlashWrite(kUserStart, 256, data.data()), -8);
    EXPECT_EQ(device->FlashRead(kUserStart, 256, data.data()), -8);
}

} // namespace
