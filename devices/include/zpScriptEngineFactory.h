#pragma once
// How the device layer makes a device's script engine. The engine lives in the scripting library,
// which builds on this layer: it registers its maker here, so this layer needs nothing of it.

#include <memory>

class zpCScriptEngine;
class zpCTavrel;

using zpScriptEngineFactory = std::unique_ptr<zpCScriptEngine> (*)(zpCTavrel& device);

// The maker from now on; null takes it away again.
void zpRegisterScriptEngineFactory(zpScriptEngineFactory factory);
// The registered maker's engine for the device. Without one it throws what a maker throws when no
// interpreter can be made: std::runtime_error "Lua initialization failed.".
std::unique_ptr<zpCScriptEngine> zpMakeScriptEngine(zpCTavrel& device);
