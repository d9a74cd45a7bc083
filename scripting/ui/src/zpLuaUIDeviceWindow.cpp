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

const ClassDef kDeviceWindowClass{
    "DeviceWindow",
    &kDeviceWindowType,
    {},
    nullptr,
    {Fn("FindPanel", kFindPanel), Fn("ClearDebugLog", kClearDebugLog), Fn("DebugLog", kDebugLog),
     Fn("MessageBox", kMessageBox), Fn("PlaySound", kPlaySound),
     Fn("IsSystemAppearenceDark", kIsSystemAppearenceDark), Fn("GetProfileDirectory", kGetProfileDirectory)}};

} // namespace zpZephlonUI
