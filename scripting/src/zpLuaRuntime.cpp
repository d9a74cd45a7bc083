/*
 * Lets C++ objects travel through Lua as typed userdata. TypeModule::Resolve binds a module's
 * declarations to BoundType objects shared by the whole process, and LinkModule enters the module
 * in a state's type registry, which LookupType searches. PushObjectRaw wraps a pointer in an
 * ObjectBox with its type, ownership and registration. ToObject recognises such a box,
 * ConvertObject yields the pointer an argument needs, and IsObjectAlive tells whether the object
 * still exists. RunProtected stands between C++ callers and Lua errors, which would otherwise
 * leave a function without returning.
 */
#include "zpLuaRuntime.h"

#include "zpLiveObjects.h"

#include "zpLuaBinding.h"

#include <lua.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>

namespace zpLua
{

namespace
{

constexpr uint64_t kObjectMagic = 0x7a704c75614f626aULL; // tells our objects from other userdata
constexpr int kMaxModules = 16;

// The per-state list of linked type tables. Plain data, so the userdata needs no finaliser.
struct TypeRegistry
{
    // Entries from count upwards are uninitialised and are not read. The pointers are borrowed, so
    // a module has to outlive the states it is linked into.
    TypeModule* modules[kMaxModules];
    int count;
};

// Process-wide type objects, one per internal name; never freed (states share them).
std::mutex g_typesMutex;
// The map does no locking of its own: Resolve holds g_typesMutex for as long as it uses the
// reference.
std::map<std::string, BoundType*, std::less<>>& ProcessTypes()
{
    // Allocated and not deleted, so no destructor at process exit can take the types away from
    // code that still runs then.
    static auto* types = new std::map<std::string, BoundType*, std::less<>>();
    return *types;
}

// Compares as if the spaces were not there: "zpBuffer &" equals "zpBuffer&". Other white space,
// such as a tab, still counts as a difference.
bool SameTextIgnoringSpaces(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    for (;;)
    {
        while (i < a.size() && a[i] == ' ')
            ++i;
        while (j < b.size() && b[j] == ' ')
            ++j;
        // Spaces were skipped first, so trailing ones do not matter: "int " and "int" both reach
        // their end and are equal, while "int" against "int *" still has '*' left and is not.
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (a[i] != b[j])
            return false;
        ++i;
        ++j;
    }
}

// A display text may hold alternatives separated by '|'. For "A *|B *" and the text "B*", the
// first round compares "A *", four characters are dropped, and the second round matches "B *".
bool DisplayMatches(std::string_view display, std::string_view text)
{
    while (true)
    {
        size_t bar = display.find('|');
        if (SameTextIgnoringSpaces(display.substr(0, bar), text))
            return true;
        if (bar == std::string_view::npos)
            return false;
        display.remove_prefix(bar + 1);
    }
}

// Gives null until LinkModule has stored the list, because the field is then nil and
// lua_touserdata answers null for it.
TypeRegistry* GetRegistry(lua_State* L) noexcept
{
    lua_getfield(L, LUA_REGISTRYINDEX, kTypeRegistryKey);
    auto* registry = static_cast<TypeRegistry*>(lua_touserdata(L, -1));
    // The pointer outlives this pop because the registry itself keeps the userdata.
    lua_pop(L, 1);
    return registry;
}

struct PushTextContext
{
    const char* data;
    size_t size;
};

int PushTextBody(lua_State* L, void* context)
{
    auto* text = static_cast<PushTextContext*>(context);
    lua_pushlstring(L, text->data, text->size);
    return 1;
}

struct ProtectedCall
{
    int (*body)(lua_State*, void*);
    void* context;
};

int ProtectedTrampoline(lua_State* L)
{
    auto* call = static_cast<ProtectedCall*>(lua_touserdata(L, 1));
    // With the call record gone the body starts on an empty stack, so its indexes and its result
    // count concern only its own values.
    lua_remove(L, 1);
    return call->body(L, call->context);
}

struct PushObjectContext
{
    void* pointer;
    BoundType* type;
    bool owned;
};

int PushObjectBody(lua_State* L, void* context)
{
    auto* object = static_cast<PushObjectContext*>(context);
    PushObjectRaw(L, object->pointer, object->type, object->owned);
    return 1;
}

} // namespace

// A hit moves to the front so that repeated conversions are found early: with A, B, C and a hit on
// C the order becomes C, A, B. The cast is copied out first, since the rotation puts another entry
// at that position.
bool BoundType::FindCast(const BoundType* from, PointerCast& cast)
{
    std::lock_guard lock(m_castMutex);
    auto found =
        std::find_if(m_casts.begin(), m_casts.end(), [&](const TypeCast& c) { return c.from == from; });
    if (found == m_casts.end())
        return false;
    cast = found->cast;
    std::rotate(m_casts.begin(), found, found + 1);
    return true;
}

// The first cast for a source type wins; adding the same source again changes nothing, so several
// modules may declare it.
void BoundType::AddCast(BoundType* from, PointerCast cast)
{
    std::lock_guard lock(m_castMutex);
    for (const TypeCast& c : m_casts)
    {
        if (c.from == from)
            return;
    }
    m_casts.push_back({from, cast});
}

// Returns a copy because FindCast on another thread may reorder the list while Resolve walks it.
std::vector<TypeCast> BoundType::CastsSnapshot()
{
    std::lock_guard lock(m_castMutex);
    return m_casts;
}

TypeModule::TypeModule(const char* name, std::vector<TypeDecl*> types, std::vector<CastDecl> casts)
    : m_name(name), m_types(std::move(types)), m_casts(std::move(casts))
{
}

// The body runs once per module, however many states or threads ask. Holding g_typesMutex
// throughout keeps two modules from creating separate objects for one name.
void TypeModule::Resolve()
{
    std::call_once(m_resolved,
                   [this]
                   {
                       std::lock_guard lock(g_typesMutex);
                       auto& known = ProcessTypes();
                       for (TypeDecl* decl : m_types)
                       {
                           auto found = known.find(decl->name);
                           BoundType* type = nullptr;
                           if (found == known.end())
                           {
                               type = new BoundType();
                               type->name = decl->name;
                               type->display = decl->display ? decl->display : "";
                               known.emplace(decl->name, type);
                           }
                           else
                           {
                               type = found->second;
                           }
                           // A later module that binds a class to a shared type takes it over.
                           if (decl->cls)
                               type->SetClass(decl->cls);
                           // The cast loop below reads this pointer, so all declarations are bound
                           // before the first cast is added.
                           decl->bound = type;
                           m_sorted.push_back(type);
                       }
                       for (const CastDecl& cast : m_casts)
                           cast.to->bound->AddCast(cast.from->bound, cast.cast);
                       // FindByName does a binary search and depends on this order.
                       std::sort(m_sorted.begin(), m_sorted.end(),
                                 [](const BoundType* a, const BoundType* b) { return a->name < b->name; });

                       // A type that stands in for a class's type without a pointer change and has no class
                       // of its own behaves as an object of that class.
                       for (auto& [name, type] : known)
                       {
                           // The walk covers all types known to the process, since a class bound
                           // by this module may also serve a type that an earlier one declared.
                           if (!type->Class())
                               continue;
                           for (const TypeCast& cast : type->CastsSnapshot())
                           {
                               if (!cast.cast && !cast.from->Class())
                                   cast.from->SetClass(type->Class());
                           }
                       }
                   });
}

BoundType* TypeModule::FindByName(std::string_view name) const
{
    auto found = std::lower_bound(m_sorted.begin(), m_sorted.end(), name,
                                  [](const BoundType* t, std::string_view n) { return t->name < n; });
    if (found != m_sorted.end() && (*found)->name == name)
        return *found;
    return nullptr;
}

// Walks in name order, so of two types with the same display text the one with the lower internal
// name is returned.
BoundType* TypeModule::FindByDisplay(std::string_view text) const
{
    for (BoundType* type : m_sorted)
    {
        if (DisplayMatches(type->display, text))
            return type;
    }
    return nullptr;
}

// Linking a module twice has no further effect. A full list raises a Lua error, so the call
// belongs where Lua can catch one.
void LinkModule(lua_State* L, TypeModule& module)
{
    TypeRegistry* registry = GetRegistry(L);
    if (!registry)
    {
        registry = static_cast<TypeRegistry*>(lua_newuserdata(L, sizeof(TypeRegistry)));
        // lua_newuserdata does not clear the memory, and the loop below reads count at once.
        registry->count = 0;
        // The userdata lives in the registry for the life of the state; the key holds its address.
        lua_setfield(L, LUA_REGISTRYINDEX, "zpLua.typeRegistry");
        lua_pushlightuserdata(L, registry);
        lua_setfield(L, LUA_REGISTRYINDEX, kTypeRegistryKey);
    }
    for (int i = 0; i < registry->count; ++i)
    {
        if (registry->modules[i] == &module)
            return;
    }
    // With 16 modules linked the next index would be 16, one past the array, so a 17th is refused.
    if (registry->count == kMaxModules)
        luaL_error(L, "too many binding modules in one state");
    registry->modules[registry->count++] = &module;
}

// Internal names are tried in all modules before any display text, so an exact name in the last
// module beats a display match in the first. Within a pass, link order decides.
BoundType* LookupType(lua_State* L, std::string_view text) noexcept
{
    TypeRegistry* registry = GetRegistry(L);
    if (!registry)
        return nullptr;
    for (int i = 0; i < registry->count; ++i)
    {
        if (BoundType* type = registry->modules[i]->FindByName(text))
            return type;
    }
    for (int i = 0; i < registry->count; ++i)
    {
        if (BoundType* type = registry->modules[i]->FindByDisplay(text))
            return type;
    }
    return nullptr;
}

BoundType* FindSwigType(lua_State* L, std::string_view text)
{
    if (!GetRegistry(L))
        throw std::runtime_error("Loading Zephlon Lua module failed.");
    BoundType* type = LookupType(L, text);
    if (!type)
        throw std::runtime_error("Lua type for \"" + std::string(text) + "\" not found.");
    return type;
}

void PushSwigObject(lua_State* L, void* pointer, std::string_view typeText)
{
    BoundType* type = FindSwigType(L, typeText);
    PushObject(L, pointer, type, false);
}

// For callers in plain C++: a Lua error while pushing becomes std::bad_alloc, and the error value
// is popped so the stack is as it was.
void PushObject(lua_State* L, void* pointer, BoundType* type, bool owned)
{
    PushObjectContext context{pointer, type, owned};
    if (RunProtected(L, PushObjectBody, &context, 1) != LUA_OK)
    {
        lua_pop(L, 1);
        throw std::bad_alloc();
    }
}

// May raise a Lua error, hence the protected route through PushObject. A null pointer becomes nil,
// which ConvertObject turns back into null.
void PushObjectRaw(lua_State* L, void* pointer, BoundType* type, bool owned)
{
    if (!pointer)
    {
        lua_pushnil(L);
        return;
    }
    auto* box = static_cast<ObjectBox*>(lua_newuserdata(L, sizeof(ObjectBox)));
    box->magic = kObjectMagic;
    box->type = type;
    box->owned = owned;
    box->view = false;
    box->extent = 1;
    box->pointer = pointer;
    // For an object Lua does not own, the registration of this moment is kept so that
    // IsObjectAlive can later ask whether that same object still exists.
    box->registration = owned ? zpLiveObjects::Registration{} : zpLiveObjects::Current(pointer);
    // The metatable comes from the registry table "SWIG" under the class name and is set last,
    // when the box is complete. Without a class or a table there, the object stays a plain
    // userdata.
    if (const ClassDef* cls = type->Class())
    {
        lua_getfield(L, LUA_REGISTRYINDEX, "SWIG");
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, cls->name);
            if (lua_istable(L, -1))
                lua_setmetatable(L, -3);
            else
                lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}

void AttachParent(lua_State* L, int view, int parent, uint32_t extent) noexcept
{
    // The pushes below would shift a negative index, so it is made absolute first.
    view = lua_absindex(L, view);
    if (ObjectBox* box = ToObject(L, view))
    {
        box->extent = extent;
        // Only a parent that is one of our objects can be checked for life. Any other value is
        // still stored as user value, which keeps it from being collected.
        box->view = ToObject(L, parent) != nullptr;
        lua_pushvalue(L, parent);
        lua_setuservalue(L, view);
    }
}

ObjectBox* ToObject(lua_State* L, int index) noexcept
{
    // Every argument check of an object asks this, so it asks Lua twice only: a light userdata
    // has a pointer too, but a length of 0.
    auto* box = static_cast<ObjectBox*>(lua_touserdata(L, index));
    // The size is tested before the magic number, as a smaller foreign userdata would be read past
    // its end.
    if (!box || lua_rawlen(L, index) != sizeof(ObjectBox))
        return nullptr;
    return box->magic == kObjectMagic ? box : nullptr;
}

bool ConvertObject(lua_State* L, int index, BoundType* expected, void*& pointer) noexcept
{
    return ConvertObject(L, index, ToObject(L, index), expected, pointer);
}

// On failure the pointer is left untouched. A null expected type accepts any of our objects.
// Whether the object still exists is a separate question, answered by IsObjectAlive.
bool ConvertObject(lua_State* L, int index, const ObjectBox* box, BoundType* expected,
                   void*& pointer) noexcept
{
    if (!box)
    {
        if (!lua_isnil(L, index))
            return false;
        pointer = nullptr;
        return true;
    }
    if (!expected || box->type == expected)
    {
        pointer = box->pointer;
        return true;
    }
    PointerCast cast = nullptr;
    bool converts = false;
    // Locking the cast mutex can throw, and an exception leaving this noexcept function would end
    // the process.
    try
    {
        converts = expected->FindCast(box->type, cast);
    }
    catch (...)
    {
        return false;
    }
    if (!converts)
        return false;
    // A null cast means both types share the same address.
    pointer = cast ? cast(box->pointer) : box->pointer;
    return true;
}

bool IsObjectAlive(lua_State* L, int index) noexcept
{
    return IsObjectAlive(L, index, ToObject(L, index));
}

bool IsObjectAlive(lua_State* L, int index, const ObjectBox* box) noexcept
{
    if (!box)
        return true;
    // Objects are pushed only for non-null pointers: a null one was destroyed by its __gc.
    if (!box->pointer)
        return false;
    if (!zpLiveObjects::IsAlive(box->registration))
        return false;
    // A view into another object's storage lives no longer than that object, whatever keeps the
    // view itself.
    if (!box->view)
        return true;
    // The walk holds at most two values at a time: the current parent and the one above it.
    if (!lua_checkstack(L, 2))
        return false; // unproven: refused rather than risked
    bool alive = true;
    lua_getuservalue(L, index);
    // Climbs from parent to parent, replacing each by its own user value, until a value is not one
    // of our objects. One destroyed parent on the way is enough to make the view dead.
    while (const ObjectBox* parent = ToObject(L, -1))
    {
        if (!parent->pointer)
        {
            alive = false;
            break;
        }
        lua_getuservalue(L, -1);
        lua_remove(L, -2);
    }
    lua_pop(L, 1);
    return alive;
}

const char* TypeText(lua_State* L, int index) noexcept
{
    if (lua_isuserdata(L, index))
    {
        ObjectBox* box = ToObject(L, index);
        if (box && box->type && !box->type->display.empty())
            return box->type->display.c_str();
        return "userdata (unknown type)";
    }
    return lua_typename(L, lua_type(L, index));
}

// On failure a single error value takes the place of the results, and the caller has to pop it.
// The call record lives in this frame, which is enough because lua_pcall returns before the frame
// ends.
int RunProtected(lua_State* L, int (*body)(lua_State* L, void* context), void* context, int nresults)
{
    ProtectedCall call{body, context};
    // Pushing a C function without upvalues and a light pointer allocates nothing.
    lua_pushcfunction(L, ProtectedTrampoline);
    lua_pushlightuserdata(L, &call);
    return lua_pcall(L, 1, nresults < 0 ? LUA_MULTRET : nresults, 0);
}

// The length is passed along, so text with embedded zero bytes arrives whole. On failure nothing
// is left on the stack.
bool PushTextProtected(lua_State* L, std::string_view text) noexcept
{
    PushTextContext context{text.data(), text.size()};
    if (RunProtected(L, PushTextBody, &context, 1) != LUA_OK)
    {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

} // namespace zpLua
