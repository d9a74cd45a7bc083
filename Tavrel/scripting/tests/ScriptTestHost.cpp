/*
 * Carries out what scripts ask of the window: finding panels, message boxes, the dark-mode query
 * and the profile's directory. It also makes the panel module's engine with itself as host, and
 * calls the profile's init functions in that engine.
 */
#include "ScriptTestHost.h"

#include "zpCLuaUIScriptEngine.h"
#include "zpCMessageBox.h"
#include "zpCScriptEvents.h"
#include "zpCTavrel.h"
#include "zpLiveObjects.h"
#include "zpObjectPointerArgument.h"

#include <wx/filename.h>
#include <wx/settings.h>

zpCPanel* ScriptTestHost::FindScriptPanel(const std::string& name) const
{
    return FindPanel(wxString(name.data(), wxConvLibc, name.size()));
}

int ScriptTestHost::ShowScriptMessageBox(const std::string& message, int style)
{
    zpCMessageBox dialog(nullptr, wxString::FromUTF8(message), "Tavrel Script", style);
    return MessageBoxResult(dialog.ShowModal());
}

bool ScriptTestHost::IsSystemAppearenceDark() const
{
    return wxSystemSettings::GetAppearance().IsDark();
}

std::string ScriptTestHost::GetScriptProfileDirectory() const
{
    // An empty path, when no profile is loaded, gives an empty directory.
    return GetProfilePath().empty() ? std::string()
                                    : wxFileName(GetProfilePath()).GetPathWithSep().utf8_string();
}

std::unique_ptr<zpCScriptEngine> ScriptTestHost::CreateScriptEngine(zpCTavrel* device)
{
    return std::make_unique<zpCLuaUIScriptEngine>(device, this);
}

void ScriptTestHost::RunInitScripts()
{
    if (!GetScriptEngine())
        return;
    // Held until all init functions have run, since the event they receive carries the raw device
    // pointer.
    zpCTavrelMT::LockedDevice locked = GetDevice().Lock();
    zpCScriptEvent event;
    event.device = locked.get();
    // Declared after the event, so it ends first: the event counts as live only while it exists.
    const zpCLiveObjectScope live(&event);
    const ScriptValues args{MakeObjectPointerArgument(&event, "zpCScriptEvent *")};
    for (const std::string& function : GetInitScripts())
    {
        try
        {
            ScriptValues results;
            GetScriptEngine()->RunFunction(results, function, args);
        }
        catch (const std::exception& error)
        {
            LogErrorText("Profile was loaded, but its initialization script failed.\n\n" +
                         wxString::FromUTF8(error.what()));
            // The first failure skips the remaining init functions.
            return;
        }
    }
}
