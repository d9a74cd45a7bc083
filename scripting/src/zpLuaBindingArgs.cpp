// The arguments of a bound call: their checks against the operation's parameters, their
// conversions, and the results the call pushes.

#include "zpLuaBinding.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

namespace zpLua
{

namespace
{

// Both bounds are powers of two, which a double holds exactly. INT64_MAX and UINT64_MAX are not:
// as doubles they round up to these same values.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

// A number past the type's range takes the nearest value the type holds rather than wrapping to
// an unrelated small one (2^64 + 4096 is no index 4096): the callee's own range check then
// refuses it. The fraction is dropped towards zero. NaN has no nearest value: the callers refuse it.
int64_t SaturateSigned(double value)
{
    value = std::trunc(value);
    // The upper test includes equality because 2^63 is already one past INT64_MAX, and casting it
    // would be undefined. The lower test leaves -2^63 out because that value is INT64_MIN itself
    // and casts cleanly.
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
    // Also catches fractions truncated to zero, such as 0.5.
    if (value <= 0)
        return 0;
    return static_cast<uint64_t>(value);
}

// The format must take a string, an int and two strings, in that order. Text past 511 characters
// is cut off, not written beyond the buffer.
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

// Follows Lua's loose tests: the string "10" passes as a number and the number 10 passes as text,
// which Settle later turns into a real string. For userdata only the basic kind is tested here;
// whether it is the right bound type is left to ConvertObject.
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

// Integer and float are kept apart so that the text keeps Lua's own form: integer 3 gives "3",
// float 3.0 gives "3.0", and integers above 2^53 lose no digits.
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
    // Called for its side effect: it turns the pushed number into a string in its stack slot,
    // which is then the one result.
    lua_tolstring(L, -1, nullptr);
    return 1;
}

} // namespace

// This is the stack top, so pushed results count too. Read it before the first push.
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

// Integers and floats with a whole value take the exact path, so large integers do not lose digits
// through a double. The rest goes through the saturating path: 2.7 gives 2, 1e19 gives INT64_MAX,
// and a nil or absent argument gives 0.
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
    // Written as a negated comparison below so that NaN fails it too. The test comes before
    // truncation, so -0.5 is refused instead of becoming 0, and integer -1 is refused instead of
    // being cast to 2^64 - 1.
    const double number = exact ? 0 : lua_tonumber(m_L, index);
    // The unsigned kind refuses these before the body runs; a number parameter read as unsigned
    // refuses them alike.
    if ((exact && integer < 0) || (!exact && !(number >= 0)))
        throw ArgumentError("number must not be negative");
    return exact ? static_cast<uint64_t>(integer) : SaturateUnsigned(number);
}

int32_t Args::Int32(int index) const
{
    // Clamped while still 64 bits wide: 2^32 + 5 becomes INT32_MAX, where a plain cast would give
    // 5.
    return static_cast<int32_t>(std::clamp<int64_t>(Integer(index), INT32_MIN, INT32_MAX));
}

uint32_t Args::UInt32(int index) const
{
    return static_cast<uint32_t>(std::min<uint64_t>(Unsigned(index), UINT32_MAX));
}

// Lua truth, not C truth: 0 and the empty string are true, while nil, false and an absent argument
// are false.
bool Args::Boolean(int index) const
{
    return lua_toboolean(m_L, index);
}

// A number yields null here, because lua_tolstring would rewrite its slot and might raise an
// error. Text parameters have had their numbers replaced by Settle before this. The pointer
// belongs to Lua and holds while the string stays on the stack; use the length where the text may
// contain zero bytes.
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

// Called after a value is on the stack, so a push that throws is not counted. PushCText leaves the
// counting to the method it forwards to.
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
    // Made absolute before the push: a relative index such as -1 would afterwards name the new
    // view instead of its parent.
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

// Lua indexes start at 1 and params at 0, so the index must lie within the declared parameters.
void Args::RefuseKind(int index) const
{
    throw ArgumentError(
        KindError(m_L, m_operation.qualifiedName, index, m_operation.params[index - 1].typeText));
}

// Arguments beyond the declared parameters go unchecked: five arguments against three parameters
// give 3. The limit keeps indexes into m_objects in range, and breaking it is a fault of the
// declaration, hence not an ArgumentError.
int Args::Checked() const
{
    const int checked = std::min(Count(), static_cast<int>(m_operation.params.size()));
    if (checked > kMaxParams)
        throw std::logic_error("too many parameters for a bound operation");
    return checked;
}

// Clears a slot for each declared parameter, not just for those passed, so an omitted object reads
// as null and nothing remains from an earlier attempt.
void Args::ClearObjects()
{
    const size_t params = std::min(m_operation.params.size(), static_cast<size_t>(kMaxParams));
    std::fill_n(m_objects, params, nullptr);
}

// Answers a mismatch with false instead of an error message. Converted objects stay in m_objects
// for CheckFitted, which still has to test what is skipped here: nil self, dead objects and
// negative numbers.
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
    // Kinds are tested for the whole list before anything is settled. A wrong kind in argument 3
    // is thus reported ahead of a dead object in argument 1, and no number on the stack has been
    // replaced by then.
    for (int i = 1; i <= checked; ++i)
    {
        const Param& param = op.params[i - 1];
        if (!KindFits(m_L, i, param.kind))
            throw ArgumentError(KindError(m_L, op.qualifiedName, i, param.typeText));
    }
    for (int i = 1; i <= checked; ++i)
        Settle(i, false);
}

// Valid only after Fits returned true for the same stack, since it relies on the objects stored
// there and does not convert them again.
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
        // KindFits lets nil through for Self as it does for Pointer, so the object a method is
        // called on is required here.
        if (param.kind == Kind::Self && lua_isnil(m_L, i))
            throw ArgumentError(KindError(m_L, op.qualifiedName, i, param.typeText));
        BoundType* expected = param.object ? param.object->bound : nullptr;
        const ObjectBox* box = ToObject(m_L, i);
        if (!converted && !ConvertObject(m_L, i, box, expected, m_objects[i - 1]))
        {
            const char* display =
                expected && !expected->display.empty() ? expected->display.c_str() : "void*";
            throw ArgumentError(KindError(m_L, op.scriptName, i, display));
        }
        // Tested even when Fits did the conversion, because Fits does not look at lifetime. Coming
        // after the conversion, it lets a wrong type be reported first.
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
        NumberText number{static_cast<bool>(lua_isinteger(m_L, i)), lua_tointeger(m_L, i),
                          lua_tonumber(m_L, i)};
        if (RunProtected(m_L, NumberToTextBody, &number, 1) != LUA_OK)
        {
            // Drops the error value the failed call left in place of its result.
            lua_pop(m_L, 1);
            throw std::bad_alloc();
        }
        // Pops the new string into the argument's slot, so the stack height, and with it Count,
        // stays as it was.
        lua_replace(m_L, i);
    }
}

} // namespace zpLua
