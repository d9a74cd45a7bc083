// The shared byte buffer: sharing, bounds, sizing and release across threads.

#include "zpBuffer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

// Turns the outcome of one access into text so that good and bad indexes fit in one table. Only
// out_of_range is caught; an exception of another type escapes and fails the test.
std::string AtError(const zpBuffer& buffer, uint64_t index)
{
    try
    {
        buffer.At(index);
    }
    catch (const std::out_of_range& error)
    {
        return error.what();
    }
    return "no error";
}

TEST(BufferTest, NewStorageIsZeroed)
{
    // Fill and release a block first so the allocator is likely to hand back dirty memory.
    {
        zpBuffer dirty(4096);
        for (uint64_t i = 0; i < dirty.GetSize(); ++i)
        {
            dirty.At(i) = 0xA5;
        }
    }
    zpBuffer buffer(4096);
    for (uint64_t i = 0; i < buffer.GetSize(); ++i)
    {
        ASSERT_EQ(buffer.At(i), 0) << i;
    }
}

// The first refused index is the size itself. UINT64_MAX guards against a check that adds one:
// UINT64_MAX + 1 wraps to 0, which would pass as smaller than 4.
TEST(BufferTest, IndexesOutsideTheSizeFailWithTheirText)
{
    const struct
    {
        uint64_t size; // 0 stands for the empty buffer
        uint64_t index;
        const char* error;
    } cases[] = {
        {4, 0, "no error"},
        {4, 3, "no error"},
        {4, 4, "Invalid buffer index 4 (size is 4)"},
        {4, UINT64_MAX, "Invalid buffer index 18446744073709551615 (size is 4)"},
        {0, 0, "Invalid buffer index 0 (size is 0)"},
    };
    for (const auto& c : cases)
    {
        // The empty buffer comes from the default constructor, because storage of 0 bytes counts
        // as a different state.
        const zpBuffer buffer = c.size != 0 ? zpBuffer(c.size) : zpBuffer();
        EXPECT_EQ(AtError(buffer, c.index), c.error) << c.size << "/" << c.index;
    }
}

TEST(BufferTest, CopiesShareTheBytes)
{
    zpBuffer first(8);
    zpBuffer copy = first;
    copy.At(2) = 0x42;
    EXPECT_EQ(first.At(2), 0x42);
    EXPECT_TRUE(copy.SharesStorageWith(first));
    EXPECT_EQ(first.GetShareCount(), 2u);

    // Assignment drops the 3-byte block that other held and joins the shared one, taking its count
    // from 2 to 3.
    zpBuffer other(3);
    other = first;
    EXPECT_EQ(first.GetShareCount(), 3u);
    other = copy; // same block: nothing changes
    const zpBuffer& self = other; // a self-assignment the compiler lets through
    other = self;
    EXPECT_EQ(first.GetShareCount(), 3u);

    zpBuffer empty;
    zpBuffer emptyCopy = empty;
    EXPECT_TRUE(emptyCopy.IsEmpty());
    EXPECT_EQ(emptyCopy.GetShareCount(), 0u);
}

TEST(BufferTest, TheLastShareFreesTheBlock)
{
    // AddressSanitizer reports a double free or a leak; the counts show the hand-over.
    auto a = std::make_unique<zpBuffer>(16);
    auto b = std::make_unique<zpBuffer>(*a);
    // Three owners of one block. Resetting two leaves a count of 1, and assigning an empty buffer
    // to the last one gives the block up.
    zpBuffer c = *b;
    EXPECT_EQ(c.GetShareCount(), 3u);
    a.reset();
    b.reset();
    EXPECT_EQ(c.GetShareCount(), 1u);
    c = zpBuffer();
    EXPECT_TRUE(c.IsEmpty());
}

// The answer tells whether the buffer now holds at least the requested bytes. Existing storage is
// neither grown nor shrunk: 50 bytes asked for 100 stay 50 and give false, 200 stay 200 and give
// true.
TEST(BufferTest, EnsureSizeCreatesOnlyForTheEmptyBuffer)
{
    zpBuffer empty;
    EXPECT_TRUE(empty.EnsureSize(100));
    EXPECT_EQ(empty.GetSize(), 100u);

    zpBuffer small(50);
    EXPECT_FALSE(zpBuffer::EnsureSize(100, small));
    EXPECT_EQ(small.GetSize(), 50u);

    zpBuffer large(200);
    EXPECT_TRUE(large.EnsureSize(100));
    EXPECT_EQ(large.GetSize(), 200u);

    zpBuffer none;
    EXPECT_TRUE(none.EnsureSize(0));
    EXPECT_FALSE(none.IsEmpty()) << "storage of 0 bytes is not empty";
}

TEST(BufferTest, SharesCanBeCopiedAndDroppedOnManyThreads)
{
    zpBuffer original(64);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        // Capturing by value gives each thread a share of its own, so copies are made and dropped
        // concurrently on one counter.
        threads.emplace_back(
            [original]
            {
                for (int i = 0; i < 10000; ++i)
                {
                    zpBuffer copy = original;
                    zpBuffer moved = std::move(copy);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    // The shares held by the threads are gone after the joins. A lost increment or decrement would
    // leave a count other than 1.
    EXPECT_EQ(original.GetShareCount(), 1u);
}

} // namespace
