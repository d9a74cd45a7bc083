/*
 * Assembles the ZephlonUI Lua module from types, casts, classes, constants, variables and a Lua
 * prelude, and opens it in a Lua state. Types and classes point at each other and some classes
 * live in sibling files, so all of them are static objects that last for the whole run. An
 * operation reads its arguments from Args and pushes its result there, stating whether Lua owns a
 * pushed object. Module builds the definition on its first call, with Variables creating one
 * getter for each colour, alpha value and key code, and luaopen_ZephlonUI hands that definition to
 * the runtime.
 */
#include "zpLuaZephlonUI.h"

#include "zpLuaZephlon.h"

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zpZephlonUI
{

using namespace zpLua;

// Each record joins an internal name, a readable name and the class. Only the address of the class
// is taken, so it does not matter that the class is initialised later or in another file. The
// readable name has the form that PrintValue compares with swig_type, as in "zpBuffer *".
TypeDecl kWxStringType{"_p_wxString", "wxString *", &kWxStringClass};
TypeDecl kColourType{"_p_wxColour", "wxColour *", &kColorClass};
TypeDecl kDeviceWindowType{"_p_zpCDeviceWindow", "zpCDeviceWindow *", &kDeviceWindowClass};
TypeDecl kPanelType{"_p_zpCPanel", "zpCPanel *", &kPanelClass};
TypeDecl kControlType{"_p_wxControl", "wxControl *", &kControlClass};

// The classes of the event types are defined in zpLuaUIEvents.cpp. How the types derive from one
// another is not recorded here but in Casts and in the base lists of those classes.
TypeDecl kScriptEventType{"_p_zpCScriptEvent", "zpCScriptEvent *", &kEventClass};
TypeDecl kTriggerEventType{"_p_zpCTriggerEvent", "zpCTriggerEvent *", &kTriggerEventClass};
TypeDecl kCallbackEventType{"_p_zpCCallbackEvent", "zpCCallbackEvent *", &kCallbackEventClass};
TypeDecl kDigitDisplayCallbackEventType{"_p_zpCDigitDisplayCallbackEvent", "zpCDigitDisplayCallbackEvent *",
                                        &kDigitDisplayCallbackEventClass};
TypeDecl kLEDCallbackEventType{"_p_zpCLEDCallbackEvent", "zpCLEDCallbackEvent *", &kLEDCallbackEventClass};
TypeDecl kHexDisplayCallbackEventType{"_p_zpCHexDisplayCallbackEvent", "zpCHexDisplayCallbackEvent *",
                                      &kHexDisplayCallbackEventClass};
TypeDecl kGaugeCallbackEventType{"_p_zpCGaugeCallbackEvent", "zpCGaugeCallbackEvent *",
                                 &kGaugeCallbackEventClass};
TypeDecl kKeyCallbackEventType{"_p_zpCKeyCallbackEvent", "zpCKeyCallbackEvent *", &kKeyCallbackEventClass};

// A new component type needs more than its line here: a place in kTypes, its pair or pairs in
// Casts, and its class in Module.
TypeDecl kPushbuttonType{"_p_zpCPanelPushbutton", "zpCPanelPushbutton *", &kPushbuttonClass};
TypeDecl kTriggerButtonType{"_p_zpCPanelTriggerButton", "zpCPanelTriggerButton *", &kTriggerButtonClass};
TypeDecl kToggleButtonType{"_p_zpCPanelToggleButton", "zpCPanelToggleButton *", &kToggleButtonClass};
TypeDecl kDigitEntryBaseType{"_p_zpCDigitEntry", "zpCDigitEntry *", &kDigitEntryBaseClass};
TypeDecl kDigitDisplayType{"_p_zpCPanelDigitDisplay", "zpCPanelDigitDisplay *", &kDigitDisplayClass};
TypeDecl kLEDType{"_p_zpCPanelLED", "zpCPanelLED *", &kLEDClass};
TypeDecl kHexDisplayType{"_p_zpCPanelHexDisplay", "zpCPanelHexDisplay *", &kHexDisplayClass};
TypeDecl kGaugeType{"_p_zpCPanelGauge", "zpCPanelGauge *", &kGaugeClass};
TypeDecl kSliderType{"_p_zpCPanelSlider", "zpCPanelSlider *", &kSliderClass};
TypeDecl kComboboxType{"_p_zpCPanelCombobox", "zpCPanelCombobox *", &kComboboxClass};
TypeDecl kDigitEntryType{"_p_zpCPanelDigitEntry", "zpCPanelDigitEntry *", &kDigitEntryClass};
TypeDecl kToggleCheckType{"_p_zpCPanelToggleCheck", "zpCPanelToggleCheck *", &kToggleCheckClass};
TypeDecl kTriggerLogType{"_p_zpCPanelTriggerLog", "zpCPanelTriggerLog *", &kTriggerLogClass};
TypeDecl kMessageLogType{"_p_zpCPanelTriggerMessage", "zpCPanelTriggerMessage *", &kMessageLogClass};
TypeDecl kKeyPanelType{"_p_zpCKeyPanel", "zpCKeyPanel *", &kKeyPanelClass};

namespace
{

// --- wxString -----------------------------------------------------------------------------------

const Operation kNewEmptyWxString{"wxString::wxString", "new_wxString", {}, 0, 0, [](Args& a) {
                                      // The true hands the new string to Lua, and the delete in
                                      // kWxStringClass later frees it.
                                      a.PushObject(new wxString(), kWxStringType, true);
                                  }};
// The text is read as UTF-8 with its length, so it may contain zero bytes. A null text gives an
// empty string.
const Operation kNewWxString{"wxString::wxString",
                             "new_wxString",
                             {{Kind::Text, "char const *"}},
                             1,
                             1,
                             [](Args& a)
                             {
                                 size_t length = 0;
                                 const char* text = a.Text(1, &length);
                                 auto* value =
                                     new wxString(text ? wxString::FromUTF8(text, length) : wxString());
                                 a.PushObject(value, kWxStringType, true);
                             }};
// The argument count decides: none for the empty string, one for a string made from text.
const Overload kWxStringConstructor{"new_wxString",
                                    {&kNewEmptyWxString, &kNewWxString},
                                    {"wxString::wxString()", "wxString::wxString(char const *)"}};

// --- Color --------------------------------------------------------------------------------------

const Param kColourConstSelf{Kind::Self, "wxColour const *", &kColourType};

// The low 8 bits of a channel value (no upper bound is checked: 256 gives 0).
unsigned char Channel(const Args& a, int index)
{
    return static_cast<unsigned char>(a.Unsigned(index) & 0xFF);
}

// Gives the colour to Lua, which later deletes it through kColorClass. Pass only a colour fresh
// from new; a stock colour sent this way would be deleted although the toolkit still holds it.
void PushColour(Args& a, wxColour* colour)
{
    a.PushObject(colour, kColourType, true);
}

// Makes a colour that is not set, which differs from black: ChannelsOf marks it as not ok and
// reports 0 for its channels.
const Operation kNewUnsetColour{
    "wxColour::wxColour", "new_Color", {}, 0, 0, [](Args& a) {
                                    PushColour(a, new wxColour()); }};
const Operation kNewPackedColour{"wxColour::wxColour",
                                 "new_Color",
                                 {{Kind::Unsigned, "unsigned long"}},
                                 1,
                                 1,
                                 [](Args& a)
                                 {
                                     // Red sits in the lowest byte, then green, then blue, the
                                     // reverse of the usual #RRGGBB reading. For 0x102030 red is
                                     // 0x30 (48), green 0x20 (32) and blue 0x10 (16). Bits above
                                     // the lowest 24 are dropped, and the colour is opaque.
                                     const uint64_t n = a.Unsigned(1);
                                     PushColour(a,
                                                new wxColour(static_cast<unsigned char>(n % 256),
                                                             static_cast<unsigned char>((n / 256) % 256),
                                                             static_cast<unsigned char>((n / 65536) % 256)));
                                 }};
// Alpha comes last, with 0 transparent and 255 opaque. Each channel goes through Channel, so a
// number above 255 wraps instead of failing.
const Operation kNewRGBAColour{
    "wxColour::wxColour",
    "new_Color",
    {{Kind::Unsigned, "unsigned char"},
     {Kind::Unsigned, "unsigned char"},
     {Kind::Unsigned, "unsigned char"},
     {Kind::Unsigned, "unsigned char"}},
    4,
    4,
    [](Args& a) { PushColour(a, new wxColour(Channel(a, 1), Channel(a, 2), Channel(a, 3), Channel(a, 4))); }};
// Leaves alpha to the toolkit's default, opaque, so Color(1, 2, 3) equals Color(1, 2, 3, 255).
const Operation kNewRGBColour{
    "wxColour::wxColour",
    "new_Color",
    {{Kind::Unsigned, "unsigned char"}, {Kind::Unsigned, "unsigned char"}, {Kind::Unsigned, "unsigned char"}},
    3,
    3,
    [](Args& a) { PushColour(a, new wxColour(Channel(a, 1), Channel(a, 2), Channel(a, 3))); }};
// Takes one argument like the packed form, so the two are told apart by the kind of the argument,
// not by the count.
const Operation kNewNamedColour{"wxColour::wxColour",
                                "new_Color",
                                {{Kind::TextOnly, "wxString const &"}},
                                1,
                                1,
                                [](Args& a)
                                {
                                    size_t length = 0;
                                    const char* text = a.Text(1, &length);
                                    auto* colour = new wxColour();
                                    // A text the toolkit does not accept leaves the colour unset. Names
                                    // need the toolkit's colour database, which exists once it started.
                                    const wxString name = wxString::FromUTF8(text, length);
                                    // Without the colour database only texts that need no lookup
                                    // are tried: "#FF8000" gives 255, 128, 0, and "rgb(...)" or
                                    // "rgba(...)" passes in either case because the test looks at
                                    // an upper-case copy. Another name, such as "red", then yields
                                    // an unset colour rather than a lookup in a database that is
                                    // not there.
                                    if (wxTheColourDatabase || name.StartsWith("#") ||
                                        name.Upper().StartsWith("RGB"))
                                        colour->Set(name);
                                    PushColour(a, colour);
                                }};
// Counts 0, 3 and 4 each fit a single form; with one argument the choice lies between a number and
// a text.
const Overload kColorConstructor{
    "new_Color",
    {&kNewUnsetColour, &kNewPackedColour, &kNewRGBAColour, &kNewRGBColour, &kNewNamedColour},
    {"wxColour::wxColour()", "wxColour::wxColour(unsigned long)",
     "wxColour::wxColour(unsigned char,unsigned char,unsigned char,unsigned char)",
     "wxColour::wxColour(unsigned char,unsigned char,unsigned char)",
     "wxColour::wxColour(wxString const &)"}};

// An unset colour has no channels; it reads as 0 everywhere instead of asserting.
struct Channels
{
    // Keeps an unset colour apart from a fully transparent black, whose four channels are 0 too.
    bool ok;
    unsigned char red, green, blue, alpha;
};
Channels ChannelsOf(const wxColour& colour)
{
    if (!colour.IsOk())
        return {false, 0, 0, 0, 0};
    return {true, colour.Red(), colour.Green(), colour.Blue(), colour.Alpha()};
}

// The reference points into the object held by the Lua argument, so use it within the call. The
// default index is self; equality also reads index 2.
const wxColour& ColourOf(const Args& a, int index = 1)
{
    return *a.Get<wxColour>(index);
}

// The four channel getters go through ChannelsOf rather than asking the colour directly, because
// the toolkit's accessors must not be used on an unset colour.
const Operation kColourRed{"wxColour::Red", "Color_Red", {kColourConstSelf}, 1, 1, [](Args& a) {
                               a.PushNumber(ChannelsOf(ColourOf(a)).red);
                           }};
const Operation kColourGreen{"wxColour::Green", "Color_Green", {kColourConstSelf}, 1, 1, [](Args& a) {
                                 a.PushNumber(ChannelsOf(ColourOf(a)).green);
                             }};
const Operation kColourBlue{"wxColour::Blue", "Color_Blue", {kColourConstSelf}, 1, 1, [](Args& a) {
                                a.PushNumber(ChannelsOf(ColourOf(a)).blue);
                            }};
// A result of 0 means either transparent or unset. Color has no method that tells which, but
// comparing with Color() does.
const Operation kColourAlpha{"wxColour::Alpha", "Color_Alpha", {kColourConstSelf}, 1, 1, [](Args& a) {
                                 a.PushNumber(ChannelsOf(ColourOf(a)).alpha);
                             }};
// Compares values, not objects, so two separately made colours can be equal. Two unset colours are
// equal, since both have ok false and zero channels, while Color() and Color(0, 0, 0, 0) differ in
// ok alone.
const Operation kColourEquals{"wxColour::operator ==",
                              "Color___eq",
                              {kColourConstSelf, {Kind::Reference, "wxColour const &", &kColourType}},
                              2,
                              2,
                              [](Args& a)
                              {
                                  const Channels x = ChannelsOf(ColourOf(a, 1));
                                  const Channels y = ChannelsOf(ColourOf(a, 2));
                                  a.PushBoolean(x.ok == y.ok && x.red == y.red && x.green == y.green &&
                                                x.blue == y.blue && x.alpha == y.alpha);
                              }};

// --- Variables ----------------------------------------------------------------------------------

struct StockColour
{
    // The variable is the name scripts read; the toolkit name is what the getter's operation
    // carries.
    const char* variable;
    const char* toolkitName;
    // Holds the item's number instead of a colour, because this table exists before the toolkit
    // may have started; the colour is fetched when a script reads the variable.
    wxStockGDI::Item item;
};
// The getters keep the addresses of these entries, so the table must stay in static storage.
const StockColour kStockColours[] = {
    {"Black", "wxBLACK", wxStockGDI::COLOUR_BLACK},
    {"Blue", "wxBLUE", wxStockGDI::COLOUR_BLUE},
    {"Cyan", "wxCYAN", wxStockGDI::COLOUR_CYAN},
    {"Green", "wxGREEN", wxStockGDI::COLOUR_GREEN},
    {"Yellow", "wxYELLOW", wxStockGDI::COLOUR_YELLOW},
    {"LightGrey", "wxLIGHT_GREY", wxStockGDI::COLOUR_LIGHTGREY},
    {"Red", "wxRED", wxStockGDI::COLOUR_RED},
    {"White", "wxWHITE", wxStockGDI::COLOUR_WHITE},
};

struct KeyCode
{
    // Built at run time, so it is stored as a string here. The getters use pointers into both
    // members, which is why a finished list must not be moved or changed.
    std::string name;
    int code;
};

// Builds the list in four runs: letters, digits, function keys, then the keys with names of their
// own. Each name becomes a variable of the module, so it must not occur twice.
std::vector<KeyCode> KeyCodes()
{
    std::vector<KeyCode> keys;
    // The code is the character itself: KEY_A is 65 and KEY_Z is 90, and in the next loop KEY_0 is
    // 48 and KEY_9 is 57. Letters appear in upper case only.
    for (char c = 'A'; c <= 'Z'; ++c)
        keys.push_back({std::string("KEY_") + c, c});
    for (char c = '0'; c <= '9'; ++c)
        keys.push_back({std::string("KEY_") + c, c});
    // The codes run without a gap from 340 for KEY_F1 (339 + 1) to 363 for KEY_F24 (339 + 24),
    // just below KEY_NUMLOCK at 364.
    for (int f = 1; f <= 24; ++f)
        keys.push_back({"KEY_F" + std::to_string(f), 339 + f});
    // These are the toolkit's own key codes written out as numbers. They are not one continuous
    // run: KEY_PGUP and KEY_PGDOWN, for instance, lie at 366 and 367, away from the arrow keys at
    // 314 to 317. Copy a value rather than deriving it from its neighbour.
    const KeyCode others[] = {
        {"KEY_BACK", 8},        {"KEY_TAB", 9},         {"KEY_RETURN", 13},         {"KEY_ESCAPE", 27},
        {"KEY_SPACE", 32},      {"KEY_DELETE", 127},    {"KEY_SHIFT", 306},         {"KEY_CONTROL", 308},
        {"KEY_END", 312},       {"KEY_HOME", 313},      {"KEY_LEFT", 314},          {"KEY_UP", 315},
        {"KEY_RIGHT", 316},     {"KEY_DOWN", 317},      {"KEY_INSERT", 322},        {"KEY_PGUP", 366},
        {"KEY_PGDOWN", 367},    {"KEY_NUMPAD0", 324},   {"KEY_NUMPAD1", 325},       {"KEY_NUMPAD2", 326},
        {"KEY_NUMPAD3", 327},   {"KEY_NUMPAD4", 328},   {"KEY_NUMPAD5", 329},       {"KEY_NUMPAD6", 330},
        {"KEY_NUMPAD7", 331},   {"KEY_NUMPAD8", 332},   {"KEY_NUMPAD9", 333},       {"KEY_NUMPADMULT", 334},
        {"KEY_NUMPADADD", 335}, {"KEY_NUMPADSUB", 337}, {"KEY_NUMPADDECIMAL", 338}, {"KEY_NUMPADDIV", 339},
        {"KEY_NUMLOCK", 364},
    };
    keys.insert(keys.end(), std::begin(others), std::end(others));
    return keys;
}

// The getters' operations; they live as long as the process, since module tables point at them.
struct VariableTable
{
    std::deque<std::string> names;
    // A deque leaves its existing elements in place when one is added at the end. A vector would
    // move them as it grows and break the references that AddGetter has already given out.
    std::deque<Operation> getters;
    // Also shows whether the table has been built: Variables fills it once and afterwards returns
    // it as it stands.
    std::vector<Variable> variables;

    // Stores the data pointer as it is, so whatever it points at must last as long as the table.
    // The body finds it again through a.Data(), which lets one function serve many variables.
    const Operation& AddGetter(const char* qualifiedName, Body body, const void* data)
    {
        getters.push_back(Operation{qualifiedName, qualifiedName, {}, 0, 0, body, data});
        return getters.back();
    }
};

// Real objects rather than bare constants, because PushNumberData reads its number through an
// address.
const int kAlphaTransparent = wxALPHA_TRANSPARENT;
const int kAlphaOpaque = wxALPHA_OPAQUE;

// Shared by the alpha values and the key codes. The operation's data has to point at an int; a
// getter with other data, like that of the stock colours, needs its own body.
void PushNumberData(Args& a)
{
    a.PushNumber(*static_cast<const int*>(a.Data()));
}

// Returns a copy of the list, but the operations behind it stay in the static table, so each copy
// refers to the same getters.
std::vector<Variable> Variables()
{
    static VariableTable table;
    // Without this return a second call would add each getter and variable again.
    if (!table.variables.empty())
        return table.variables;
    table.variables.push_back(
        {"AlphaTransparent",
         Fn("AlphaTransparent", table.AddGetter("wxALPHA_TRANSPARENT", PushNumberData, &kAlphaTransparent)),
         {}});
    table.variables.push_back(
        {"AlphaOpaque",
         Fn("AlphaOpaque", table.AddGetter("wxALPHA_OPAQUE", PushNumberData, &kAlphaOpaque)),
         {}});
    // The loop takes a reference on purpose: the address of stock is kept as the getter's data and
    // must be that of the table entry, not of a copy that ends with the pass.
    for (const StockColour& stock : kStockColours)
    {
        const Operation& getter = table.AddGetter(
            stock.toolkitName,
            [](Args& a)
            {
                // Runs when a script reads the variable, not when the module is built, so opening
                // the module asks the toolkit for no colour.
                const auto* colour = static_cast<const StockColour*>(a.Data());
                // The toolkit makes its stock colour on first use and keeps it for the run.
                const wxColour* shared = wxStockGDI::GetColour(colour->item);
                // The const_cast is there because PushObject takes a plain pointer. The false
                // matters more: this colour is shared and belongs to the toolkit, so Lua must not
                // delete it when a script drops it.
                a.PushObject(const_cast<wxColour*>(shared), kColourType, false);
            },
            &stock);
        table.variables.push_back({stock.variable, Fn(stock.variable, getter), {}});
    }
    // Static because the getters keep pointers into it, to the characters of each name and to each
    // code. A local list would leave them dangling once this function returns.
    static const std::vector<KeyCode> keys = KeyCodes();
    for (const KeyCode& key : keys)
    {
        const char* name = key.name.c_str();
        table.variables.push_back({name, Fn(name, table.AddGetter(name, PushNumberData, &key.code)), {}});
    }
    return table.variables;
}

// The button values are separate bits that can be added: YES_NO is YES (2) plus NO (8), and adding
// CANCEL (16) gives 26. The LED alignments are plain choices from 0 to 3 and cannot be combined.
const std::vector<Constant> kConstants{
    IntConst("YES", 2),
    IntConst("OK", 4),
    IntConst("NO", 8),
    IntConst("YES_NO", 10),
    IntConst("CANCEL", 16),
    IntConst("LED_AlignLeft", 0),
    IntConst("LED_AlignRight", 1),
    IntConst("LED_AlignTop", 2),
    IntConst("LED_AlignBottom", 3),
};

// Every derived type converts to each of its bases unchanged (single, non-virtual inheritance).
std::vector<CastDecl> Casts()
{
    // Each pair names the base first and the derived type second. No conversion function goes with
    // it, so the pointer must have the same value as either type; a class whose base lies at
    // another offset could not be listed this way.
    std::vector<CastDecl> casts;
    // Covers all events below the root, including those that derive from it through CallbackEvent;
    // the next loop adds their pairs with CallbackEvent itself.
    for (TypeDecl* event :
         {&kTriggerEventType, &kCallbackEventType, &kDigitDisplayCallbackEventType, &kLEDCallbackEventType,
          &kHexDisplayCallbackEventType, &kGaugeCallbackEventType, &kKeyCallbackEventType})
        casts.push_back({&kScriptEventType, event});
    for (TypeDecl* event : {&kDigitDisplayCallbackEventType, &kLEDCallbackEventType,
                            &kHexDisplayCallbackEventType, &kGaugeCallbackEventType, &kKeyCallbackEventType})
        casts.push_back({&kCallbackEventType, event});
    // Lets a component be used wherever a wxControl is asked for, such as in the methods of the
    // Control class.
    for (TypeDecl* component :
         {&kPushbuttonType, &kTriggerButtonType, &kToggleButtonType, &kDigitEntryBaseType, &kDigitDisplayType,
          &kLEDType, &kHexDisplayType, &kGaugeType, &kSliderType, &kComboboxType, &kDigitEntryType,
          &kToggleCheckType, &kTriggerLogType, &kMessageLogType, &kKeyPanelType})
        casts.push_back({&kControlType, component});
    // Digit displays and digit entries have a second base besides wxControl, so a method of that
    // shared base accepts either.
    casts.push_back({&kDigitEntryBaseType, &kDigitDisplayType});
    casts.push_back({&kDigitEntryBaseType, &kDigitEntryType});
    return casts;
}

// Includes two types owned by zpZephlon, of which the Tavrel type is what GetDevice pushes. Each
// type that Casts names appears in this list too.
TypeModule kTypes{"ZephlonUI",
                  {&zpZephlon::kStringType,
                   &kWxStringType,
                   &kColourType,
                   &kScriptEventType,
                   &kTriggerEventType,
                   &kDeviceWindowType,
                   &kPanelType,
                   &kControlType,
                   &kCallbackEventType,
                   &kPushbuttonType,
                   &kTriggerButtonType,
                   &kToggleButtonType,
                   &kDigitEntryBaseType,
                   &kDigitDisplayCallbackEventType,
                   &kDigitDisplayType,
                   &kLEDCallbackEventType,
                   &kLEDType,
                   &kHexDisplayCallbackEventType,
                   &kHexDisplayType,
                   &kGaugeCallbackEventType,
                   &kGaugeType,
                   &kSliderType,
                   &kComboboxType,
                   &kDigitEntryType,
                   &kToggleCheckType,
                   &kTriggerLogType,
                   &kMessageLogType,
                   &kKeyCallbackEventType,
                   &kKeyPanelType,
                   &zpZephlon::kTavrelType},
                  Casts()};

// The definition is built on the first call, and later calls return the same object, so several
// Lua states can share it.
const ModuleDef& Module()
{
    // The string class comes from zpZephlon and is listed by address like the others. A class left
    // out here would leave its type in kTypes without an entry in the module.
    static const ModuleDef module{&kTypes,
                                  {"ZephlonUI",
                                   kConstants,
                                   {},
                                   Variables(),
                                   {&zpZephlon::kStringClass,
                                    &kWxStringClass,
                                    &kColorClass,
                                    &kEventClass,
                                    &kTriggerEventClass,
                                    &kDeviceWindowClass,
                                    &kPanelClass,
                                    &kControlClass,
                                    &kCallbackEventClass,
                                    &kPushbuttonClass,
                                    &kTriggerButtonClass,
                                    &kToggleButtonClass,
                                    &kDigitEntryBaseClass,
                                    &kDigitDisplayCallbackEventClass,
                                    &kDigitDisplayClass,
                                    &kLEDCallbackEventClass,
                                    &kLEDClass,
                                    &kHexDisplayCallbackEventClass,
                                    &kHexDisplayClass,
                                    &kGaugeCallbackEventClass,
                                    &kGaugeClass,
                                    &kSliderClass,
                                    &kComboboxClass,
                                    &kDigitEntryClass,
                                    &kToggleCheckClass,
                                    &kTriggerLogClass,
                                    &kMessageLogClass,
                                    &kKeyCallbackEventClass,
                                    &kKeyPanelClass}},
                                  kPrelude};
    return module;
}

} // namespace

// The pointer arrives untyped and has to be cast back to the type that was created, since deleting
// a void pointer is undefined. It applies to strings pushed as owned. The class has no methods.
const ClassDef kWxStringClass{"wxString", &kWxStringType, Fn("wxString", kWxStringConstructor),
                              [](void* text) { delete static_cast<wxString*>(text); }};

// The delete function is for colours made through PushColour; stock colours are pushed as not
// owned and stay with the toolkit. Equality appears in two lists but is one operation, so both
// give the same answer.
const ClassDef kColorClass{"Color",
                           &kColourType,
                           Fn("Color", kColorConstructor),
                           [](void* colour) { delete static_cast<wxColour*>(colour); },
                           {Fn("Red", kColourRed), Fn("Green", kColourGreen), Fn("Blue", kColourBlue),
                            Fn("Alpha", kColourAlpha), Fn("__eq", kColourEquals)},
                           {},
                           {Fn("__eq", kColourEquals)}};

// The debug-log functions reach the window through `zpUI` when they are called, so they work once
// the engine has bound it.
const char* const kPrelude = R"lua(
function PrintValue(value)
  local kind = type(value)
  if kind == "table" then
    local parts = {}
    for key, item in pairs(value) do
      parts[#parts + 1] = tostring(key) .. "=" .. PrintValue(item)
    end
    return "{" .. table.concat(parts, ",") .. "}"
  elseif kind == "string" then
    return '"' .. value .. '"'
  elseif kind == "userdata" and swig_type(value) == "zpBuffer *" then
    local parts = {}
    local count = math.min(math.tointeger(value:GetSize()), 64)
    for i = 0, count - 1 do
      if i > 0 then
        parts[#parts + 1] = (i % 8 == 0) and "\n" or " "
      end
      parts[#parts + 1] = string.format("%02X", math.tointeger(value[i]))
    end
    return "Buffer(" .. table.concat(parts) .. ")"
  end
  return tostring(value)
end

function ClearDebugLog()
  zpUI:ClearDebugLog()
end

function DebugLog(message)
  zpUI:DebugLog(message)
end

function DebugLogValue(name, value)
  zpUI:DebugLog(string.format("%s (%s) = %s", name, type(value), PrintValue(value)))
end

function DebugPrintf(...)
  local ok, text = pcall(string.format, ...)
  if ok then
    ok, text = pcall(zpUI.DebugLog, zpUI, text)
  end
  if not ok then
    error(text, 2)
  end
end
)lua";

} // namespace zpZephlonUI

// The name follows Lua's rule for require: luaopen_ and then the module's name. Renaming either
// one alone would keep require from finding it.
int luaopen_ZephlonUI(lua_State* L)
{
    // The return value tells Lua how many results lie on the stack, so the count from OpenModule
    // is passed on untouched.
    return zpLua::OpenModule(L, zpZephlonUI::Module());
}
