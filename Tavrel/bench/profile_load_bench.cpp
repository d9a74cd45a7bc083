// Loading a generated profile of 1000 components (10 panels of 100 static texts and boxes) into a
// device window on the test device, with its panel windows built, then unloading it. The
// reference is the same 1000 toolkit controls created directly in 10 frames, in the same process:
// "vs_direct" is the load's time over the reference's, what the loader adds to the toolkit's cost.
// The goal is a load of 0.3 s or less. Needs an X display (make bench provides one).

#include "TavrelApp.h"
#include "zpCDeviceWindow.h"
#include "zpCTavrel.h"
#include "zpCTestTavrel.h"

#include <benchmark/benchmark.h>

#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
constexpr int PANELS = 10;
constexpr int PER_PANEL = 100;

wxEventLoopBase* loop = nullptr;

class SilentLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

void Settle()
{
    while (loop->Pending())
        loop->Dispatch();
    loop->ProcessIdle();
}

std::string GenerateProfile()
{
    std::string xml = "<?xml version=\"1.0\"?>\n<resource version=\"3.0.0.0\">\n";
    for (int p = 1; p <= PANELS; ++p)
    {
        xml += "<object class=\"zpPanel\" name=\"panel" + std::to_string(p) + "\"><title>Panel " +
               std::to_string(p) + "</title><size>800,600</size>\n";
        for (int c = 0; c < PER_PANEL; ++c)
        {
            const std::string position =
                std::to_string(10 + (c % 10) * 78) + "," + std::to_string(10 + (c / 10) * 55);
            const char* kind = c % 10 == 9 ? "zpStaticBox" : "zpStaticText";
            xml += std::string("<object class=\"") + kind + "\" name=\"c" + std::to_string(c) +
                   "\"><label>Item " + std::to_string(c) + "</label><position>" + position +
                   "</position><size>70,40</size></object>\n";
        }
        xml += "</object>\n";
    }
    return xml + "</resource>\n";
}

double DirectCreationSeconds(wxWindow* parent)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<wxFrame*> frames;
    for (int p = 0; p < PANELS; ++p)
    {
        auto* frame = new wxFrame(parent, wxID_ANY, "Panel", wxDefaultPosition, wxSize(800, 600));
        frame->CreateStatusBar();
        auto* content = new wxPanel(frame, wxID_ANY);
        for (int c = 0; c < PER_PANEL; ++c)
        {
            const wxPoint position(10 + (c % 10) * 78, 10 + (c / 10) * 55);
            if (c % 10 == 9)
                new wxStaticBox(content, wxID_ANY, "Item", position, wxSize(70, 40));
            else
                new wxStaticText(content, wxID_ANY, "Item", position, wxSize(70, 40));
        }
        frames.push_back(frame);
    }
    frames.front()->Show();
    for (wxFrame* frame : frames)
        frame->Destroy();
    Settle();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_LoadProfileWith1000Components(benchmark::State& state)
{
    const std::string path = "/tmp/tavrel-bench-" + std::to_string(::getpid()) + ".xtr";
    std::ofstream(path) << GenerateProfile();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    const zpCTavrelMT device(std::make_unique<zpCTavrel>(std::make_unique<zpCTestTavrel>("test")));
    zpCDeviceWindow* window = zpCDeviceWindow::Open(frame, device);

    double loaded = 0;
    double direct = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!window->LoadProfile(wxString::FromUTF8(path)) || window->GetPanels().size() != PANELS)
            state.SkipWithError("the generated profile did not load");
        window->UnloadProfile();
        Settle();
        loaded += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        direct += DirectCreationSeconds(frame);
    }
    state.counters["seconds_per_load"] = loaded / state.iterations();
    state.counters["direct_seconds"] = direct / state.iterations();
    state.counters["vs_direct"] = loaded / direct;
    frame->Destroy();
    Settle();
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadProfileWith1000Components)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

int main(int argc, char** argv)
{
    wxSetAssertHandler(nullptr);
    wxApp::SetInstance(new TavrelApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv))
    {
        std::fprintf(stderr, "profile_load_bench: no display, skipped\n");
        return 0;
    }
    delete wxLog::SetActiveTarget(new SilentLog);
    wxImage::AddHandler(new wxPNGHandler);
    wxXmlResource::Get()->InitAllHandlers();
    loop = wxTheApp->GetTraits()->CreateEventLoop();
    wxEventLoopBase::SetActive(loop);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
