#pragma once
// The Lua script engine: one interpreter state with the standard libraries and the device module.
//
// The state is used by one thread at a time: synchronous calls and the asynchronous worker take the
// engine's state lock, so a GUI call waits for a running asynchronous call instead of corrupting the
// interpreter. An asynchronous call that keeps such a caller (or the destructor) waiting beyond the
// wait limit is stopped at its next Lua instructions with a script error, also inside a protected
// call of the script's own; a C function it is blocked in cannot be stopped, nor a coroutine made
// before the call.
//
// A synchronous call (a function, or a script's top level while it loads) that runs longer than
// the long-call limit on the platform clock makes the engine ask its stop question, if it has
// one: stopped, the call fails as a script error does; let run, it is asked again one limit
// later. While the question is open the engine refuses every other call of its thread.

#include "zpCScriptEngineAsyncThread.h"
#include "zpCScriptStopQuestion.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

struct lua_State;
struct lua_Debug;
namespace zpLua
{
struct BoundType;
}

// Turns a buffer argument into the object it describes: {object pointer, script type name}.
class zpCLuaBufferArgumentHandler
{
public:
    virtual ~zpCLuaBufferArgumentHandler() = default;
    virtual std::pair<void*, std::string> Convert(const zpBuffer& buffer) = 0;
};

class zpCLuaScriptEngine : public zpCScriptEngineAsyncThread
{
public:
    static constexpr uint64_t DEFAULT_LONG_CALL_MS = 5000;

    // Throws std::runtime_error "Lua initialization failed." when no state can be made.
    explicit zpCLuaScriptEngine(zpCTavrel* context);
    ~zpCLuaScriptEngine() override;

    void LoadScript(const std::string& name, const std::string& code) override;
    void RunFunction(ScriptValues& results, const std::string& name, const ScriptValues& args) override;

    // The engine kind's buffer converter; none here.
    virtual std::unique_ptr<zpCLuaBufferArgumentHandler> CreateArgumentHandler();
    // Sets the global to the object as a non-owned object of the bound type (nil for null).
    void BindGlobalObject(const std::string& name, void* object, const std::string& typeName);
    // The question asked about long synchronous calls (not owned; null: none is asked) and the
    // time a call runs before it is asked.
    void SetStopQuestion(zpCScriptStopQuestion* question, uint64_t afterMilliseconds = DEFAULT_LONG_CALL_MS);

    // For the engine kinds built on this one and for tests: the state and its lock.
    lua_State* GetLuaState() const { return m_L; }
    std::recursive_mutex& GetStateMutex() { return m_stateMutex; }

protected:
    // Throws "<context>: <status text>" with the error value's text in parentheses, for status != 0.
    void ThrowLuaError(int status, const std::string& context);
    // Runs the queued call with a hook that stops it once it is overdue.
    void RunQueuedFunction(ScriptValues& results, const std::string& name, const ScriptValues& args) override;
    // The state lock for a synchronous caller, which counts as waiting while the state is busy.
    std::unique_lock<std::recursive_mutex> LockState();

    // Every successful call ends with a full collection, so buffers a script dropped free their
    // storage at once. Only measurements of what that costs turn it off.
    bool m_collectAfterEachCall = true;

private:
    ScriptValue ConvertResult(const std::string& name, int index, int position);
    static void StopOverdueCall(lua_State* L, lua_Debug* record);
    static void AskAboutLongCall(lua_State* L, lua_Debug* record);
    class SynchronousCall;

    std::recursive_mutex m_stateMutex;
    lua_State* m_L = nullptr;
    zpLua::BoundType* m_bufferType = nullptr;
    // Set while a queued call runs: only then may the hook stop the script.
    std::atomic<bool> m_queuedCallRunning{false};

    // The long-call watch of synchronous calls; used only by the thread that holds the state.
    zpCScriptStopQuestion* m_stopQuestion = nullptr;
    uint64_t m_longCallLimit = DEFAULT_LONG_CALL_MS;
    int m_synchronousDepth = 0;
    const std::string* m_synchronousScript = nullptr;
    uint64_t m_synchronousSince = 0;
    uint64_t m_lastLook = 0;
    uint64_t m_stoppedAfter = 0;
    bool m_asking = false;
    bool m_stopping = false;
};

// The engine that a device implementation creates for its device: the device is the global `zpTR`.
class PerDeviceLuaScriptEngine : public zpCLuaScriptEngine
{
public:
    explicit PerDeviceLuaScriptEngine(zpCTavrel& device);
    ~PerDeviceLuaScriptEngine() override;
};

// Makes the per-device engine of a device (the device must outlive it).
std::unique_ptr<zpCScriptEngine> CreateLuaScriptEngine(zpCTavrel& device);
