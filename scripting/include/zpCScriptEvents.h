#pragma once
// The event objects handed to script functions with a component or a trigger. They are plain
// records made on the caller's stack for one call; scripts see them through the panel module,
// which reads their fields. While a call runs, the caller keeps the event registered as a live
// host object (zpCLiveObjectScope), so a script that keeps the event beyond its call gets an
// error instead of reaching the record that is gone.

#include <cstdint>

class zpCTavrel;

struct zpCScriptEvent
{
    zpCTavrel* device = nullptr; // not owned
};

struct zpCCallbackEvent : zpCScriptEvent
{
    // Set by the script's PreventDefault: the component skips its own action.
    bool preventDefault = false;
};

struct zpCTriggerEvent : zpCScriptEvent
{
    uint8_t endpoint = 0;
    uint8_t bit = 0;
};

// The display components' events carry the value about to be shown.
struct zpCLEDCallbackEvent : zpCCallbackEvent
{
    bool value = false;
    bool GetValue() const { return value; }
};

struct zpCHexDisplayCallbackEvent : zpCCallbackEvent
{
    int32_t value = 0; // 0 to 15
    int32_t GetValue() const { return value; }
};

struct zpCGaugeCallbackEvent : zpCCallbackEvent
{
    int32_t value = 0;
    int32_t GetValue() const { return value; }
};

struct zpCDigitDisplayCallbackEvent : zpCCallbackEvent
{
    int64_t value = 0;
    int64_t GetValue() const { return value; }
};

// A key going down (keyDown true) or up at a key panel, with the toolkit's key code.
struct zpCKeyCallbackEvent : zpCCallbackEvent
{
    bool keyDown = false;
    int32_t keyCode = 0;
};
