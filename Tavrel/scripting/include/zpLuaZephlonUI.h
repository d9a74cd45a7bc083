#pragma once
// The panel module `ZephlonUI`: the panel UI of a device window as scripts see it. Its types are
// shared with the device module opened before it in the same state (`string`, the device class).
//
// The value classes (`string`, `wxString`, `Color`), the colour and key variables, the message-box
// and LED constants and the prelude are in zpLuaZephlonUI.cpp; the event classes in
// zpLuaUIEvents.cpp; the device window (`zpUI`) in zpLuaUIDeviceWindow.cpp; the panel, control
// and component classes, which call the panel components themselves, in zpLuaUIComponents.cpp.

#include "zpLuaBinding.h"

struct lua_State;

namespace zpZephlonUI
{

extern zpLua::TypeDecl kWxStringType;     // "wxString *"
extern zpLua::TypeDecl kColourType;       // "wxColour *"
extern zpLua::TypeDecl kDeviceWindowType; // "zpCDeviceWindow *"
extern zpLua::TypeDecl kPanelType;        // "zpCPanel *"
extern zpLua::TypeDecl kControlType;      // "wxControl *"

// Events.
extern zpLua::TypeDecl kScriptEventType;               // "zpCScriptEvent *"
extern zpLua::TypeDecl kTriggerEventType;              // "zpCTriggerEvent *"
extern zpLua::TypeDecl kCallbackEventType;             // "zpCCallbackEvent *"
extern zpLua::TypeDecl kDigitDisplayCallbackEventType; // "zpCDigitDisplayCallbackEvent *"
extern zpLua::TypeDecl kLEDCallbackEventType;          // "zpCLEDCallbackEvent *"
extern zpLua::TypeDecl kHexDisplayCallbackEventType;   // "zpCHexDisplayCallbackEvent *"
extern zpLua::TypeDecl kGaugeCallbackEventType;        // "zpCGaugeCallbackEvent *"
extern zpLua::TypeDecl kKeyCallbackEventType;          // "zpCKeyCallbackEvent *"

// Components.
extern zpLua::TypeDecl kPushbuttonType;     // "zpCPanelPushbutton *"
extern zpLua::TypeDecl kTriggerButtonType;  // "zpCPanelTriggerButton *"
extern zpLua::TypeDecl kToggleButtonType;   // "zpCPanelToggleButton *"
extern zpLua::TypeDecl kDigitEntryBaseType; // "zpCDigitEntry *"
extern zpLua::TypeDecl kDigitDisplayType;   // "zpCPanelDigitDisplay *"
extern zpLua::TypeDecl kLEDType;            // "zpCPanelLED *"
extern zpLua::TypeDecl kHexDisplayType;     // "zpCPanelHexDisplay *"
extern zpLua::TypeDecl kGaugeType;          // "zpCPanelGauge *"
extern zpLua::TypeDecl kSliderType;         // "zpCPanelSlider *"
extern zpLua::TypeDecl kComboboxType;       // "zpCPanelCombobox *"
extern zpLua::TypeDecl kDigitEntryType;     // "zpCPanelDigitEntry *"
extern zpLua::TypeDecl kToggleCheckType;    // "zpCPanelToggleCheck *"
extern zpLua::TypeDecl kTriggerLogType;     // "zpCPanelTriggerLog *"
extern zpLua::TypeDecl kMessageLogType;     // "zpCPanelTriggerMessage *"
extern zpLua::TypeDecl kKeyPanelType;       // "zpCKeyPanel *"

extern const zpLua::ClassDef kWxStringClass;
extern const zpLua::ClassDef kColorClass;
extern const zpLua::ClassDef kDeviceWindowClass;

extern const zpLua::ClassDef kEventClass;
extern const zpLua::ClassDef kTriggerEventClass;
extern const zpLua::ClassDef kCallbackEventClass;
extern const zpLua::ClassDef kDigitDisplayCallbackEventClass;
extern const zpLua::ClassDef kLEDCallbackEventClass;
extern const zpLua::ClassDef kHexDisplayCallbackEventClass;
extern const zpLua::ClassDef kGaugeCallbackEventClass;
extern const zpLua::ClassDef kKeyCallbackEventClass;

extern const zpLua::ClassDef kPanelClass;
extern const zpLua::ClassDef kControlClass;
extern const zpLua::ClassDef kPushbuttonClass;
extern const zpLua::ClassDef kTriggerButtonClass;
extern const zpLua::ClassDef kToggleButtonClass;
extern const zpLua::ClassDef kDigitEntryBaseClass;
extern const zpLua::ClassDef kDigitDisplayClass;
extern const zpLua::ClassDef kLEDClass;
extern const zpLua::ClassDef kHexDisplayClass;
extern const zpLua::ClassDef kGaugeClass;
extern const zpLua::ClassDef kSliderClass;
extern const zpLua::ClassDef kComboboxClass;
extern const zpLua::ClassDef kDigitEntryClass;
extern const zpLua::ClassDef kToggleCheckClass;
extern const zpLua::ClassDef kTriggerLogClass;
extern const zpLua::ClassDef kMessageLogClass;
extern const zpLua::ClassDef kKeyPanelClass;

// The module's Lua prelude: PrintValue, ClearDebugLog, DebugLog, DebugLogValue, DebugPrintf.
extern const char* const kPrelude;

} // namespace zpZephlonUI

// Opens the module on a state where the device module is open (called from Lua: it raises Lua
// errors). Leaves the global table and the module table on the stack.
int luaopen_ZephlonUI(lua_State* L);
