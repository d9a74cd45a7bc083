#pragma once
// The monitoring loop of a realm that has no events of its own to wait for: a thread blocks in
// Run until another thread calls Exit or the time-out passes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class zpCMonitoringLoop
{
public:
    // Blocks until Exit (its code is the result) or until timeoutMs passed (0 = no time-out;
    // a negative time-out has passed already); after a time-out the result is the code of the
    // last Exit, 0 when there was none. Raises std::runtime_error "Monitoring loop is already
    // running in thread <id>" while another thread runs the loop.
    int32_t Run(int32_t timeoutMs);
    // Ends the running loop with `code`; raises "Monitoring loop is not running." when none runs.
    void Exit(int32_t code);

private:
    // Waits for an Exit of this generation until the deadline of the platform clock.
    bool WaitForExitUntil(std::unique_lock<std::mutex>& lock, uint64_t generation, uint64_t deadline);

    std::mutex m_mutex;
    std::condition_variable m_wakeup;
    std::atomic<uint32_t> m_monitoringThread{0};
    int32_t m_exitCode = 0;
    // Counts the exits, so a loop ends on an exit meant for it even when a new loop has begun
    // before it woke up.
    uint64_t m_exitGeneration = 0;
};
