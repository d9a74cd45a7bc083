/*
 * Keeps script engine creation behind a replaceable function pointer, so this code needs no direct
 * link to an engine. Creating one before a factory is registered throws.
 */
#include "zpScriptEngineFactory.h"

#include "zpCScriptEngine.h"

#include <atomic>
#include <stdexcept>

namespace
{
std::atomic<zpScriptEngineFactory> g_factory{nullptr};
} // namespace

void zpRegisterScriptEngineFactory(zpScriptEngineFactory factory)
{
    g_factory.store(factory);
}

std::unique_ptr<zpCScriptEngine> zpMakeScriptEngine(zpCTavrel& device)
{
    const zpScriptEngineFactory factory = g_factory.load();
    if (!factory)
        throw std::runtime_error("Lua initialization failed.");
    return factory(device);
}
