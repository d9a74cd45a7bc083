// Loading generated profiles of mixed components (static texts and boxes, LEDs, hex displays,
// gauges, digit displays and entries, push, toggle and trigger buttons, toggle checks, sliders
// and combo boxes, bound over the wire-ins, wire-outs and trigger-ins) into a device window on a
// simulated USB 3.0 board, with the panel windows built and the events the load left handled.
// Each iteration loads one panel of 1000 components and then ten panels of 1000, in the same
// process, each unloaded again before the next: "per_component_ms" is the load of the one panel
// over its 1000 components, "scale" the load of the ten panels over ten times the load of the one
// (1 when loading grows linearly with the file), "ten_panels_seconds" the load of the 10,000
// components and "ten_panels_unload_seconds" their unload. The reference, in the same iterations,
// creates the toolkit's own controls of the same kinds in ten frames directly: "vs_direct" is the
// load of the ten panels over it, what loading adds to the toolkit's cost; the two go first in
// turns. Every figure is processor time of this process, so that a machine busy with other work
// (the X server's own drawing included) weighs on neither side. Needs an X display (make bench
// provides one).

#include "WindowBench.h"
#include "bench/turns.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "zpCDeviceWindow.h"
#include "zpCPanelContent.h"
#include "zpCTavrel.h"
#include "zpCTavrelMT.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

#include <benchmark/benchmark.h>

#include <wx/apptrait.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int PER_PANEL = 1000;
constexpr int COLUMNS = 40;
// Every twelfth component is a static text, which the component list does not show.
constexpr int BOUND_PER_PANEL = PER_PANEL - (PER_PANEL + 11) / 12;

std::string Hex(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// The c-th component of a panel: twelve kinds in turn, on a grid of 40 columns.
std::string Component(int c)
{
    const std::string n = std::to_string(c);
    const std::string place = "<position>" + std::to_string(5 + (c % COLUMNS) * 40) + "," +
                              std::to_string(5 + (c / COLUMNS) * 26) + "</position><size>38,24</size>";
    const std::string bit = "<bit>" + std::to_string(c % 16) + "</bit>";
    const std::string wireIn = "<endpoint>" + Hex(c % 32) + "</endpoint>" + bit + place;
    const std::string wireOut = "<endpoint>" + Hex(0x20 + c % 32) + "</endpoint>" + bit + place;
    const std::string label = "<label>C" + n + "</label>";
    switch (c % 12)
    {
    case 0:
        return "<object class=\"zpStaticText\" name=\"t" + n + "\">" + label + place + "</object>";
    case 1:
        return "<object class=\"zpLED\">" + wireOut + label + "</object>";
    case 2:
        return "<object class=\"zpHex\">" + wireOut + "</object>";
    case 3:
        return "<object class=\"zpGauge\">" + wireOut + "<range>15</range></object>";
    case 4:
        return "<object class=\"zpDigitDisplay\">" + wireOut + "<maxvalue>255</maxvalue></object>";
    case 5:
        return "<object class=\"zpDigitEntry\">" + wireIn +
               "<maxvalue>255</maxvalue><value>7</value></object>";
    case 6:
        return "<object class=\"zpPushbutton\">" + wireIn + label + "</object>";
    case 7:
        return "<object class=\"zpToggleButton\">" + wireIn + label + "</object>";
    case 8:
        return "<object class=\"zpToggleCheck\">" + wireIn + label + "</object>";
    case 9:
        return "<object class=\"zpSlider\">" + wireIn +
               "<minvalue>0</minvalue><maxvalue>100</maxvalue><value>5</value><style>HORIZONTAL</style></"
               "object>";
    case 10:
        return "<object class=\"zpCombobox\">" + wireIn +
               "<options><item value=\"1\">One</item><item value=\"2\">Two</item></options></object>";
    default:
        return "<object class=\"zpTriggerButton\"><endpoint>" + Hex(0x40 + c % 32) + "</endpoint>" + bit +
               place + label + "</object>";
    }
}

std::string GenerateProfile(int panels)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<resource version=\"3.0.0.0\">\n";
    for (int p = 1; p <= panels; ++p)
    {
        xml += "<object class=\"zpPanel\" name=\"panel" + std::to_string(p) + "\"><title>Panel " +
               std::to_string(p) + "</title><size>1610,660</size>\n";
        for (int c = 0; c < PER_PANEL; ++c)
            xml += Component(c) + "\n";
        xml += "</object>\n";
    }
    return xml + "</resource>\n";
}

struct LoadTimes
{
    double load = -1; // negative when the profile did not load whole
    double unload = 0;
};

// One load of the profile, with the events it left to the toolkit, then its unload.
LoadTimes LoadAndUnload(zpCDeviceWindow* window, const std::string& path, int panels)
{
    LoadTimes times;
    const double start = zpBench::ProcessSeconds();
    const bool loaded = window->GetProfileSession().LoadProfile(wxString::FromUTF8(path));
    zpWindowBench::Settle();
    const double middle = zpBench::ProcessSeconds();
    const bool whole = loaded &&
                       window->GetProfileSession().GetPanels().size() == static_cast<size_t>(panels) &&
                       window->GetProfileSession().GetRegisteredComponents().size() ==
                           static_cast<size_t>(panels) * BOUND_PER_PANEL;
    window->UnloadProfile();
    zpWindowBench::Settle();
    times.unload = zpBench::ProcessSeconds() - middle;
    if (whole)
        times.load = middle - start;
    return times;
}

// The reference: the toolkit's own controls of the same kinds at the same places, created
// directly in frames with a status bar and a content panel each, the first frame shown as a load
// shows the first panel, with the events this left handled.
double DirectCreationSeconds(wxWindow* parent, int panels)
{
    const double start = zpBench::ProcessSeconds();
    std::vector<wxFrame*> frames;
    const wxString choices[] = {"One", "Two"};
    for (int p = 0; p < panels; ++p)
    {
        auto* frame = new wxFrame(parent, wxID_ANY, "Panel", wxDefaultPosition, wxSize(1610, 660));
        frame->CreateStatusBar();
        // The content window the panels use, which adds children without searching for
        // duplicates: the toolkit's own panel makes the reference quadratic in its controls.
        auto* content = new zpCPanelContent(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                            wxTAB_TRAVERSAL, wxPanelNameStr);
        for (int c = 0; c < PER_PANEL; ++c)
        {
            const wxPoint at(5 + (c % COLUMNS) * 40, 5 + (c / COLUMNS) * 26);
            const wxSize size(38, 24);
            const wxString label = "C" + std::to_string(c);
            switch (c % 12)
            {
            case 0:
                // Given its whole size, a text need not measure its label.
                new wxStaticText(content, wxID_ANY, label, at, size, wxST_NO_AUTORESIZE);
                break;
            case 1:
            case 2:
            case 4:
            case 5:
                new wxControl(content, wxID_ANY, at, size, wxBORDER_NONE);
                break;
            case 3:
                new wxGauge(content, wxID_ANY, 15, at, size, wxGA_SMOOTH);
                break;
            case 6:
            case 11:
                new wxButton(content, wxID_ANY, label, at, size);
                break;
            case 7:
                new wxToggleButton(content, wxID_ANY, label, at, size);
                break;
            case 8:
                new wxCheckBox(content, wxID_ANY, label, at, size);
                break;
            case 9:
                new wxSlider(content, wxID_ANY, 5, 0, 100, at, size);
                break;
            default:
                // Showing its first entry, as a loaded one does.
                new wxComboBox(content, wxID_ANY, choices[0], at, size, 2, choices, wxCB_READONLY);
                break;
            }
        }
        frames.push_back(frame);
    }
    frames.front()->Show();
    zpWindowBench::Settle();
    const double seconds = zpBench::ProcessSeconds() - start;
    for (wxFrame* frame : frames)
        frame->Destroy();
    zpWindowBench::Settle();
    return seconds;
}

void BM_LoadProfileOfMixedComponents(benchmark::State& state)
{
    zpSim::SimBus bus;
    bus.SetLogContents(false);
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpInstallUsb3Kind();
    zpSim::SimulatedBoard board = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "BENCH00010");
    bus.Plug(std::move(board.record), std::move(board.personality));
    auto device = std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("BENCH00010"));
    if (!device->IsOpen())
    {
        state.SkipWithError("the simulated board did not open");
        return;
    }
    const zpCTavrelMT holder(std::move(device));

    const std::string stem = "/tmp/tavrel-load-bench-" + std::to_string(::getpid());
    const std::string onePanel = stem + "-1.xtr";
    const std::string tenPanels = stem + "-10.xtr";
    std::ofstream(onePanel) << GenerateProfile(1);
    std::ofstream(tenPanels) << GenerateProfile(10);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    zpCDeviceWindow* window = zpCDeviceWindow::Open(frame, holder);

    double one = 0;
    double unload = 0;
    zpBench::Turns turns;
    for (auto _ : state)
    {
        const bool loaded = turns.Take(
            [&]
            {
                const LoadTimes onePanelTimes = LoadAndUnload(window, onePanel, 1);
                const LoadTimes tenPanelTimes = LoadAndUnload(window, tenPanels, 10);
                if (onePanelTimes.load < 0 || tenPanelTimes.load < 0)
                    return -1.0;
                one += onePanelTimes.load;
                unload += tenPanelTimes.unload;
                return tenPanelTimes.load;
            },
            [&] { return DirectCreationSeconds(frame, 10); });
        if (!loaded)
        {
            state.SkipWithError("a generated profile did not load");
            break;
        }
    }
    const double ten = turns.Measured();
    const double direct = turns.Reference();
    const double n = static_cast<double>(state.iterations());
    state.counters["per_component_ms"] = one / n / PER_PANEL * 1e3;
    state.counters["one_panel_seconds"] = one / n;
    state.counters["ten_panels_seconds"] = ten / n;
    state.counters["ten_panels_unload_seconds"] = unload / n;
    state.counters["scale"] = ten / (10 * one);
    state.counters["direct_seconds"] = direct / n;
    state.counters["vs_direct"] = ten / direct;
    frame->Destroy();
    zpWindowBench::Settle();
    std::remove(onePanel.c_str());
    std::remove(tenPanels.c_str());
}
BENCHMARK(BM_LoadProfileOfMixedComponents)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

// One panel of `count` components, a quarter each of LEDs, hex displays, push buttons and static
// texts, on a grid of 100 columns.
std::string GenerateLargePanelProfile(int count)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<resource version=\"3.0.0.0\">\n"
                      "<object class=\"zpPanel\" name=\"panel1\"><title>Large</title><size>1200,800</size>\n";
    for (int c = 0; c < count; ++c)
    {
        const std::string n = std::to_string(c);
        const std::string place = "<position>" + std::to_string(5 + (c % 100) * 40) + "," +
                                  std::to_string(5 + (c / 100) * 26) + "</position><size>38,24</size>";
        const std::string bound = "<endpoint>" + Hex(0x20 + c % 32) + "</endpoint><bit>" +
                                  std::to_string(c % 16) + "</bit>" + place;
        const std::string label = "<label>C" + n + "</label>";
        switch (c % 4)
        {
        case 0:
            xml += "<object class=\"zpLED\">" + bound + label + "</object>\n";
            break;
        case 1:
            xml += "<object class=\"zpHex\">" + bound + "</object>\n";
            break;
        case 2:
            xml += "<object class=\"zpPushbutton\"><endpoint>" + Hex(c % 32) + "</endpoint><bit>" +
                   std::to_string(c % 16) + "</bit>" + place + label + "</object>\n";
            break;
        default:
            xml += "<object class=\"zpStaticText\" name=\"t" + n + "\">" + label + place + "</object>\n";
            break;
        }
    }
    return xml + "</object>\n</resource>\n";
}

// The load and the unload of one panel of 2000, 5000 and 20,000 components in the same process:
// "per_component_us_N" is the load of N components over N, "load_scale_N" that over the one of
// 2000 (1 when the load of a panel grows linearly with its components), and likewise for the
// unload. The panel of 2000 is the reference.
void BM_LoadOneLargePanel(benchmark::State& state)
{
    zpSim::SimBus bus;
    bus.SetLogContents(false);
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpInstallUsb3Kind();
    zpSim::SimulatedBoard board = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "BENCH00011");
    bus.Plug(std::move(board.record), std::move(board.personality));
    auto device = std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("BENCH00011"));
    if (!device->IsOpen())
    {
        state.SkipWithError("the simulated board did not open");
        return;
    }
    const zpCTavrelMT holder(std::move(device));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    zpCDeviceWindow* window = zpCDeviceWindow::Open(frame, holder);

    const int counts[] = {2000, 5000, 20000};
    double load[3] = {};
    double unload[3] = {};
    const std::string stem = "/tmp/tavrel-large-panel-bench-" + std::to_string(::getpid());
    for (auto _ : state)
    {
        for (size_t i = 0; i < 3; ++i)
        {
            const std::string path = stem + "-" + std::to_string(counts[i]) + ".xtr";
            std::ofstream(path) << GenerateLargePanelProfile(counts[i]);
            using Clock = std::chrono::steady_clock;
            const auto start = Clock::now();
            const bool loaded = window->GetProfileSession().LoadProfile(wxString::FromUTF8(path));
            zpWindowBench::Settle();
            const auto middle = Clock::now();
            // Three quarters are bound components; the static texts are not listed.
            const bool whole = loaded && window->GetProfileSession().GetPanels().size() == 1 &&
                               window->GetProfileSession().GetRegisteredComponents().size() ==
                                   static_cast<size_t>(counts[i]) * 3 / 4;
            window->UnloadProfile();
            zpWindowBench::Settle();
            const auto end = Clock::now();
            std::remove(path.c_str());
            if (!whole)
            {
                state.SkipWithError("a generated panel did not load whole");
                break;
            }
            load[i] += std::chrono::duration<double>(middle - start).count();
            unload[i] += std::chrono::duration<double>(end - middle).count();
        }
    }
    const double n = static_cast<double>(state.iterations());
    for (size_t i = 0; i < 3; ++i)
    {
        const std::string suffix = "_" + std::to_string(counts[i]);
        state.counters["per_component_us" + suffix] = load[i] / n / counts[i] * 1e6;
        state.counters["unload_per_component_us" + suffix] = unload[i] / n / counts[i] * 1e6;
        state.counters["load_scale" + suffix] = (load[i] / counts[i]) / (load[0] / counts[0]);
        state.counters["unload_scale" + suffix] = (unload[i] / counts[i]) / (unload[0] / counts[0]);
    }
    frame->Destroy();
    zpWindowBench::Settle();
}
BENCHMARK(BM_LoadOneLargePanel)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    if (!zpWindowBench::StartToolkit(argv[0]))
    {
        std::fprintf(stderr, "profile_load_bench: no display, skipped\n");
        return 0;
    }
    return zpWindowBench::RunBenchmarks(argc, argv);
}
