#pragma once
// The script engine of a device window's panel file: a Lua engine with the device module and the
// panel module `ZephlonUI`, the window bound as the global `zpUI`, and buffer arguments that carry
// host objects (MakeObjectPointerArgument) turned back into script objects of their types.

#include "zpCLuaScriptEngine.h"

class zpCScriptHost;

class zpCLuaUIScriptEngine : public zpCLuaScriptEngine
{
public:
    // The window outlives the engine; neither it nor the device is owned.
    zpCLuaUIScriptEngine(zpCTavrel* context, zpCScriptHost* window);
    ~zpCLuaUIScriptEngine() override;

    std::unique_ptr<zpCLuaBufferArgumentHandler> CreateArgumentHandler() override;
};
