#pragma once
// The threads the HTTP library runs its handlers and tasks on. The program starts them instead of
// the library, so that a failure escaping one of the library's own handlers (a reply it cannot
// take) ends that handler and not the process: the library's threads would end the process.

#include <mutex>
#include <utility>
#include <vector>

#include <pplx/pplxtasks.h>

namespace zpFactory::HttpThreads
{

// As many as the library would start: a download's reading holds one while it waits for the
// next piece.
constexpr unsigned kThreadCount = 40;

// Starts the threads once, before the library's first request or server; later calls do nothing.
// Where the library's pool was already started by then, its own threads stay, and the debug log
// says so.
void Start();

// Requests under way, each with the source that cancels it.
class Requests
{
public:
    // Keeps the request until `ended`, its last step, is done.
    void Add(pplx::task<void> ended, pplx::cancellation_token_source source);
    // Cancels the requests still under way and waits until each has ended, also those added
    // meanwhile.
    void Stop();
    // Whether none is kept: so after Stop, until the next Add.
    bool Empty();

private:
    // Requests are also started from the firmware update's worker thread.
    std::mutex m_mutex;
    std::vector<std::pair<pplx::task<void>, pplx::cancellation_token_source>> m_requests;
};

// Keeps a request of the program's until it ends. At the program's end the threads stop only once
// every request still under way has been cancelled and has ended: stopped in the middle of a
// reply, a thread would be left waiting on a task (the library waits on its own tasks inside its
// handlers, a download's reading on the next piece) that the stopped threads never run, and the
// program would never end.
void KeepUntilExit(pplx::task<void> ended, pplx::cancellation_token_source source);

} // namespace zpFactory::HttpThreads
