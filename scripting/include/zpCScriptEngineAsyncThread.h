#pragma once
// Asynchronous calls for every engine kind: one worker thread per engine, started by the first
// call, runs the queued calls one at a time in arrival order and hands each outcome to its
// completion callback on the worker thread. Once stopped, the engine takes no further calls.
//
// A queued call may keep a synchronous call or the engine's destruction waiting for the engine
// only so long (the wait limit, on the platform clock): past it, an engine kind that can stop a
// running script stops the call, whose callback then gets the error, and the waiting caller goes on.

#include "zpCScriptEngine.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

class zpCScriptEngineAsyncThread : public zpCScriptEngine
{
public:
    static constexpr uint64_t DEFAULT_ASYNC_WAIT_LIMIT_MS = 5000;

    explicit zpCScriptEngineAsyncThread(zpCTavrel* context);
    // Stops the worker: queued calls are dropped, a running call finishes (or is stopped once it
    // has kept the destructor waiting beyond the wait limit), the thread is joined.
    ~zpCScriptEngineAsyncThread() override;

    void RunFunctionAsync(CompletionCallback callback, void* context, const std::string& name,
                          const ScriptValues& args) override;

    // The longest a running queued call may keep another caller waiting; 0: no limit.
    void SetAsyncWaitLimit(uint64_t milliseconds) { m_waitLimit = milliseconds; }
    uint64_t GetAsyncWaitLimit() const { return m_waitLimit; }

protected:
    // Every engine class calls this first in its destructor, before anything the calls rely on is
    // torn down (its interpreter state, its virtual functions). Calling it again does nothing.
    void StopWorker();
    // Whether a worker thread exists (started and not yet stopped).
    bool HasWorker() const;

    // Runs one queued call on the worker thread. An engine kind that can stop a running script
    // overrides it and stops the call once QueuedCallOverdue() is true.
    virtual void RunQueuedFunction(ScriptValues& results, const std::string& name, const ScriptValues& args);
    // Restarts the running queued call's time, for an engine kind whose call first had to wait
    // for the engine itself.
    void BeginQueuedCall();
    // On the worker thread, while a queued call runs: whether it has kept someone waiting for the
    // engine (a synchronous caller, the destructor) for the wait limit or longer.
    bool QueuedCallOverdue();

    // Marks a caller that waits for the engine while it is busy, for as long as it exists.
    class WaitingCaller
    {
    public:
        explicit WaitingCaller(zpCScriptEngineAsyncThread& engine);
        ~WaitingCaller();
        WaitingCaller(const WaitingCaller&) = delete;
        WaitingCaller& operator=(const WaitingCaller&) = delete;

    private:
        zpCScriptEngineAsyncThread& m_engine;
        std::multiset<uint64_t>::iterator m_since;
    };

private:
    struct Worker;
    // Guards the worker's creation and the stop, which calls from any thread may meet.
    mutable std::mutex m_workerMutex;
    bool m_stopped = false;
    std::unique_ptr<Worker> m_worker;

    std::atomic<uint64_t> m_waitLimit{DEFAULT_ASYNC_WAIT_LIMIT_MS};
    // When the running queued call began, on the platform clock.
    std::atomic<uint64_t> m_queuedCallStart{0};
    // Since when each waiting caller waits; the count lets the check skip the lock.
    std::atomic<int> m_waitingCount{0};
    std::mutex m_waitingMutex;
    std::multiset<uint64_t> m_waitingSince;
};
