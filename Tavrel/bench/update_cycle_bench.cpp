// One update cycle of a device window on a simulated USB 3.0 board whose design holds the host
// interface: the try-lock, the combined trigger-out and wire-out read, every subscribed handler
// served, the host-interface check. Run with 0 and with 1000 handlers (each subscribed to one
// wire-out); "per_handler" is the time of the cycle divided by the number of handlers, and the
// difference between the two runs is what the handlers themselves cost.
//
// A second benchmark loads a profile of 500 display components (LEDs, hex displays, gauges and
// digit displays over the 32 wire-outs) into a device window on such a board and times one cycle
// beside a bare cycle of a second board in the same process: "per_component_us" is what each
// component adds, "cycle_ms" the whole cycle, "of_fastest_period" its share of the 25 ms period,
// "vs_bare" the ratio to the bare cycle. Needs an X display (make bench provides one); without one
// it is skipped.

#include "TavrelApp.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "zpCDeviceWindow.h"
#include "zpCEventHandler.h"
#include "zpCTavrel.h"
#include "zpCTavrelMT.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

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
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

class WireOutReader : public zpCEventHandler
{
public:
    explicit WireOutReader(uint32_t endpoint)
    {
        Subscribe(endpoint, WireOutEvent, [this](const Event& event) { m_last = event.value; });
    }
    uint32_t Last() const { return m_last; }

private:
    uint32_t m_last = 0;
};

void BM_UpdateCycle(benchmark::State& state)
{
    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpInstallUsb3Kind();
    zpSim::SimulatedBoard board = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "BENCH00001");
    bus.Plug(std::move(board.record), std::move(board.personality));
    std::unique_ptr<zpCTavrel> device =
        std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("BENCH00001"));
    if (!device->IsOpen() || !device->IsTavrelEnabled())
    {
        state.SkipWithError("the simulated board did not open with its host interface");
        return;
    }
    zpCTavrelMT holder(std::move(device));

    const int handlers = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<WireOutReader>> readers;
    {
        zpCTavrelMT::LockedDevice locked = holder.Lock();
        for (int i = 0; i < handlers; ++i)
        {
            readers.push_back(std::make_unique<WireOutReader>(0x20 + i % 32));
            locked->AddEventHandler(readers.back().get());
        }
    }

    int changes = 0;
    for (auto _ : state)
    {
        const bool ran = zpCDeviceWindow::RunUpdateCycle(holder, false, true, [&] { ++changes; });
        benchmark::DoNotOptimize(ran);
    }
    if (changes != 0)
        state.SkipWithError("the host interface was lost during the run");
    const double served = static_cast<double>(state.iterations()) * std::max(handlers, 1);
    state.counters["per_handler"] =
        benchmark::Counter(served, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    holder.Lock()->RemoveAllEventHandlers();
}

BENCHMARK(BM_UpdateCycle)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

bool haveDisplay = false;
constexpr int DISPLAY_COMPONENTS = 500;

class SilentLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

// 125 each of LEDs, hex displays, gauges and 40-bit digit displays, over the wire-outs.
std::string GenerateDisplayProfile()
{
    std::string xml = "<?xml version=\"1.0\"?>\n<resource version=\"3.0.0.0\">\n"
                      "<object class=\"zpPanel\" name=\"panel1\"><size>1000,800</size>\n";
    for (int c = 0; c < DISPLAY_COMPONENTS; ++c)
    {
        char endpoint[8];
        std::snprintf(endpoint, sizeof endpoint, "0x%02X", 0x20 + c % 31);
        const std::string binding = std::string("<endpoint>") + endpoint + "</endpoint><bit>" +
                                    std::to_string(c % 28) + "</bit><position>" +
                                    std::to_string(10 + (c % 25) * 39) + "," +
                                    std::to_string(10 + (c / 25) * 39) + "</position><size>36,36</size>";
        switch (c % 4)
        {
        case 0:
            xml += "<object class=\"zpLED\">" + binding + "<label>L</label></object>\n";
            break;
        case 1:
            xml += "<object class=\"zpHex\">" + binding + "</object>\n";
            break;
        case 2:
            xml += "<object class=\"zpGauge\">" + binding + "<range>15</range></object>\n";
            break;
        default:
            xml += "<object class=\"zpDigitDisplay\">" + binding +
                   "<maxvalue>1099511627775</maxvalue></object>\n";
            break;
        }
    }
    return xml + "</object>\n</resource>\n";
}

zpCTavrelMT OpenSimulatedBoard(zpSim::SimBus& bus, const std::string& serial)
{
    zpSim::SimulatedBoard board = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, serial);
    bus.Plug(std::move(board.record), std::move(board.personality));
    std::unique_ptr<zpCTavrel> device = std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation(serial));
    if (!device->IsOpen() || !device->IsTavrelEnabled())
        return zpCTavrelMT();
    return zpCTavrelMT(std::move(device));
}

void BM_UpdateCycleWithDisplayComponents(benchmark::State& state)
{
    if (!haveDisplay)
    {
        state.SkipWithError("no display");
        return;
    }
    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpInstallUsb3Kind();
    const zpCTavrelMT holder = OpenSimulatedBoard(bus, "BENCH00002");
    const zpCTavrelMT bare = OpenSimulatedBoard(bus, "BENCH00003");
    if (!holder.HasDevice() || !bare.HasDevice())
    {
        state.SkipWithError("the simulated boards did not open with their host interface");
        return;
    }
    const std::string path = "/tmp/tavrel-cycle-bench-" + std::to_string(::getpid()) + ".xtr";
    std::ofstream(path) << GenerateDisplayProfile();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    zpCDeviceWindow* window = zpCDeviceWindow::Open(frame, holder);
    if (!window->LoadProfile(wxString::FromUTF8(path)) ||
        window->GetRegisteredComponents().size() != static_cast<size_t>(DISPLAY_COMPONENTS))
    {
        state.SkipWithError("the generated profile did not load");
        return;
    }

    using Clock = std::chrono::steady_clock;
    double withComponents = 0;
    double bareCycles = 0;
    int changes = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(zpCDeviceWindow::RunUpdateCycle(holder, false, true, [&] { ++changes; }));
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(zpCDeviceWindow::RunUpdateCycle(bare, false, true, [&] { ++changes; }));
        const auto end = Clock::now();
        withComponents += std::chrono::duration<double>(middle - start).count();
        bareCycles += std::chrono::duration<double>(end - middle).count();
    }
    if (changes != 0)
        state.SkipWithError("the host interface was lost during the run");
    const double n = static_cast<double>(state.iterations());
    state.counters["cycle_ms"] = withComponents / n * 1e3;
    state.counters["bare_cycle_ms"] = bareCycles / n * 1e3;
    state.counters["per_component_us"] = (withComponents - bareCycles) / n / DISPLAY_COMPONENTS * 1e6;
    state.counters["of_fastest_period"] = withComponents / n / 0.025;
    state.counters["vs_bare"] = withComponents / bareCycles;
    window->UnloadProfile();
    frame->Destroy();
    std::remove(path.c_str());
}
BENCHMARK(BM_UpdateCycleWithDisplayComponents)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    wxSetAssertHandler(nullptr);
    wxApp::SetInstance(new TavrelApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    haveDisplay = wxEntryStart(wxArgc, wxArgv);
    if (haveDisplay)
    {
        delete wxLog::SetActiveTarget(new SilentLog);
        wxImage::AddHandler(new wxPNGHandler);
        wxXmlResource::Get()->InitAllHandlers();
        wxEventLoopBase::SetActive(wxTheApp->GetTraits()->CreateEventLoop());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
