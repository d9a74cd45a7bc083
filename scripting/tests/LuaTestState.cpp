/*
 * Runs a chunk of Lua text in a state of its own and turns the outcome into one string. Run goes
 * through zpLua::RunProtected to RunChunkBody, which compiles the chunk, and on to RenderBody,
 * which calls it and joins the results.
 */
#include "LuaTestState.h"

#include "zpLuaRuntime.h"

#include <lua.hpp>

#include <stdexcept>

namespace zpLuaTest
{

namespace
{

// Stack: the chunk. Runs it and renders its results inside the protected call, so a failing
// __tostring stays a Lua error.
int RenderBody(lua_State* L)
{
    lua_call(L, 0, LUA_MULTRET);
    // Counted before the buffer starts, since the buffer may put values of its own on the stack
    // above the results.
    int count = lua_gettop(L);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (int i = 1; i <= count; ++i)
    {
        if (i > 1)
            luaL_addstring(&buffer, ", ");
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    return 1;
}

int RunChunkBody(lua_State* L, void* context)
{
    auto* chunk = static_cast<std::string_view*>(context);
    // Mode "t" accepts source text and refuses precompiled chunks.
    if (luaL_loadbufferx(L, chunk->data(), chunk->size(), "@t", "t") != LUA_OK)
        return lua_error(L);
    return RenderBody(L);
}

} // namespace

LuaTestState::LuaTestState() : m_L(luaL_newstate())
{
    if (!m_L)
        throw std::runtime_error("no Lua state");
    luaL_openlibs(m_L);
}

LuaTestState::~LuaTestState()
{
    lua_close(m_L);
}

std::string LuaTestState::Run(std::string_view chunk)
{
    int top = lua_gettop(m_L);
    int status = zpLua::RunProtected(m_L, RunChunkBody, &chunk, 1);
    size_t length = 0;
    // Null for an error value that is neither string nor number. The text belongs to Lua, so it is
    // copied before the stack is cut back.
    const char* text = lua_tolstring(m_L, -1, &length);
    std::string result = text ? std::string(text, length) : std::string("(non-text error)");
    lua_settop(m_L, top);
    return status == LUA_OK ? result : "error: " + result;
}

} // namespace zpLuaTest
