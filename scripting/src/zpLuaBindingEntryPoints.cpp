// The entry points: the Lua functions that run a bound operation or overload, the tables'
// entries and constants a module definition is made of, and the opening of a module.

#include "zpLuaBindingShared.h"

#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>

namespace zpLua
{

namespace
{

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

} // namespace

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

    lua_pushcfunction(L, binding::SwigType);
    lua_setfield(L, globals, "swig_type");
    lua_pushcfunction(L, binding::SwigEquals);
    lua_setfield(L, globals, "swig_equals");

    binding::RegisterNamespace(L, module.table);
    lua_pushvalue(L, -1);
    lua_setfield(L, globals, module.table.name);

    if (module.prelude)
        binding::RunPrelude(L, module.prelude);
    return 2;
}

} // namespace zpLua
