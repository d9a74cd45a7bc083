#pragma once
// What a script engine asks when a synchronous call has kept its thread busy for long: the
// engine has no user interface of its own, so the window that runs its scripts answers.

#include <cstdint>
#include <string>

class zpCScriptStopQuestion
{
public:
    virtual ~zpCScriptStopQuestion() = default;
    // Asked on the calling thread while the script is suspended inside the interpreter: true stops
    // it, false lets it run on. `script` is the function or the script whose top level runs. The
    // engine refuses every call of its own meanwhile, so the answer must not need one; it must
    // not throw either (an exception counts as stopping).
    virtual bool StopLongRunningScript(const std::string& script, uint64_t runningMilliseconds) = 0;
};
