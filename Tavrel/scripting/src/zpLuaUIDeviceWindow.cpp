// The device window as its scripts see it (`zpUI`): its panels, the script debug log, message
// boxes, sounds, the appearance and the profile's folder, through the window's script services.

#include "zpLuaZephlonUI.h"

#include "zpCScriptHost.h"

#include <string>

namespace zpZephlonUI
{

using namespace zpLua;

namespace
{

// Both parameters check against the same kDeviceWindowType; only the written type differs, const
// or not.
const Param kConstSelf{Kind::Self, "zpCDeviceWindow const *", &kDeviceWindowType};
const Param kSelf{Kind::Self, "zpCDeviceWindow *", &kDeviceWindowType};

// Argument 1 is read as a zpCScriptHost although its type is named after the window, so the
// pointer bound under kDeviceWindowType has to be one to zpCScriptHost. Each operation here lists
// self first, which puts that object at index 1.
zpCScriptHost& HostOf(const Args& a)
{
    return *a.Get<zpCScriptHost>(1);
}

// Copies by length, so a zero byte inside the text does not cut it short. A null pointer becomes
// an empty string, because building a std::string from null is undefined.
std::string TextArgument(const Args& a, int index)
{
    size_t length = 0;
    const char* text = a.Text(index, &length);
    return text ? std::string(text, length) : std::string();
}

// The count of 2 includes self: a script passes just the panel's name. The final false leaves the
// panel with its owner, so Lua's collector does not delete it.
const Operation kFindPanel{
    "zpCDeviceWindow::FindPanel",
    "DeviceWindow_FindPanel",
    {kConstSelf, {Kind::TextOnly, "std::string const &"}},
    2,
    2,
    [](Args& a) { a.PushObject(HostOf(a).FindScriptPanel(TextArgument(a, 2)), kPanelType, false); }};
const Operation kIsSystemAppearenceDark{"zpCDeviceWindow::IsSystemAppearenceDark",
                                        "DeviceWindow_IsSystemAppearenceDark",
                                        {kConstSelf},
                                        1,
                                        1,
                                        [](Args& a) { a.PushBoolean(HostOf(a).IsSystemAppearenceDark()); }};
const Operation kGetProfileDirectory{"zpCDeviceWindow::GetProfileDirectory",
                                     "DeviceWindow_GetProfileDirectory",
                                     {kConstSelf},
                                     1,
                                     1,
                                     [](Args& a) { a.PushText(HostOf(a).GetScriptProfileDirectory()); }};
// Leaves no result for the script. The prelude's DebugLog, DebugLogValue and DebugPrintf all end
// here; the latter two format their values into text first.
const Operation kDebugLog{"zpCDeviceWindow::OutputScriptDebugLog",
                          "DeviceWindow_DebugLog",
                          {kConstSelf, {Kind::TextOnly, "std::string const &"}},
                          2,
                          2,
                          [](Args& a) { HostOf(a).ScriptDebugLog(TextArgument(a, 2)); }};
const Operation kClearDebugLog{
    "zpCDeviceWindow::ClearScriptDebugLog",          "DeviceWindow_ClearDebugLog", {kConstSelf}, 1, 1,
    [](Args& a) { HostOf(a).ScriptClearDebugLog(); }};
// The message box and the sound are overloaded by their argument count, each form with its own
// checks; arguments that fit no form get the list of prototypes.
constexpr const char* kMessageBoxName = "zpCDeviceWindow::ScriptMessageBox";
// Both forms and the overload share this name, so keep it in one place.
constexpr const char* kMessageBoxScriptName = "DeviceWindow_MessageBox";
// Written as wxString to match the prototypes below, though TextArgument hands the host a
// std::string.
const Param kMessageText{Kind::TextOnly, "wxString const &"};

// The style goes to the host unchanged as a 32-bit integer: YES_NO from the module's constants
// arrives as 10. The host's answer comes back as a number.
const Operation kMessageBoxStyled{
    kMessageBoxName, kMessageBoxScriptName, {kSelf, kMessageText, {Kind::Number, "int"}}, 3, 3, [](Args& a) {
        a.PushNumber(HostOf(a).ShowScriptMessageBox(TextArgument(a, 2), a.Int32(3)));
    }};
const Operation kMessageBoxPlain{kMessageBoxName,
                                 kMessageBoxScriptName,
                                 {kSelf, kMessageText},
                                 2,
                                 2,
                                 [](Args& a)
                                 {
                                     // The same value as the module's OK constant, so
                                     // MessageBox(text) and MessageBox(text, OK) ask the host for
                                     // the same box.
                                     constexpr int ok = 4;
                                     a.PushNumber(HostOf(a).ShowScriptMessageBox(TextArgument(a, 2), ok));
                                 }};
// Self counts as an argument: a call with a text alone has two and fits the plain form, one with a
// style has three. A new form needs its prototype added to the second list too.
const Overload kMessageBox{kMessageBoxScriptName,
                           {&kMessageBoxStyled, &kMessageBoxPlain},
                           {"zpCDeviceWindow::ScriptMessageBox(wxString const &,int)",
                            "zpCDeviceWindow::ScriptMessageBox(wxString const &)"}};

constexpr const char* kPlaySoundName = "zpCDeviceWindow::PlaySound";
constexpr const char* kPlaySoundScriptName = "DeviceWindow_PlaySound";
const Operation kPlaySoundFile{
    kPlaySoundName, kPlaySoundScriptName, {kSelf, {Kind::TextOnly, "wxString const &"}}, 2, 2, [](Args& a) {
        HostOf(a).ScriptPlaySound(TextArgument(a, 2));
    }};
// The form without a file still goes through ScriptPlaySound, so the host has one entry point for
// both.
const Operation kPlaySoundBell{
    kPlaySoundName, kPlaySoundScriptName, {kSelf}, 1, 1, [](Args& a) { HostOf(a).ScriptPlaySound(""); }};
const Overload kPlaySound{kPlaySoundScriptName,
                          {&kPlaySoundFile, &kPlaySoundBell},
                          {"zpCDeviceWindow::PlaySound(wxString const &)", "zpCDeviceWindow::PlaySound()"}};

} // namespace

// With neither a constructor nor a delete function, scripts cannot create a window or destroy one;
// they use the one bound as zpUI.
const ClassDef kDeviceWindowClass{
    "DeviceWindow",
    &kDeviceWindowType,
    {},
    nullptr,
    {Fn("FindPanel", kFindPanel), Fn("ClearDebugLog", kClearDebugLog), Fn("DebugLog", kDebugLog),
     Fn("MessageBox", kMessageBox), Fn("PlaySound", kPlaySound),
     Fn("IsSystemAppearenceDark", kIsSystemAppearenceDark), Fn("GetProfileDirectory", kGetProfileDirectory)}};

} // namespace zpZephlonUI
