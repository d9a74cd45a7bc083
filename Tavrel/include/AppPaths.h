#pragma once
// Where the program finds its own files and keeps the user's.

#include <wx/string.h>

// The folder of the executable; the program's data files lie beside it.
wxString GetProgramDirectory();
// The user's data folder of the program ($XDG_DATA_HOME/Tavrel or ~/.local/share/Tavrel).
wxString GetUserDataDirectory();
// The user's configuration folder of the program ($XDG_CONFIG_HOME/Tavrel or ~/.config/Tavrel).
wxString GetUserConfigDirectory();
// Where the single-instance lock lives: the user's configuration folder of the program, so that
// every start on the same settings finds it whatever else its environment says.
wxString GetInstanceLockDirectory();
// Creates the folder and its parents; false when it cannot be made.
bool EnsureDirectory(const wxString& path);
