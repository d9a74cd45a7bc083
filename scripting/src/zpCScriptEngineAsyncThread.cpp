#include "zpCScriptEngineAsyncThread.h"

#include "platform/clock.h"
#include "zpLog.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace
{

struct ScriptAsyncRequest
{
    zpCScriptEngine::CompletionCallback callback;
    void* context;
    std::string name;
    ScriptValues args; // texts copied, buffers shared
};

} // namespace

struct zpCScriptEngineAsyncThread::Worker
{
    explicit Worker(zpCScriptEngineAsyncThread& owner) : engine(owner) {}

    void Execute(const ScriptAsyncRequest& request)
    {
        ScriptValues results;
        std::string error;
        engine.BeginQueuedCall();
        try
        {
            engine.RunQueuedFunction(results, request.name, request.args);
        }
        catch (const std::exception& e)
        {
            results.clear();
            error = e.what();
        }
        catch (...)
        {
            results.clear();
            error = "unknown exception";
        }
        if (request.callback)
            request.callback(request.context, error, results);
    }

    void Loop()
    {
        for (;;)
        {
            try
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stop || !queue.empty(); });
                if (stop)
                    return;
                ScriptAsyncRequest request = std::move(queue.front());
                queue.pop_front();
                lock.unlock();
                Execute(request);
            }
            catch (const std::exception& e)
            {
                LogMessage(ZP_LOG_WARNING, "Unexpected exception in async scripting thread: %s", e.what());
            }
            catch (...)
            {
                LogMessage(ZP_LOG_WARNING, "Unexpected exception in async scripting thread: %s",
                           "unknown exception");
            }
        }
    }

    zpCScriptEngineAsyncThread& engine;
    std::deque<ScriptAsyncRequest> queue;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};

zpCScriptEngineAsyncThread::zpCScriptEngineAsyncThread(zpCTavrel* context) : zpCScriptEngine(context) {}

zpCScriptEngineAsyncThread::~zpCScriptEngineAsyncThread()
{
    StopWorker();
}

void zpCScriptEngineAsyncThread::RunFunctionAsync(CompletionCallback callback, void* context,
                                                  const std::string& name, const ScriptValues& args)
{
    std::lock_guard engineLock(m_workerMutex);
    // Once the engine has begun to go, it takes no further requests: a new worker would run
    // them against what the engine is tearing down.
    if (m_stopped)
        return;
    if (!m_worker)
    {
        auto worker = std::make_unique<Worker>(*this);
        // std::system_error when the thread cannot start; the engine then keeps no worker, and
        // the next call tries again.
        worker->thread = std::thread([w = worker.get()] { w->Loop(); });
        m_worker = std::move(worker);
    }
    ScriptAsyncRequest request{callback, context, name, args};
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->queue.push_back(std::move(request));
    }
    m_worker->wake.notify_one();
}

bool zpCScriptEngineAsyncThread::HasWorker() const
{
    std::lock_guard engineLock(m_workerMutex);
    return m_worker != nullptr;
}

void zpCScriptEngineAsyncThread::StopWorker()
{
    std::unique_ptr<Worker> worker;
    {
        std::lock_guard engineLock(m_workerMutex);
        m_stopped = true;
        worker = std::move(m_worker);
    }
    if (!worker)
        return;
    {
        std::lock_guard lock(worker->mutex);
        worker->stop = true;
    }
    worker->wake.notify_all();
    // A running call that will not end is stopped once it has kept this wait too long.
    WaitingCaller waiting(*this);
    // Joined without the engine's lock: a callback still running may make another call, which
    // is then refused instead of waiting for this join.
    if (worker->thread.joinable())
        worker->thread.join();
}

void zpCScriptEngineAsyncThread::RunQueuedFunction(ScriptValues& results, const std::string& name,
                                                   const ScriptValues& args)
{
    RunFunction(results, name, args);
}

void zpCScriptEngineAsyncThread::BeginQueuedCall()
{
    m_queuedCallStart = zpPlatform::NowMilliseconds();
}

bool zpCScriptEngineAsyncThread::QueuedCallOverdue()
{
    const uint64_t limit = m_waitLimit;
    if (limit == 0 || m_waitingCount == 0)
        return false;
    uint64_t since = 0;
    {
        std::lock_guard lock(m_waitingMutex);
        if (m_waitingSince.empty())
            return false;
        since = *m_waitingSince.begin();
    }
    // A caller that waited through earlier calls counts only the time this call kept it waiting.
    since = std::max(since, m_queuedCallStart.load());
    const uint64_t now = zpPlatform::NowMilliseconds();
    return now >= since && now - since >= limit;
}

zpCScriptEngineAsyncThread::WaitingCaller::WaitingCaller(zpCScriptEngineAsyncThread& engine)
    : m_engine(engine)
{
    std::lock_guard lock(m_engine.m_waitingMutex);
    m_since = m_engine.m_waitingSince.insert(zpPlatform::NowMilliseconds());
    ++m_engine.m_waitingCount;
}

zpCScriptEngineAsyncThread::WaitingCaller::~WaitingCaller()
{
    std::lock_guard lock(m_engine.m_waitingMutex);
    m_engine.m_waitingSince.erase(m_since);
    --m_engine.m_waitingCount;
}
