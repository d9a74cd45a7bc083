#pragma once
// For fuzz targets that load panel files: the toolkit started once with a plain application
// object (assertions off, as the program's start-up has them), a silent log, every dialog
// answered at once, the image and XML-resource handlers, an active event loop, and a profile host
// of the panel tests (PanelTestHost.h, what the device window is to a panel file; the scripting
// floor's gives it the panel module's engine) on the test device in a frame. Needs an X display
// (make fuzz runs the targets under tools/with-display.sh).

#include "IdleEvents.h"
#include "PanelTestHost.h"
#include "zpCTavrel.h"
#include "zpCTestTavrel.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zpFuzz
{

template <class Host> struct ProfileHostRig
{
    wxEventLoopBase* loop = nullptr;
    Host* host = nullptr;

    // Runs what is queued (events, calls); with idle time, deleted windows go as well.
    void Dispatch(bool idle) const
    {
        while (loop->Pending())
            loop->Dispatch();
        if (idle)
            loop->ProcessIdle();
    }
};

// Starts the toolkit and makes the host on the first call; the program's name is argv[0].
template <class Host = PanelTestHost> const ProfileHostRig<Host>& StartProfileHost(const char* program)
{
    class SilentLog : public wxLog
    {
    protected:
        void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
    };
    class AnsweringHook : public wxModalDialogHook
    {
    protected:
        int Enter(wxDialog*) override { return wxID_OK; }
        void Exit(wxDialog*) override {}
    };
    // Idle events reach the marked windows only, as in the program.
    class FuzzApp : public wxApp
    {
    public:
        FuzzApp() { DeliverIdleEventsOnlyToMarkedWindows(); }
    };

    static const ProfileHostRig<Host> rig = [program]
    {
        wxSetAssertHandler(nullptr);
        wxApp::SetInstance(new FuzzApp);
        int argc = 1;
        char* argv[] = {const_cast<char*>(program), nullptr};
        if (!wxEntryStart(argc, argv))
        {
            std::fprintf(stderr, "%s: the toolkit cannot start (no display?)\n", program);
            std::exit(1);
        }
        delete wxLog::SetActiveTarget(new SilentLog);
        static AnsweringHook hook;
        hook.Register();
        wxImage::AddHandler(new wxPNGHandler);
        wxXmlResource::Get()->InitAllHandlers();
        ProfileHostRig<Host> made;
        made.loop = wxTheApp->GetTraits()->CreateEventLoop();
        wxEventLoopBase::SetActive(made.loop);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "fuzz");
        const zpCTavrelMT device(std::make_unique<zpCTavrel>(std::make_unique<zpCTestTavrel>("test")));
        made.host = new Host(frame, device);
        return made;
    }();
    return rig;
}

} // namespace zpFuzz
