#include "AppPaths.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "platform/system.h"

namespace
{

const char kProgramFolder[] = "Tavrel";

// Where an installed program's own files lie, seen from the folder of its executable
// (<prefix>/bin): the layout that cmake/Install.cmake lays out. Relative, so the same program
// works under any prefix; a build tree has neither folder, and keeps its files beside the program.
const char kInstalledDataFolder[] = "../share/tavrel";
const char kInstalledLibraryFolder[] = "../lib/tavrel";

// The folder `relative` to the executable's when it exists, otherwise the executable's own.
wxString InstalledOrExecutableFolder(const char* relative)
{
    const wxString executableFolder = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    wxFileName installed = wxFileName::DirName(executableFolder + "/" + relative);
    if (!installed.DirExists())
        return executableFolder;
    installed.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return installed.GetPath();
}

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
    return InstalledOrExecutableFolder(kInstalledDataFolder);
}

wxString GetProgramLibraryDirectory()
{
    return InstalledOrExecutableFolder(kInstalledLibraryFolder);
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
