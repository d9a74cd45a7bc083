#pragma once
// An engine of the panel module on a recording window, and helpers that run script text in it.

#include "zpCLuaUIScriptEngine.h"
#include "zpCScriptHost.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

struct RecordingHost : zpCScriptHost
{
    mutable std::vector<std::string> log;
    std::vector<std::pair<std::string, int>> boxes;
    mutable std::vector<std::string> sounds;
    int boxResult = 4;

    bool dark = false;
    std::string profileDirectory;

    zpCPanel* FindScriptPanel(const std::string&) const override { return nullptr; }
    void ScriptDebugLog(const std::string& text) const override { log.push_back(text); }
    void ScriptClearDebugLog() const override { log.clear(); }
    int ShowScriptMessageBox(const std::string& message, int style) override
    {
        boxes.emplace_back(message, style);
        return boxResult;
    }
    void ScriptPlaySound(const std::string& name) const override
    {
        if (name == "missing.wav")
            throw std::runtime_error("Failed to play the sound \"" + name + "\".");
        sounds.push_back(name);
    }
    bool IsSystemAppearenceDark() const override { return dark; }
    std::string GetScriptProfileDirectory() const override { return profileDirectory; }
};

class UIEngineTest : public ::testing::Test
{
protected:
    RecordingHost host;
    zpCLuaUIScriptEngine engine{nullptr, &host};

    // Runs `return <expression>` and gives its single result.
    ScriptValue Eval(const std::string& expression)
    {
        engine.LoadScript("t", "function __eval() return " + expression + " end");
        ScriptValues results;
        engine.RunFunction(results, "__eval", {});
        if (results.size() != 1)
            throw std::logic_error("expected one result");
        return results[0];
    }
    // Marked, so the engine does not take a numeric text for a number.
    std::string Text(const std::string& expression)
    {
        return std::get<std::string>(Eval("'=' .. (" + expression + ")")).substr(1);
    }
    bool Bool(const std::string& expression) { return std::get<bool>(Eval(expression)); }
    // The error text of running the statements, "" when they succeed.
    std::string Error(const std::string& statements)
    {
        try
        {
            engine.LoadScript("t", "function __run()\n" + statements + "\nend");
            ScriptValues results;
            engine.RunFunction(results, "__run", {});
        }
        catch (const std::exception& error)
        {
            return error.what();
        }
        return {};
    }
};
