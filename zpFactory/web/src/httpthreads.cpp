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

// As many as the library would start: a download's reading waits on one of them.
constexpr unsigned kThreads = 40;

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
        for (unsigned i = 0; i < kThreads; ++i)
            m_threads.emplace_back(RunHandlers, std::ref(*m_service));
    }

    // At exit, as the library's own pool does: the handlers running finish, the rest are dropped.
    ~Pool()
    {
        if (m_service)
            m_service->stop();
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    boost::asio::io_service* m_service = nullptr;
    std::vector<std::thread> m_threads;
};

} // namespace

void Start()
{
    static Pool pool;
}

} // namespace zpFactory::HttpThreads
