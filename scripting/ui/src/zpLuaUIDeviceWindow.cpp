// The device window as its scripts see it (`zpUI`): the script debug log, message boxes and
// sounds, through the window's script services.

#include "zpLuaZephlonUI.h"

#include "zpCScriptHost.h"

#include <string>

namespace zpZephlonUI
{

using namespace zpLua;

namespace
{

const Param kConstSelf{Kind::Self, "zpCDeviceWindow const *", &kDeviceWindowType};
const Param kSelf{Kind::Self, "zpCDeviceWindow *", &kDeviceWindowType};

zpCScriptHost& HostOf(const Args& a)
{
    return *a.Get<zpCScriptHost>(1);
}

std::string TextArgument(const Args& a, int index)
{
    size_t length = 0;
    const char* text = a.Text(index, &length);
    return text ? std::string(text, length) : std::string();
}

const Operation kDebugLog{"zpCDeviceWindow::OutputScriptDebugLog",
                          "DeviceWindow_DebugLog",
                          {kConstSelf, {Kind::TextOnly, "std::string const &"}},
                          2,
                          2,
                          [](Args& a) { HostOf(a).ScriptDebugLog(TextArgument(a, 2)); }};
const Operation kClearDebugLog{
    "zpCDeviceWindow::ClearScriptDebugLog",          "DeviceWindow_ClearDebugLog", {kConstSelf}, 1, 1,
    [](Args& a) { HostOf(a).ScriptClearDebugLog(); }};
const Operation kMessageBox{"zpCDeviceWindow::ScriptMessageBox",
                            "DeviceWindow_MessageBox",
                            {kSelf, {Kind::TextOnly, "wxString const &"}, {Kind::Number, "int"}},
                            2,
                            3,
                            [](Args& a)
                            {
                                const int style = a.Count() >= 3 ? a.Int32(3) : 4; // OK
                                a.PushNumber(HostOf(a).ShowScriptMessageBox(TextArgument(a, 2), style));
                            }};
const Operation kPlaySound{"zpCDeviceWindow::PlaySound",
                           "DeviceWindow_PlaySound",
                           {kSelf, {Kind::TextOnly, "wxString const &"}},
                           1,
                           2,
                           [](Args& a)
                           { HostOf(a).ScriptPlaySound(a.Count() >= 2 ? TextArgument(a, 2) : ""); }};

} // namespace

const ClassDef kDeviceWindowClass{"DeviceWindow",
                                  &kDeviceWindowType,
                                  {},
                                  nullptr,
                                  {Fn("ClearDebugLog", kClearDebugLog), Fn("DebugLog", kDebugLog),
                                   Fn("MessageBox", kMessageBox), Fn("PlaySound", kPlaySound)}};

} // namespace zpZephlonUI
