// The metamethods of the namespace tables: reads and writes of their accessors, the constants
// that refuse assignment, and the call of a class's table that makes an instance.

#include "zpLuaBindingShared.h"

namespace zpLua::binding
{

// The namespace operations are metamethods of the namespace's table, but a script can also call
// them directly with any value in the table's place.
int NamespaceIndex(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    if (!lua_getmetatable(L, 1))
        return 0;
    RawGetField(L, 3, ".get");
    if (lua_istable(L, -1))
    {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (lua_iscfunction(L, -1))
        {
            lua_call(L, 0, 1);
            return 1;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    RawGetField(L, 3, ".fn");
    if (lua_istable(L, -1))
    {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (lua_isfunction(L, -1))
            return 1;
    }
    lua_pushnil(L);
    return 1;
}

int NamespaceNewIndex(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 3);
    if (lua_getmetatable(L, 1))
    {
        RawGetField(L, 4, ".set");
        if (lua_istable(L, -1))
        {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (lua_iscfunction(L, -1))
            {
                lua_pushvalue(L, 3);
                lua_call(L, 1, 0);
                return 0;
            }
        }
    }
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

int ImmutableSetter(lua_State* L)
{
    return luaL_error(L, "This variable is immutable");
}

int ClassCall(lua_State* L)
{
    // The class table, which a call of the table passes first (a direct call may pass nothing).
    luaL_checkany(L, 1);
    lua_remove(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

} // namespace zpLua::binding
