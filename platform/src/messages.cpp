/*
 * Implements window classes, message-only windows, per-thread message queues and one-shot timers
 * on top of one locked registry. Posting finds the target thread's queue, appends the message and
 * wakes the thread, which takes it with GetMessage or PeekMessage and hands it to DispatchMessage
 * to run the window's procedure. A queue comes into being when its thread first needs one and goes
 * away with the thread. Window procedures and wake hooks run with the registry unlocked, because
 * they may call back into these functions and the mutex is not recursive.
 */
#include "platform/messages.h"

#include "platform/clock.h"
#include "platform/faults.h"
#include "platform/lasterror.h"
#include "platform/system.h"

#include <dlfcn.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace zpPlatform
{

namespace
{

struct ThreadTimer
{
    uint64_t id;
    uint64_t due;
};

// Guarded by the registry's mutex, which is also the mutex that waits on wake release.
struct Queue
{
    std::condition_variable wake;
    std::deque<Message> posted;
    std::vector<ThreadTimer> timers;
    std::function<void()> wakeHook;
};

struct WindowRecord
{
    WindowProcedure procedure;
    std::string className;
    // The creating thread: messages posted to the window go to its queue, and no other thread may
    // dispatch to the window or destroy it.
    uint32_t thread;
    void* userData = nullptr;
};

// One registry for all threads. Leaked on purpose: threads may still post while static objects
// are destroyed at exit.
struct Registry
{
    std::mutex mutex;
    std::map<uint32_t, std::shared_ptr<Queue>> queues;
    std::map<std::string, WindowClass> classes;
    std::map<uint64_t, WindowRecord> windows;
    uint64_t nextWindow = 1;
    uint64_t nextTimer = 1;
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

// Removes the thread's queue and its windows when the thread ends.
struct QueueOwner
{
    // Stays 0 until the thread gets a queue, so threads without one skip the cleanup and its lock.
    uint32_t thread = 0;
    ~QueueOwner()
    {
        if (!thread)
            return;
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        r.queues.erase(thread);
        std::erase_if(r.windows, [&](const auto& entry) { return entry.second.thread == thread; });
    }
};

thread_local QueueOwner t_queueOwner;

// The caller holds the registry mutex. Creating the queue also arms t_queueOwner, without which
// the entry and the thread's windows would outlive the thread.
std::shared_ptr<Queue> QueueOfThisThreadLocked(Registry& r)
{
    const uint32_t self = CurrentThreadId();
    auto& queue = r.queues[self];
    if (!queue)
    {
        queue = std::make_shared<Queue>();
        t_queueOwner.thread = self;
    }
    return queue;
}

std::shared_ptr<Queue> QueueOfThisThread()
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return QueueOfThisThreadLocked(r);
}

bool PostToThread(uint32_t thread, Message message)
{
    Registry& r = TheRegistry();
    // Copied under the lock and called after it is released, so the hook may use the message
    // functions. It runs on the posting thread, not on the one that owns the queue.
    std::function<void()> hook;
    {
        std::lock_guard lock(r.mutex);
        const auto it = r.queues.find(thread);
        if (it == r.queues.end())
        {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return false;
        }
        it->second->posted.push_back(std::move(message));
        it->second->wake.notify_all();
        hook = it->second->wakeHook;
    }
    if (hook)
        hook();
    return true;
}

// The next message if one is ready now: posted messages first, then the earliest due timer.
bool TakeReadyLocked(Queue& queue, Message& message)
{
    if (!queue.posted.empty())
    {
        message = std::move(queue.posted.front());
        queue.posted.pop_front();
        return true;
    }
    if (queue.timers.empty())
        return false;
    // On equal due times min_element returns the first, so the timer set earlier goes first.
    auto earliest =
        std::min_element(queue.timers.begin(), queue.timers.end(),
                         [](const ThreadTimer& a, const ThreadTimer& b) { return a.due < b.due; });
    if (earliest->due > NowMilliseconds())
        return false;
    message = Message{};
    message.code = MESSAGE_TIMER;
    message.wParam = earliest->id;
    // A timer fires once; a repeating one has to be set again after its message arrives.
    queue.timers.erase(earliest);
    return true;
}

uint64_t EarliestDueLocked(const Queue& queue)
{
    // The largest value stands for no timer at all, though GetMessage asks only when there is one.
    uint64_t due = UINT64_MAX;
    for (const ThreadTimer& timer : queue.timers)
        due = std::min(due, timer.due);
    return due;
}

} // namespace

ModuleHandle GetModuleHandleFromAddress(const void* address)
{
    if (ConsumeCallFailure(PlatformCall::GetModuleHandle))
        return {};
    // The dynamic linker finds the loaded module that contains the address, and the module's base
    // address serves as its handle.
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fbase)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return {};
    }
    return ModuleHandle{info.dli_fbase};
}

bool RegisterWindowClass(const WindowClass& windowClass)
{
    if (ConsumeCallFailure(PlatformCall::RegisterWindowClass))
        return false;
    if (windowClass.name.empty() || !windowClass.procedure)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // emplace leaves an existing entry alone, so a second registration under the same name fails
    // and the first class stays in force.
    if (!r.classes.emplace(windowClass.name, windowClass).second)
    {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return false;
    }
    return true;
}

bool UnregisterWindowClass(const std::string& name, ModuleHandle module)
{
    if (ConsumeCallFailure(PlatformCall::UnregisterWindowClass))
        return false;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const auto it = r.classes.find(name);
    // A class registered by another module is reported as missing, so one module cannot remove the
    // class of another.
    if (it == r.classes.end() || it->second.module != module)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return false;
    }
    for (const auto& [handle, window] : r.windows)
    {
        if (window.className == name)
        {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return false;
        }
    }
    r.classes.erase(it);
    return true;
}

WindowHandle CreateMessageWindow(const std::string& className, void* createParameter)
{
    if (ConsumeCallFailure(PlatformCall::CreateWindow))
        return {};
    Registry& r = TheRegistry();
    WindowHandle handle;
    WindowProcedure procedure;
    {
        std::lock_guard lock(r.mutex);
        const auto it = r.classes.find(className);
        if (it == r.classes.end())
        {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return {};
        }
        // Posts to the window need a queue on this thread, so it has to exist before the handle
        // becomes known to others.
        QueueOfThisThreadLocked(r);
        procedure = it->second.procedure;
        handle = WindowHandle{r.nextWindow++};
        // Entered before the procedure sees MESSAGE_CREATE, so the procedure can already store
        // user data or post to its own handle. The record keeps its own copy of the procedure.
        r.windows.emplace(handle.value, WindowRecord{procedure, className, CurrentThreadId()});
    }
    // Undoes the registration when the procedure throws or refuses, so no handle to a half-made
    // window stays valid.
    auto forget = [&]
    {
        std::lock_guard lock(r.mutex);
        r.windows.erase(handle.value);
    };
    Message create;
    create.window = handle;
    create.code = MESSAGE_CREATE;
    create.data = std::make_shared<WindowCreation>(createParameter);
    intptr_t answer;
    try
    {
        answer = procedure(handle, create);
    }
    catch (...)
    {
        forget();
        throw;
    }
    // An answer of -1 to MESSAGE_CREATE refuses the window; other values let it stand.
    if (answer == -1)
    {
        forget();
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return {};
    }
    return handle;
}

namespace
{

// The window's record, or null with the last error set when no window has the handle.
WindowRecord* FindWindowLocked(Registry& r, WindowHandle window)
{
    const auto it = r.windows.find(window.value);
    if (it == r.windows.end())
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Points into the map, so it may be used only while the caller still holds the lock;
    // afterwards another thread could erase the record.
    return &it->second;
}

} // namespace

bool DestroyWindow(WindowHandle window)
{
    if (ConsumeCallFailure(PlatformCall::DestroyWindow))
        return false;
    Registry& r = TheRegistry();
    WindowProcedure procedure;
    {
        std::lock_guard lock(r.mutex);
        const WindowRecord* record = FindWindowLocked(r, window);
        if (!record)
            return false;
        if (record->thread != CurrentThreadId())
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        procedure = record->procedure;
    }
    Message destroy;
    destroy.window = window;
    destroy.code = MESSAGE_DESTROY;
    // The record is still present here, so the procedure can read its user data during
    // MESSAGE_DESTROY. It is erased only afterwards, and messages still queued for the window are
    // then dropped by DispatchMessage.
    procedure(window, destroy);
    std::lock_guard lock(r.mutex);
    r.windows.erase(window.value);
    return true;
}

bool IsWindow(WindowHandle window)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.windows.count(window.value) != 0;
}

// Drops the records without sending MESSAGE_DESTROY. Queues and the handle counter stay, so old
// handles are not given out again.
void ClearWindowsAndClasses()
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.windows.clear();
    r.classes.clear();
}

void* GetWindowUserData(WindowHandle window)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const WindowRecord* record = FindWindowLocked(r, window);
    // Null can also mean that no data was set; only an unknown window sets the last error.
    return record ? record->userData : nullptr;
}

void* SetWindowUserData(WindowHandle window, void* data)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    WindowRecord* record = FindWindowLocked(r, window);
    if (!record)
        return nullptr;
    return std::exchange(record->userData, data);
}

intptr_t DefaultWindowProcedure(WindowHandle, const Message&)
{
    return 0;
}

void EnsureMessageQueue()
{
    QueueOfThisThread();
}

// The lock is released between finding the thread and posting to it. If the thread ends in
// between, PostToThread fails with ERROR_INVALID_THREAD_ID.
bool PostMessage(WindowHandle window, uint32_t code, uint64_t wParam, int64_t lParam,
                 std::shared_ptr<const MessageData> data)
{
    uint32_t thread;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        const WindowRecord* record = FindWindowLocked(r, window);
        if (!record)
            return false;
        thread = record->thread;
    }
    return PostToThread(thread, Message{window, code, wParam, lParam, std::move(data)});
}

bool PostThreadMessage(uint32_t threadId, uint32_t code, uint64_t wParam, int64_t lParam,
                       std::shared_ptr<const MessageData> data)
{
    return PostToThread(threadId, Message{WindowHandle{}, code, wParam, lParam, std::move(data)});
}

void PostQuitMessage(int32_t exitCode)
{
    // Without a queue the post below would fail and the quit would be lost. It joins the end of
    // the queue, so messages posted earlier are handled first.
    EnsureMessageQueue();
    PostThreadMessage(CurrentThreadId(), MESSAGE_QUIT, static_cast<uint32_t>(exitCode));
}

// Blocks until a message is ready. On MESSAGE_QUIT it returns false but still fills in the
// message, whose wParam carries the exit code.
bool GetMessage(Message& message)
{
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    std::shared_ptr<Queue> queue = QueueOfThisThreadLocked(r);
    while (!TakeReadyLocked(*queue, message))
    {
        // Timers are set by this thread only, so while it waits only posted messages can come.
        auto posted = [&] { return !queue->posted.empty(); };
        // With timers pending the wait ends at the earliest due time, and the loop then takes that
        // timer as a message.
        if (queue->timers.empty())
            queue->wake.wait(lock, posted);
        else
            GetClock().WaitUntil(queue->wake, lock, EarliestDueLocked(*queue), posted);
    }
    return message.code != MESSAGE_QUIT;
}

// Returns at once, and true means a message was taken, MESSAGE_QUIT included, so the caller has to
// check for it.
bool PeekMessage(Message& message)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return TakeReadyLocked(*QueueOfThisThreadLocked(r), message);
}

intptr_t DispatchMessage(const Message& message)
{
    WindowProcedure procedure;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        const auto it = r.windows.find(message.window.value);
        // The window may have been destroyed since the message was posted, so a missing one is
        // ignored rather than treated as an error.
        if (it == r.windows.end() || it->second.thread != CurrentThreadId())
            return 0;
        procedure = it->second.procedure;
    }
    return procedure(message.window, message);
}

bool DispatchPendingMessages()
{
    Message message;
    while (PeekMessage(message))
    {
        // The quit message is consumed and later messages stay queued, so the caller must act on
        // false; a second call would not see the quit again.
        if (message.code == MESSAGE_QUIT)
            return false;
        DispatchMessage(message);
    }
    return true;
}

// Applies to the calling thread's queue and replaces its previous hook; an empty function turns it
// off.
void SetWakeHook(std::function<void()> hook)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    QueueOfThisThreadLocked(r)->wakeHook = std::move(hook);
}

uint64_t SetThreadTimer(uint32_t milliseconds)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const uint64_t id = r.nextTimer++;
    // At time 1000 a timer of 250 ms is due at 1250, and its message comes once the thread asks
    // for messages at or after that time.
    QueueOfThisThreadLocked(r)->timers.push_back({id, NowMilliseconds() + milliseconds});
    return id;
}

// Searches the calling thread's timers only. A timer becomes a message at the moment it is taken,
// so a killed one leaves nothing in the queue; false means it has fired already or is not this
// thread's.
bool KillThreadTimer(uint64_t timerId)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto& timers = QueueOfThisThreadLocked(r)->timers;
    return std::erase_if(timers, [&](const ThreadTimer& t) { return t.id == timerId; }) != 0;
}

} // namespace zpPlatform
