#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace zpPlatform
{

uint64_t SystemClock::NowMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::SleepMilliseconds(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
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

void SetClock(Clock* clock)
{
    g_clock.store(clock, std::memory_order_release);
}

} // namespace zpPlatform
