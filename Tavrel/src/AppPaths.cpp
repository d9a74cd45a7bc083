#include "AppPaths.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "platform/system.h"

namespace
{

const char kProgramFolder[] = "Tavrel";

// An XDG base folder: the variable when it holds an absolute path, else the fallback under HOME.
wxString XdgBase(const char* variable, const char* fallbackUnderHome)
{
    auto value = zpPlatform::GetEnvironmentVariable(variable);
    if (value && !value->empty() && (*value)[0] == '/')
        return wxString::FromUTF8(*value);
    return wxFileName::GetHomeDir() + "/" + fallbackUnderHome;
}

} // namespace

wxString GetProgramDirectory()
{
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
}

wxString GetUserDataDirectory()
{
    return XdgBase("XDG_DATA_HOME", ".local/share") + "/" + kProgramFolder;
}

wxString GetUserConfigDirectory()
{
    return XdgBase("XDG_CONFIG_HOME", ".config") + "/" + kProgramFolder;
}

wxString GetInstanceLockDirectory()
{
    // Beside the settings the instances share, not in the runtime folder: a start without
    // XDG_RUNTIME_DIR, or with another one, would look for the lock elsewhere and run beside the
    // first on the same settings.
    return GetUserConfigDirectory();
}

bool EnsureDirectory(const wxString& path)
{
    return wxFileName::DirExists(path) || wxFileName::Mkdir(path, 0700, wxPATH_MKDIR_FULL);
}
