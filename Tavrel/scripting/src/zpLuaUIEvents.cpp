// The event classes: each reads a field of the event record that the caller made for one call.
// The records are registered as live host objects for that call, so the runtime refuses them
// once it has returned.

#include "zpLuaZephlonUI.h"

#include "zpCScriptEvents.h"
#include "zpLuaZephlon.h"

namespace zpZephlonUI
{

using namespace zpLua;

namespace
{

// Reads self as the record type named by the caller, which must agree with the operation's Self
// parameter. For an inherited method self may be a derived record: GetDevice on a TriggerEvent
// reads it as zpCScriptEvent, which works because Casts in zpLuaZephlonUI.cpp passes the pointer
// on unchanged.
template <class Event> const Event& EventOf(const Args& a)
{
    return *a.Get<Event>(1);
}

// The device is lent, not given: false keeps Lua from deleting it. Its type belongs to zpZephlon,
// which is why kTypes in zpLuaZephlonUI.cpp lists that type as well.
const Operation kGetDevice{
    "zpCScriptEvent::GetDevice",
    "Event_GetDevice",
    {{Kind::Self, "zpCScriptEvent const *", &kScriptEventType}},
    1,
    1,
    [](Args& a) { a.PushObject(EventOf<zpCScriptEvent>(a).device, zpZephlon::kTavrelType, false); }};

// The field is copied out as a number, so a script may keep the result after the event itself has
// expired.
const Operation kGetEndpoint{"zpCTriggerEvent::GetEndpoint",
                             "TriggerEvent_GetEndpoint",
                             {{Kind::Self, "zpCTriggerEvent const *", &kTriggerEventType}},
                             1,
                             1,
                             [](Args& a) { a.PushNumber(EventOf<zpCTriggerEvent>(a).endpoint); }};
const Operation kGetBit{"zpCTriggerEvent::GetBit",
                        "TriggerEvent_GetBit",
                        {{Kind::Self, "zpCTriggerEvent const *", &kTriggerEventType}},
                        1,
                        1,
                        [](Args& a) { a.PushNumber(EventOf<zpCTriggerEvent>(a).bit); }};

// Writes to the record, so it takes a non-const self and bypasses EventOf, which gives const
// access. A second call changes nothing, and a script has no way to clear the flag again.
const Operation kPreventDefault{"zpCCallbackEvent::PreventDefault",
                                "CallbackEvent_PreventDefault",
                                {{Kind::Self, "zpCCallbackEvent *", &kCallbackEventType}},
                                1,
                                1,
                                [](Args& a) { a.Get<zpCCallbackEvent>(1)->preventDefault = true; }};

// The value becomes a double, which holds whole numbers exactly up to 2^53 (9007199254740992); a
// larger one could be rounded.
const Operation kDigitDisplayValue{
    "zpCDigitDisplayCallbackEvent::GetValue",
    "DigitDisplayCallbackEvent_GetValue",
    {{Kind::Self, "zpCDigitDisplayCallbackEvent const *", &kDigitDisplayCallbackEventType}},
    1,
    1,
    [](Args& a) { a.PushNumber(static_cast<double>(EventOf<zpCDigitDisplayCallbackEvent>(a).value)); }};
// Pushed as a boolean because Lua treats the number 0 as true: with a number, "if
// event:GetValue()" would also pass for an LED that is off.
const Operation kLEDValue{"zpCLEDCallbackEvent::GetValue",
                          "LEDCallbackEvent_GetValue",
                          {{Kind::Self, "zpCLEDCallbackEvent const *", &kLEDCallbackEventType}},
                          1,
                          1,
                          [](Args& a) { a.PushBoolean(EventOf<zpCLEDCallbackEvent>(a).value); }};
// Gives the number itself, not hex digits; a script that wants digits formats them.
const Operation kHexDisplayValue{
    "zpCHexDisplayCallbackEvent::GetValue",
    "HexDisplayCallbackEvent_GetValue",
    {{Kind::Self, "zpCHexDisplayCallbackEvent const *", &kHexDisplayCallbackEventType}},
    1,
    1,
    [](Args& a) { a.PushNumber(EventOf<zpCHexDisplayCallbackEvent>(a).value); }};
// Four event classes offer GetValue under the same script name. Each has its own operation because
// each reads a different record type, and the Self parameter ties it to that type.
const Operation kGaugeValue{"zpCGaugeCallbackEvent::GetValue",
                            "GaugeCallbackEvent_GetValue",
                            {{Kind::Self, "zpCGaugeCallbackEvent const *", &kGaugeCallbackEventType}},
                            1,
                            1,
                            [](Args& a) { a.PushNumber(EventOf<zpCGaugeCallbackEvent>(a).value); }};
// One record type serves both directions of a key, so a handler that wants presses alone has to
// test this.
const Operation kIsKeyDown{"zpCKeyCallbackEvent::IsKeyDown",
                           "KeyCallbackEvent_IsKeyDown",
                           {{Kind::Self, "zpCKeyCallbackEvent const *", &kKeyCallbackEventType}},
                           1,
                           1,
                           [](Args& a) { a.PushBoolean(EventOf<zpCKeyCallbackEvent>(a).keyDown); }};
// A plain number, like the module's KEY_ variables (KEY_A is 65, KEY_F1 is 340), so a script can
// compare the two directly.
const Operation kGetKeyCode{"zpCKeyCallbackEvent::GetKeyCode",
                            "KeyCallbackEvent_GetKeyCode",
                            {{Kind::Self, "zpCKeyCallbackEvent const *", &kKeyCallbackEventType}},
                            1,
                            1,
                            [](Args& a) { a.PushNumber(EventOf<zpCKeyCallbackEvent>(a).keyCode); }};

} // namespace

// The root of the event classes. No event class has a constructor or a delete function, since the
// records belong to the caller that made them.
const ClassDef kEventClass{"Event", &kScriptEventType, {}, nullptr, {Fn("GetDevice", kGetDevice)}};
// The last list names the base, through which a trigger event also answers GetDevice; the two
// empty lists merely hold places before it. A base named here needs its matching pair in Casts, or
// self would not convert.
const ClassDef kTriggerEventClass{"TriggerEvent",
                                  &kTriggerEventType,
                                  {},
                                  nullptr,
                                  {Fn("GetEndpoint", kGetEndpoint), Fn("GetBit", kGetBit)},
                                  {},
                                  {},
                                  {&kScriptEventType}};
// Adds PreventDefault for the five callback events below, which name this class as their base.
const ClassDef kCallbackEventClass{
    "CallbackEvent",    &kCallbackEventType, {}, nullptr, {Fn("PreventDefault", kPreventDefault)}, {}, {},
    {&kScriptEventType}};
// Names its direct base only; GetDevice comes by way of CallbackEvent. Casts, by contrast, lists
// the step to kScriptEventType as well, because there each ancestor has its own pair.
const ClassDef kDigitDisplayCallbackEventClass{"DigitDisplayCallbackEvent",
                                               &kDigitDisplayCallbackEventType,
                                               {},
                                               nullptr,
                                               {Fn("GetValue", kDigitDisplayValue)},
                                               {},
                                               {},
                                               {&kCallbackEventType}};
const ClassDef kLEDCallbackEventClass{
    "LEDCallbackEvent",   &kLEDCallbackEventType, {}, nullptr, {Fn("GetValue", kLEDValue)}, {}, {},
    {&kCallbackEventType}};
const ClassDef kHexDisplayCallbackEventClass{"HexDisplayCallbackEvent",
                                             &kHexDisplayCallbackEventType,
                                             {},
                                             nullptr,
                                             {Fn("GetValue", kHexDisplayValue)},
                                             {},
                                             {},
                                             {&kCallbackEventType}};
const ClassDef kGaugeCallbackEventClass{
    "GaugeCallbackEvent", &kGaugeCallbackEventType, {}, nullptr, {Fn("GetValue", kGaugeValue)}, {}, {},
    {&kCallbackEventType}};
// IsKeyDown and GetKeyCode take the place of GetValue, since a key event carries two facts rather
// than one.
const ClassDef kKeyCallbackEventClass{"KeyCallbackEvent",
                                      &kKeyCallbackEventType,
                                      {},
                                      nullptr,
                                      {Fn("IsKeyDown", kIsKeyDown), Fn("GetKeyCode", kGetKeyCode)},
                                      {},
                                      {},
                                      {&kCallbackEventType}};

} // namespace zpZephlonUI
