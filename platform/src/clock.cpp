/*
 * Tells the time, sleeps and waits on conditions through a replaceable clock. GetClock hands out
 * the clock installed by SetClock, or else the system one. SystemClock uses the steady clock,
 * while VirtualClock moves its time forward at once when somebody sleeps on it. A wait expects the
 * caller to hold the lock, and it is held again on return.
 */
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace zpPlatform
{

// Polls and leaves cv untouched, so a notification does not shorten a sleep. With 25 ms left it
// sleeps about 10, 10 and 5. The condition is tested before the deadline, so a wait whose time is
// up still succeeds if the condition holds.
bool Clock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint64_t deadline,
                      const std::function<bool()>& ready)
{
    constexpr uint64_t pollStep = 10;
    while (!ready())
    {
        const uint64_t now = NowMilliseconds();
        if (now >= deadline)
            return false;
        lock.unlock();
        SleepMilliseconds(static_cast<uint32_t>(std::min(deadline - now, pollStep)));
        lock.lock();
    }
    return true;
}

uint64_t SystemClock::NowMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::SleepMilliseconds(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SystemClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            uint64_t deadline, const std::function<bool()>& ready)
{
    using namespace std::chrono;
    // Deadlines count from the steady clock's epoch, as NowMilliseconds does.
    return cv.wait_until(lock, steady_clock::time_point(milliseconds(deadline)), ready);
}

uint64_t VirtualClock::NowMilliseconds()
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

void VirtualClock::SleepMilliseconds(uint32_t ms)
{
    std::function<void(uint32_t)> hook;
    {
        std::lock_guard lock(m_mutex);
        m_now += ms;
        m_slept += ms;
        hook = m_hook;
    }
    // The hook runs unlocked: it may read the clock or sleep on it itself.
    if (hook)
        hook(ms);
}

bool VirtualClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                             uint64_t deadline, const std::function<bool()>& ready)
{
    if (ready())
        return true;
    const uint64_t now = NowMilliseconds();
    if (now < deadline)
    {
        // Released so that the sleep hook can take the same mutex to make the condition true.
        lock.unlock();
        SleepMilliseconds(static_cast<uint32_t>(std::min<uint64_t>(deadline - now, UINT32_MAX)));
        lock.lock();
    }
    return ready();
}

// Unlike a sleep, this runs no hook and adds nothing to the slept total.
void VirtualClock::Advance(uint64_t ms)
{
    std::lock_guard lock(m_mutex);
    m_now += ms;
}

void VirtualClock::SetSleepHook(std::function<void(uint32_t)> hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

uint64_t VirtualClock::TotalSleptMilliseconds()
{
    std::lock_guard lock(m_mutex);
    return m_slept;
}

namespace
{
SystemClock g_systemClock;
std::atomic<Clock*> g_clock{nullptr};
} // namespace

Clock& GetClock()
{
    Clock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : g_systemClock;
}

// Null restores the system clock. The pointer is not owned, so the clock must outlive its use.
void SetClock(Clock* clock)
{
    g_clock.store(clock, std::memory_order_release);
}

} // namespace zpPlatform
