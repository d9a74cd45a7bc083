#pragma once
// The script engine interface the panel components and the device windows use without knowing the
// script language: load a script, call one of its global functions synchronously or on the engine's
// worker thread.

#include "zpBuffer.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

class zpCTavrel;

// A script argument or result: text (bytes with length), boolean, 64-bit integer or byte buffer,
// in this index order. Copying a buffer value shares its storage.
using ScriptValue = std::variant<std::string, bool, int64_t, zpBuffer>;
using ScriptValues = std::vector<ScriptValue>;

class zpCScriptEngine
{
public:
    // Receives (context, error text, results) on the worker thread; an empty error text is success.
    using CompletionCallback = void (*)(void* context, const std::string& error, const ScriptValues& results);

    explicit zpCScriptEngine(zpCTavrel* context);
    virtual ~zpCScriptEngine() = default;
    zpCScriptEngine(const zpCScriptEngine&) = delete;
    zpCScriptEngine& operator=(const zpCScriptEngine&) = delete;

    // Compiles the code as one text chunk of that name and runs it once; throws on failure.
    virtual void LoadScript(const std::string& name, const std::string& code) = 0;
    // Calls the global script function and converts all its results into `results`; throws on failure.
    virtual void RunFunction(ScriptValues& results, const std::string& name, const ScriptValues& args) = 0;
    // Queues the call for the engine's worker thread and returns at once.
    virtual void RunFunctionAsync(CompletionCallback callback, void* context, const std::string& name,
                                  const ScriptValues& args) = 0;

    // Adds a folder in front of the script folders; an empty text is ignored.
    void AddScriptPath(const std::string& directory);
    // An existing absolute file unchanged, else the first folder-plus-name that exists, else "".
    std::string FindScriptFile(const std::string& name) const;
    // Reads the file found whole and loads it under the script name; throws std::runtime_error
    // "Script file "<name>" not found" when there is none.
    void LoadScriptFile(const std::string& name);

    const std::vector<std::string>& GetScriptPaths() const { return m_scriptPaths; }
    zpCTavrel* GetContext() const { return m_context; }

private:
    zpCTavrel* m_context; // not owned
    std::vector<std::string> m_scriptPaths;
};
