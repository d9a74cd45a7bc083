// The panel, control and component classes: each method checks its arguments through the binding
// runtime and calls one operation of the panel, of the component or of the toolkit control it is
// built on. Every component type has its toolkit control as its first base, so a component's
// address is the address of its control and converts to `wxControl *` unchanged.

#include "zpLuaZephlonUI.h"

#include "zpCDigitEntry.h"
#include "zpCKeyPanel.h"
#include "zpCPanel.h"
#include "zpCPanelCombobox.h"
#include "zpCPanelDigitDisplay.h"
#include "zpCPanelDigitEntry.h"
#include "zpCPanelGauge.h"
#include "zpCPanelHexDisplay.h"
#include "zpCPanelLED.h"
#include "zpCPanelPushbutton.h"
#include "zpCPanelSlider.h"
#include "zpCPanelToggleButton.h"
#include "zpCPanelToggleCheck.h"
#include "zpCPanelTriggerButton.h"
#include "zpCPanelTriggerLog.h"
#include "zpCPanelTriggerMessage.h"
#include "zpLuaZephlon.h"

#include <wx/control.h>
#include <wx/strconv.h>

#include <string>

namespace zpZephlonUI
{

using namespace zpLua;

namespace
{

// Returns argument 1 as the C++ object that the method was called on. There is no null test here,
// so T has to agree with the Self parameter of the operation that uses it; change the two
// together.
template <class T> T& Self(const Args& a)
{
    return *a.Get<T>(1);
}

// The bytes of a text argument, zero bytes included.
std::string Bytes(const Args& a, int index)
{
    // The length travels with the pointer, so the Lua text "a\0b" gives three bytes. Building the
    // string from the pointer alone would stop after "a".
    size_t length = 0;
    const char* text = a.Text(index, &length);
    return text ? std::string(text, length) : std::string();
}

// A "wxString const &" argument: UTF-8, where bytes that are not give the empty text.
wxString Utf8(const Args& a, int index)
{
    // FromUTF8 checks the bytes before it converts them, which matters because a Lua string can
    // hold any bytes. SetLabel with malformed text therefore sets an empty label and raises no
    // error.
    size_t length = 0;
    const char* text = a.Text(index, &length);
    return text ? wxString::FromUTF8(text, length) : wxString();
}

// Gives the colour object itself, not a copy, so the reference is for use within the call. It
// serves parameters declared by value and by reference alike, since both carry kColourType.
const wxColour& Colour(const Args& a, int index)
{
    return *a.Get<wxColour>(index);
}

// Parameter descriptions shared by the operations below. int, long long, double and float are all
// Kind::Number, so the Kind does not tell them apart; the accessor that a body calls (Int32,
// Integer or Number) decides how the value is read.
const Param kInt{Kind::Number, "int"};
// Has a Kind of its own and goes with UInt32; the combo box uses it for item numbers.
const Param kUnsigned{Kind::Unsigned, "unsigned int"};
const Param kLongLong{Kind::Number, "long long"};
const Param kDouble{Kind::Number, "double"};
const Param kFloat{Kind::Number, "float"};
const Param kBool{Kind::Boolean, "bool"};
// Same Kind as kWxText and different only in the C++ type it spells. The body chooses the
// decoding: Bytes keeps the text as it came, Utf8 converts it.
const Param kName{Kind::TextOnly, "std::string const &"};
const Param kWxText{Kind::TextOnly, "wxString const &"};
// Only the address of kColourType is stored here and in kColourRef, so it does not matter whether
// that object, defined elsewhere, has been initialised yet.
const Param kColourValue{Kind::Reference, "wxColour", &kColourType};
const Param kColourRef{Kind::Reference, "wxColour const &", &kColourType};

// --- Panel --------------------------------------------------------------------------------------

const Param kPanelSelf{Kind::Self, "zpCPanel const *", &kPanelType};

// Every operation here is laid out in this way: the C++ name, the script-side name, the
// parameters, two argument counts and the body. The counts include the object itself, so a method
// that takes one value from the script has 2, 2.
const Operation kPanelGetDevice{
    "zpCPanel::GetDeviceForScript", "Panel_GetDevice", {kPanelSelf}, 1, 1, [](Args& a) {
        // The device is pushed under a type of the zpZephlon module, so its methods are defined
        // there and not among the classes below.
        a.PushObject(Self<const zpCPanel>(a).GetDeviceForScript(), zpZephlon::kTavrelType, false);
    }};
const Operation kFindControl{
    "zpCPanel::FindControl", "Panel_FindControl", {kPanelSelf, kName}, 2, 2, [](Args& a) {
        // The result is pushed as a plain control whatever component it is. A script that needs
        // the component's own methods, such as SetLEDState, uses the typed finds below.
        a.PushObject(Self<const zpCPanel>(a).FindControl(Bytes(a, 2)), kControlType, false);
    }};

// A control of another kind gives nil; a name that the panel does not have fails as FindControl.
template <class Component, TypeDecl* type> void FindTyped(Args& a)
{
    // The lookup is the same as in FindControl; only the type of the result is narrowed
    // afterwards.
    wxControl* control = Self<const zpCPanel>(a).FindControl(Bytes(a, 2));
    // The cast gives null when the control is of another class, for example when FindLED is given
    // the name of a gauge. The address pushed must be that of a Component under the matching type,
    // because Self later reads it back as that class.
    a.PushObject(dynamic_cast<Component*>(control), *type, false);
}

// Defines one typed find. `method` is a string literal, so neighbouring literals join:
// "zpCPanel::" and "FindLED" become "zpCPanel::FindLED". The type's address is a template
// argument, so it has to be an object with static storage, not a local one.
#define ZP_TYPED_FIND(variable, method, component, type)                                                     \
    const Operation variable                                                                                 \
    {                                                                                                        \
        "zpCPanel::" method, "Panel_" method, {kPanelSelf, kName}, 2, 2, FindTyped<component, &type>         \
    }

// In each line the component class and the type object have to belong together. The compiler does
// not compare them, and a wrong pair would still build while giving scripts the methods of another
// class.
ZP_TYPED_FIND(kFindDigitDisplay, "FindDigitDisplay", zpCPanelDigitDisplay, kDigitDisplayType);
ZP_TYPED_FIND(kFindLED, "FindLED", zpCPanelLED, kLEDType);
ZP_TYPED_FIND(kFindHexDisplay, "FindHexDisplay", zpCPanelHexDisplay, kHexDisplayType);
ZP_TYPED_FIND(kFindGauge, "FindGauge", zpCPanelGauge, kGaugeType);
ZP_TYPED_FIND(kFindSlider, "FindSlider", zpCPanelSlider, kSliderType);
ZP_TYPED_FIND(kFindCombobox, "FindCombobox", zpCPanelCombobox, kComboboxType);
ZP_TYPED_FIND(kFindDigitEntry, "FindDigitEntry", zpCPanelDigitEntry, kDigitEntryType);
ZP_TYPED_FIND(kFindToggleButton, "FindToggleButton", zpCPanelToggleButton, kToggleButtonType);
ZP_TYPED_FIND(kFindToggleCheck, "FindToggleCheck", zpCPanelToggleCheck, kToggleCheckType);
// Script names and C++ names part here: FindLog looks for a zpCPanelTriggerLog, while
// FindMessageLog looks for a zpCPanelTriggerMessage. The two have different AddMessage methods.
ZP_TYPED_FIND(kFindLog, "FindLog", zpCPanelTriggerLog, kTriggerLogType);
ZP_TYPED_FIND(kFindMessageLog, "FindMessageLog", zpCPanelTriggerMessage, kMessageLogType);

#undef ZP_TYPED_FIND

// --- Control ------------------------------------------------------------------------------------

const Param kControlSelf{Kind::Self, "wxControl *", &kControlType};

// Declared on the control type, so it also works on the components, whose classes have Control as
// a direct or indirect base.
const Operation kSetLabel{
    "wxControl::SetLabel", "Control_SetLabel", {kControlSelf, kWxText}, 2, 2, [](Args& a) {
        // The toolkit's own SetLabel takes "&" as the mark of a keyboard mnemonic: "A&B" shows as
        // AB, and a script writes "A&&B" to show A&B.
        Self<wxControl>(a).SetLabel(Utf8(a, 2));
    }};
const Operation kMove{"wxControl::Move", "Control_Move", {kControlSelf, kInt, kInt}, 3, 3, [](Args& a) {
                          // The position is relative to the parent window. The toolkit reads -1 as
                          // "keep this coordinate", so Move(-1, 40) changes only the vertical
                          // position.
                          Self<wxControl>(a).Move(a.Int32(2), a.Int32(3));
                      }};
const Operation kSetSize{
    "wxControl::SetSize", "Control_SetSize", {kControlSelf, kInt, kInt}, 3, 3, [](Args& a) {
        // The form with two numbers changes the size and leaves the position alone. As with Move,
        // -1 keeps the present value, so SetSize(120, -1) changes only the width.
        Self<wxControl>(a).SetSize(a.Int32(2), a.Int32(3));
    }};
// The toolkit's answer goes back to the script: true if the colour changed, false if the control
// already had it. An unset colour is passed on too, which the toolkit takes as a return to the
// default colour.
const Operation kSetBackgroundColor{"wxControl::SetBackgroundColour",
                                    "Control_SetBackgroundColor",
                                    {kControlSelf, kColourRef},
                                    2,
                                    2,
                                    [](Args& a)
                                    { a.PushBoolean(Self<wxControl>(a).SetBackgroundColour(Colour(a, 2))); }};
// Pushes a boolean with the same meaning as for the background, so a script can tell a change from
// a repeated setting.
const Operation kSetForegroundColor{"wxControl::SetForegroundColour",
                                    "Control_SetForegroundColor",
                                    {kControlSelf, kColourRef},
                                    2,
                                    2,
                                    [](Args& a)
                                    { a.PushBoolean(Self<wxControl>(a).SetForegroundColour(Colour(a, 2))); }};
// The parameter is declared as std::string and not as wxString, so the body does the conversion to
// the toolkit's text itself.
const Operation kSetToolTip{"wxControl::SetToolTip",
                            "Control_SetToolTip",
                            {kControlSelf, kName},
                            2,
                            2,
                            [](Args& a)
                            {
                                // Kept in a local because the conversion below needs both the
                                // pointer and the length of the same string.
                                const std::string text = Bytes(a, 2);
                                // wxConvLibc decodes by the C library's current locale, not as
                                // UTF-8 as SetLabel does, so what non-ASCII bytes show depends on
                                // that locale. The size is passed so that the conversion covers
                                // the whole text and does not stop at a zero byte.
                                Self<wxControl>(a).SetToolTip(wxString(text.data(), wxConvLibc, text.size()));
                            }};

// --- Buttons ------------------------------------------------------------------------------------

const Operation kIsPressed{"zpCPanelPushbutton::IsPressed",
                           "Pushbutton_IsPressed",
                           {{Kind::Self, "zpCPanelPushbutton const *", &kPushbuttonType}},
                           1,
                           1,
                           [](Args& a) { a.PushBoolean(Self<const zpCPanelPushbutton>(a).IsPressed()); }};
// A script can read a toggle button but not set it: its method list below has GetValue alone,
// while ToggleCheck has SetValue as well.
const Operation kToggleButtonGetValue{"zpCPanelToggleButton::GetValue",
                                      "ToggleButton_GetValue",
                                      {{Kind::Self, "zpCPanelToggleButton const *", &kToggleButtonType}},
                                      1,
                                      1,
                                      [](Args& a)
                                      { a.PushBoolean(Self<const zpCPanelToggleButton>(a).GetValue()); }};

// --- Digit controls -----------------------------------------------------------------------------

const Param kDigitSelf{Kind::Self, "zpCDigitEntry *", &kDigitEntryBaseType};
// Differs from kDigitSelf only in the const of the spelled type; both accept the same objects.
// What keeps a getter from changing the control is the const in Self<const zpCDigitEntry>.
const Param kDigitConstSelf{Kind::Self, "zpCDigitEntry const *", &kDigitEntryBaseType};

// Builds a getter from the method's identifier: GetRadix gives "zpCDigitEntry::GetRadix" and
// "DigitEntryBase_GetRadix". The cast to double lets one body serve integer and floating results.
// A double holds whole numbers exactly up to 2^53; 9007199254740993 would come out as
// 9007199254740992.
#define ZP_DIGIT_GETTER(variable, method)                                                                    \
    const Operation variable                                                                                 \
    {                                                                                                        \
        "zpCDigitEntry::" #method, "DigitEntryBase_" #method, {kDigitConstSelf}, 1, 1,                       \
            [](Args& a) { a.PushNumber(static_cast<double>(Self<const zpCDigitEntry>(a).method())); }        \
    }

ZP_DIGIT_GETTER(kGetDecimalPointLocation, GetDecimalPointLocation);
ZP_DIGIT_GETTER(kGetRadix, GetRadix);
// The variable has a longer name to keep it apart from the GetValue operations of other classes;
// the script-side name still comes from the method alone.
ZP_DIGIT_GETTER(kDigitGetValue, GetValue);
ZP_DIGIT_GETTER(kGetLowerLimit, GetLowerLimit);
ZP_DIGIT_GETTER(kGetUpperLimit, GetUpperLimit);
ZP_DIGIT_GETTER(kGetFloatValue, GetFloatValue);
ZP_DIGIT_GETTER(kGetFloatLowerLimit, GetFloatLowerLimit);
ZP_DIGIT_GETTER(kGetFloatUpperLimit, GetFloatUpperLimit);

#undef ZP_DIGIT_GETTER

// Pushes no result, and the number goes to the control as the script gave it. Any limit on it is
// for zpCDigitEntry to apply.
const Operation kSetDecimalPointLocation{"zpCDigitEntry::SetDecimalPointLocation",
                                         "DigitEntryBase_SetDecimalPointLocation",
                                         {kDigitSelf, kInt},
                                         2,
                                         2,
                                         [](Args& a)
                                         { Self<zpCDigitEntry>(a).SetDecimalPointLocation(a.Int32(2)); }};
const Operation kSetRadix{
    "zpCDigitEntry::SetRadix", "DigitEntryBase_SetRadix", {kDigitSelf, kInt}, 2, 2, [](Args& a) {
        // The base is handed on without a test here, so which ones are accepted is decided by
        // zpCDigitEntry.
        Self<zpCDigitEntry>(a).SetRadix(a.Int32(2));
    }};
const Operation kDigitSetValue{
    "zpCDigitEntry::SetValue", "DigitEntryBase_SetValue", {kDigitSelf, kLongLong}, 2, 2, [](Args& a) {
        // Integer is used and not Int32 because the C++ parameter is a long long: 5000000000 does
        // not fit in 32 bits. The control's own boolean answer is pushed, which the limit setters
        // do not do.
        a.PushBoolean(Self<zpCDigitEntry>(a).SetValue(a.Integer(2)));
    }};
// The two limits are set by separate calls, so a script that moves both passes through a mixed
// state. Going from 0..10 to 20..30 with the lower limit first hands the control 20 while the
// upper limit is still 10.
const Operation kSetLowerLimit{"zpCDigitEntry::SetLowerLimit",
                               "DigitEntryBase_SetLowerLimit",
                               {kDigitSelf, kLongLong},
                               2,
                               2,
                               [](Args& a) { Self<zpCDigitEntry>(a).SetLowerLimit(a.Integer(2)); }};
const Operation kSetUpperLimit{"zpCDigitEntry::SetUpperLimit",
                               "DigitEntryBase_SetUpperLimit",
                               {kDigitSelf, kLongLong},
                               2,
                               2,
                               [](Args& a) { Self<zpCDigitEntry>(a).SetUpperLimit(a.Integer(2)); }};
const Operation kSetFloatValue{
    "zpCDigitEntry::SetFloatValue", "DigitEntryBase_SetFloatValue", {kDigitSelf, kDouble}, 2, 2, [](Args& a) {
        // Number keeps the fraction, which Integer in SetValue is not meant to carry. As with
        // SetValue, the control's answer goes back to the script.
        a.PushBoolean(Self<zpCDigitEntry>(a).SetFloatValue(a.Number(2)));
    }};
// Like its integer counterpart it returns nothing to the script; GetFloatLowerLimit is the way to
// read the limit back.
const Operation kSetFloatLowerLimit{"zpCDigitEntry::SetFloatLowerLimit",
                                    "DigitEntryBase_SetFloatLowerLimit",
                                    {kDigitSelf, kDouble},
                                    2,
                                    2,
                                    [](Args& a) { Self<zpCDigitEntry>(a).SetFloatLowerLimit(a.Number(2)); }};
const Operation kSetFloatUpperLimit{"zpCDigitEntry::SetFloatUpperLimit",
                                    "DigitEntryBase_SetFloatUpperLimit",
                                    {kDigitSelf, kDouble},
                                    2,
                                    2,
                                    [](Args& a) { Self<zpCDigitEntry>(a).SetFloatUpperLimit(a.Number(2)); }};

// Takes the derived type as its object, not the digit base. A DigitDisplay shares the base's
// methods but does not get this one.
const Operation kSetPrescaleFactor{"zpCPanelDigitEntry::SetPrescaleFactor",
                                   "DigitEntry_SetPrescaleFactor",
                                   {{Kind::Self, "zpCPanelDigitEntry *", &kDigitEntryType}, kDouble},
                                   2,
                                   2,
                                   [](Args& a)
                                   { Self<zpCPanelDigitEntry>(a).SetPrescaleFactor(a.Number(2)); }};

// --- LED ----------------------------------------------------------------------------------------

const Param kLEDSelf{Kind::Self, "zpCPanelLED *", &kLEDType};

// With an unset colour the call does nothing: the LED keeps the colour it had and the script sees
// no error.
const Operation kLEDSetColor{"zpCPanelLED::SetColor",
                             "LED_SetColor",
                             {kLEDSelf, kColourValue},
                             2,
                             2,
                             [](Args& a)
                             {
                                 // An unset colour has no channels to take the two shades from.
                                 if (Colour(a, 2).IsOk())
                                     Self<zpCPanelLED>(a).SetColor(Colour(a, 2));
                             }};
// The number is cast straight to the enumeration. The LED class constants at the end, AlignLeft 0
// to AlignBottom 3, are what scripts pass, so they have to stay in step with LabelAlignment.
const Operation kLEDSetAlignment{
    "zpCPanelLED::SetAlignment",
    "LED_SetAlignment",
    {kLEDSelf, {Kind::Number, "zpCPanelLED::LabelAlignment"}},
    2,
    2,
    [](Args& a) { Self<zpCPanelLED>(a).SetAlignment(static_cast<zpCPanelLED::LabelAlignment>(a.Int32(2))); }};
const Operation kLEDSetState{
    "zpCPanelLED::SetLEDState", "LED_SetLEDState", {kLEDSelf, kBool}, 2, 2, [](Args& a) {
        Self<zpCPanelLED>(a).SetLEDState(a.Boolean(2));
    }};
const Operation kLEDGetState{"zpCPanelLED::GetLEDState",
                             "LED_GetLEDState",
                             {{Kind::Self, "zpCPanelLED const *", &kLEDType}},
                             1,
                             1,
                             [](Args& a) { a.PushBoolean(Self<const zpCPanelLED>(a).GetLEDState()); }};

// --- Hex display --------------------------------------------------------------------------------

const Param kHexSelf{Kind::Self, "zpCPanelHexDisplay *", &kHexDisplayType};

const Operation kHexGetValue{"zpCPanelHexDisplay::GetValue",
                             "HexDisplay_GetValue",
                             {{Kind::Self, "zpCPanelHexDisplay const *", &kHexDisplayType}},
                             1,
                             1,
                             [](Args& a) { a.PushNumber(Self<const zpCPanelHexDisplay>(a).GetValue()); }};
const Operation kHexSetValue{
    "zpCPanelHexDisplay::SetValue", "HexDisplay_SetValue", {kHexSelf, kInt}, 2, 2, [](Args& a) {
        // The conversion to unsigned keeps all 32 bits, wrapping modulo 2^32: a script that passes
        // -1 sets 0xFFFFFFFF.
        Self<zpCPanelHexDisplay>(a).SetValue(static_cast<uint32_t>(a.Int32(2)));
    }};
const Operation kHexSetColor{
    "zpCPanelHexDisplay::SetColor", "HexDisplay_SetColor", {kHexSelf, kColourValue}, 2, 2, [](Args& a) {
        // The colour is handed on as it is; the IsOk test in the LED's SetColor has no counterpart
        // here.
        Self<zpCPanelHexDisplay>(a).SetColor(Colour(a, 2));
    }};

// --- Gauge and slider ---------------------------------------------------------------------------

const Param kGaugeSelf{Kind::Self, "zpCPanelGauge *", &kGaugeType};
// Used by the two getters, kGaugeSelf by the two setters; both name the same type object and so
// accept the same gauges.
const Param kGaugeConstSelf{Kind::Self, "zpCPanelGauge const *", &kGaugeType};

const Operation kGaugeGetValue{
    "zpCPanelGauge::GetValue", "Gauge_GetValue", {kGaugeConstSelf}, 1, 1, [](Args& a) {
        a.PushNumber(Self<const zpCPanelGauge>(a).GetValue());
    }};
const Operation kGaugeSetValue{
    "zpCPanelGauge::SetValue", "Gauge_SetValue", {kGaugeSelf, kInt}, 2, 2, [](Args& a) {
        // The value is not compared with the range here, so how a value outside it is treated is
        // up to the gauge.
        Self<zpCPanelGauge>(a).SetValue(a.Int32(2));
    }};
const Operation kGaugeGetRange{
    "zpCPanelGauge::GetRange", "Gauge_GetRange", {kGaugeConstSelf}, 1, 1, [](Args& a) {
        a.PushNumber(Self<const zpCPanelGauge>(a).GetRange());
    }};
// A gauge has a single range number, where a slider takes two ends.
const Operation kGaugeSetRange{
    "zpCPanelGauge::SetRange", "Gauge_SetRange", {kGaugeSelf, kInt}, 2, 2, [](Args& a) {
        Self<zpCPanelGauge>(a).SetRange(a.Int32(2));
    }};

const Param kSliderSelf{Kind::Self, "zpCPanelSlider *", &kSliderType};
const Param kSliderConstSelf{Kind::Self, "zpCPanelSlider const *", &kSliderType};

const Operation kSliderGetValue{
    "zpCPanelSlider::GetValue", "Slider_GetValue", {kSliderConstSelf}, 1, 1, [](Args& a) {
        a.PushNumber(Self<const zpCPanelSlider>(a).GetValue());
    }};
const Operation kSliderSetValue{
    "zpCPanelSlider::SetValue", "Slider_SetValue", {kSliderSelf, kInt}, 2, 2, [](Args& a) {
        Self<zpCPanelSlider>(a).SetValue(a.Int32(2));
    }};
// Both ends go over in one call, so the slider is not left with one new end and one old one
// between two script calls. GetMin and GetMax read them back one at a time.
const Operation kSliderSetRange{
    "zpCPanelSlider::SetRange", "Slider_SetRange", {kSliderSelf, kInt, kInt}, 3, 3, [](Args& a) {
        Self<zpCPanelSlider>(a).SetRange(a.Int32(2), a.Int32(3));
    }};
const Operation kSliderGetMin{
    "zpCPanelSlider::GetMin", "Slider_GetMin", {kSliderConstSelf}, 1, 1, [](Args& a) {
        a.PushNumber(Self<const zpCPanelSlider>(a).GetMin());
    }};
const Operation kSliderGetMax{
    "zpCPanelSlider::GetMax", "Slider_GetMax", {kSliderConstSelf}, 1, 1, [](Args& a) {
        a.PushNumber(Self<const zpCPanelSlider>(a).GetMax());
    }};

// --- Combo box ----------------------------------------------------------------------------------

const Param kComboSelf{Kind::Self, "zpCPanelCombobox *", &kComboboxType};
const Param kComboConstSelf{Kind::Self, "zpCPanelCombobox const *", &kComboboxType};

// Item numbers past the last are answered here: the toolkit would only assert on them.
bool HasItem(const zpCPanelCombobox& box, uint64_t item)
{
    // Items count from 0: with three items 0, 1 and 2 pass and 3 does not, and in an empty box
    // nothing passes. The 64-bit unsigned parameter holds any unsigned int unchanged, but a
    // negative int would turn into a huge number, so callers with signed values test the sign
    // themselves.
    return item < box.GetCount();
}

const Operation kComboSetSelection{"zpCPanelCombobox::SetSelection",
                                   "Combobox_SetSelection",
                                   {kComboSelf, kInt},
                                   2,
                                   2,
                                   [](Args& a)
                                   {
                                       // Taken by reference once, since the count is read from the
                                       // same box that is then changed.
                                       zpCPanelCombobox& box = Self<zpCPanelCombobox>(a);
                                       const int item = a.Int32(2);
                                       // wxNOT_FOUND is -1 and is let through because it clears
                                       // the selection. With three items, -1 clears, 2 selects the
                                       // last item, and 3 or -2 is ignored without an error.
                                       // Leaving out the wxNOT_FOUND case would take away the
                                       // script's way to deselect.
                                       if (item == wxNOT_FOUND || (item >= 0 && HasItem(box, item)))
                                           box.SetSelection(item);
                                   }};
const Operation kComboGetSelection{
    "zpCPanelCombobox::GetSelection", "Combobox_GetSelection", {kComboConstSelf}, 1, 1, [](Args& a) {
        // With nothing selected the toolkit answers wxNOT_FOUND, -1, which SetSelection above
        // accepts. A script has to test for it before using the result as an item number.
        a.PushNumber(Self<const zpCPanelCombobox>(a).GetSelection());
    }};
const Operation kComboGetCount{
    "zpCPanelCombobox::GetCount", "Combobox_GetCount", {kComboConstSelf}, 1, 1, [](Args& a) {
        // Item numbers start at 0, unlike the usual Lua sequence, so a script loops from 0 to
        // GetCount() - 1.
        a.PushNumber(Self<const zpCPanelCombobox>(a).GetCount());
    }};
// Once the box is empty, HasItem is false for every number, so GetString gives empty text and
// GetValue gives 0.
const Operation kComboClear{"zpCPanelCombobox::Clear", "Combobox_Clear", {kComboSelf}, 1, 1, [](Args& a) {
                                Self<zpCPanelCombobox>(a).Clear();
                            }};
const Operation kComboDelete{"zpCPanelCombobox::Delete",
                             "Combobox_Delete",
                             {kComboSelf, kUnsigned},
                             2,
                             2,
                             [](Args& a)
                             {
                                 zpCPanelCombobox& box = Self<zpCPanelCombobox>(a);
                                 // A number past the last item is ignored. Deleting moves later
                                 // items down by one: in A, B, C, deleting 0 and then 1 removes A
                                 // and C. A script that deletes several items should go from the
                                 // highest number down.
                                 if (HasItem(box, a.UInt32(2)))
                                     box.Delete(a.UInt32(2));
                             }};
const Operation kComboAddItem{
    "zpCPanelCombobox::AddItem", "Combobox_AddItem", {kComboSelf, kWxText, kInt}, 3, 3, [](Args& a) {
        // The text is decoded from UTF-8, the encoding in which GetString gives item texts back.
        // The number goes over as a 32-bit int.
        Self<zpCPanelCombobox>(a).AddItem(Utf8(a, 2), a.Int32(3));
    }};
const Operation kComboGetString{"zpCPanelCombobox::GetString",
                                "Combobox_GetString",
                                {kComboSelf, kUnsigned},
                                2,
                                2,
                                [](Args& a)
                                {
                                    zpCPanelCombobox& box = Self<zpCPanelCombobox>(a);
                                    const unsigned int item = a.UInt32(2);
                                    // An item past the last gives empty text, the same answer as
                                    // an item whose text is empty; GetCount tells the two apart.
                                    // Both branches become a std::string, so the converted text
                                    // lives until PushText returns.
                                    a.PushText(HasItem(box, item) ? box.GetString(item).utf8_string() : "");
                                }};
const Operation kComboGetValue{"zpCPanelCombobox::GetValue",
                               "Combobox_GetValue",
                               {kComboSelf, kUnsigned},
                               2,
                               2,
                               [](Args& a)
                               {
                                   zpCPanelCombobox& box = Self<zpCPanelCombobox>(a);
                                   const unsigned int item = a.UInt32(2);
                                   // Here 0 stands for "no such item" but can also be an item's
                                   // real value, so a script that must know compares the item
                                   // number with GetCount first.
                                   a.PushNumber(HasItem(box, item) ? box.GetValue(item) : 0);
                               }};

// --- Check box ----------------------------------------------------------------------------------

const Operation kCheckGetValue{"zpCPanelToggleCheck::GetValue",
                               "ToggleCheck_GetValue",
                               {{Kind::Self, "zpCPanelToggleCheck const *", &kToggleCheckType}},
                               1,
                               1,
                               [](Args& a) { a.PushBoolean(Self<const zpCPanelToggleCheck>(a).GetValue()); }};
// The true or false is taken from argument 2, as argument 1 is the check box itself.
const Operation kCheckSetValue{"zpCPanelToggleCheck::SetValue",
                               "ToggleCheck_SetValue",
                               {{Kind::Self, "zpCPanelToggleCheck *", &kToggleCheckType}, kBool},
                               2,
                               2,
                               [](Args& a) { Self<zpCPanelToggleCheck>(a).SetValue(a.Boolean(2)); }};

// --- Logs ---------------------------------------------------------------------------------------

const Operation kTriggerLogAddMessage{
    "zpCPanelTriggerLog::AddMessageFromScript",
    "TriggerLog_AddMessage",
    {{Kind::Self, "zpCPanelTriggerLog *", &kTriggerLogType}, kWxText, kWxText},
    3,
    3,
    [](Args& a) { Self<zpCPanelTriggerLog>(a).AddMessageFromScript(Utf8(a, 2), Utf8(a, 3)); }};

// Shared by all four forms of AddMessage, so the forms differ only in what follows the object.
const Param kMessageSelf{Kind::Self, "zpCPanelTriggerMessage *", &kMessageLogType};
// One C++ name for the four operations below, which differ in their parameter lists.
constexpr const char* kMessageAdd = "zpCPanelTriggerMessage::AddMessageFromScript";

// Reads the delay from argument 3, where each form that has one keeps it, and narrows Lua's double
// to the float that the C++ method takes. kMessageText has no third argument and must not call
// this.
float Delay(const Args& a)
{
    return static_cast<float>(a.Number(3));
}

// Passes no delay or colours, leaving those to the C++ method's own form for a text alone.
const Operation kMessageText{
    kMessageAdd, "MessageLog_AddMessage", {kMessageSelf, kWxText}, 2, 2, [](Args& a) {
        Self<zpCPanelTriggerMessage>(a).AddMessageFromScript(Utf8(a, 2));
    }};
const Operation kMessageTimed{
    kMessageAdd, "MessageLog_AddMessage", {kMessageSelf, kWxText, kFloat}, 3, 3, [](Args& a) {
        Self<zpCPanelTriggerMessage>(a).AddMessageFromScript(Utf8(a, 2), Delay(a));
    }};
// Adds one colour as argument 4, after the delay, so a script that wants a colour has to give a
// delay as well.
const Operation kMessageBackground{
    kMessageAdd, "MessageLog_AddMessage", {kMessageSelf, kWxText, kFloat, kColourValue}, 4, 4, [](Args& a) {
        Self<zpCPanelTriggerMessage>(a).AddMessageFromScript(Utf8(a, 2), Delay(a), Colour(a, 4));
    }};
const Operation kMessageColours{kMessageAdd,
                                "MessageLog_AddMessage",
                                {kMessageSelf, kWxText, kFloat, kColourValue, kColourValue},
                                5,
                                5,
                                [](Args& a) {
                                    // The two colours have the same type, so swapping arguments 4
                                    // and 5 would still compile; keep them in the script's order.
                                    Self<zpCPanelTriggerMessage>(a).AddMessageFromScript(
                                        Utf8(a, 2), Delay(a), Colour(a, 4), Colour(a, 5));
                                }};
// Joins the four forms under one script name. They take 2, 3, 4 and 5 arguments with the object
// counted, so the count alone separates them: log:AddMessage("Ready", 2.5) has three and fits only
// kMessageTimed. A new form with one of these counts would have to differ in its argument kinds.
const Overload kMessageAddMessage{
    "MessageLog_AddMessage",
    {&kMessageText, &kMessageTimed, &kMessageBackground, &kMessageColours},
    {"zpCPanelTriggerMessage::AddMessageFromScript(wxString const &,float)",
     "zpCPanelTriggerMessage::AddMessageFromScript(wxString const &)",
     "zpCPanelTriggerMessage::AddMessageFromScript(wxString const &,float,wxColour)",
     "zpCPanelTriggerMessage::AddMessageFromScript(wxString const &,float,wxColour,wxColour)"}};

// Fills in the parts that differ between components and leaves the rest of the ClassDef empty. The
// method list is taken by value and moved in. `type` and `base` are kept by address, so they must
// be objects that outlive the ClassDef, as the global type objects do.
ClassDef Component(const char* name, TypeDecl& type, std::vector<FunctionEntry> methods, TypeDecl& base)
{
    return ClassDef{name, &type, {}, nullptr, std::move(methods), {}, {}, {&base}};
}

} // namespace

// No base is listed, so a panel does not get the Control methods such as SetLabel or Move. It is
// where a script starts: the find methods lead from here to the controls.
const ClassDef kPanelClass{"Panel",
                           &kPanelType,
                           {},
                           nullptr,
                           {Fn("GetDevice", kPanelGetDevice), Fn("FindControl", kFindControl),
                            Fn("FindDigitDisplay", kFindDigitDisplay), Fn("FindLED", kFindLED),
                            Fn("FindHexDisplay", kFindHexDisplay), Fn("FindGauge", kFindGauge),
                            Fn("FindSlider", kFindSlider), Fn("FindCombobox", kFindCombobox),
                            Fn("FindDigitEntry", kFindDigitEntry), Fn("FindToggleButton", kFindToggleButton),
                            Fn("FindToggleCheck", kFindToggleCheck), Fn("FindLog", kFindLog),
                            Fn("FindMessageLog", kFindMessageLog)}};

// The common base of the component classes. A method added here becomes available on all of them,
// so it has to make sense for any wxControl.
const ClassDef kControlClass{"Control",
                             &kControlType,
                             {},
                             nullptr,
                             {Fn("SetLabel", kSetLabel), Fn("Move", kMove), Fn("SetSize", kSetSize),
                              Fn("SetBackgroundColor", kSetBackgroundColor),
                              Fn("SetForegroundColor", kSetForegroundColor), Fn("SetToolTip", kSetToolTip)}};

const ClassDef kPushbuttonClass =
    Component("Pushbutton", kPushbuttonType, {Fn("IsPressed", kIsPressed)}, kControlType);
// The method list is empty, so a trigger button offers only what it has from Control.
const ClassDef kTriggerButtonClass = Component("TriggerButton", kTriggerButtonType, {}, kControlType);
const ClassDef kToggleButtonClass =
    Component("ToggleButton", kToggleButtonType, {Fn("GetValue", kToggleButtonGetValue)}, kControlType);
// No find method returns this type. Its methods reach scripts through DigitDisplay and DigitEntry,
// which name it as their base, and it passes on the Control methods in turn.
const ClassDef kDigitEntryBaseClass =
    Component("DigitEntryBase", kDigitEntryBaseType,
              {Fn("SetDecimalPointLocation", kSetDecimalPointLocation),
               Fn("GetDecimalPointLocation", kGetDecimalPointLocation), Fn("SetRadix", kSetRadix),
               Fn("GetRadix", kGetRadix), Fn("SetValue", kDigitSetValue), Fn("SetLowerLimit", kSetLowerLimit),
               Fn("SetUpperLimit", kSetUpperLimit), Fn("GetValue", kDigitGetValue),
               Fn("GetLowerLimit", kGetLowerLimit), Fn("GetUpperLimit", kGetUpperLimit),
               Fn("GetFloatValue", kGetFloatValue), Fn("SetFloatValue", kSetFloatValue),
               Fn("GetFloatLowerLimit", kGetFloatLowerLimit), Fn("SetFloatLowerLimit", kSetFloatLowerLimit),
               Fn("GetFloatUpperLimit", kGetFloatUpperLimit), Fn("SetFloatUpperLimit", kSetFloatUpperLimit)},
              kControlType);
// Adds nothing of its own: a display has the same value, limit and radix methods as an entry and
// lacks only SetPrescaleFactor.
const ClassDef kDigitDisplayClass = Component("DigitDisplay", kDigitDisplayType, {}, kDigitEntryBaseType);
const ClassDef kDigitEntryClass = Component(
    "DigitEntry", kDigitEntryType, {Fn("SetPrescaleFactor", kSetPrescaleFactor)}, kDigitEntryBaseType);
const ClassDef kHexDisplayClass = Component(
    "HexDisplay", kHexDisplayType,
    {Fn("GetValue", kHexGetValue), Fn("SetValue", kHexSetValue), Fn("SetColor", kHexSetColor)}, kControlType);
const ClassDef kGaugeClass = Component("Gauge", kGaugeType,
                                       {Fn("GetValue", kGaugeGetValue), Fn("SetValue", kGaugeSetValue),
                                        Fn("GetRange", kGaugeGetRange), Fn("SetRange", kGaugeSetRange)},
                                       kControlType);
const ClassDef kSliderClass =
    Component("Slider", kSliderType,
              {Fn("GetValue", kSliderGetValue), Fn("SetValue", kSliderSetValue),
               Fn("SetRange", kSliderSetRange), Fn("GetMin", kSliderGetMin), Fn("GetMax", kSliderGetMax)},
              kControlType);
// Delete, GetString and GetValue here take item numbers counted from 0, and GetValue needs one,
// unlike the GetValue of other components, which takes no argument.
const ClassDef kComboboxClass = Component(
    "Combobox", kComboboxType,
    {Fn("SetSelection", kComboSetSelection), Fn("GetSelection", kComboGetSelection),
     Fn("GetCount", kComboGetCount), Fn("Clear", kComboClear), Fn("Delete", kComboDelete),
     Fn("AddItem", kComboAddItem), Fn("GetString", kComboGetString), Fn("GetValue", kComboGetValue)},
    kControlType);
const ClassDef kToggleCheckClass =
    Component("ToggleCheck", kToggleCheckType,
              {Fn("GetValue", kCheckGetValue), Fn("SetValue", kCheckSetValue)}, kControlType);
// Its AddMessage is a single operation with two texts, not the overloaded one of MessageLog, so
// the two logs are not interchangeable in a script.
const ClassDef kTriggerLogClass =
    Component("TriggerLog", kTriggerLogType, {Fn("AddMessage", kTriggerLogAddMessage)}, kControlType);
// Fn is given the overload here and not one operation, so all four forms answer to AddMessage.
const ClassDef kMessageLogClass =
    Component("MessageLog", kMessageLogType, {Fn("AddMessage", kMessageAddMessage)}, kControlType);
// Has no methods of its own, and no typed find leads to it; a script works with a key panel
// through the Control methods.
const ClassDef kKeyPanelClass = Component("KeyPanel", kKeyPanelType, {}, kControlType);

// The label alignments are class constants of `LED` as well as module constants.
const ClassDef kLEDClass{"LED",
                         &kLEDType,
                         {},
                         nullptr,
                         {Fn("SetColor", kLEDSetColor), Fn("SetAlignment", kLEDSetAlignment),
                          Fn("SetLEDState", kLEDSetState), Fn("GetLEDState", kLEDGetState)},
                         {},
                         {},
                         {&kControlType},
                         {"LED",
                          {IntConst("AlignLeft", 0), IntConst("AlignRight", 1), IntConst("AlignTop", 2),
                           IntConst("AlignBottom", 3)}}};

} // namespace zpZephlonUI
