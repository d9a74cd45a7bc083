#pragma once
// The one clock of the device layer. Every wait and every time-out reads this clock and sleeps
// through it, so tests can swap in a virtual clock and run polls and time-outs without waiting.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace zpPlatform
{

class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; never goes backwards.
    virtual uint64_t NowMilliseconds() = 0;
    virtual void SleepMilliseconds(uint32_t ms) = 0;
    // Waits on `cv` (whose mutex `lock` holds) until `ready` is true or the clock reaches
    // `deadline`; returns `ready()`. The default polls in short sleeps through this clock.
    virtual bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint64_t deadline,
                           const std::function<bool()>& ready);
};

// The steady clock of the machine.
class SystemClock : public Clock
{
public:
    uint64_t NowMilliseconds() override;
    void SleepMilliseconds(uint32_t ms) override;
    bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint64_t deadline,
                   const std::function<bool()>& ready) override;
};

// A clock that only moves when someone sleeps on it or advances it. Sleeping returns at once.
// An optional hook runs on every sleep, so a test can let a simulated board make progress
// while the code under test polls it.
class VirtualClock : public Clock
{
public:
    uint64_t NowMilliseconds() override;
    void SleepMilliseconds(uint32_t ms) override;
    // Jumps straight to the deadline unless `ready` already holds: nothing else could make it true
    // while virtual time stands still, except what the sleep hook or another thread does.
    bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint64_t deadline,
                   const std::function<bool()>& ready) override;
    void Advance(uint64_t ms);
    void SetSleepHook(std::function<void(uint32_t ms)> hook);
    // Total of all sleeps, for asserting how long code under test waited.
    uint64_t TotalSleptMilliseconds();

private:
    std::mutex m_mutex;
    uint64_t m_now = 0;
    uint64_t m_slept = 0;
    std::function<void(uint32_t)> m_hook;
};

// The clock in use; the system clock unless a test installed another.
Clock& GetClock();
// Installs a clock (nullptr restores the system clock). The caller keeps it alive while installed.
void SetClock(Clock* clock);

inline uint64_t NowMilliseconds()
{
    return GetClock().NowMilliseconds();
}
inline void SleepMilliseconds(uint32_t ms)
{
    GetClock().SleepMilliseconds(ms);
}

// Installs a clock for the lifetime of a scope.
class ScopedClock
{
public:
    explicit ScopedClock(Clock& clock) { SetClock(&clock); }
    ~ScopedClock() { SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

} // namespace zpPlatform
