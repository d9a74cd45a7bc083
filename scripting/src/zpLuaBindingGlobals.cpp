// The global functions every opened module adds: swig_type and swig_equals.

#include "zpLuaBindingShared.h"

namespace zpLua::binding
{

int SwigType(lua_State* L)
{
    lua_pushstring(L, TypeText(L, 1));
    return 1;
}

int SwigEquals(lua_State* L)
{
    if (!lua_isuserdata(L, 1) || !lua_isuserdata(L, 2))
        return 0;
    lua_pushboolean(L, HeldPointer(L, 1) == HeldPointer(L, 2));
    return 1;
}

} // namespace zpLua::binding
