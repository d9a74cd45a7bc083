/*
 * Drives Lua test scripts through an engine; LoadTestScript must run first, because RunTestScript
 * calls test_count and run_test, which the loaded scripts have to define.
 */
#include "LuaScriptRunner.h"

#include "zpCLuaScriptEngine.h"

#include <gtest/gtest.h>

namespace zpLuaTest
{

void LoadTestScript(zpCLuaScriptEngine& engine, const std::string& script)
{
    engine.AddScriptPath(TAVREL_LUA_TEST_DIR);
    engine.LoadScriptFile("check.lua");
    engine.LoadScriptFile(script);
}

void RunTestScript(zpCLuaScriptEngine& engine)
{
    ScriptValues count;
    engine.RunFunction(count, "test_count", {});
    const int64_t tests = std::get<int64_t>(count.at(0));
    // A script that registered no tests fails here instead of passing unnoticed.
    ASSERT_GT(tests, 0);
    for (int64_t i = 1; i <= tests; ++i)
    {
        ScriptValues outcome;
        engine.RunFunction(outcome, "run_test", {i});
        // The outcome is the test's name, then its error text, empty on success.
        EXPECT_EQ(std::get<std::string>(outcome.at(1)), "") << std::get<std::string>(outcome.at(0));
    }
}

} // namespace zpLuaTest
