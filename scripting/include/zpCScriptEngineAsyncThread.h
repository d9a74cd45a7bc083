#pragma once
// Asynchronous calls for every engine kind: one worker thread per engine, started by the first
// call, runs the queued calls one at a time in arrival order and hands each outcome to its
// completion callback on the worker thread. Once stopped, the engine takes no further calls.

#include "zpCScriptEngine.h"

#include <memory>
#include <mutex>

class zpCScriptEngineAsyncThread : public zpCScriptEngine
{
public:
    explicit zpCScriptEngineAsyncThread(zpCTavrel* context);
    // Stops the worker: queued calls are dropped, a running call finishes, the thread is joined.
    ~zpCScriptEngineAsyncThread() override;

    void RunFunctionAsync(CompletionCallback callback, void* context, const std::string& name,
                          const ScriptValues& args) override;

protected:
    // Every engine class calls this first in its destructor, before anything the calls rely on is
    // torn down (its interpreter state, its virtual functions). Calling it again does nothing.
    void StopWorker();
    // Whether a worker thread exists (started and not yet stopped).
    bool HasWorker() const;

private:
    struct Worker;
    // Guards the worker's creation and the stop, which calls from any thread may meet.
    mutable std::mutex m_workerMutex;
    bool m_stopped = false;
    std::unique_ptr<Worker> m_worker;
};
