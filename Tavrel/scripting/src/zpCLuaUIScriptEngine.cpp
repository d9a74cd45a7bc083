/*
 * Extends the Lua script engine with the panel module. Construction opens the module in the base
 * engine's state, holding the state lock, then publishes the window as the global `zpUI`; the
 * argument handler turns buffers into object pointers.
 */
#include "zpCLuaUIScriptEngine.h"

#include "zpCScriptHost.h"
#include "zpLuaRuntime.h"
#include "zpLuaZephlonUI.h"
#include "zpObjectPointerArgument.h"

#include <lua.hpp>

#include <mutex>

namespace
{

class zpCLuaObjectPointerArgumentHandler : public zpCLuaBufferArgumentHandler
{
public:
    std::pair<void*, std::string> Convert(const zpBuffer& buffer) override
    {
        return ReadObjectPointerArgument(buffer);
    }
};

int OpenPanelModuleBody(lua_State* L, void*)
{
    return luaopen_ZephlonUI(L);
}

} // namespace

zpCLuaUIScriptEngine::zpCLuaUIScriptEngine(zpCTavrel* context, zpCScriptHost* window)
    : zpCLuaScriptEngine(context)
{
    std::lock_guard lock(GetStateMutex());
    lua_State* L = GetLuaState();
    const int top = lua_gettop(L);
    // As while the state opened: nothing the module makes is garbage.
    lua_gc(L, LUA_GCSTOP, 0);
    const int status = zpLua::RunProtected(L, OpenPanelModuleBody, nullptr, 0);
    lua_gc(L, LUA_GCRESTART, 0);
    // The collector runs again before this test, so a throw does not leave it stopped.
    if (status != LUA_OK)
        ThrowLuaError(status, "Opening the ZephlonUI module failed");
    lua_settop(L, top);
    BindGlobalObject("zpUI", window, "zpCDeviceWindow *");
}

zpCLuaUIScriptEngine::~zpCLuaUIScriptEngine()
{
    // Stopped before the base destructor runs, while virtual calls still reach this class.
    StopWorker();
}

std::unique_ptr<zpCLuaBufferArgumentHandler> zpCLuaUIScriptEngine::CreateArgumentHandler()
{
    return std::make_unique<zpCLuaObjectPointerArgumentHandler>();
}
