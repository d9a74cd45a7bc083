#pragma once
// The event objects handed to script functions with a component or a trigger. They are plain
// records made on the caller's stack for one call; scripts see them through the panel module.
// Components with a value of their own (LED, hex display, gauge, digit display, key panel) derive
// their event from zpCCallbackEvent beside the component.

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
