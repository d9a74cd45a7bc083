#pragma once
// Where the program finds its own files and keeps the user's.

#include <wx/string.h>

// The program's data folder (flash loaders, the program's custom devices file, sounds):
// <prefix>/share/tavrel once installed, otherwise (a build tree) the folder of the executable.
wxString GetProgramDirectory();
// The folder of the libraries the program loads (the remote-device library): <prefix>/lib/tavrel
// once installed, otherwise the folder of the executable.
wxString GetProgramLibraryDirectory();
// The user's data folder of the program ($XDG_DATA_HOME/Tavrel or ~/.local/share/Tavrel).
wxString GetUserDataDirectory();
// The user's configuration folder of the program ($XDG_CONFIG_HOME/Tavrel or ~/.config/Tavrel).
wxString GetUserConfigDirectory();
// Where the single-instance lock lives: the user's configuration folder of the program, so that
// every start on the same settings finds it whatever else its environment says.
wxString GetInstanceLockDirectory();
// Creates the folder and its parents; false when it cannot be made.
bool EnsureDirectory(const wxString& path);
