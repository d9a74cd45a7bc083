#include "WindowBench.h"

#include "TavrelApp.h"

#include <benchmark/benchmark.h>

#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

namespace zpWindowBench
{
namespace
{

class SilentLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

} // namespace

bool StartToolkit(const char* programPath)
{
    wxSetAssertHandler(nullptr);
    wxApp::SetInstance(new TavrelApp);
    static char* path = const_cast<char*>(programPath);
    static char* wxArgv[] = {path, nullptr};
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, wxArgv))
        return false;
    delete wxLog::SetActiveTarget(new SilentLog);
    wxImage::AddHandler(new wxPNGHandler);
    wxXmlResource::Get()->InitAllHandlers();
    wxEventLoopBase::SetActive(wxTheApp->GetTraits()->CreateEventLoop());
    return true;
}

void Settle()
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (loop->Pending())
        loop->Dispatch();
    loop->ProcessIdle();
}

int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace zpWindowBench
