#include "zpCScriptEngineAsyncThread.h"

#include "zpLog.h"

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

    void Execute(zpCScriptEngine& engine) const
    {
        ScriptValues results;
        std::string error;
        try
        {
            engine.RunFunction(results, name, args);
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
        if (callback)
            callback(context, error, results);
    }
};

} // namespace

struct zpCScriptEngineAsyncThread::Worker
{
    explicit Worker(zpCScriptEngine& owner) : engine(owner) {}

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
                request.Execute(engine);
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

    zpCScriptEngine& engine;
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
    if (!m_worker)
    {
        auto worker = std::make_unique<Worker>(*this);
        // std::system_error when the thread cannot start; the engine then keeps no worker.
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

void zpCScriptEngineAsyncThread::StopWorker()
{
    if (!m_worker)
        return;
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->stop = true;
    }
    m_worker->wake.notify_all();
    if (m_worker->thread.joinable())
        m_worker->thread.join();
    m_worker.reset();
}
