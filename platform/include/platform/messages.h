#pragma once
// Per-thread message queues and message-only windows.
//
// Every thread that touches these calls gets a queue of its own. Windows belong to the thread
// that created them, and their messages are dispatched by that thread's loop (GetMessage and
// DispatchMessage, or DispatchPendingMessages from a toolkit's loop woken by the wake hook).
// Thread timers are one-shot and come as MESSAGE_TIMER messages once nothing else is queued.
// Waiting for a timer goes through the platform clock, so a virtual clock makes it instant.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zpPlatform
{

enum MessageCode : uint32_t
{
    MESSAGE_CREATE = 0x0001,
    MESSAGE_DESTROY = 0x0002,
    MESSAGE_QUIT = 0x0012,
    MESSAGE_TIMER = 0x0113,
    MESSAGE_DEVICE_CHANGE = 0x0219,
    MESSAGE_USER = 0x0400,
};

struct WindowHandle
{
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const WindowHandle&) const = default;
};

struct ModuleHandle
{
    const void* value = nullptr;
    explicit operator bool() const { return value != nullptr; }
    bool operator==(const ModuleHandle&) const = default;
};

// What a message carries beyond its two numbers; owned by the message.
struct MessageData
{
    virtual ~MessageData() = default;
};

// The payload of MESSAGE_CREATE: what the creator handed to CreateMessageWindow.
struct WindowCreation : MessageData
{
    explicit WindowCreation(void* p) : parameter(p) {}
    void* parameter;
};

struct Message
{
    WindowHandle window; // none for a thread message
    uint32_t code = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    std::shared_ptr<const MessageData> data;
};

// The exit code a quit message carries.
inline int32_t QuitCode(const Message& message)
{
    return static_cast<int32_t>(message.wParam);
}

using WindowProcedure = intptr_t (*)(WindowHandle window, const Message& message);

struct WindowClass
{
    std::string name;
    WindowProcedure procedure = nullptr;
    ModuleHandle module;
};

// The module (program or shared library) that contains `address`; none when it cannot be told.
ModuleHandle GetModuleHandleFromAddress(const void* address);

// False (ERROR_CLASS_ALREADY_EXISTS) when a class of that name is registered already.
bool RegisterWindowClass(const WindowClass& windowClass);
// False (ERROR_CLASS_DOES_NOT_EXIST, ERROR_CLASS_HAS_WINDOWS) when it is unknown or still in use.
bool UnregisterWindowClass(const std::string& name, ModuleHandle module);

// Creates a message-only window on the calling thread. The procedure sees MESSAGE_CREATE first,
// carrying `createParameter`; answering -1 refuses the creation. An exception thrown by the
// procedure leaves no window behind and reaches the caller.
WindowHandle CreateMessageWindow(const std::string& className, void* createParameter);
// Only the owning thread destroys a window (ERROR_ACCESS_DENIED otherwise); the procedure sees
// MESSAGE_DESTROY last.
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);

// Forgets every window and window class of every thread, without calling their procedures (the
// reset seam for tests in one process: a window whose destruction failed keeps its class
// registered for as long as its thread lives).
void ClearWindowsAndClasses();

void* GetWindowUserData(WindowHandle window);
// Returns the previous value.
void* SetWindowUserData(WindowHandle window, void* data);

// What a window does with a message it does not handle itself.
intptr_t DefaultWindowProcedure(WindowHandle window, const Message& message);

// Creates the calling thread's queue if it has none yet, so others can post to it.
void EnsureMessageQueue();

// False (ERROR_INVALID_WINDOW_HANDLE) for a window that does not exist.
bool PostMessage(WindowHandle window, uint32_t code, uint64_t wParam = 0, int64_t lParam = 0,
                 std::shared_ptr<const MessageData> data = {});
// False (ERROR_INVALID_THREAD_ID) when that thread has no queue.
bool PostThreadMessage(uint32_t threadId, uint32_t code, uint64_t wParam = 0, int64_t lParam = 0,
                       std::shared_ptr<const MessageData> data = {});
// Posts a quit message with that exit code to the calling thread.
void PostQuitMessage(int32_t exitCode);

// Waits for the calling thread's next message; false when it is the quit message.
bool GetMessage(Message& message);
// Takes the next message without waiting; false when there is none.
bool PeekMessage(Message& message);
// Hands a window message to its window's procedure (on the window's own thread only).
intptr_t DispatchMessage(const Message& message);
// Dispatches everything queued for the calling thread; false when a quit message was among them
// (dispatching stops there).
bool DispatchPendingMessages();

// Runs after each message posted to the calling thread's queue, on the posting thread, so a
// toolkit loop can be asked to call DispatchPendingMessages. An empty function removes it.
void SetWakeHook(std::function<void()> hook);

// A one-shot timer of the calling thread: MESSAGE_TIMER with wParam = the timer's id, once.
uint64_t SetThreadTimer(uint32_t milliseconds);
// False when the timer has fired or was never set.
bool KillThreadTimer(uint64_t timerId);

} // namespace zpPlatform
