// The panel module's argument conversion: the input is a sequence of calls (LuaCalls.h) into every
// function, method, accessor and metamethod of the module `ZephlonUI`, its prelude functions and the
// runtime's globals. A profile host on the test device (the scripting tests' host, what the device
// window is to the module) holds a panel file with every component kind; each input gets a fresh
// panel engine (a fresh state) bound to that host, and the calls run there with the host, its
// panels, every component, an event of each kind, colours and texts among their arguments. Lua
// errors are expected outcomes; crashes, sanitizer reports and hangs are not. Needs an X display
// (make fuzz runs it under tools/with-display.sh).
//
// Making the panels takes far longer than the calls, so the host keeps them for a number of
// inputs and then loads the file again; what one input changes in a component (a label, a value,
// the lines of a log) is what the next ones start from until then.

#include "FuzzInput.h"
#include "LuaCalls.h"
#include "ProfileHostRig.h"
#include "ScriptTestHost.h"

#include "zpCLuaUIScriptEngine.h"
#include "zpCPanel.h"
#include "zpCScriptEvents.h"
#include "zpLiveObjects.h"
#include "zpLuaRuntime.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Windows and the toolkit keep caches and deferred deletions across inputs; they are not leaks of
// the module.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace
{

// Every component kind the module has a class for; the inputs with a script callback that counts
// its calls, so that what a call sets off in a component runs as it would in a profile. Displays
// that scripts find by name are bound by name, not to an endpoint.
const char kProfile[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource version="3.0.0.0">
  <object class="zpProfile">
    <object class="zpScriptCode"><![CDATA[
      calls = 0
      function Record(component, event) calls = calls + 1 end
    ]]></object>
  </object>
  <object class="zpPanel" name="panel1">
    <title>Inputs</title>
    <object class="zpPushbutton" name="push"><label>Push</label><endpoint>0x00</endpoint><bit>0</bit><functionname>Record</functionname></object>
    <object class="zpToggleButton" name="toggle"><label>Toggle</label><endpoint>0x00</endpoint><bit>1</bit><functionname>Record</functionname></object>
    <object class="zpToggleCheck" name="check"><label>Check</label><endpoint>0x00</endpoint><bit>2</bit><functionname>Record</functionname></object>
    <object class="zpTriggerButton" name="trigger"><label>Fire</label><endpoint>0x40</endpoint><bit>3</bit><functionname>Record</functionname></object>
    <object class="zpSlider" name="slider"><endpoint>0x01</endpoint><bit>0</bit><minvalue>0</minvalue><maxvalue>100</maxvalue><functionname>Record</functionname></object>
    <object class="zpCombobox" name="combo"><endpoint>0x02</endpoint><bit>0</bit><functionname>Record</functionname>
      <options><item value="1">one</item><item value="2">two</item></options></object>
    <object class="zpDigitEntry" name="entry"><endpoint>0x03</endpoint><bit>0</bit><maxvalue>100</maxvalue><size>120,30</size><functionname>Record</functionname></object>
    <object class="zpKeyPanel" name="keys"><label>Keys</label><functionname>Record</functionname>
      <keys><KeyButton keycode="KEY_A"><endpoint>0x04</endpoint><bit>0</bit></KeyButton></keys></object>
    <object class="zpStaticText" name="caption"><label>Caption</label></object>
  </object>
  <object class="zpPanel" name="panel2">
    <title>Displays</title>
    <object class="zpLED" name="led"><label>Lamp</label></object>
    <object class="zpHex" name="hex"></object>
    <object class="zpGauge" name="gauge"><range>255</range></object>
    <object class="zpDigitDisplay" name="digits"><maxvalue>1000000</maxvalue></object>
    <object class="zpTriggerLog" name="log"><size>400,100</size></object>
    <object class="zpTriggerMessage" name="message"><size>200,20</size></object>
  </object>
</resource>
)";

struct Component
{
    const char* panel;
    const char* name;
    const char* type;
};

const Component kComponents[] = {
    {"panel1", "push", "zpCPanelPushbutton *"},   {"panel1", "toggle", "zpCPanelToggleButton *"},
    {"panel1", "check", "zpCPanelToggleCheck *"}, {"panel1", "trigger", "zpCPanelTriggerButton *"},
    {"panel1", "slider", "zpCPanelSlider *"},     {"panel1", "combo", "zpCPanelCombobox *"},
    {"panel1", "entry", "zpCPanelDigitEntry *"},  {"panel1", "entry", "zpCDigitEntry *"},
    {"panel1", "keys", "zpCKeyPanel *"},          {"panel1", "caption", "wxControl *"},
    {"panel2", "led", "zpCPanelLED *"},           {"panel2", "hex", "zpCPanelHexDisplay *"},
    {"panel2", "gauge", "zpCPanelGauge *"},       {"panel2", "digits", "zpCPanelDigitDisplay *"},
    {"panel2", "log", "zpCPanelTriggerLog *"},    {"panel2", "message", "zpCPanelTriggerMessage *"},
};

// Colours, texts and the names of the panels and components.
const char kValues[] = R"(
    local values = {ZephlonUI.Color(), ZephlonUI.Color(255, 0, 0), ZephlonUI.Color(0, 0, 255, 0),
                    ZephlonUI.Color('#00FF00'), ZephlonUI.wxString('text'), ZephlonUI.string('text'),
                    'panel1', 'panel2', '%d %s', '/', 'beep.wav'}
    for _, name in ipairs({'push', 'toggle', 'check', 'trigger', 'slider', 'combo', 'entry', 'keys',
                           'caption', 'led', 'hex', 'gauge', 'digits', 'log', 'message'}) do
        values[#values + 1] = name
    end
    return values
)";

// The bound type of a display text, looked up once: types are shared by every state of the process.
zpLua::BoundType* TypeOf(lua_State* L, const char* text)
{
    static std::map<std::string, zpLua::BoundType*> types;
    zpLua::BoundType*& type = types[text];
    if (!type)
        type = zpLua::FindSwigType(L, text);
    return type;
}

// Outside a protected call: pushing an object only raises when memory runs out.
void PushHostObject(lua_State* L, void* object, const char* type, zpFuzz::LuaCalls& calls)
{
    zpLua::PushObjectRaw(L, object, TypeOf(L, type), false);
    calls.AddTop();
}

const zpFuzz::ProfileHostRig<ScriptTestHost>* rig = nullptr;
ScriptTestHost* window = nullptr;
const std::string* profilePath = nullptr;

// One event of each kind, registered as live for the input, as a caller does for one call.
struct Events
{
    zpCCallbackEvent callback;
    zpCTriggerEvent trigger;
    zpCLEDCallbackEvent led;
    zpCHexDisplayCallbackEvent hex;
    zpCGaugeCallbackEvent gauge;
    zpCDigitDisplayCallbackEvent digits;
    zpCKeyCallbackEvent key;
    zpCLiveObjectScope live[7] = {zpCLiveObjectScope(&callback), zpCLiveObjectScope(&trigger),
                                  zpCLiveObjectScope(&led),      zpCLiveObjectScope(&hex),
                                  zpCLiveObjectScope(&gauge),    zpCLiveObjectScope(&digits),
                                  zpCLiveObjectScope(&key)};

    void Add(lua_State* L, zpFuzz::LuaCalls& calls)
    {
        const std::pair<void*, const char*> events[] = {
            {&callback, "zpCCallbackEvent *"},
            {&callback, "zpCScriptEvent *"},
            {&trigger, "zpCTriggerEvent *"},
            {&led, "zpCLEDCallbackEvent *"},
            {&hex, "zpCHexDisplayCallbackEvent *"},
            {&gauge, "zpCGaugeCallbackEvent *"},
            {&digits, "zpCDigitDisplayCallbackEvent *"},
            {&key, "zpCKeyCallbackEvent *"},
        };
        for (const auto& [event, type] : events)
            PushHostObject(L, event, type, calls);
    }
};

// The window, its panels and every component, with the type each is pushed as. No call of the
// module deletes a panel or a component, so they hold until the profile is loaded again, and are
// looked up by name once per load: looking them up for each input took about 8% of it.
std::vector<std::pair<void*, const char*>> hostObjects;

void FindHostObjects()
{
    hostObjects.clear();
    // As the engine binds zpUI: the script host the panel file was loaded into.
    hostObjects.emplace_back(static_cast<zpCScriptHost*>(window), "zpCDeviceWindow *");
    for (const char* name : {"panel1", "panel2"})
        hostObjects.emplace_back(window->FindScriptPanel(name), "zpCPanel *");
    for (const Component& component : kComponents)
        hostObjects.emplace_back(window->FindScriptPanel(component.panel)->FindControl(component.name),
                                 component.type);
}

void AddComponents(lua_State* L, zpFuzz::LuaCalls& calls)
{
    for (const auto& [object, type] : hostObjects)
        PushHostObject(L, object, type, calls);
}

// Loads the panel file again, with fresh panels and components.
void LoadComponents()
{
    window->UnloadProfile();
    // Deleted panels go at idle time; between loads only what the calls queued runs.
    rig->Dispatch(true);
    if (!window->LoadProfile(wxString::FromUTF8(*profilePath)))
        std::abort(); // the rig itself is broken
    FindHostObjects();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    zpFuzz::UseScratchInMemory();
    zpFuzz::SkipLeakRuns(argc, argv);
    rig = &zpFuzz::StartProfileHost<ScriptTestHost>((*argv)[0]);
    window = rig->host;
    static const std::string path = zpFuzz::ScratchFolder("-luaui") + "/components.xtr";
    zpFuzz::WriteFile(path, reinterpret_cast<const uint8_t*>(kProfile), sizeof kProfile - 1);
    profilePath = &path;
    // The first panels are made before the inputs, outside their time limit: on a busy machine
    // making them has taken longer than an input may.
    LoadComponents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int inputsSinceLoad = 0;
    if (++inputsSinceLoad % 500 == 0)
        LoadComponents();
    zpCTavrel* device = window->GetScriptEngine()->GetContext();
    {
        zpCLuaUIScriptEngine engine(device, window);
        const std::lock_guard<std::recursive_mutex> lock(engine.GetStateMutex());
        lua_State* L = engine.GetLuaState();
        // Sizes of controls are held to 2000 pixels, and decimal point locations to 2000 digits:
        // larger ones only ask the toolkit for memory, or for a text of that many zeros at each
        // paint.
        static const zpFuzz::LuaCallables callables(L,
                                                    {"ZephlonUI", "swig_type", "swig_equals", "PrintValue",
                                                     "ClearDebugLog", "DebugLog", "DebugLogValue",
                                                     "DebugPrintf"},
                                                    {".SetSize", ".SetDecimalPointLocation"}, 2000);
        zpFuzz::LuaCalls calls(L, callables);
        Events events;
        events.Add(L, calls);
        AddComponents(L, calls);
        calls.AddValuesOf(kValues);
        zpFuzz::Reader in(data, size);
        calls.Run(in, 64);
    }
    rig->Dispatch(false);
    return 0;
}
