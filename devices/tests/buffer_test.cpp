#include "zpBuffer.h"

#include <gtest/gtest.h>

TEST(BufferTest, NewStorageIsZeroed)
{
    zpBuffer buffer(16);
    for (uint64_t i = 0; i < buffer.GetSize(); ++i)
    {
        EXPECT_EQ(buffer.At(i), 0);
    }
}
