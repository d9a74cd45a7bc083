#include "zpFactory/httpthreads.h"

#include <exception>
#include <string>
#include <thread>
#include <utility> // before the library's asio headers, which use std::exchange unincluded
#include <vector>

#include <pplx/threadpool.h>

#include "platform/debugout.h"

namespace zpFactory::HttpThreads
{

namespace
{

// Runs the library's handlers until the pool stops. A handler that throws has lost its request
// (the library keeps no other hold on it); the thread goes on with the others' handlers.
void RunHandlers(boost::asio::io_service& service)
{
    for (;;)
    {
        try
        {
            service.run();
            return;
        }
        catch (const std::exception& e)
        {
            zpPlatform::OutputDebugText(std::string("An HTTP library handler failed: ") + e.what() + "\n");
        }
        catch (...)
        {
            zpPlatform::OutputDebugText("An HTTP library handler failed\n");
        }
    }
}

class Pool
{
public:
    Pool()
    {
        try
        {
            // A pool of no threads of its own: the work queue is all it keeps.
            crossplat::threadpool::initialize_with_threads(0);
        }
        catch (const std::exception& e)
        {
            zpPlatform::OutputDebugText(std::string("The HTTP library's handlers run on its own threads: ") +
                                        e.what() + "\n");
            return;
        }
        m_service = &crossplat::threadpool::shared_instance().service();
        for (unsigned i = 0; i < kThreadCount; ++i)
            m_threads.emplace_back(RunHandlers, std::ref(*m_service));
    }

    // At exit: the requests still under way are cancelled while the threads still run their
    // handlers, so that none is left waiting on a task the stop would drop; then the handlers
    // running finish, and the rest are dropped.
    ~Pool()
    {
        m_requests.Stop();
        if (m_service)
            m_service->stop();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    Requests& UnderWay() { return m_requests; }

private:
    boost::asio::io_service* m_service = nullptr;
    std::vector<std::thread> m_threads;
    Requests m_requests;
};

Pool& ThePool()
{
    static Pool pool;
    return pool;
}

} // namespace

void Start()
{
    ThePool();
}

void Requests::Add(pplx::task<void> ended, pplx::cancellation_token_source source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::erase_if(m_requests, [](const auto& request) { return request.first.is_done(); });
    if (!ended.is_done())
        m_requests.emplace_back(std::move(ended), std::move(source));
}

void Requests::Stop()
{
    for (;;)
    {
        std::vector<std::pair<pplx::task<void>, pplx::cancellation_token_source>> requests;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            requests.swap(m_requests);
        }
        if (requests.empty())
            return;
        for (auto& [ended, source] : requests)
        {
            // A finished request has nothing left to cancel.
            if (!ended.is_done())
                source.cancel();
            try
            {
                ended.wait();
            }
            catch (...)
            {
                // Each request reports its own failure.
            }
        }
    }
}

bool Requests::Empty()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.empty();
}

void KeepUntilExit(pplx::task<void> ended, pplx::cancellation_token_source source)
{
    ThePool().UnderWay().Add(std::move(ended), std::move(source));
}

} // namespace zpFactory::HttpThreads
