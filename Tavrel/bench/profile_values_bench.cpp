// Loading a profile with a 1 MB and one with a 4 MB attribute value (the name of a static text)
// into a device window on the test device, then unloading it, in turn in each iteration. The
// reference is the 1 MB load in the same process: "vs_4x_1MB" is the 4 MB load's time over four
// times the 1 MB load's, about 1 when the load grows linearly with the value and well above 1
// when it grows faster. Needs an X display (make bench provides one).

#include "WindowBench.h"
#include "zpCDeviceWindow.h"
#include "zpCTavrel.h"
#include "zpCTestTavrel.h"

#include <benchmark/benchmark.h>

#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// A panel file whose static text has a name attribute of that many bytes.
std::string ProfileWithLongName(size_t bytes)
{
    return "<?xml version=\"1.0\"?>\n<resource version=\"3.0.0.0\">\n<object class=\"zpPanel\" "
           "name=\"panel1\"><object class=\"zpStaticText\" name=\"" +
           std::string(bytes, 'n') + "\"><label>long</label></object></object>\n</resource>\n";
}

void BM_LoadProfileWithLongAttributeValues(benchmark::State& state)
{
    constexpr size_t MB = 1024 * 1024;
    const std::string base = "/tmp/tavrel-bench-" + std::to_string(::getpid());
    const std::string small = base + "-1mb.xtr";
    const std::string large = base + "-4mb.xtr";
    std::ofstream(small) << ProfileWithLongName(1 * MB);
    std::ofstream(large) << ProfileWithLongName(4 * MB);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    const zpCTavrelMT device(std::make_unique<zpCTavrel>(std::make_unique<zpCTestTavrel>("test")));
    zpCDeviceWindow* window = zpCDeviceWindow::Open(frame, device);
    const auto timeLoad = [&](const std::string& path)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!window->GetProfileSession().LoadProfile(wxString::FromUTF8(path)) ||
            window->GetProfileSession().GetPanels().size() != 1)
            state.SkipWithError("the profile with a long value did not load");
        window->UnloadProfile();
        zpWindowBench::Settle();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };

    double oneMB = 0;
    double fourMB = 0;
    for (auto _ : state)
    {
        oneMB += timeLoad(small);
        fourMB += timeLoad(large);
    }
    state.counters["seconds_1MB"] = oneMB / state.iterations();
    state.counters["seconds_4MB"] = fourMB / state.iterations();
    state.counters["vs_4x_1MB"] = fourMB / (4 * oneMB);
    frame->Destroy();
    zpWindowBench::Settle();
    std::remove(small.c_str());
    std::remove(large.c_str());
}
BENCHMARK(BM_LoadProfileWithLongAttributeValues)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

int main(int argc, char** argv)
{
    if (!zpWindowBench::StartToolkit(argv[0]))
    {
        std::fprintf(stderr, "profile_values_bench: no display, skipped\n");
        return 0;
    }
    return zpWindowBench::RunBenchmarks(argc, argv);
}
