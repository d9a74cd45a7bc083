#pragma once
// Declarative registration of bound operations, classes and namespace tables.
//
// A module describes each bound operation once: its qualified name (used in count and kind
// errors), its script name (used in conversion errors and overload errors), its parameters and a
// body. The runtime checks the arguments in the fixed order scripts rely on before the body runs,
// turns every C++ exception into a Lua error and never lets one cross the interpreter.

#include "zpLuaRuntime.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zpLua
{

enum class Kind
{
    Number,    // a number or a string that converts to one
    Unsigned,  // the same, refusing negative values
    Text,      // a string, a number or nil (nil gives a null text)
    TextOnly,  // a text the operation needs: a string or a number, nil refused
    Boolean,   // only a boolean
    Pointer,   // an object or nil (by pointer)
    Reference, // only an object (by reference)
    Self,      // the object a method acts on: an object, or nil refused at conversion
    Any,       // anything; the body examines it
};

struct Param
{
    Kind kind;
    const char* typeText;       // the C++ type text shown in kind errors ("int", "zpBuffer *")
    TypeDecl* object = nullptr; // the expected bound type of object parameters
};

class Args;
using Body = void (*)(Args& args);

struct Operation
{
    const char* qualifiedName;
    const char* scriptName;
    std::vector<Param> params;
    int minArgs;
    int maxArgs;
    Body body;
    const void* data = nullptr; // what a body shared by several operations tells them apart by
};

// An operation with several signatures, tried in order.
struct Overload
{
    const char* scriptName;
    std::vector<const Operation*> forms;
    std::vector<const char*> prototypes;
};

// An operation's view of its checked arguments and its results.
class Args
{
public:
    static constexpr int kMaxParams = 16;

    Args(lua_State* L, const Operation& operation) : m_L(L), m_operation(operation) {}

    lua_State* State() const { return m_L; }
    int Count() const;
    bool IsNil(int index) const;
    double Number(int index) const;
    // The number with its fraction dropped (towards zero); a number past the type's range gives
    // the nearest value the type holds. NaN is refused with the parameter's kind error, and by
    // the unsigned forms, as a negative number is, with "number must not be negative".
    int64_t Integer(int index) const;
    uint64_t Unsigned(int index) const;
    int32_t Int32(int index) const;
    uint32_t UInt32(int index) const;
    bool Boolean(int index) const;
    // Null for nil.
    const char* Text(int index, size_t* length = nullptr) const;
    // The converted pointer of an object parameter.
    void* Object(int index) const { return m_objects[index - 1]; }
    template <class T> T* Get(int index) const { return static_cast<T*>(Object(index)); }
    // How many elements the object argument reaches from its pointer (0 for nil; see ObjectBox).
    uint32_t Extent(int index) const;
    const void* Data() const { return m_operation.data; }
    // Refuses the argument with the kind error of its parameter, for a value that passed the kind
    // test but that the operation cannot take (a nil text an operation needs, for one).
    [[noreturn]] void RefuseKind(int index) const;

    void PushNil();
    void PushNumber(double value);
    void PushInteger(int64_t value);
    void PushBoolean(bool value);
    void PushText(std::string_view text);
    void PushCText(const char* text); // nil for null
    void PushObject(void* pointer, TypeDecl& type, bool owned);
    // Pushes a non-owned object that points into the object argument at `parent` and keeps that
    // argument alive while it lives; it reaches `extent` elements from its pointer.
    void PushView(void* pointer, TypeDecl& type, int parent, uint32_t extent);
    int Results() const { return m_results; }

    // Runs the checks of the operation; throws ArgumentError with the message on failure.
    void Check();
    // True when the arguments fit the signature's count and kinds and its objects convert
    // (overload selection); the converted objects are kept.
    bool Fits();
    // The checks of the operation that Fits leaves, for arguments that fit: the same failures as
    // Check gives for them.
    void CheckFitted();

private:
    void Pushed();
    // How many arguments have parameters to be checked against.
    int Checked() const;
    // The checks of argument i after its kind test: the object's conversion (unless `converted`)
    // and liveness, the sign of an unsigned number, a number given as text made text.
    void Settle(int i, bool converted);

    // Clears the objects of the operation's parameters, so that one that no object argument was
    // given for (an optional one left out) reads as null.
    void ClearObjects();

    lua_State* m_L;
    const Operation& m_operation;
    // Only the operation's parameters are cleared, by the checks: every call of a bound operation
    // makes one of these, and clearing all of it cost more than the rest of making it.
    void* m_objects[kMaxParams];
    int m_results = 0;
};

// A check failure of the runtime. Its message gets the caller's script position as prefix.
class ArgumentError : public std::exception
{
public:
    explicit ArgumentError(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// A Lua value of a namespace, class or instance entry: a C function with one piece of data.
struct FunctionEntry
{
    const char* name = nullptr;
    LuaCFunction function = nullptr;
    const void* data = nullptr;
};
FunctionEntry Fn(const char* name, const Operation& operation);
FunctionEntry Fn(const char* name, const Overload& overload);
FunctionEntry RawFn(const char* name, LuaCFunction function, const void* data = nullptr);

struct Attribute
{
    const char* name;
    FunctionEntry get;
    FunctionEntry set; // no function: read only
};

struct Constant
{
    enum class Type
    {
        Integer,
        Float,
        Text,
        Character,
        Pointer
    };
    const char* name;
    Type type;
    int64_t integer = 0;
    double number = 0;
    const char* text = nullptr;
    void* pointer = nullptr;
    TypeDecl* pointerType = nullptr;
};
Constant IntConst(const char* name, int64_t value);
Constant FloatConst(const char* name, double value);
Constant TextConst(const char* name, const char* value);
// The constants again under `prefix` + name (the names are kept for the life of the process).
std::vector<Constant> PrefixedConstants(std::string_view prefix, const std::vector<Constant>& constants);

struct Variable
{
    const char* name;
    FunctionEntry get;
    FunctionEntry set; // no function: immutable
};

struct ClassDef;

struct NamespaceDef
{
    const char* name = nullptr;
    std::vector<Constant> constants = {};
    std::vector<FunctionEntry> functions = {};
    std::vector<Variable> variables = {};
    std::vector<const ClassDef*> classes = {};
    std::vector<const NamespaceDef*> namespaces = {};
};

struct ClassDef
{
    const char* name;
    TypeDecl* type;
    FunctionEntry constructor;           // no function: the class cannot be constructed
    void (*destructor)(void*) = nullptr; // run when an owned object is collected
    std::vector<FunctionEntry> methods = {};
    std::vector<Attribute> attributes = {};
    std::vector<FunctionEntry> metamethods = {};
    std::vector<TypeDecl*> bases = {};
    NamespaceDef statics = {};
};

struct ModuleDef
{
    TypeModule* types;
    NamespaceDef table;
    const char* prelude = nullptr;
};

// Opens a module: links its types, installs `swig_type` and `swig_equals`, registers the module
// table (constants, functions, variables, classes) in the global table and runs the prelude.
// Leaves the global table and the module table on the stack. A lua_CFunction-style body: it must
// be called from Lua (for example through `RunProtected`); it raises Lua errors.
int OpenModule(lua_State* L, const ModuleDef& module);

// The C function behind `Fn` entries, exposed for modules that build closures themselves.
int RunOperation(lua_State* L);
int RunOverload(lua_State* L);

} // namespace zpLua
