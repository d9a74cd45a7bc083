// The registration of a module: its namespace tables with their constants, functions and
// accessors, its classes with their instance metatables, and the prelude it runs.

#include "zpLuaBindingShared.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

namespace zpLua::binding
{

namespace
{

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

} // namespace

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

namespace
{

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

} // namespace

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

} // namespace zpLua::binding
