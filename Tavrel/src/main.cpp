#include <wx/app.h>
#include <wx/log.h>

#include "TavrelApp.h"

int main(int argc, char** argv)
{
    // Programming errors are checked in debug builds only; a user never sees an assertion box.
    wxDisableAsserts();
    wxLog::SetLogLevel(wxLOG_Info);
    // Until the toolkit has a display, messages go to the terminal: the toolkit's own target
    // would show them in a message box, which without a display ends the program with a trap.
    wxLog::SetActiveTarget(new wxLogStderr);
    // Created here rather than by the toolkit's factory: the application lives in a library.
    wxApp::SetInstance(new TavrelApp);
    return wxEntry(argc, argv);
}
