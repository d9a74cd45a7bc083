#include "zpLuaBinding.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>

namespace zpLua
{

namespace
{

constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

// A number past the type's range takes the nearest value the type holds rather than wrapping to
// an unrelated small one (2^64 + 4096 is no index 4096): the callee's own range check then
// refuses it. The fraction is dropped towards zero. NaN has no nearest value: the callers refuse it.
int64_t SaturateSigned(double value)
{
    value = std::trunc(value);
    if (value >= kTwo63)
        return INT64_MAX;
    if (value < -kTwo63)
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

uint64_t SaturateUnsigned(double value)
{
    value = std::trunc(value);
    if (value >= kTwo64)
        return UINT64_MAX;
    if (value <= 0)
        return 0;
    return static_cast<uint64_t>(value);
}

std::string Format(const char* format, const char* a, int b, const char* c, const char* d)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return buffer;
}

std::string CountError(const char* name, int low, int high, int count)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "Error in %s expected %d..%d args, got %d", name, low, high, count);
    return buffer;
}

std::string KindError(lua_State* L, const char* name, int index, const char* expected)
{
    return Format("Error in %s (arg %d), expected '%s' got '%s'", name, index, expected, TypeText(L, index));
}

// An object whose host object is gone: an event kept beyond the call it was passed to, a panel or
// control of a profile that was unloaded, or an object whose __gc a script called.
std::string StaleObjectError(lua_State* L, const char* name, int index)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "Error in %s (arg %d), the '%s' object no longer exists", name,
                  index, TypeText(L, index));
    return buffer;
}

bool KindFits(lua_State* L, int index, Kind kind)
{
    switch (kind)
    {
    case Kind::Number:
    case Kind::Unsigned:
        return lua_isnumber(L, index);
    case Kind::Text:
        return lua_isstring(L, index) || lua_isnil(L, index);
    case Kind::TextOnly:
        return lua_isstring(L, index);
    case Kind::Boolean:
        return lua_isboolean(L, index);
    case Kind::Pointer:
    case Kind::Self:
        return lua_isuserdata(L, index) || lua_isnil(L, index);
    case Kind::Reference:
        return lua_isuserdata(L, index);
    case Kind::Any:
        return true;
    }
    return false;
}

bool IsObjectKind(Kind kind)
{
    return kind == Kind::Pointer || kind == Kind::Reference || kind == Kind::Self;
}

struct NumberText
{
    bool isInteger;
    lua_Integer integer;
    lua_Number number;
};

int NumberToTextBody(lua_State* L, void* context)
{
    auto* value = static_cast<NumberText*>(context);
    if (value->isInteger)
        lua_pushinteger(L, value->integer);
    else
        lua_pushnumber(L, value->number);
    lua_tolstring(L, -1, nullptr);
    return 1;
}

struct ErrorText
{
    const char* message;
    size_t length;
    bool withPosition;
};

int ErrorTextBody(lua_State* L, void* context)
{
    auto* error = static_cast<ErrorText*>(context);
    if (error->withPosition)
    {
        // Level 0 is this helper, level 1 the bound function, level 2 its caller.
        luaL_where(L, 2);
        lua_pushlstring(L, error->message, error->length);
        lua_concat(L, 2);
    }
    else
    {
        lua_pushlstring(L, error->message, error->length);
    }
    return 1;
}

std::string OverloadError(const Overload& overload)
{
    std::string message = "Wrong arguments for overloaded function '";
    message += overload.scriptName;
    message += "'\n  Possible C/C++ prototypes are:\n";
    for (const char* prototype : overload.prototypes)
    {
        message += "    ";
        message += prototype;
        message += "\n";
    }
    return message;
}

// Runs an operation with all C++ objects confined to this frame. On failure leaves the message on
// the stack and returns -1, so the caller can raise it once nothing needs destroying any more.
int Invoke(lua_State* L, const Operation* operation, const Overload* overload) noexcept
{
    std::string failure;
    bool withPosition = false;
    try
    {
        try
        {
            if (overload)
            {
                for (const Operation* form : overload->forms)
                {
                    Args args(L, *form);
                    if (args.Fits())
                    {
                        args.CheckFitted();
                        form->body(args);
                        return args.Results();
                    }
                }
                throw ArgumentError(OverloadError(*overload));
            }
            Args args(L, *operation);
            args.Check();
            operation->body(args);
            return args.Results();
        }
        catch (const ArgumentError& error)
        {
            withPosition = true;
            failure = error.what();
        }
        catch (const std::exception& error)
        {
            failure = error.what();
        }
        catch (...)
        {
            failure = "unknown exception";
        }
    }
    catch (...)
    {
        failure.clear();
    }
    ErrorText text{failure.empty() ? "not enough memory" : failure.c_str(),
                   failure.empty() ? std::strlen("not enough memory") : failure.size(), withPosition};
    // On failure the protected call leaves Lua's own memory error message instead: a string too.
    RunProtected(L, ErrorTextBody, &text, 1);
    return -1;
}

// --- Instances -----------------------------------------------------------------------------------

// Names go to Lua with their lengths: a string pushed without one is first looked up in Lua's
// string cache by strcmp, which costs more than the lookup it saves, most of all under the
// fuzzer's comparison hooks. Every method call looks up a few of these names, and opening a state
// stores thousands.
template <size_t N> void PushLiteral(lua_State* L, const char (&name)[N])
{
    lua_pushlstring(L, name, N - 1);
}

void PushName(lua_State* L, const char* name)
{
    lua_pushlstring(L, name, std::strlen(name));
}

template <size_t N> void RawGetField(lua_State* L, int table, const char (&name)[N])
{
    table = lua_absindex(L, table);
    PushLiteral(L, name);
    lua_rawget(L, table);
}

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

// Finds a real (non-forwarding) metamethod under the name at `name` in the bases of `mt`.
int MetamethodForwarder(lua_State* L);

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

// --- Namespace tables -----------------------------------------------------------------------------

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

// --- Globals ---------------------------------------------------------------------------------------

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

// --- Registration ------------------------------------------------------------------------------------

void PushFunction(lua_State* L, const FunctionEntry& entry)
{
    if (entry.data)
    {
        lua_pushlightuserdata(L, const_cast<void*>(entry.data));
        lua_pushcclosure(L, entry.function, 1);
    }
    else
    {
        lua_pushcfunction(L, entry.function);
    }
}

// The tables filled here are new and have no metatable, so a raw store is what an assignment
// would do.
template <size_t N> void SetRawField(lua_State* L, int table, const char (&name)[N])
{
    table = lua_absindex(L, table);
    PushLiteral(L, name);
    lua_insert(L, -2);
    lua_rawset(L, table);
}

void SetFunctionField(lua_State* L, int table, const char* name, const FunctionEntry& entry)
{
    table = lua_absindex(L, table);
    PushName(L, name);
    PushFunction(L, entry);
    lua_rawset(L, table);
}

// Pushes the setters of the accessors of the namespace table at `table` (nil when it has none)
// and returns their index, or 0 when there are none to consult.
int PushNamespaceSetters(lua_State* L, int table)
{
    if (!lua_getmetatable(L, table))
    {
        lua_pushnil(L);
        return 0;
    }
    RawGetField(L, -1, ".set");
    lua_remove(L, -2);
    if (!lua_istable(L, -1))
        return 0;
    const int setters = lua_gettop(L);
    lua_pushnil(L);
    if (!lua_next(L, setters))
        return 0;
    lua_pop(L, 2);
    return setters;
}

// Stores the value on top under the name in the namespace table at `table`, popping it, as an
// assignment would: a name that is new to the table goes to its accessor's setter in the table
// at `setters` (0: it has none) when there is one. A state stores thousands of entries while it
// opens its modules; going through the table's __newindex for each would cost a call into Lua
// apiece.
void StoreNamespaceField(lua_State* L, int table, int setters, const char* name)
{
    table = lua_absindex(L, table);
    const int value = lua_gettop(L);
    PushName(L, name);
    if (setters != 0)
    {
        lua_pushvalue(L, -1);
        if (lua_rawget(L, table) == LUA_TNIL)
        {
            lua_pushvalue(L, value + 1);
            lua_rawget(L, setters);
            if (lua_iscfunction(L, -1))
            {
                lua_pushvalue(L, value);
                lua_call(L, 1, 0);
                lua_settop(L, value - 1);
                return;
            }
        }
        lua_settop(L, value + 1);
    }
    lua_insert(L, value);
    lua_rawset(L, table);
}

// Pushes the registry's class table "SWIG", creating it with its library part on first use.
void PushClassRegistry(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, "SWIG");
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_newtable(L); // ".library"
    lua_newtable(L); // "inheritable_metamethods"
    static const char* const kInherited[] = {"__add", "__sub", "__mul",  "__div",     "__mod",
                                             "__pow", "__unm", "__len",  "__concat",  "__eq",
                                             "__lt",  "__le",  "__call", "__tostring"};
    for (const char* name : kInherited)
    {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, name);
    }
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__gc");
    lua_setfield(L, -2, "inheritable_metamethods");
    lua_setfield(L, -2, ".library");
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, "SWIG");
}

int Count(size_t size)
{
    return static_cast<int>(size);
}

// Pushes a namespace table with its metatable, sized for `fields` entries and `variables`
// accessors: a state opens every module at its start, and a table grown entry by entry is
// rebuilt at every power of two.
void NewNamespaceTable(lua_State* L, size_t fields, size_t variables)
{
    lua_createtable(L, 0, Count(fields));
    lua_createtable(L, 0, 7);
    lua_createtable(L, 0, Count(variables));
    SetRawField(L, -2, ".get");
    lua_createtable(L, 0, Count(variables));
    SetRawField(L, -2, ".set");
    lua_newtable(L);
    SetRawField(L, -2, ".fn");
    lua_pushcfunction(L, NamespaceIndex);
    SetRawField(L, -2, "__index");
    lua_pushcfunction(L, NamespaceNewIndex);
    SetRawField(L, -2, "__newindex");
    lua_setmetatable(L, -2);
}

void FillNamespace(lua_State* L, int table, const NamespaceDef& ns)
{
    table = lua_absindex(L, table);
    const int setters = PushNamespaceSetters(L, table);
    for (const Constant& constant : ns.constants)
    {
        switch (constant.type)
        {
        case Constant::Type::Integer:
            lua_pushinteger(L, constant.integer);
            break;
        case Constant::Type::Float:
            lua_pushnumber(L, constant.number);
            break;
        case Constant::Type::Text:
            lua_pushstring(L, constant.text);
            break;
        case Constant::Type::Character:
            lua_pushlstring(L, constant.text, 1);
            break;
        case Constant::Type::Pointer:
            PushObjectRaw(L, constant.pointer, constant.pointerType->bound, false);
            break;
        }
        StoreNamespaceField(L, table, setters, constant.name);
    }
    for (const FunctionEntry& function : ns.functions)
    {
        PushFunction(L, function);
        StoreNamespaceField(L, table, setters, function.name);
    }
    lua_pop(L, 1);
    if (ns.variables.empty())
        return;
    lua_getmetatable(L, table);
    for (const Variable& variable : ns.variables)
    {
        RawGetField(L, -1, ".get");
        SetFunctionField(L, -1, variable.name, variable.get);
        lua_pop(L, 1);
        RawGetField(L, -1, ".set");
        if (variable.set.function)
            SetFunctionField(L, -1, variable.name, variable.set);
        else
            SetFunctionField(L, -1, variable.name, RawFn(variable.name, ImmutableSetter));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

const ClassDef* BaseClass(TypeDecl* base)
{
    return base && base->bound ? base->bound->Class() : nullptr;
}

// Puts each name of the hierarchy of the metatable at `mt` that the member lookup (GetMember)
// resolves to a method into the table at `methods`, walking in that lookup's order: a class's
// accessors, its methods, then its bases depth first. `taken` holds the names resolved so far,
// so a name an accessor or a nearer class answers first stays out.
void CollectMethods(lua_State* L, int mt, int methods, int taken)
{
    mt = lua_absindex(L, mt);
    RawGetField(L, mt, ".get");
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        while (lua_next(L, -2))
        {
            if (lua_iscfunction(L, -1))
            {
                lua_pushvalue(L, -2);
                lua_pushboolean(L, 1);
                lua_rawset(L, taken);
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    RawGetField(L, mt, ".fn");
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        while (lua_next(L, -2))
        {
            if (lua_isfunction(L, -1))
            {
                lua_pushvalue(L, -2);
                const bool resolved = lua_rawget(L, taken) != LUA_TNIL;
                lua_pop(L, 1);
                if (!resolved)
                {
                    lua_pushvalue(L, -2);
                    lua_pushboolean(L, 1);
                    lua_rawset(L, taken);
                    lua_pushvalue(L, -2);
                    lua_pushvalue(L, -2);
                    lua_rawset(L, methods);
                }
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    RawGetField(L, mt, ".bases");
    if (lua_istable(L, -1))
    {
        const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, -1));
        for (lua_Integer i = 1; i <= count; ++i)
        {
            if (lua_rawgeti(L, -1, i) == LUA_TTABLE)
                CollectMethods(L, -1, methods, taken);
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

// Whether the class of the metatable at `mt` or a base has an accessor or an item lookup: values
// that only the object can give.
bool AnswersWithTheObject(lua_State* L, int mt)
{
    mt = lua_absindex(L, mt);
    bool found = false;
    RawGetField(L, mt, ".get");
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        found = lua_next(L, -2) != 0;
        if (found)
            lua_pop(L, 2);
    }
    lua_pop(L, 1);
    RawGetField(L, mt, "__getitem");
    found = found || lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (found)
        return true;
    RawGetField(L, mt, ".bases");
    if (lua_istable(L, -1))
    {
        const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, -1));
        for (lua_Integer i = 1; i <= count && !found; ++i)
        {
            found = lua_rawgeti(L, -1, i) == LUA_TTABLE && AnswersWithTheObject(L, -1);
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return found;
}

// Pushes the __index of the instances of the class whose metatable (with its fields and bases) is
// at `mt`. Every method call of a script looks its method up: the class's methods and those it
// inherits, gathered once into one table, make that a single table lookup. A class whose objects
// have no accessors or items has that table itself as __index, with the member lookup as the
// table's own __index; the others need the object for what is no method, so a function that
// looks in the table first stands there.
void PushInstanceIndex(lua_State* L, int mt)
{
    mt = lua_absindex(L, mt);
    lua_newtable(L);
    const int methods = lua_gettop(L);
    lua_newtable(L);
    CollectMethods(L, mt, methods, lua_gettop(L));
    lua_pop(L, 1);
    if (AnswersWithTheObject(L, mt))
    {
        lua_pushvalue(L, mt);
        lua_pushcclosure(L, InstanceIndex, 2);
        return;
    }
    lua_createtable(L, 0, 1);
    lua_pushvalue(L, methods);
    lua_pushvalue(L, mt);
    lua_pushcclosure(L, MemberIndex, 2);
    SetRawField(L, -2, "__index");
    lua_setmetatable(L, methods);
}

// Makes (or finds) the class's instance metatable in the class registry and pushes it.
void PushInstanceMetatable(lua_State* L, const ClassDef& cls)
{
    PushClassRegistry(L);
    lua_getfield(L, -1, cls.name);
    if (lua_istable(L, -1))
    {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    int registry = lua_gettop(L);

    // The fields below, the metamethods and the forwarded or default ones.
    lua_createtable(L, 0, Count(11 + cls.metamethods.size()));
    int mt = lua_gettop(L);
    PushName(L, cls.name);
    SetRawField(L, mt, ".type");
    lua_createtable(L, Count(cls.bases.size()), 0);
    lua_Integer position = 1;
    for (TypeDecl* baseType : cls.bases)
    {
        if (const ClassDef* base = BaseClass(baseType))
        {
            PushInstanceMetatable(L, *base);
            lua_rawseti(L, -2, position++);
        }
    }
    SetRawField(L, mt, ".bases");
    const bool derived = position > 1;

    lua_createtable(L, 0, Count(cls.attributes.size()));
    for (const Attribute& attribute : cls.attributes)
        SetFunctionField(L, -1, attribute.name, attribute.get);
    SetRawField(L, mt, ".get");
    lua_createtable(L, 0, Count(cls.attributes.size()));
    for (const Attribute& attribute : cls.attributes)
    {
        if (attribute.set.function)
            SetFunctionField(L, -1, attribute.name, attribute.set);
    }
    SetRawField(L, mt, ".set");
    lua_createtable(L, 0, Count(cls.methods.size() + 1));
    for (const FunctionEntry& method : cls.methods)
        SetFunctionField(L, -1, method.name, method);
    lua_pushcfunction(L, InstanceDisown);
    SetRawField(L, -2, "__disown");
    SetRawField(L, mt, ".fn");

    lua_pushcfunction(L, InstanceNewIndex);
    SetRawField(L, mt, "__newindex");
    lua_pushcfunction(L, InstanceGc);
    SetRawField(L, mt, "__gc");
    for (const FunctionEntry& metamethod : cls.metamethods)
        SetFunctionField(L, mt, metamethod.name, metamethod);

    // Forward the inheritable metamethods the class lacks to the base that has them; a class
    // without bases has none to forward.
    if (derived)
    {
        lua_getfield(L, registry, ".library");
        lua_getfield(L, -1, "inheritable_metamethods");
        lua_pushnil(L);
        while (lua_next(L, -2))
        {
            if (lua_toboolean(L, -1))
            {
                lua_pushvalue(L, -2);
                lua_rawget(L, mt);
                bool present = !lua_isnil(L, -1);
                lua_pop(L, 1);
                if (!present && AnyBaseHolds(L, mt, lua_absindex(L, -2)))
                {
                    lua_pushvalue(L, -2);
                    lua_pushvalue(L, -1);
                    lua_pushvalue(L, mt);
                    lua_pushcclosure(L, MetamethodForwarder, 2);
                    lua_rawset(L, mt);
                }
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 2);
    }

    // Once the class's own fields and metamethods are in place.
    PushInstanceIndex(L, mt);
    SetRawField(L, mt, "__index");

    RawGetField(L, mt, "__tostring");
    if (lua_isnil(L, -1))
    {
        lua_pushcfunction(L, DefaultToString);
        SetRawField(L, mt, "__tostring");
    }
    lua_pop(L, 1);
    RawGetField(L, mt, "__eq");
    if (lua_isnil(L, -1))
    {
        lua_pushcfunction(L, DefaultEquals);
        SetRawField(L, mt, "__eq");
    }
    lua_pop(L, 1);

    lua_pushvalue(L, mt);
    lua_setfield(L, registry, cls.name);
    lua_remove(L, registry);
}

// What FillStatics() puts in the table.
void CountStatics(const ClassDef& cls, size_t& fields, size_t& variables)
{
    for (TypeDecl* baseType : cls.bases)
    {
        if (const ClassDef* base = BaseClass(baseType))
            CountStatics(*base, fields, variables);
    }
    fields += cls.statics.constants.size() + cls.statics.functions.size();
    variables += cls.statics.variables.size();
}

void FillStatics(lua_State* L, int table, const ClassDef& cls)
{
    for (TypeDecl* baseType : cls.bases)
    {
        if (const ClassDef* base = BaseClass(baseType))
            FillStatics(L, table, *base);
    }
    FillNamespace(L, table, cls.statics);
}

// Registers the class in the namespace table at `parent`, whose setters are at `setters` (see
// StoreNamespaceField).
void RegisterClass(lua_State* L, int parent, int setters, const ClassDef& cls)
{
    parent = lua_absindex(L, parent);
    PushInstanceMetatable(L, cls);
    int mt = lua_gettop(L);

    size_t fields = 0;
    size_t variables = 0;
    CountStatics(cls, fields, variables);
    NewNamespaceTable(L, fields, variables);
    int statics = lua_gettop(L);
    FillStatics(L, statics, cls);
    lua_getmetatable(L, statics);
    if (cls.constructor.function)
    {
        PushFunction(L, cls.constructor);
        lua_pushcclosure(L, ClassCall, 1);
        SetRawField(L, -2, "__call");
    }
    lua_pushvalue(L, mt);
    SetRawField(L, -2, ".instance");
    lua_pop(L, 1);
    lua_pushvalue(L, statics);
    SetRawField(L, mt, ".static");

    StoreNamespaceField(L, parent, setters, cls.name);
    lua_pop(L, 1);
}

// Pushes the filled namespace table.
void RegisterNamespace(lua_State* L, const NamespaceDef& ns)
{
    NewNamespaceTable(L, ns.constants.size() + ns.functions.size() + ns.classes.size() + ns.namespaces.size(),
                      ns.variables.size());
    int table = lua_gettop(L);
    FillNamespace(L, table, ns);
    const int setters = PushNamespaceSetters(L, table);
    for (const ClassDef* cls : ns.classes)
        RegisterClass(L, table, setters, *cls);
    for (const NamespaceDef* nested : ns.namespaces)
    {
        RegisterNamespace(L, *nested);
        StoreNamespaceField(L, table, setters, nested->name);
    }
    lua_pop(L, 1);
}

int AppendChunk(lua_State*, const void* data, size_t size, void* chunk) noexcept
{
    try
    {
        static_cast<std::string*>(chunk)->append(static_cast<const char*>(data), size);
        return 0;
    }
    catch (...)
    {
        return 1;
    }
}

// The prelude compiled once for the process, with its debug information, or null when it does not
// compile (it is then loaded from its text, which reports the error). Every state runs the
// preludes of its modules as it opens, and loading the compiled chunk costs a fraction of
// compiling the text again.
const std::string* CompiledPrelude(lua_State* L, const char* prelude) noexcept
{
    struct Compiled
    {
        const char* prelude;
        std::string chunk;
    };
    static std::mutex mutex;
    // Never freed: states of other threads may still be opening when the process ends.
    static auto* compiled = new std::deque<Compiled>();
    try
    {
        const std::lock_guard lock(mutex);
        for (const Compiled& entry : *compiled)
        {
            if (entry.prelude == prelude)
                return &entry.chunk;
        }
        // Neither call raises a Lua error: loading reports its status, dumping only writes.
        if (luaL_loadbuffer(L, prelude, std::strlen(prelude), prelude) != LUA_OK)
        {
            lua_pop(L, 1);
            return nullptr;
        }
        std::string chunk;
        const bool dumped = lua_dump(L, AppendChunk, &chunk, 0) == 0;
        lua_pop(L, 1);
        if (!dumped)
            return nullptr;
        compiled->push_back({prelude, std::move(chunk)});
        return &compiled->back().chunk;
    }
    catch (...)
    {
        return nullptr;
    }
}

int LoadPrelude(lua_State* L, const char* prelude)
{
    if (const std::string* chunk = CompiledPrelude(L, prelude))
        return luaL_loadbufferx(L, chunk->data(), chunk->size(), prelude, "b");
    return luaL_loadbuffer(L, prelude, std::strlen(prelude), prelude);
}

void RunPrelude(lua_State* L, const char* prelude)
{
    int top = lua_gettop(L);
    if (LoadPrelude(L, prelude) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK)
    {
        const char* message = lua_tostring(L, -1);
        std::fprintf(stderr, "%s\n", message ? message : "(error object is not a string)");
        lua_settop(L, top);
    }
}

} // namespace

// --- Args ----------------------------------------------------------------------------------------------

int Args::Count() const
{
    return lua_gettop(m_L);
}

bool Args::IsNil(int index) const
{
    return lua_isnoneornil(m_L, index);
}

double Args::Number(int index) const
{
    return lua_tonumber(m_L, index);
}

int64_t Args::Integer(int index) const
{
    int exact = 0;
    const lua_Integer integer = lua_tointegerx(m_L, index, &exact);
    if (exact)
        return integer;
    const double number = lua_tonumber(m_L, index);
    if (std::isnan(number))
        RefuseKind(index);
    return SaturateSigned(number);
}

uint64_t Args::Unsigned(int index) const
{
    int exact = 0;
    const lua_Integer integer = lua_tointegerx(m_L, index, &exact);
    const double number = exact ? 0 : lua_tonumber(m_L, index);
    // The unsigned kind refuses these before the body runs; a number parameter read as unsigned
    // refuses them alike.
    if ((exact && integer < 0) || (!exact && !(number >= 0)))
        throw ArgumentError("number must not be negative");
    return exact ? static_cast<uint64_t>(integer) : SaturateUnsigned(number);
}

int32_t Args::Int32(int index) const
{
    return static_cast<int32_t>(std::clamp<int64_t>(Integer(index), INT32_MIN, INT32_MAX));
}

uint32_t Args::UInt32(int index) const
{
    return static_cast<uint32_t>(std::min<uint64_t>(Unsigned(index), UINT32_MAX));
}

bool Args::Boolean(int index) const
{
    return lua_toboolean(m_L, index);
}

const char* Args::Text(int index, size_t* length) const
{
    if (lua_type(m_L, index) != LUA_TSTRING)
    {
        if (length)
            *length = 0;
        return nullptr;
    }
    return lua_tolstring(m_L, index, length);
}

void Args::Pushed()
{
    ++m_results;
}

void Args::PushNil()
{
    lua_pushnil(m_L);
    Pushed();
}

void Args::PushNumber(double value)
{
    lua_pushnumber(m_L, value);
    Pushed();
}

void Args::PushInteger(int64_t value)
{
    lua_pushinteger(m_L, value);
    Pushed();
}

void Args::PushBoolean(bool value)
{
    lua_pushboolean(m_L, value);
    Pushed();
}

void Args::PushText(std::string_view text)
{
    if (!PushTextProtected(m_L, text))
        throw std::bad_alloc();
    Pushed();
}

void Args::PushCText(const char* text)
{
    if (!text)
        PushNil();
    else
        PushText(text);
}

void Args::PushObject(void* pointer, TypeDecl& type, bool owned)
{
    zpLua::PushObject(m_L, pointer, type.bound, owned);
    Pushed();
}

void Args::PushView(void* pointer, TypeDecl& type, int parent, uint32_t extent)
{
    parent = lua_absindex(m_L, parent);
    zpLua::PushObject(m_L, pointer, type.bound, false);
    AttachParent(m_L, -1, parent, extent);
    Pushed();
}

uint32_t Args::Extent(int index) const
{
    const ObjectBox* box = ToObject(m_L, index);
    return box ? box->extent : 0;
}

void Args::RefuseKind(int index) const
{
    throw ArgumentError(
        KindError(m_L, m_operation.qualifiedName, index, m_operation.params[index - 1].typeText));
}

int Args::Checked() const
{
    const int checked = std::min(Count(), static_cast<int>(m_operation.params.size()));
    if (checked > kMaxParams)
        throw std::logic_error("too many parameters for a bound operation");
    return checked;
}

void Args::ClearObjects()
{
    const size_t params = std::min(m_operation.params.size(), static_cast<size_t>(kMaxParams));
    std::fill_n(m_objects, params, nullptr);
}

bool Args::Fits()
{
    const int count = Count();
    if (count < m_operation.minArgs || count > m_operation.maxArgs)
        return false;
    const int checked = Checked();
    ClearObjects();
    for (int i = 1; i <= checked; ++i)
    {
        const Param& param = m_operation.params[i - 1];
        if (!KindFits(m_L, i, param.kind))
            return false;
        if (IsObjectKind(param.kind) &&
            !ConvertObject(m_L, i, param.object ? param.object->bound : nullptr, m_objects[i - 1]))
            return false;
    }
    return true;
}

void Args::Check()
{
    const Operation& op = m_operation;
    const int count = Count();
    if (count < op.minArgs || count > op.maxArgs)
        throw ArgumentError(CountError(op.qualifiedName, op.minArgs, op.maxArgs, count));
    const int checked = Checked();
    ClearObjects();
    for (int i = 1; i <= checked; ++i)
    {
        const Param& param = op.params[i - 1];
        if (!KindFits(m_L, i, param.kind))
            throw ArgumentError(KindError(m_L, op.qualifiedName, i, param.typeText));
    }
    for (int i = 1; i <= checked; ++i)
        Settle(i, false);
}

void Args::CheckFitted()
{
    const int checked = Checked();
    for (int i = 1; i <= checked; ++i)
        Settle(i, true);
}

void Args::Settle(int i, bool converted)
{
    const Operation& op = m_operation;
    const Param& param = op.params[i - 1];
    if (IsObjectKind(param.kind))
    {
        if (param.kind == Kind::Self && lua_isnil(m_L, i))
            throw ArgumentError(KindError(m_L, op.qualifiedName, i, param.typeText));
        BoundType* expected = param.object ? param.object->bound : nullptr;
        const ObjectBox* box = ToObject(m_L, i);
        if (!converted && !ConvertObject(m_L, i, box, expected, m_objects[i - 1]))
        {
            const char* display = expected && !expected->display.empty() ? expected->display.c_str() : "void*";
            throw ArgumentError(KindError(m_L, op.scriptName, i, display));
        }
        if (!IsObjectAlive(m_L, i, box))
            throw ArgumentError(StaleObjectError(m_L, op.qualifiedName, i));
    }
    else if (param.kind == Kind::Unsigned)
    {
        // NaN is no non-negative number either.
        if (!(lua_tonumber(m_L, i) >= 0))
            throw ArgumentError("number must not be negative");
    }
    else if ((param.kind == Kind::Text || param.kind == Kind::TextOnly) && lua_type(m_L, i) == LUA_TNUMBER)
    {
        // Converting a number to text allocates, which may raise: do it protected, then swap it in.
        NumberText number{static_cast<bool>(lua_isinteger(m_L, i)), lua_tointeger(m_L, i), lua_tonumber(m_L, i)};
        if (RunProtected(m_L, NumberToTextBody, &number, 1) != LUA_OK)
        {
            lua_pop(m_L, 1);
            throw std::bad_alloc();
        }
        lua_replace(m_L, i);
    }
}

// --- Entry points
// -------------------------------------------------------------------------------------------

int RunOperation(lua_State* L)
{
    auto* operation = static_cast<const Operation*>(lua_touserdata(L, lua_upvalueindex(1)));
    int results = Invoke(L, operation, nullptr);
    if (results < 0)
        return lua_error(L);
    return results;
}

int RunOverload(lua_State* L)
{
    auto* overload = static_cast<const Overload*>(lua_touserdata(L, lua_upvalueindex(1)));
    int results = Invoke(L, nullptr, overload);
    if (results < 0)
        return lua_error(L);
    return results;
}

FunctionEntry Fn(const char* name, const Operation& operation)
{
    return {name, RunOperation, &operation};
}

FunctionEntry Fn(const char* name, const Overload& overload)
{
    return {name, RunOverload, &overload};
}

FunctionEntry RawFn(const char* name, LuaCFunction function, const void* data)
{
    return {name, function, data};
}

Constant IntConst(const char* name, int64_t value)
{
    Constant constant{name, Constant::Type::Integer};
    constant.integer = value;
    return constant;
}

Constant FloatConst(const char* name, double value)
{
    Constant constant{name, Constant::Type::Float};
    constant.number = value;
    return constant;
}

Constant TextConst(const char* name, const char* value)
{
    Constant constant{name, Constant::Type::Text};
    constant.text = value;
    return constant;
}

std::vector<Constant> PrefixedConstants(std::string_view prefix, const std::vector<Constant>& constants)
{
    // Constants point at their names; these live as long as the module definitions that hold them.
    static std::deque<std::string> names;
    std::vector<Constant> prefixed = constants;
    for (Constant& constant : prefixed)
    {
        names.push_back(std::string(prefix) + constant.name);
        constant.name = names.back().c_str();
    }
    return prefixed;
}

namespace
{

int ResolveOrFail(TypeModule& module)
{
    try
    {
        module.Resolve();
        return 0;
    }
    catch (...)
    {
        return -1;
    }
}

} // namespace

int OpenModule(lua_State* L, const ModuleDef& module)
{
    if (ResolveOrFail(*module.types) != 0)
        return luaL_error(L, "Loading %s Lua module failed.", module.table.name);
    lua_pushglobaltable(L);
    int globals = lua_gettop(L);
    LinkModule(L, *module.types);

    lua_pushcfunction(L, SwigType);
    lua_setfield(L, globals, "swig_type");
    lua_pushcfunction(L, SwigEquals);
    lua_setfield(L, globals, "swig_equals");

    RegisterNamespace(L, module.table);
    lua_pushvalue(L, -1);
    lua_setfield(L, globals, module.table.name);

    if (module.prelude)
        RunPrelude(L, module.prelude);
    return 2;
}

} // namespace zpLua
