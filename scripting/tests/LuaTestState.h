#pragma once
// A Lua state for tests: runs chunks and renders their results or their error as text.

#include <string>
#include <string_view>

struct lua_State;

namespace zpLuaTest
{

class LuaTestState
{
public:
    LuaTestState();
    ~LuaTestState();
    LuaTestState(const LuaTestState&) = delete;
    LuaTestState& operator=(const LuaTestState&) = delete;

    lua_State* L() const { return m_L; }
    // Runs the chunk (named "t", so positions read "t:<line>: ") and gives its results rendered by
    // `tostring` and joined with ", ", or "error: <message>" when it fails.
    std::string Run(std::string_view chunk);

private:
    lua_State* m_L;
};

} // namespace zpLuaTest
