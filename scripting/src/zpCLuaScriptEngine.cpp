#include "zpCLuaScriptEngine.h"

#include "zpLuaRuntime.h"
#include "zpLuaZephlon.h"
#include "zpScriptEngineFactory.h"

#include "platform/clock.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace
{

const char* StatusText(int status, std::string& scratch)
{
    switch (status)
    {
    case LUA_YIELD:
        return "unexpected yield";
    case LUA_ERRRUN:
        return "run-time error";
    case LUA_ERRSYNTAX:
        return "syntax error";
    case LUA_ERRMEM:
        return "out of memory";
    case LUA_ERRGCMM:
        return "garbage collection error";
    case LUA_ERRERR:
        return "error while running the error handler";
    default:
        scratch = "unknown Lua error " + std::to_string(status);
        return scratch.c_str();
    }
}

// The engine takes text chunks only: the interpreter does not check a binary chunk, and a
// damaged one corrupts its memory. Each base function that loads code calls the library's own
// with the mode forced to text; dofile and the searcher of Lua modules load through the same mode.
int LoadTextOnly(lua_State* L, int modeArgument)
{
    lua_settop(L, std::max(lua_gettop(L), modeArgument));
    lua_pushliteral(L, "t");
    lua_replace(L, modeArgument);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int LoadText(lua_State* L)
{
    return LoadTextOnly(L, 3); // load(chunk, chunkname, mode, env)
}

int LoadFileText(lua_State* L)
{
    return LoadTextOnly(L, 2); // loadfile(filename, mode, env)
}

int DoFileContinued(lua_State* L, int, lua_KContext)
{
    return lua_gettop(L) - 1;
}

int DoFileText(lua_State* L)
{
    const char* name = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (luaL_loadfilex(L, name, "t") != LUA_OK)
        return lua_error(L);
    lua_callk(L, 0, LUA_MULTRET, 0, DoFileContinued);
    return DoFileContinued(L, LUA_OK, 0);
}

// The searcher of Lua modules along package.path, loading text only; the package table is its
// upvalue.
int SearchLuaText(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_getfield(L, lua_upvalueindex(1), "searchpath");
    lua_pushvalue(L, 1);
    if (lua_getfield(L, lua_upvalueindex(1), "path") != LUA_TSTRING)
        return luaL_error(L, "'package.path' must be a string");
    lua_call(L, 2, 2);
    if (lua_isnil(L, -2))
        return 1; // why the module is not there
    lua_pop(L, 1);
    const char* file = lua_tostring(L, -1);
    if (luaL_loadfilex(L, file, "t") != LUA_OK)
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, file,
                          lua_tostring(L, -1));
    lua_pushvalue(L, -2);
    return 2;
}

void ReplaceWithTextOnly(lua_State* L, const char* name, lua_CFunction textOnly)
{
    lua_getglobal(L, name);
    lua_pushcclosure(L, textOnly, 1);
    lua_setglobal(L, name);
}

void LoadTextChunksOnly(lua_State* L)
{
    ReplaceWithTextOnly(L, "load", LoadText);
    ReplaceWithTextOnly(L, "loadfile", LoadFileText);
    lua_pushcfunction(L, DoFileText);
    lua_setglobal(L, "dofile");
    // The second searcher is the one of Lua files; the others find preloaded and native modules.
    lua_getglobal(L, LUA_LOADLIBNAME);
    lua_getfield(L, -1, "searchers");
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, SearchLuaText, 1);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);
}

// Opening the libraries and the module allocates, so it runs protected.
int OpenStateBody(lua_State* L, void*)
{
    static const luaL_Reg kLibraries[] = {
        {"_G", luaopen_base},
        {LUA_LOADLIBNAME, luaopen_package},
        {LUA_COLIBNAME, luaopen_coroutine},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_IOLIBNAME, luaopen_io},
        {LUA_OSLIBNAME, luaopen_os},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math},
        {LUA_UTF8LIBNAME, luaopen_utf8},
        {LUA_DBLIBNAME, luaopen_debug},
        {LUA_BITLIBNAME, luaopen_bit32},
    };
    for (const luaL_Reg& library : kLibraries)
    {
        luaL_requiref(L, library.name, library.func, 1);
        lua_pop(L, 1);
    }
    LoadTextChunksOnly(L);
    return luaopen_Zephlon(L);
}

struct GlobalLookup
{
    const std::string* name;
};

int LookupGlobalBody(lua_State* L, void* context)
{
    auto* lookup = static_cast<GlobalLookup*>(context);
    lua_pushglobaltable(L);
    lua_pushlstring(L, lookup->name->data(), lookup->name->size());
    // As a script reading the global would: metamethods of the global table included.
    lua_gettable(L, -2);
    return 1;
}

struct GlobalBinding
{
    const std::string* name;
    void* object;
    zpLua::BoundType* type;
};

int BindGlobalBody(lua_State* L, void* context)
{
    auto* binding = static_cast<GlobalBinding*>(context);
    zpLua::PushObjectRaw(L, binding->object, binding->type, false);
    lua_setglobal(L, binding->name->c_str());
    return 0;
}

struct PushedArgument
{
    const ScriptValue* value;
    zpLua::BoundType* type; // buffers only
    void* pointer;          // buffers only
    bool owned;             // the script gets its own handle
};

struct PushArguments
{
    std::vector<PushedArgument>* arguments;
    size_t transferred; // owned handles whose box now holds them
};

int PushArgumentsBody(lua_State* L, void* context)
{
    auto* push = static_cast<PushArguments*>(context);
    luaL_checkstack(L, static_cast<int>(push->arguments->size()), "too many arguments");
    for (PushedArgument& argument : *push->arguments)
    {
        switch (argument.value->index())
        {
        case 0:
        {
            const std::string& text = std::get<0>(*argument.value);
            lua_pushlstring(L, text.data(), text.size());
            break;
        }
        case 1:
            lua_pushboolean(L, std::get<1>(*argument.value));
            break;
        case 2:
            lua_pushinteger(L, std::get<2>(*argument.value));
            break;
        default:
            zpLua::PushObjectRaw(L, argument.pointer, argument.type, argument.owned);
            if (argument.owned)
                ++push->transferred;
            break;
        }
    }
    return static_cast<int>(push->arguments->size());
}

int CollectBody(lua_State* L, void*)
{
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

int NumberToTextBody(lua_State* L, void* context)
{
    lua_pushnumber(L, *static_cast<lua_Number*>(context));
    lua_tolstring(L, -1, nullptr);
    return 1;
}

// Puts the stack back to the height it had when the call began, whatever the outcome.
class StackHeightGuard
{
public:
    explicit StackHeightGuard(lua_State* L) : m_L(L), m_top(lua_gettop(L)) {}
    ~StackHeightGuard() { lua_settop(m_L, m_top); }
    int Height() const { return m_top; }

private:
    lua_State* m_L;
    int m_top;
};

// Lua instructions between two looks at whether a queued call must stop.
constexpr int kStopCheckInterval = 1000;
// Lua instructions between two looks at how long a synchronous call runs: about a millisecond.
constexpr int kLongCallCheckInterval = 10000;
// A pause this long between two looks means the script sat in a function of the host (its own
// message box, a slow device call) rather than in a loop of its own: its time starts again.
constexpr uint64_t kHostPauseMs = 1000;

std::string FormatNumber(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

zpCLuaScriptEngine::zpCLuaScriptEngine(zpCTavrel* context) : zpCScriptEngineAsyncThread(context)
{
    m_L = luaL_newstate();
    if (!m_L)
        throw std::runtime_error("Lua initialization failed.");
    // Every coroutine copies this from the main thread, so the stop hook finds its engine there too.
    *static_cast<zpCLuaScriptEngine**>(lua_getextraspace(m_L)) = this;
    // The global table and the module table stay on the stack for the life of the state. Nothing
    // the libraries and the module make while they open is garbage, so collecting meanwhile would
    // only walk them over and over.
    lua_gc(m_L, LUA_GCSTOP, 0);
    int status = zpLua::RunProtected(m_L, OpenStateBody, nullptr, 2);
    lua_gc(m_L, LUA_GCRESTART, 0);
    if (status != LUA_OK)
    {
        std::string message =
            lua_type(m_L, -1) == LUA_TSTRING ? lua_tostring(m_L, -1) : "Lua initialization failed.";
        lua_close(m_L);
        m_L = nullptr;
        throw std::runtime_error(message);
    }
    try
    {
        m_bufferType = zpLua::FindSwigType(m_L, zpZephlon::kBufferType.display);
    }
    catch (...)
    {
        lua_close(m_L);
        m_L = nullptr;
        throw;
    }
}

zpCLuaScriptEngine::~zpCLuaScriptEngine()
{
    StopWorker();
    if (m_L)
        lua_close(m_L);
}

std::unique_ptr<zpCLuaBufferArgumentHandler> zpCLuaScriptEngine::CreateArgumentHandler()
{
    return nullptr;
}

void zpCLuaScriptEngine::ThrowLuaError(int status, const std::string& context)
{
    if (status == LUA_OK)
        return;
    std::string scratch;
    std::string message = context + ": " + StatusText(status, scratch);
    int type = lua_type(m_L, -1);
    if (type == LUA_TSTRING)
    {
        size_t length = 0;
        const char* text = lua_tolstring(m_L, -1, &length);
        message += " (" + std::string(text, length) + ")";
    }
    else if (type == LUA_TNUMBER)
    {
        lua_Number number = lua_tonumber(m_L, -1);
        if (lua_isinteger(m_L, -1))
        {
            message += " (" + std::to_string(lua_tointeger(m_L, -1)) + ")";
        }
        else if (zpLua::RunProtected(m_L, NumberToTextBody, &number, 1) == LUA_OK)
        {
            message += " (" + std::string(lua_tostring(m_L, -1)) + ")";
            lua_pop(m_L, 1);
        }
        else
        {
            lua_pop(m_L, 1);
        }
    }
    lua_pop(m_L, 1);
    throw std::runtime_error(message);
}

// One synchronous call on the engine's state: refused while the engine asks its stop question,
// and watched for its length when it is the outermost call of a thread that is not the worker.
class zpCLuaScriptEngine::SynchronousCall
{
public:
    SynchronousCall(zpCLuaScriptEngine& engine, const std::string& script) : m_engine(engine)
    {
        if (m_engine.m_asking)
            throw std::runtime_error("Running \"" + script +
                                     "\" failed: another script of this panel file waits for an answer");
        if (m_engine.m_queuedCallRunning)
            return;
        m_counted = true;
        if (m_engine.m_synchronousDepth++ > 0 || !m_engine.m_stopQuestion)
            return;
        m_engine.m_synchronousScript = &script;
        m_engine.m_synchronousSince = zpPlatform::NowMilliseconds();
        m_engine.m_lastLook = m_engine.m_synchronousSince;
        m_engine.m_stopping = false;
        lua_sethook(m_engine.m_L, AskAboutLongCall, LUA_MASKCOUNT, kLongCallCheckInterval);
        m_watching = true;
    }
    ~SynchronousCall()
    {
        if (!m_counted)
            return;
        --m_engine.m_synchronousDepth;
        if (!m_watching)
            return;
        lua_sethook(m_engine.m_L, nullptr, 0, 0);
        m_engine.m_synchronousScript = nullptr;
        m_engine.m_stopping = false;
    }
    SynchronousCall(const SynchronousCall&) = delete;
    SynchronousCall& operator=(const SynchronousCall&) = delete;

private:
    zpCLuaScriptEngine& m_engine;
    bool m_counted = false;
    bool m_watching = false;
};

void zpCLuaScriptEngine::SetStopQuestion(zpCScriptStopQuestion* question, uint64_t afterMilliseconds)
{
    const auto lock = LockState();
    m_stopQuestion = question;
    m_longCallLimit = afterMilliseconds;
}

void zpCLuaScriptEngine::AskAboutLongCall(lua_State* L, lua_Debug*)
{
    auto* engine = *static_cast<zpCLuaScriptEngine**>(lua_getextraspace(L));
    // A coroutine made during a watched call keeps the hook; it asks nothing outside one.
    if (!engine || engine->m_asking || !engine->m_synchronousScript || !engine->m_stopQuestion)
        return;
    if (!engine->m_stopping)
    {
        const uint64_t now = zpPlatform::NowMilliseconds();
        if (now - engine->m_lastLook >= kHostPauseMs)
            engine->m_synchronousSince = now;
        engine->m_lastLook = now;
        const uint64_t running = now - engine->m_synchronousSince;
        if (running < engine->m_longCallLimit)
            return;
        bool stop = true;
        engine->m_asking = true;
        try
        {
            stop = engine->m_stopQuestion->StopLongRunningScript(*engine->m_synchronousScript, running);
        }
        catch (...)
        {
        }
        engine->m_asking = false;
        if (!stop)
        {
            // The time the question was open is not the script's.
            engine->m_synchronousSince = zpPlatform::NowMilliseconds();
            engine->m_lastLook = engine->m_synchronousSince;
            return;
        }
        engine->m_stopping = true;
        engine->m_stoppedAfter = running;
        // From now on at every instruction, so a protected call of the script cannot hold it back.
        lua_sethook(L, AskAboutLongCall, LUA_MASKCOUNT, 1);
    }
    // Where the script was, as a script error gives it (level 0: the function the hook runs in).
    luaL_where(L, 0);
    lua_pushfstring(L, "stopped by the user after running for %d s",
                    static_cast<int>(std::min<uint64_t>(engine->m_stoppedAfter / 1000, INT_MAX)));
    lua_concat(L, 2);
    lua_error(L);
}

void zpCLuaScriptEngine::LoadScript(const std::string& name, const std::string& code)
{
    const auto lock = LockState();
    const SynchronousCall call(*this, name);
    StackHeightGuard guard(m_L);
    int status = luaL_loadbufferx(m_L, code.data(), code.size(), name.c_str(), "t");
    ThrowLuaError(status, "Loading script \"" + name + "\" failed");
    status = lua_pcall(m_L, 0, 0, 0);
    ThrowLuaError(status, "Executing script \"" + name + "\" failed");
}

void zpCLuaScriptEngine::BindGlobalObject(const std::string& name, void* object, const std::string& typeName)
{
    const auto lock = LockState();
    StackHeightGuard guard(m_L);
    GlobalBinding binding{&name, object, zpLua::FindSwigType(m_L, typeName)};
    ThrowLuaError(zpLua::RunProtected(m_L, BindGlobalBody, &binding, 0),
                  "Binding global \"" + name + "\" failed");
}

ScriptValue zpCLuaScriptEngine::ConvertResult(const std::string& name, int index, int position)
{
    int type = lua_type(m_L, index);
    if (type == LUA_TBOOLEAN)
        return ScriptValue(static_cast<bool>(lua_toboolean(m_L, index)));
    if (type == LUA_TNUMBER && lua_isinteger(m_L, index))
        return ScriptValue(static_cast<int64_t>(lua_tointeger(m_L, index)));
    int isNumber = 0;
    lua_Number number = lua_tonumberx(m_L, index, &isNumber);
    if (isNumber)
    {
        int isInteger = 0;
        // Integral values in the 64-bit range; anything else (a fraction, NaN, a value beyond the
        // range or an infinity) cannot be an integer result.
        lua_Integer integer = lua_tointegerx(m_L, index, &isInteger);
        if (isInteger)
            return ScriptValue(static_cast<int64_t>(integer));
        throw std::runtime_error("Function " + name + "() returned unsupported numeric value " +
                                 FormatNumber(number) + " as return value #" + std::to_string(position));
    }
    if (type == LUA_TSTRING)
    {
        size_t length = 0;
        const char* text = lua_tolstring(m_L, index, &length);
        return ScriptValue(std::string(text, length));
    }
    void* pointer = nullptr;
    if (zpLua::ToObject(m_L, index) && zpLua::ConvertObject(m_L, index, m_bufferType, pointer) && pointer)
        return ScriptValue(*static_cast<zpBuffer*>(pointer));
    throw std::runtime_error("Function " + name +
                             "() returned a value of unsupported type as return value #" +
                             std::to_string(position));
}

void zpCLuaScriptEngine::RunFunction(ScriptValues& results, const std::string& name, const ScriptValues& args)
{
    const auto lock = LockState();
    const SynchronousCall call(*this, name);
    StackHeightGuard guard(m_L);

    GlobalLookup lookup{&name};
    int status = zpLua::RunProtected(m_L, LookupGlobalBody, &lookup, 1);
    ThrowLuaError(status, "Running function " + name + "() failed");
    if (lua_type(m_L, -1) != LUA_TFUNCTION)
        throw std::runtime_error("Function \"" + name + "\" not found.");

    if (!lua_checkstack(m_L, static_cast<int>(args.size()) + LUA_MINSTACK))
        throw std::runtime_error("Running function " + name + "() failed: out of memory");
    std::unique_ptr<zpCLuaBufferArgumentHandler> handler = CreateArgumentHandler();
    std::vector<PushedArgument> arguments;
    arguments.reserve(args.size());
    // Buffer handles the script owns; each is handed to its Lua object once that object exists.
    std::vector<std::unique_ptr<zpBuffer>> handles;
    for (const ScriptValue& value : args)
    {
        PushedArgument argument{&value, nullptr, nullptr, false};
        if (const zpBuffer* buffer = std::get_if<zpBuffer>(&value))
        {
            if (handler)
            {
                auto [pointer, typeName] = handler->Convert(*buffer);
                argument.type = zpLua::FindSwigType(m_L, typeName);
                argument.pointer = pointer;
            }
            else
            {
                // The script may keep the buffer beyond the call: give it a handle of its own that
                // shares the storage, never a pointer into the caller's list.
                handles.push_back(std::make_unique<zpBuffer>(*buffer));
                argument.type = m_bufferType;
                argument.pointer = handles.back().get();
                argument.owned = true;
            }
        }
        arguments.push_back(argument);
    }
    PushArguments push{&arguments, 0};
    status = zpLua::RunProtected(m_L, PushArgumentsBody, &push, static_cast<int>(arguments.size()));
    for (size_t i = 0; i < push.transferred; ++i)
        handles[i].release();
    ThrowLuaError(status, "Running function " + name + "() failed");

    // Stack: function, arguments.
    status = lua_pcall(m_L, static_cast<int>(arguments.size()), LUA_MULTRET, 0);
    ThrowLuaError(status, "Running function " + name + "() failed");

    int count = lua_gettop(m_L) - guard.Height();
    ScriptValues converted(static_cast<size_t>(count));
    for (int position = count; position >= 1; --position)
    {
        converted[static_cast<size_t>(position - 1)] = ConvertResult(name, lua_gettop(m_L), position);
        lua_pop(m_L, 1);
    }

    if (m_collectAfterEachCall)
    {
        status = zpLua::RunProtected(m_L, CollectBody, nullptr, 0);
        ThrowLuaError(status, "Running function " + name + "() failed");
    }
    results = std::move(converted);
}

std::unique_lock<std::recursive_mutex> zpCLuaScriptEngine::LockState()
{
    std::unique_lock lock(m_stateMutex, std::try_to_lock);
    if (!lock.owns_lock())
    {
        WaitingCaller waiting(*this);
        lock.lock();
    }
    return lock;
}

void zpCLuaScriptEngine::StopOverdueCall(lua_State* L, lua_Debug*)
{
    auto* engine = *static_cast<zpCLuaScriptEngine**>(lua_getextraspace(L));
    if (!engine || !engine->m_queuedCallRunning || !engine->QueuedCallOverdue())
        return;
    // From now on at every instruction, so a protected call of the script cannot hold it back.
    lua_sethook(L, StopOverdueCall, LUA_MASKCOUNT, 1);
    luaL_error(L, "stopped after keeping the script engine busy for %d ms",
               static_cast<int>(std::min<uint64_t>(engine->GetAsyncWaitLimit(), INT_MAX)));
}

void zpCLuaScriptEngine::RunQueuedFunction(ScriptValues& results, const std::string& name,
                                           const ScriptValues& args)
{
    // The worker does not count as a waiting caller: it is what the others wait for.
    std::lock_guard lock(m_stateMutex);
    BeginQueuedCall();
    struct Hook
    {
        zpCLuaScriptEngine& engine;
        Hook(zpCLuaScriptEngine& owner) : engine(owner)
        {
            engine.m_queuedCallRunning = true;
            lua_sethook(engine.m_L, StopOverdueCall, LUA_MASKCOUNT, kStopCheckInterval);
        }
        ~Hook()
        {
            lua_sethook(engine.m_L, nullptr, 0, 0);
            engine.m_queuedCallRunning = false;
        }
    } hook(*this);
    RunFunction(results, name, args);
}

PerDeviceLuaScriptEngine::PerDeviceLuaScriptEngine(zpCTavrel& device) : zpCLuaScriptEngine(&device)
{
    BindGlobalObject("zpTR", &device, "zpCTavrel *");
}

PerDeviceLuaScriptEngine::~PerDeviceLuaScriptEngine()
{
    StopWorker();
}

std::unique_ptr<zpCScriptEngine> CreateLuaScriptEngine(zpCTavrel& device)
{
    return std::make_unique<PerDeviceLuaScriptEngine>(device);
}

namespace
{
// The device layer makes a device's engine through this maker (zpScriptEngineFactory.h): it is in
// place wherever the engine is linked.
[[maybe_unused]] const bool g_makerRegistered = (zpRegisterScriptEngineFactory(&CreateLuaScriptEngine), true);
} // namespace
