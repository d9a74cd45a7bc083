// The main of the window tests of the windows' floors: the toolkit started with a plain
// application object of the tests' own, so a test of a floor links that floor and what lies
// below it, never the program's shell. What the shell's application object sets up that the
// floors' windows rely on is set here the same way (idle events to marked windows only, the log
// target, exceptions that escape a handler); what the floors need of it otherwise reaches them
// through an interface of their own (a signal source, a settings source), which a test sets.

#include "IdleEvents.h"
#include "WindowTest.h"
#include "zpCMessageBox.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/log.h>

#include <exception>
#include <stdexcept>

namespace
{
class WindowTestTraits : public wxGUIAppTraits
{
public:
    wxLog* CreateLogTarget() override { return new zpCMessageBoxLog; }
};

class WindowTestApp : public wxApp
{
public:
    WindowTestApp() { DeliverIdleEventsOnlyToMarkedWindows(); }

    wxAppTraits* CreateTraits() override { return new WindowTestTraits; }

    // As the program does: a standard exception that escapes a handler is reported and the
    // program goes on; anything else ends it.
    bool OnExceptionInMainLoop() override
    {
        try
        {
            throw;
        }
        catch (const std::exception& e)
        {
            wxLogError("An unexpected error has occurred: %s", wxString::FromUTF8(e.what()));
            return true;
        }
        catch (...)
        {
            wxLogError("An unexpected error has occurred: %s", "Unknown exception");
            return false;
        }
    }

    void ProcessPendingEvents() override
    {
        for (;;)
        {
            try
            {
                wxApp::ProcessPendingEvents();
                return;
            }
            catch (...)
            {
                if (OnExceptionInMainLoop())
                    continue;
                if (!StoreCurrentException())
                    throw;
                ExitMainLoop();
                return;
            }
        }
    }
};
} // namespace

int main(int argc, char** argv)
{
    return WindowTest::RunWindowTests(argc, argv, {[] { return new WindowTestApp; }, {}});
}
