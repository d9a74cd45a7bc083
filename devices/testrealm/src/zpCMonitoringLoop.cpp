/*
 * Blocks a caller in Run until another thread calls Exit or a time-out passes. Both sides share a
 * mutex, the id of the running thread (0 when idle) and an exit counter. Run compares the counter
 * with the value it started from, so an exit is noticed even if the waiter looks late. Without a
 * time-out the wait is on the condition variable; with one it polls the clock in short slices.
 */
#include "zpCMonitoringLoop.h"

#include "platform/clock.h"
#include "platform/system.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace
{
// How long one wait of a timed loop lasts before it looks at the clock again. Waits go through
// the platform clock so a test's virtual clock runs a time-out without real waiting.
constexpr uint32_t kTimedWaitSliceMs = 5;
} // namespace

int32_t zpCMonitoringLoop::Run(int32_t timeoutMs)
{
    std::unique_lock lock(m_mutex);
    const uint32_t running = m_monitoringThread.load();
    if (running != 0)
        throw std::runtime_error("Monitoring loop is already running in thread " + std::to_string(running));
    m_monitoringThread = zpPlatform::CurrentThreadId();
    const uint64_t generation = m_exitGeneration;

    if (timeoutMs == 0)
    {
        m_wakeup.wait(lock, [&] { return m_exitGeneration != generation; });
        return m_exitCode;
    }

    const uint64_t now = zpPlatform::NowMilliseconds();
    const uint64_t deadline = timeoutMs < 0 ? now : now + static_cast<uint64_t>(timeoutMs);
    // Exit clears the thread id itself, so only a time-out has to do it here. The code returned
    // then is still that of the last exit.
    if (!WaitForExitUntil(lock, generation, deadline))
        m_monitoringThread = 0;
    return m_exitCode;
}

bool zpCMonitoringLoop::WaitForExitUntil(std::unique_lock<std::mutex>& lock, uint64_t generation,
                                         uint64_t deadline)
{
    while (m_exitGeneration == generation)
    {
        const uint64_t now = zpPlatform::NowMilliseconds();
        if (now >= deadline)
            return false;
        // With 12 ms left the waits are 5, 5 and 2 ms, so none asks for more than the time
        // remaining.
        const uint32_t slice = static_cast<uint32_t>(std::min<uint64_t>(deadline - now, kTimedWaitSliceMs));
        // Exit takes the same mutex and could not get in if it stayed locked during the sleep.
        lock.unlock();
        zpPlatform::SleepMilliseconds(slice);
        lock.lock();
    }
    return true;
}

void zpCMonitoringLoop::Exit(int32_t code)
{
    std::lock_guard lock(m_mutex);
    if (m_monitoringThread.load() == 0)
        throw std::runtime_error("Monitoring loop is not running.");
    m_exitCode = code;
    ++m_exitGeneration;
    m_monitoringThread = 0;
    m_wakeup.notify_one();
}
