// The panel-file loader on any input: a device window on the test device loads the bytes as a
// profile (parsing, version check, handlers, panels, load-time actions) and unloads it again.
// Exceptions that end a load are an expected outcome; crashes, sanitizer reports and hangs are not.
// Needs an X display (make fuzz runs it under tools/with-display.sh).

#include "FuzzInput.h"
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
#include <exception>
#include <memory>

// Windows and the toolkit keep caches and deferred deletions across inputs; they are not leaks of
// the loader.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace
{
class SilentLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

// The empty-profile message box and any other dialog are answered at once.
class AnsweringHook : public wxModalDialogHook
{
protected:
    int Enter(wxDialog*) override { return wxID_OK; }
    void Exit(wxDialog*) override {}
};

wxEventLoopBase* loop = nullptr;
zpCDeviceWindow* window = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    zpFuzz::UseScratchInMemory();
    wxSetAssertHandler(nullptr);
    wxApp::SetInstance(new TavrelApp);
    int wxArgc = 1;
    char* wxArgv[] = {(*argv)[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv))
    {
        std::fprintf(stderr, "profile_fuzz: the toolkit cannot start (no display?)\n");
        std::exit(1);
    }
    delete wxLog::SetActiveTarget(new SilentLog);
    static AnsweringHook hook;
    hook.Register();
    wxImage::AddHandler(new wxPNGHandler);
    wxXmlResource::Get()->InitAllHandlers();
    loop = wxTheApp->GetTraits()->CreateEventLoop();
    wxEventLoopBase::SetActive(loop);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "fuzz");
    const zpCTavrelMT device(std::make_unique<zpCTavrel>(std::make_unique<zpCTestTavrel>("test")));
    window = zpCDeviceWindow::Open(frame, device);
    (void)argc;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = zpFuzz::WriteInput(data, size, ".xtr");
    try
    {
        window->LoadProfile(wxString::FromUTF8(path));
    }
    catch (const std::exception&)
    {
        // A reader that throws ends the load; the next load starts with an unload.
    }
    window->UnloadProfile();
    // Destroyed panels go at idle time.
    while (loop->Pending())
        loop->Dispatch();
    loop->ProcessIdle();
    return 0;
}
