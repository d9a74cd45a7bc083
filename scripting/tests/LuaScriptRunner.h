#pragma once
// Runs a Lua test script in an engine: the shared checks (lua/check.lua), then the script, whose
// registered tests are run one by one, each failure reported under its test's name.

#include <string>

class zpCLuaScriptEngine;

namespace zpLuaTest
{

// Loads the checks and the script from the test scripts' folder into the engine.
void LoadTestScript(zpCLuaScriptEngine& engine, const std::string& script);
// Runs every registered test of the loaded script as a gtest expectation.
void RunTestScript(zpCLuaScriptEngine& engine);

} // namespace zpLuaTest
