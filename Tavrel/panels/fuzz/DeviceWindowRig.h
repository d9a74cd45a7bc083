#pragma once
// For fuzz targets that need a device window: the toolkit started once with the program's
// application object (assertions off, as start-up has them), a silent log, every dialog answered
// at once, the image and XML-resource handlers, an active event loop, and a device window on the
// test device in a frame. Needs an X display (make fuzz runs the targets under
// tools/with-display.sh).

#include "TavrelApp.h"
#include "zpCDeviceWindow.h"
#include "zpCTavrel.h"
#include "zpCTestTavrel.h"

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

struct DeviceWindowRig
{
    wxEventLoopBase* loop = nullptr;
    zpCDeviceWindow* window = nullptr;

    // Runs what is queued (events, calls); with idle time, deleted windows go as well.
    void Dispatch(bool idle) const
    {
        while (loop->Pending())
            loop->Dispatch();
        if (idle)
            loop->ProcessIdle();
    }
};

// Starts the toolkit and opens the window on the first call; the program's name is argv[0].
inline const DeviceWindowRig& StartDeviceWindow(const char* program)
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

    static const DeviceWindowRig rig = [program]
    {
        wxSetAssertHandler(nullptr);
        wxApp::SetInstance(new TavrelApp);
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
        DeviceWindowRig made;
        made.loop = wxTheApp->GetTraits()->CreateEventLoop();
        wxEventLoopBase::SetActive(made.loop);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "fuzz");
        const zpCTavrelMT device(std::make_unique<zpCTavrel>(std::make_unique<zpCTestTavrel>("test")));
        made.window = zpCDeviceWindow::Open(frame, device);
        return made;
    }();
    return rig;
}

} // namespace zpFuzz
