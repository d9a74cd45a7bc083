#include <wx/app.h>
#include <wx/log.h>

#include "TavrelApp.h"

int main(int argc, char** argv)
{
    // Programming errors are checked in debug builds only; a user never sees an assertion box.
    wxDisableAsserts();
    wxLog::SetLogLevel(wxLOG_Info);
    // Created here rather than by the toolkit's factory: the application lives in a library.
    wxApp::SetInstance(new TavrelApp);
    return wxEntry(argc, argv);
}
