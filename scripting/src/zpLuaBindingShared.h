#pragma once
// What the files of the Lua binding share (zpLuaBinding*.cpp), private to the scripting library:
// the pushes of names, and the functions one file's part installs or calls from another's. The
// parts: the instances' metamethods (zpLuaBindingInstances.cpp), the namespace tables'
// (zpLuaBindingNamespaces.cpp), the global functions every module adds (zpLuaBindingGlobals.cpp),
// the registration of a module's namespaces and classes (zpLuaBindingRegistration.cpp), the
// arguments of a bound call (zpLuaBindingArgs.cpp), and the entry points of the calls and of a
// module's opening (zpLuaBindingEntryPoints.cpp).

#include "zpLuaBinding.h"

#include <lua.hpp>

#include <cstddef>
#include <cstring>

namespace zpLua::binding
{

// Names go to Lua with their lengths: a string pushed without one is first looked up in Lua's
// string cache by strcmp, which costs more than the lookup it saves, most of all under the
// fuzzer's comparison hooks. Every method call looks up a few of these names, and opening a state
// stores thousands.
template <size_t N> void PushLiteral(lua_State* L, const char (&name)[N])
{
    lua_pushlstring(L, name, N - 1);
}

inline void PushName(lua_State* L, const char* name)
{
    lua_pushlstring(L, name, std::strlen(name));
}

template <size_t N> void RawGetField(lua_State* L, int table, const char (&name)[N])
{
    table = lua_absindex(L, table);
    PushLiteral(L, name);
    lua_rawget(L, table);
}

// The instances' metamethods and lookups (zpLuaBindingInstances.cpp).
// Looks the key (index 2) up in ".get" and ".fn" of the metatable at `mt`, then of its bases.
bool GetMember(lua_State* L, int mt);
int MemberIndex(lua_State* L);
int InstanceIndex(lua_State* L);
int InstanceNewIndex(lua_State* L);
int InstanceGc(lua_State* L);
int InstanceDisown(lua_State* L);
int DefaultToString(lua_State* L);
// The object the userdata at `index` stands for: a bound object's pointer, else the userdata.
void* HeldPointer(lua_State* L, int index);
int DefaultEquals(lua_State* L);
// Calls the metamethod named by upvalue 1 that a base of the metatable in upvalue 2 holds.
int MetamethodForwarder(lua_State* L);
// Whether a base of the metatable at `mt` has a metamethod under the name at `name`.
bool AnyBaseHolds(lua_State* L, int mt, int name);

// The namespace tables' metamethods (zpLuaBindingNamespaces.cpp).
int NamespaceIndex(lua_State* L);
int NamespaceNewIndex(lua_State* L);
int ImmutableSetter(lua_State* L);
int ClassCall(lua_State* L);

// The global functions swig_type and swig_equals (zpLuaBindingGlobals.cpp).
int SwigType(lua_State* L);
int SwigEquals(lua_State* L);

// Registration (zpLuaBindingRegistration.cpp).
// Pushes the filled namespace table.
void RegisterNamespace(lua_State* L, const NamespaceDef& ns);
void RunPrelude(lua_State* L, const char* prelude);

} // namespace zpLua::binding
