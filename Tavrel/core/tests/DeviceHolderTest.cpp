/*
 * Pins down the contract of zpCTavrelMT, a holder that hands out one locked guard at a time for
 * the device it shares with its copies. Lock waits for the current guard to go, while TryLock
 * answers at once with an empty guard. The two threaded tests order their steps with atomic flags,
 * and the guard must be released before the waiting thread is joined. The last tests cover
 * lifetime and the exceptions for a missing or closed device.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "TestDevice.h"
#include "zpCTavrelMT.h"

namespace
{

TEST(DeviceHolder, SecondLockWaitsUntilTheFirstGuardIsGone)
{
    zpCTavrelMT holder(OpenTestDevice());
    auto first = holder.Lock();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsOpen());

    std::atomic<bool> locked{false};
    // The lambda owns a copy of the holder, so the wait shows that copies share one lock.
    std::thread other(
        [&, copy = holder]
        {
            auto second = copy.Lock();
            locked = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(locked) << "the second party waits for the device";
    // Assigning an empty guard releases the lock. Without it the other thread would stay in Lock
    // and the join would never return.
    first = zpCTavrelMT::LockedDevice();
    other.join();
    EXPECT_TRUE(locked);
}

TEST(DeviceHolder, TryLockSkipsABusyDeviceAndLeavesItBusy)
{
    zpCTavrelMT holder(OpenTestDevice());
    std::atomic<bool> holding{false}, release{false};
    std::thread worker(
        [&]
        {
            auto guard = holder.Lock();
            holding = true;
            while (!release)
                std::this_thread::yield();
        });
    // Until the worker holds the guard, TryLock could succeed and the test would fail by chance.
    while (!holding)
        std::this_thread::yield();
    EXPECT_FALSE(holder.TryLock());
    EXPECT_FALSE(holder.TryLock()) << "a failed try changes nothing";
    release = true;
    worker.join();
    auto guard = holder.TryLock();
    EXPECT_TRUE(guard);
    // The thread asking already owns the guard, so ownership gives no second entry.
    EXPECT_FALSE(holder.TryLock()) << "the device is busy while the guard lives";
}

TEST(DeviceHolder, TheDeviceLivesAsLongAsTheLastGuard)
{
    zpCTavrelMT::LockedDevice guard;
    {
        zpCTavrelMT holder(OpenTestDevice());
        // The holder dies at the end of this block, leaving the guard as the device's only owner.
        guard = holder.Lock();
    }
    ASSERT_TRUE(guard);
    EXPECT_TRUE(guard->IsOpen());
}

TEST(DeviceHolder, WithoutADevice)
{
    zpCTavrelMT empty;
    EXPECT_FALSE(empty.HasDevice());
    EXPECT_FALSE(empty.TryLock());
    try
    {
        empty.Lock();
        FAIL() << "no exception";
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ(e.what(), "Device must be opened to be used");
    }
    try
    {
        zpCTavrelMT closed(std::make_unique<zpCTavrel>());
        FAIL() << "no exception";
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ(e.what(), "Device must be opened in zpCTavrelMT");
    }
}

} // namespace
