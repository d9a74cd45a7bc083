#pragma once
// For fuzz targets of the script modules: the input as a sequence of calls from Lua into every
// function the modules give scripts, with arguments of every Lua type, in one Lua state.
//
// The callables are the functions reachable from the given globals: module functions, class
// constructors (the __call of a class table's metatable), static functions, and from the instance
// metatables the methods, attribute getters and setters and metamethods (__gc, __index, __eq ...),
// all but __disown. They are sorted by the path they were found under, which the traversal makes
// the same in every state, so that an input means the same calls each time it runs.
//
// Each call is
//   the callable (2 bytes, LE, modulo their number), the argument count (1 byte, modulo 7),
//   then for each argument a byte v and what it announces:
//     v < 0xE0    a value of the pool (v modulo its size)
//     0xE0        nil
//     0xE1        an integer, 8 bytes LE
//     0xE2        a float, 8 bytes LE (any bit pattern: NaN, infinities, subnormals)
//     0xE3        a string: a length byte, then that many bytes (zero bytes included)
//     0xE4        a value of the pool by a 2-byte index
//     0xE5        a member name seen in the traversal, by a 2-byte index
//     0xE6..0xFF  the integer v - 0xF0 (-10 to 15)
// and it runs as a protected call: Lua errors (argument errors, errors of the operations) are
// expected outcomes. The pool starts with values of every Lua type (booleans, integers and floats
// at the edges, strings with zero bytes, tables, a function, a coroutine, a file and a light
// userdata, which are no objects of the modules) and the objects the target adds; the results of
// every call join it, so objects made or returned by one call reach the next.
//
// Scripts are trusted and may ask for memory up to the pipe limit; the sizes the harness passes
// are held to a cap instead, for the callables whose path ends in one of the given texts (every
// number argument of such a callable, numeric strings included).

#include "FuzzReader.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zpFuzz
{

// The callables of the modules and the member names, found once by a traversal of one state:
// every state of the same modules has the same, so later states fetch them along the routes.
class LuaCallables
{
public:
    // One step from a value to the next: a string key, an integer key, or the metatable.
    struct Step
    {
        enum
        {
            kKey,
            kIndex,
            kMetatable,
        } kind;
        std::string key;
        lua_Integer index = 0;
    };
    struct Callable
    {
        std::string path;
        std::string root; // the global it is reached from
        std::vector<Step> route;
        bool sized = false;
    };

    // `roots`: names of globals (tables are traversed, functions taken as they are). `sized`: the
    // path endings of the callables whose number arguments are held to `sizeCap`.
    LuaCallables(lua_State* L, std::initializer_list<const char*> roots, std::vector<std::string> sized,
                 double sizeCap)
        : m_sizeCap(sizeCap)
    {
        const int base = lua_gettop(L);
        lua_checkstack(L, 64);
        lua_newtable(L);
        const int visited = lua_gettop(L);
        std::vector<Callable> found;
        std::vector<std::string> names;
        for (const char* root : roots)
        {
            lua_getglobal(L, root);
            Callable start{root, root, {}};
            if (lua_type(L, -1) == LUA_TTABLE)
                Collect(L, lua_gettop(L), visited, start, 0, found, names);
            else if (lua_type(L, -1) == LUA_TFUNCTION)
                found.push_back(start);
            lua_pop(L, 1);
        }
        lua_settop(L, base);
        std::sort(found.begin(), found.end(),
                  [](const Callable& a, const Callable& b) { return a.path < b.path; });
        for (Callable& callable : found)
            callable.sized = std::any_of(sized.begin(), sized.end(),
                                         [&](const std::string& end)
                                         {
                                             return callable.path.size() >= end.size() &&
                                                    callable.path.compare(callable.path.size() - end.size(),
                                                                          end.size(), end) == 0;
                                         });
        m_callables = std::move(found);
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        m_names = std::move(names);
    }

    const std::vector<Callable>& Callables() const { return m_callables; }
    const std::vector<std::string>& Names() const { return m_names; }
    double SizeCap() const { return m_sizeCap; }

    // Pushes the callable's function in this state (nil when the route leads nowhere).
    static void Push(lua_State* L, const Callable& callable)
    {
        lua_getglobal(L, callable.root.c_str());
        for (const Step& step : callable.route)
        {
            if (step.kind == Step::kMetatable)
            {
                if (!lua_getmetatable(L, -1))
                    lua_pushnil(L);
            }
            else if (lua_type(L, -1) != LUA_TTABLE)
                lua_pushnil(L);
            else if (step.kind == Step::kIndex)
                lua_rawgeti(L, -1, step.index);
            else
            {
                lua_pushlstring(L, step.key.data(), step.key.size());
                lua_rawget(L, -2);
            }
            lua_remove(L, -2);
        }
    }

private:
    // The keys of the table, strings and integers only, in a fixed order.
    static std::vector<std::pair<std::string, lua_Integer>> SortedKeys(lua_State* L, int table)
    {
        std::vector<std::pair<std::string, lua_Integer>> keys;
        lua_pushnil(L);
        while (lua_next(L, table))
        {
            lua_pop(L, 1);
            if (lua_type(L, -1) == LUA_TSTRING)
            {
                size_t length = 0;
                const char* text = lua_tolstring(L, -1, &length);
                keys.emplace_back(std::string(text, length), 0);
            }
            else if (lua_isinteger(L, -1))
                keys.emplace_back(std::string(), lua_tointeger(L, -1));
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    static void Collect(lua_State* L, int table, int visited, const Callable& at, int depth,
                        std::vector<Callable>& found, std::vector<std::string>& names)
    {
        if (depth > 8)
            return;
        lua_pushvalue(L, table);
        if (lua_rawget(L, visited) != LUA_TNIL)
        {
            lua_pop(L, 1);
            return;
        }
        lua_pop(L, 1);
        lua_pushvalue(L, table);
        lua_pushboolean(L, 1);
        lua_rawset(L, visited);

        for (const auto& [name, index] : SortedKeys(L, table))
        {
            Callable child = at;
            if (name.empty() && index != 0)
            {
                child.path += "[" + std::to_string(index) + "]";
                child.route.push_back({Step::kIndex, {}, index});
                lua_rawgeti(L, table, index);
            }
            else
            {
                child.path += "." + name;
                child.route.push_back({Step::kKey, name, 0});
                names.push_back(name);
                lua_pushlstring(L, name.data(), name.size());
                lua_rawget(L, table);
            }
            const int value = lua_gettop(L);
            // A disowned object is the script's to free, which no script can do: what it holds is
            // lost by design, and every such call would be reported as a leak.
            if (lua_type(L, value) == LUA_TFUNCTION && name != "__disown")
                found.push_back(std::move(child));
            else if (lua_type(L, value) == LUA_TTABLE)
                Collect(L, value, visited, child, depth + 1, found, names);
            lua_pop(L, 1);
        }
        if (lua_getmetatable(L, table))
        {
            Callable child = at;
            child.path += "<mt>";
            child.route.push_back({Step::kMetatable, {}, 0});
            Collect(L, lua_gettop(L), visited, child, depth + 1, found, names);
            lua_pop(L, 1);
        }
    }

    std::vector<Callable> m_callables;
    std::vector<std::string> m_names;
    double m_sizeCap;
};

// The calls of one input in one state.
class LuaCalls
{
public:
    static constexpr int kMaxArguments = 6;
    static constexpr size_t kPoolSlots = 256;

    LuaCalls(lua_State* L, const LuaCallables& callables) : m_L(L), m_callables(callables)
    {
        m_base = lua_gettop(L);
        lua_checkstack(L, 64);
        lua_newtable(L);
        m_pool = lua_gettop(L);
        // The functions, fetched along their routes when first called.
        lua_newtable(L);
        m_functions = lua_gettop(L);
        m_top = lua_gettop(L);
        AddPlainValues();
    }

    ~LuaCalls() { lua_settop(m_L, m_base); }

    LuaCalls(const LuaCalls&) = delete;
    LuaCalls& operator=(const LuaCalls&) = delete;

    // Adds the values that a chunk of Lua code returns (each of its results, and the elements of a
    // table it returns as its first result when that is its only one) to the pool.
    void AddValuesOf(const char* chunk)
    {
        if (!LoadCompiled(chunk) || lua_pcall(m_L, 0, LUA_MULTRET, 0) != LUA_OK)
        {
            lua_settop(m_L, m_top);
            return;
        }
        const int results = lua_gettop(m_L) - m_top;
        if (results == 1 && lua_type(m_L, -1) == LUA_TTABLE && !lua_getmetatable(m_L, -1))
        {
            const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(m_L, -1));
            for (lua_Integer i = 1; i <= count; ++i)
            {
                lua_rawgeti(m_L, -1, i);
                AddTop();
            }
        }
        else
        {
            for (int i = m_top + 1; i <= m_top + results; ++i)
            {
                lua_pushvalue(m_L, i);
                AddTop();
            }
        }
        lua_settop(m_L, m_top);
    }

    // Adds the value on top of the stack to the pool and pops it (nil is not kept).
    void AddTop()
    {
        if (lua_isnil(m_L, -1))
        {
            lua_pop(m_L, 1);
            return;
        }
        const size_t slot = m_poolNext++ % kPoolSlots;
        m_poolSize = std::min(kPoolSlots, m_poolSize + 1);
        lua_rawseti(m_L, m_pool, static_cast<lua_Integer>(slot + 1));
    }

    // Runs up to `maxCalls` calls of the input.
    void Run(Reader& in, int maxCalls)
    {
        const std::vector<LuaCallables::Callable>& callables = m_callables.Callables();
        if (callables.empty())
            return;
        for (int calls = 0; calls < maxCalls && !in.Empty(); ++calls)
        {
            const size_t pick = in.Word() % callables.size();
            const int count = in.Byte() % (kMaxArguments + 1);
            if (lua_rawgeti(m_L, m_functions, static_cast<lua_Integer>(pick + 1)) == LUA_TNIL)
            {
                lua_pop(m_L, 1);
                LuaCallables::Push(m_L, callables[pick]);
                lua_pushvalue(m_L, -1);
                lua_rawseti(m_L, m_functions, static_cast<lua_Integer>(pick + 1));
            }
            for (int i = 0; i < count; ++i)
            {
                PushArgument(in);
                if (callables[pick].sized)
                    HoldToCap(lua_gettop(m_L));
            }
            if (lua_pcall(m_L, count, LUA_MULTRET, 0) == LUA_OK)
            {
                // The first results join the pool, the rest are dropped.
                lua_settop(m_L, std::min(lua_gettop(m_L), m_top + 4));
                while (lua_gettop(m_L) > m_top)
                    AddTop();
            }
            lua_settop(m_L, m_top);
        }
    }

private:
    // Pushes the chunk as a function. It is compiled in the first state and loaded compiled into
    // every later one: compiling the text again took about 6% of each input of the device target.
    bool LoadCompiled(const char* chunk)
    {
        static std::unordered_map<std::string, std::string> compiled;
        const auto known = compiled.find(chunk);
        if (known != compiled.end())
            return luaL_loadbufferx(m_L, known->second.data(), known->second.size(), chunk, "b") == LUA_OK;
        if (luaL_loadstring(m_L, chunk) != LUA_OK)
            return false;
        std::string bytes;
        const auto write = [](lua_State*, const void* part, size_t size, void* to)
        {
            static_cast<std::string*>(to)->append(static_cast<const char*>(part), size);
            return 0;
        };
        if (lua_dump(m_L, write, &bytes, 0) == 0)
            compiled.emplace(chunk, std::move(bytes));
        return true;
    }

    void AddPlainValues()
    {
        lua_pushboolean(m_L, 1);
        AddTop();
        lua_pushboolean(m_L, 0);
        AddTop();
        for (const lua_Integer n : {lua_Integer{0},
                                    lua_Integer{1},
                                    lua_Integer{-1},
                                    lua_Integer{2},
                                    lua_Integer{7},
                                    lua_Integer{31},
                                    lua_Integer{32},
                                    lua_Integer{0x3F},
                                    lua_Integer{0x40},
                                    lua_Integer{0x60},
                                    lua_Integer{0x80},
                                    lua_Integer{0xA0},
                                    lua_Integer{0xFF},
                                    lua_Integer{0x100},
                                    lua_Integer{0xFFFF},
                                    lua_Integer{0x10000},
                                    lua_Integer{0x7FFFFFFF},
                                    lua_Integer{0x80000000},
                                    lua_Integer{0xFFFFFFFF},
                                    lua_Integer{0x100000000},
                                    -lua_Integer{0x80000000},
                                    LUA_MAXINTEGER,
                                    LUA_MININTEGER})
        {
            lua_pushinteger(m_L, n);
            AddTop();
        }
        for (const double x : {0.5, -0.0, 2.9, -2.9, 1e300, -1e300, 9007199254740992.0, 4294967296.5,
                               std::nan(""), HUGE_VAL, -HUGE_VAL, 5e-324})
        {
            lua_pushnumber(m_L, x);
            AddTop();
        }
        static const char kZeroInside[] = "a\0b";
        lua_pushlstring(m_L, kZeroInside, sizeof kZeroInside - 1);
        AddTop();
        for (const char* text : {"", "7", "-1", "0x20", "1e3", " 12 ", "nan", "\xFF\xFE", "KEY_A"})
        {
            lua_pushstring(m_L, text);
            AddTop();
        }
        const std::string longText(300, 'x');
        lua_pushlstring(m_L, longText.data(), longText.size());
        AddTop();
        static uint64_t lightTarget = 0;
        lua_pushlightuserdata(m_L, &lightTarget);
        AddTop();
        AddValuesOf("return {}, {1, 2, 3}, {x = 1}, function(...) return ... end, "
                    "coroutine.create(function() end), io.stdout");
    }

    void PushArgument(Reader& in)
    {
        const uint8_t v = in.Byte();
        if (v < 0xE0)
            return PushPooled(v);
        switch (v)
        {
        case 0xE0:
            return lua_pushnil(m_L);
        case 0xE1:
            return lua_pushinteger(m_L, static_cast<lua_Integer>(in.Quad()));
        case 0xE2:
        {
            const uint64_t bits = in.Quad();
            double x = 0;
            std::memcpy(&x, &bits, sizeof x);
            return lua_pushnumber(m_L, x);
        }
        case 0xE3:
        {
            const std::vector<uint8_t> bytes = in.Bytes(in.Byte());
            lua_pushlstring(m_L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return;
        }
        case 0xE4:
            return PushPooled(in.Word());
        case 0xE5:
        {
            const std::vector<std::string>& names = m_callables.Names();
            if (names.empty())
                return lua_pushnil(m_L);
            const std::string& name = names[in.Word() % names.size()];
            lua_pushlstring(m_L, name.data(), name.size());
            return;
        }
        default:
            return lua_pushinteger(m_L, lua_Integer{v} - 0xF0);
        }
    }

    void PushPooled(size_t index)
    {
        if (m_poolSize == 0)
            return lua_pushnil(m_L);
        lua_rawgeti(m_L, m_pool, static_cast<lua_Integer>(index % m_poolSize + 1));
    }

    void HoldToCap(int index)
    {
        int isNumber = 0;
        const lua_Number x = lua_tonumberx(m_L, index, &isNumber);
        const double cap = m_callables.SizeCap();
        if (isNumber && std::fabs(x) > cap)
        {
            lua_pushnumber(m_L, std::copysign(cap, x));
            lua_replace(m_L, index);
        }
    }

    lua_State* m_L;
    const LuaCallables& m_callables;
    int m_base = 0;
    // Stack slots of the pool and of the functions, and the height the calls start from.
    int m_pool = 0;
    int m_functions = 0;
    int m_top = 0;
    size_t m_poolSize = 0;
    size_t m_poolNext = 0;
};

} // namespace zpFuzz
