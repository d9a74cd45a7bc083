// The main of the tests that need an application object but no display.

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "TestEventLoop.h"

namespace
{

std::mutex g_mutex;
std::condition_variable g_woken;
bool g_wake = false;

// Queued calls wake the application; this one wakes the waiting test instead.
class TestApp : public wxAppConsole
{
public:
    void WakeUpIdle() override
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_wake = true;
        g_woken.notify_all();
    }
};

} // namespace

namespace TestEventLoop
{

void RunPending()
{
    wxAppConsole::GetInstance()->ProcessPendingEvents();
}

std::shared_ptr<zpFactory::ResultPoster> Poster()
{
    // As the program's: what comes once the application is gone (the requests cancelled at the
    // program's end) is dropped.
    class AppPoster : public zpFactory::ResultPoster
    {
    public:
        void Post(std::function<void()> call) override
        {
            if (wxAppConsole* app = wxAppConsole::GetInstance())
                app->CallAfter(std::move(call));
        }
    };
    return std::make_shared<AppPoster>();
}

bool RunUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_wake = false;
        }
        RunPending();
        if (predicate())
            return true;
        std::unique_lock<std::mutex> lock(g_mutex);
        if (!g_woken.wait_until(lock, deadline, [] { return g_wake; }))
            break;
    }
    RunPending();
    return predicate();
}

} // namespace TestEventLoop

// What the sanitizers report inside the HTTP library itself, read by them at start-up. Its
// thread pool outlives main(), so tasks it still holds at exit look leaked; and its task library
// destroys a cancellation token's condition variable on a pool thread while the cancelling thread
// may still be inside the broadcast.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libcpprest.so\n";
}
extern "C" const char* __tsan_default_suppressions()
{
    return "race:pplx::details::event_impl\n";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxAppConsole::SetInstance(new TestApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv))
        return 1;
    // Warnings go to standard error; tests that look at them set their own log target.
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
