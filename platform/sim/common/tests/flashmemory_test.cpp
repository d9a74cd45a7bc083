// The simulated NOR flash keeps memory only for what was written; what it reads back must be the
// bytes of a plain image of the whole chip put through the same erases and writes.
#include "sim/common/flashmemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

using zpSim::FlashMemory;
using Bytes = std::vector<uint8_t>;

// The chip as a plain array: what every operation must amount to.
struct ImageModel
{
    size_t sectorSize;
    Bytes bytes;

    ImageModel(size_t size, size_t sector) : sectorSize(sector), bytes(size, 0xFF) {}
    void Program(size_t address, const Bytes& data)
    {
        for (size_t i = 0; i < data.size(); ++i)
            bytes[address + i] &= data[i];
    }
    void Erase(size_t sector)
    {
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(sector * sectorSize), sectorSize, 0xFF);
    }
};

Bytes Pattern(size_t length, uint8_t seed)
{
    Bytes data(length);
    for (size_t i = 0; i < length; ++i)
        data[i] = static_cast<uint8_t>(seed + i * 37);
    return data;
}

Bytes ReadBack(const FlashMemory& flash, size_t address, size_t length)
{
    Bytes out(length, 0x5A);
    EXPECT_TRUE(flash.Read(address, out));
    return out;
}

FlashMemory QuietChip(size_t size, size_t sector)
{
    FlashMemory flash(size, sector);
    flash.SetBusyPolls(0);
    return flash;
}

TEST(FlashMemoryTest, NeverWrittenBytesReadErasedUpToTheLastByte)
{
    const FlashMemory flash = QuietChip(4 * 4096, 4096);
    EXPECT_EQ(ReadBack(flash, 0, 4 * 4096), Bytes(4 * 4096, 0xFF));
    EXPECT_EQ(ReadBack(flash, 4 * 4096 - 1, 1), Bytes(1, 0xFF));
    EXPECT_EQ(ReadBack(flash, 4 * 4096, 0), Bytes()) << "an empty read at the end is inside the chip";
    Bytes out(2);
    EXPECT_FALSE(flash.Read(4 * 4096 - 1, out)) << "a read past the end is refused";
    EXPECT_EQ(flash.Bytes().size(), 4u * 4096);
}

// Writes that start, end or lie inside a storage page, and erases of sectors with and without
// data, checked after every step against the plain image, also by reads spanning written and
// never-written parts.
TEST(FlashMemoryTest, PartialWritesAndErasesMatchAPlainImage)
{
    struct Step
    {
        enum
        {
            kProgram,
            kErase
        } what;
        size_t at; // address, or sector
        size_t length;
        uint8_t seed;
    };
    struct Chip
    {
        size_t size;
        size_t sector;
    };
    // A sector of whole storage pages, and one that ends inside a page.
    for (const Chip chip : {Chip{4 * 4096, 4096}, Chip{4 * 1000 + 100, 1000}})
    {
        FlashMemory flash = QuietChip(chip.size, chip.sector);
        ImageModel model(chip.size, chip.sector);
        const Step steps[] = {
            {Step::kProgram, 5, 3, 0x11},               // inside the first page
            {Step::kProgram, 250, 12, 0x22},            // across a page boundary
            {Step::kProgram, 250, 12, 0xF0},            // again: bits only clear
            {Step::kErase, 2, 0, 0},                    // a sector never written
            {Step::kProgram, chip.sector - 3, 7, 0x33}, // across the first sector boundary
            {Step::kProgram, 2 * chip.sector + 1, 600, 0x44},
            {Step::kErase, 0, 0, 0}, // written; with 1000-byte sectors its last page is shared
            {Step::kProgram, chip.size - 9, 9, 0x55}, // the last bytes of the chip
            {Step::kErase, 2, 0, 0},                  // written this time
            {Step::kProgram, 3 * chip.sector, chip.sector, 0x66},
        };
        for (const Step& step : steps)
        {
            if (step.what == Step::kProgram)
            {
                const Bytes data = Pattern(step.length, step.seed);
                ASSERT_TRUE(flash.Program(step.at, data));
                model.Program(step.at, data);
            }
            else
            {
                ASSERT_TRUE(flash.EraseSector(step.at));
                model.Erase(step.at);
            }
            ASSERT_TRUE(std::equal(flash.Bytes().begin(), flash.Bytes().end(), model.bytes.begin(),
                                   model.bytes.end()))
                << "sector size " << chip.sector << ", after the step at " << step.at;
            for (const auto& [address, length] : {std::pair<size_t, size_t>{0, chip.size},
                                                  {240, 40},
                                                  {chip.sector - 10, 20},
                                                  {chip.size - 300, 300}})
                ASSERT_EQ(ReadBack(flash, address, length),
                          Bytes(model.bytes.begin() + static_cast<std::ptrdiff_t>(address),
                                model.bytes.begin() + static_cast<std::ptrdiff_t>(address + length)))
                    << "read of " << length << " at " << address;
        }
        EXPECT_EQ(flash.EraseCount(), 3u);
    }
}

TEST(FlashMemoryTest, RefusedOperationsChangeNothing)
{
    FlashMemory flash = QuietChip(2 * 4096 + 100, 4096);
    ASSERT_TRUE(flash.Program(10, Pattern(4, 1)));
    const Bytes before(flash.Bytes().begin(), flash.Bytes().end());
    EXPECT_FALSE(flash.Program(2 * 4096 + 99, Pattern(2, 2))) << "runs past the end";
    EXPECT_FALSE(flash.EraseSector(2)) << "the part of a sector at the end cannot be erased";
    flash.SetBusyPolls(1);
    ASSERT_TRUE(flash.EraseSector(1));
    EXPECT_FALSE(flash.Program(20, Pattern(4, 3))) << "busy";
    EXPECT_FALSE(flash.EraseSector(0)) << "busy";
    EXPECT_TRUE(std::equal(before.begin(), before.end(), flash.Bytes().begin(), flash.Bytes().end()));
    EXPECT_EQ(flash.EraseCount(), 1u);
}

} // namespace
