#pragma once
// The core of the Lua binding runtime: bound types, their process-wide resolution, the per-state
// type registry, and the objects by which system pointers travel through Lua.
//
// Debian's Lua is built as C, so a Lua error longjmps over C++ frames. Everything here that the
// host side calls is safe to call from C++: it either never raises a Lua error or runs the raising
// part in protected mode and reports failures as C++ exceptions.

#include "zpLiveObjects.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace zpLua
{

using LuaCFunction = int (*)(lua_State*);
// Converts a pointer of a type that may stand in for another into a pointer of that other type.
using PointerCast = void* (*)(void*);

struct ClassDef;
struct BoundType;

// The declaration of one bound type by a module. Modules declare their types as static objects;
// the first opening of the module in the process resolves each one to its shared `BoundType`.
struct TypeDecl
{
    const char* name;    // internal name, unique within the system
    const char* display; // display text; alternatives separated by "|"
    const ClassDef* cls = nullptr;
    BoundType* bound = nullptr; // set once by the module's resolution
};

// `from` objects may be used where `to` is expected; `cast` adjusts the pointer (null: unchanged).
struct CastDecl
{
    TypeDecl* to;
    TypeDecl* from;
    PointerCast cast = nullptr;
};

struct TypeCast
{
    BoundType* from;
    PointerCast cast;
};

// One type object per internal name in the process, shared by every module that declares it.
struct BoundType
{
    std::string name;
    std::string display;

    // The class bound to the type. A module opened later may bind one while engines of other
    // threads read it, hence atomic.
    const ClassDef* Class() const { return m_class.load(std::memory_order_acquire); }
    void SetClass(const ClassDef* cls) { m_class.store(cls, std::memory_order_release); }

    // Finds the conversion of an object of type `from` to this type; the entry found moves to the
    // front, so repeated conversions of one kind find it first. False when `from` does not convert.
    bool FindCast(const BoundType* from, PointerCast& cast);
    void AddCast(BoundType* from, PointerCast cast);
    std::vector<TypeCast> CastsSnapshot();

private:
    std::atomic<const ClassDef*> m_class{nullptr};
    std::mutex m_castMutex; // engines of different threads share these lists
    std::vector<TypeCast> m_casts;
};

// The type table of one module.
class TypeModule
{
public:
    TypeModule(const char* name, std::vector<TypeDecl*> types, std::vector<CastDecl> casts);

    const char* Name() const { return m_name; }
    // Resolves the module's types against those already known to the process, once per process,
    // then propagates classes to the types that stand in for a class's type without a pointer change.
    void Resolve();
    // The module's resolved types sorted by internal name (after `Resolve`).
    const std::vector<BoundType*>& Types() const { return m_sorted; }
    BoundType* FindByName(std::string_view name) const;
    BoundType* FindByDisplay(std::string_view text) const;

private:
    const char* m_name;
    std::vector<TypeDecl*> m_types;
    std::vector<CastDecl> m_casts;
    std::vector<BoundType*> m_sorted;
    std::once_flag m_resolved;
};

// Registry key of the per-state type registry (a light pointer to the list of linked modules).
inline constexpr const char* kTypeRegistryKey = "swig_runtime_data_type_pointer4";

// Links a module's type table into the state's registry, creating the registry when absent.
// Must run inside a Lua call (it may raise a Lua error on memory exhaustion).
void LinkModule(lua_State* L, TypeModule& module);

// Looks a bound type up by internal name, then by display text (any "|" alternative, spaces
// ignored). Throws std::runtime_error "Loading Zephlon Lua module failed." without a registry and
// "Lua type for "<text>" not found." when nothing matches. Never raises a Lua error.
BoundType* FindSwigType(lua_State* L, std::string_view text);
// The same without exceptions: null when nothing matches or the registry is missing.
BoundType* LookupType(lua_State* L, std::string_view text) noexcept;

// Pushes a non-owned object of the named bound type (nil for a null pointer). The type is looked up
// first; failures throw as `FindSwigType`. Safe to call from host code.
void PushSwigObject(lua_State* L, void* pointer, std::string_view typeText);
// Pushes an object with the given ownership; safe to call from host code (throws on failure).
void PushObject(lua_State* L, void* pointer, BoundType* type, bool owned);
// The raising form for code that already runs inside a Lua call.
void PushObjectRaw(lua_State* L, void* pointer, BoundType* type, bool owned);
// Makes the object at `view`, which points into the storage of the value at `parent`, keep that
// value alive (as its user value) and sets its extent. Allocates nothing and never raises; a value
// that is not an object is left alone.
void AttachParent(lua_State* L, int view, int parent, uint32_t extent) noexcept;

// The object record of a runtime userdata at the index, or null for any other value.
struct ObjectBox
{
    uint64_t magic;
    BoundType* type;
    bool owned;
    // Set for a view into another object's storage (AttachParent), which lives no longer than
    // that object.
    bool view;
    // Elements of the pointed-to type reachable from the pointer: 1 for an object of its own, the
    // length of the array for a view of an array's first element. Copies out of an object never
    // read further.
    uint32_t extent;
    void* pointer;
    // The live-object registration of a non-owned host object that was registered when the
    // object was pushed (zpLiveObjects.h); none for objects that live as long as their owner says.
    // Its flag is read on every use of the object.
    zpLiveObjects::Registration registration;
};
ObjectBox* ToObject(lua_State* L, int index) noexcept;

// Converts the value at the index to a pointer of the expected type: nil gives null; an object of
// the type or of a type that converts to it gives the (converted) pointer. False otherwise.
bool ConvertObject(lua_State* L, int index, BoundType* expected, void*& pointer) noexcept;
// The same, given what ToObject says of the value, for a caller that asks both questions.
bool ConvertObject(lua_State* L, int index, const ObjectBox* box, BoundType* expected,
                   void*& pointer) noexcept;
// False for an object whose host object is gone: one destroyed by its __gc, one registered as live
// when it was pushed whose registration has ended since, and a view into such an object's storage.
// True for every other value.
bool IsObjectAlive(lua_State* L, int index) noexcept;
bool IsObjectAlive(lua_State* L, int index, const ObjectBox* box) noexcept;

// What `swig_type` says of the value at the index. The text stays valid while the value lives.
const char* TypeText(lua_State* L, int index) noexcept;

// Pushes a string in protected mode; false (with nothing pushed) when Lua runs out of memory.
bool PushTextProtected(lua_State* L, std::string_view text) noexcept;

// Runs `body(L, context)` inside a protected Lua call. The body must not leave C++ objects with
// destructors alive across Lua calls that may raise. On success the body's results (`nresults`,
// or all with a negative count) are left on the stack and 0 is returned; otherwise the Lua status,
// with the error value on the stack.
int RunProtected(lua_State* L, int (*body)(lua_State* L, void* context), void* context, int nresults);

} // namespace zpLua
