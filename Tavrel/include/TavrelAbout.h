#pragma once
// What the About box of the program says.

#include <wx/aboutdlg.h>

wxAboutDialogInfo MakeAboutInfo();
