// The device module's argument conversion: the input is a sequence of calls (LuaCalls.h) into
// every function, method, accessor and metamethod of the module `Zephlon` and the runtime's
// globals, made in the fresh state of a per-device engine bound to a fresh test device, whose
// FPGA is configured so that its transfers run. Lua errors are expected outcomes; crashes,
// sanitizer reports and hangs are not. Waiting (Sleep) goes through a virtual clock.

#include "LuaCalls.h"

#include "platform/clock.h"
#include "zpCLuaScriptEngine.h"
#include "zpCTavrel.h"
#include "zpCTestTavrel.h"

#include <memory>
#include <mutex>

namespace
{

// Every class of the module that scripts can make, made without arguments, in the order of the
// class names; then buffers with storage and a text.
const char* const kObjects = R"(
    local objects = {zpTR, Zephlon.Buffer(16), Zephlon.Buffer(0), Zephlon.string('text')}
    local names = {}
    for name, value in pairs(Zephlon) do
        if type(value) == 'table' then names[#names + 1] = name end
    end
    table.sort(names)
    for _, name in ipairs(names) do
        local made, object = pcall(Zephlon[name])
        if made and object ~= nil then objects[#objects + 1] = object end
    end
    return objects
)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static zpPlatform::VirtualClock clock;
    static const zpPlatform::ScopedClock useClock{clock};

    auto test = std::make_unique<zpCTestTavrel>("FUZZ000001");
    const uint8_t design[4] = {};
    test->ConfigureFPGA(design, sizeof design, nullptr, nullptr);
    zpCTavrel device(std::move(test));
    PerDeviceLuaScriptEngine engine(device);
    const std::lock_guard<std::recursive_mutex> lock(engine.GetStateMutex());

    // Buffers a script asks for, and the lengths of pipe reads into empty buffers, are held to
    // 4 KiB.
    static const zpFuzz::LuaCallables callables(
        engine.GetLuaState(), {"Zephlon", "swig_type", "swig_equals"},
        {"Buffer<mt>.__call", ".ReadFromPipeOut", ".ReadFromBlockPipeOut"}, 4096);
    zpFuzz::LuaCalls calls(engine.GetLuaState(), callables);
    calls.AddValuesOf(kObjects);
    zpFuzz::Reader in(data, size);
    calls.Run(in, 64);
    return 0;
}
