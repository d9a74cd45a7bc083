// The metamethods of the instances of bound classes: member and item lookups through the class and
// its bases, assignments, the end of an owned object, and the metamethods a class takes from its
// bases.

#include "zpLuaBindingShared.h"

namespace zpLua::binding
{

namespace
{

// Runs `search` on each base of the metatable at `mt` in turn, until one succeeds. A search that
// succeeds leaves `results` values on top; they stay and the walk's own values go.
bool SearchBases(lua_State* L, int mt, bool (*search)(lua_State*, int), int results)
{
    RawGetField(L, mt, ".bases");
    if (lua_istable(L, -1))
    {
        const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, -1));
        for (lua_Integer i = 1; i <= count; ++i)
        {
            lua_rawgeti(L, -1, i);
            if (lua_istable(L, -1) && search(L, -1))
            {
                lua_remove(L, -1 - results); // the base
                lua_remove(L, -1 - results); // the list of bases
                return true;
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return false;
}

bool GetItem(lua_State* L, int mt)
{
    mt = lua_absindex(L, mt);
    RawGetField(L, mt, "__getitem");
    if (lua_isfunction(L, -1))
    {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_call(L, 2, 1);
        return true;
    }
    lua_pop(L, 1);
    return SearchBases(L, mt, GetItem, 1);
}

// Object (1), key (2), value (3): ".set" of the class, then its "__setitem", then each base.
bool SetMember(lua_State* L, int mt)
{
    mt = lua_absindex(L, mt);
    RawGetField(L, mt, ".set");
    if (lua_istable(L, -1))
    {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (lua_iscfunction(L, -1))
        {
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 3);
            lua_call(L, 2, 0);
            lua_pop(L, 1);
            return true;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    RawGetField(L, mt, "__setitem");
    if (lua_isfunction(L, -1))
    {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_call(L, 3, 0);
        return true;
    }
    lua_pop(L, 1);
    return SearchBases(L, mt, SetMember, 0);
}

// Finds a real (non-forwarding) metamethod under the name at `name` in the bases of `mt`.
bool FindBaseMetamethod(lua_State* L, int mt, int name)
{
    mt = lua_absindex(L, mt);
    RawGetField(L, mt, ".bases");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return false;
    }
    lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, -1));
    for (lua_Integer i = 1; i <= count; ++i)
    {
        lua_rawgeti(L, -1, i);
        if (lua_istable(L, -1))
        {
            lua_pushvalue(L, name);
            lua_rawget(L, -2);
            if (!lua_isnil(L, -1) && lua_tocfunction(L, -1) != MetamethodForwarder)
            {
                lua_remove(L, -2);
                lua_remove(L, -2);
                return true;
            }
            lua_pop(L, 1);
            if (FindBaseMetamethod(L, -1, name))
            {
                lua_remove(L, -2);
                lua_remove(L, -2);
                return true;
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return false;
}

} // namespace

// Looks the key (index 2) up in ".get" and ".fn" of the metatable, then of its bases, depth first.
bool GetMember(lua_State* L, int mt)
{
    mt = lua_absindex(L, mt);
    RawGetField(L, mt, ".get");
    if (lua_istable(L, -1))
    {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (lua_iscfunction(L, -1))
        {
            lua_remove(L, -2);
            lua_pushvalue(L, 1);
            lua_call(L, 1, 1);
            return true;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    RawGetField(L, mt, ".fn");
    if (lua_istable(L, -1))
    {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (lua_isfunction(L, -1))
        {
            lua_remove(L, -2);
            return true;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return SearchBases(L, mt, GetMember, 1);
}

// The lookup behind the class's method table: the key (2) is no method, so the accessors and
// items of the class and its bases (metatable in upvalue 2) are asked, in the member lookup's
// order, for the value at 1. The method table itself is upvalue 1.
int MemberIndex(lua_State* L)
{
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(2));
    if (GetMember(L, 3) || GetItem(L, 3))
        return 1;
    lua_pushnil(L);
    return 1;
}

// The __index of the instances of a class with accessors or items, which need the object: the
// method table answers a method call with one lookup, the member lookup anything else.
int InstanceIndex(lua_State* L)
{
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL)
        return 1;
    return MemberIndex(L);
}

int InstanceNewIndex(lua_State* L)
{
    lua_settop(L, 3);
    if (lua_getmetatable(L, 1) && SetMember(L, 4))
        return 0;
    return luaL_error(L, "Assignment not possible. No setter/member with this name. For custom assignments "
                         "implement __setitem method.");
}

int InstanceGc(lua_State* L)
{
    ObjectBox* box = ToObject(L, 1);
    const ClassDef* cls = box && box->type ? box->type->Class() : nullptr;
    if (box && box->owned && cls && cls->destructor)
    {
        // A script may call __gc itself and go on using the object: from now on its uses are
        // refused instead of reaching freed memory.
        void* pointer = box->pointer;
        box->owned = false;
        box->pointer = nullptr;
        cls->destructor(pointer);
    }
    return 0;
}

int InstanceDisown(lua_State* L)
{
    if (ObjectBox* box = ToObject(L, 1))
        box->owned = false;
    return 0;
}

int DefaultToString(lua_State* L)
{
    ObjectBox* box = ToObject(L, 1);
    const char* display = box && box->type ? box->type->display.c_str() : "void*";
    lua_pushfstring(L, "<userdata of type '%s' at %p>", display, box ? box->pointer : lua_touserdata(L, 1));
    return 1;
}

void* HeldPointer(lua_State* L, int index)
{
    ObjectBox* box = ToObject(L, index);
    return box ? box->pointer : lua_touserdata(L, index);
}

int DefaultEquals(lua_State* L)
{
    lua_pushboolean(L, HeldPointer(L, 1) == HeldPointer(L, 2));
    return 1;
}

int MetamethodForwarder(lua_State* L)
{
    int arguments = lua_gettop(L);
    if (!FindBaseMetamethod(L, lua_upvalueindex(2), lua_upvalueindex(1)))
        return luaL_error(L, "The metamethod proxy is set, but it failed to find actual metamethod. Memory "
                             "corruption is most likely explanation.");
    lua_insert(L, 1);
    lua_call(L, arguments, LUA_MULTRET);
    return lua_gettop(L);
}

bool AnyBaseHolds(lua_State* L, int mt, int name)
{
    mt = lua_absindex(L, mt);
    RawGetField(L, mt, ".bases");
    bool found = false;
    if (lua_istable(L, -1))
    {
        lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, -1));
        for (lua_Integer i = 1; i <= count && !found; ++i)
        {
            lua_rawgeti(L, -1, i);
            lua_pushvalue(L, name);
            lua_rawget(L, -2);
            found = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (!found)
                found = AnyBaseHolds(L, -1, name);
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return found;
}

} // namespace zpLua::binding
