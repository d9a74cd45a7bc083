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
// "vs_bare" the ratio to the bare cycle.
//
// A third shows a panel of 500 mixed components (100 each of LEDs, hex displays, gauges, digit
// displays and digit entries) and times each cycle together with the repaints it causes: the
// bench flips every bit of the wire-ins before a cycle, so the loopback design turns every
// wire-out over and every display changes, then runs a second cycle that finds the same words.
// "period_share" is the changing cycle over the 25 ms period, "unchanged_share" the second one's;
// "vs_bare" and "unchanged_vs_bare" put them over a bare cycle of a second board, run between.
// "x_server_ms" is how long the X server still draws after a changing cycle (counted in neither).
// In turns with these cycles the toolkit alone shows the same 500 places in a frame of its own:
// its own gauges, and windows that paint a circle and a text, a framed digit or three digits; a
// turn gives every one but the entries a new value and repaints them. "vs_toolkit" is the
// changing cycle over such a turn, "toolkit_ms" the turn; "vs_toolkit_cpu" is the same ratio in
// processor time of this process, which a machine busy with other work does not weigh on.
// "vs_x_server" is the changing cycle's processor time over the X server's own for it (from the
// cycle's start until the server has drawn all it was sent), "toolkit_vs_x_server" the same for a
// toolkit turn: how much of its own time each asks per unit of the server's.
//
// The bus keeps counts but no transfer contents, so the log does not weigh on any cycle. The
// window benchmarks need an X display (make bench provides one); without one they are skipped.

#include "WindowBench.h"
#include "bench/turns.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "zpCDeviceWindow.h"
#include "zpCEventHandler.h"
#include "zpCPanel.h"
#include "zpCTavrel.h"
#include "zpCTavrelMT.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

#include <benchmark/benchmark.h>

#include <wx/apptrait.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/panel.h>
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
    bus.SetLogContents(false);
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
constexpr double FASTEST_PERIOD_SECONDS = 0.025;

// A display element of a generated profile: 0 an LED, 1 a hex display, 2 a gauge, 3 a digit
// display with the digit properties given.
std::string DisplayElement(int kind, const std::string& binding, const std::string& digitProperties)
{
    switch (kind)
    {
    case 0:
        return "<object class=\"zpLED\">" + binding + "<label>L</label></object>";
    case 1:
        return "<object class=\"zpHex\">" + binding + "</object>";
    case 2:
        return "<object class=\"zpGauge\">" + binding + "<range>15</range></object>";
    default:
        return "<object class=\"zpDigitDisplay\">" + binding + digitProperties + "</object>";
    }
}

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
        xml += DisplayElement(c % 4, binding, "<maxvalue>1099511627775</maxvalue>") + "\n";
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

// Two simulated USB 3.0 boards on a bus of their own, and a device window on the first with a
// generated profile loaded. The windows go before the bus: a device window left for idle time
// would poll a board of the next benchmark's bus through its stale handles.
class LoadedBoard
{
public:
    LoadedBoard(const char* serial, const char* bareSerial, const std::string& profile, size_t components)
        : m_useBus(m_bus),
          m_path("/tmp/tavrel-cycle-bench-" + std::to_string(::getpid()) + "-" + serial + ".xtr")
    {
        if (!haveDisplay)
        {
            error = "no display";
            return;
        }
        m_bus.SetLogContents(false);
        zpInstallUsb3Kind();
        holder = OpenSimulatedBoard(m_bus, serial);
        bare = OpenSimulatedBoard(m_bus, bareSerial);
        if (!holder.HasDevice() || !bare.HasDevice())
        {
            error = "the simulated boards did not open with their host interface";
            return;
        }
        std::ofstream(m_path) << profile;
        m_frame = new wxFrame(nullptr, wxID_ANY, "bench");
        window = zpCDeviceWindow::Open(m_frame, holder);
        if (!window->GetProfileSession().LoadProfile(wxString::FromUTF8(m_path)) ||
            window->GetProfileSession().GetRegisteredComponents().size() != components)
            error = "the generated profile did not load";
    }
    ~LoadedBoard()
    {
        if (window)
            window->UnloadProfile();
        if (m_frame)
            m_frame->Destroy();
        zpWindowBench::Settle();
        std::remove(m_path.c_str());
    }
    LoadedBoard(const LoadedBoard&) = delete;
    LoadedBoard& operator=(const LoadedBoard&) = delete;

    zpCTavrelMT holder;
    zpCTavrelMT bare;
    zpCDeviceWindow* window = nullptr;
    const char* error = nullptr;

private:
    zpSim::SimBus m_bus;
    zpPlatform::ScopedUsbBackend m_useBus;
    std::string m_path;
    wxFrame* m_frame = nullptr;
};

void BM_UpdateCycleWithDisplayComponents(benchmark::State& state)
{
    LoadedBoard board("BENCH00002", "BENCH00003", GenerateDisplayProfile(), DISPLAY_COMPONENTS);
    if (board.error)
    {
        state.SkipWithError(board.error);
        return;
    }
    const zpCTavrelMT& holder = board.holder;
    const zpCTavrelMT& bare = board.bare;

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
    state.counters["of_fastest_period"] = withComponents / n / FASTEST_PERIOD_SECONDS;
    state.counters["vs_bare"] = withComponents / bareCycles;
}
BENCHMARK(BM_UpdateCycleWithDisplayComponents)->Unit(benchmark::kMillisecond)->Iterations(200);

constexpr int MIXED_COMPONENTS = 500;
constexpr int MIXED_COLUMNS = 20;

// 100 each of LEDs, hex displays, gauges, digit displays and digit entries, 56 by 26 pixels on a
// grid of 20 columns; the displays over the 32 wire-outs, the entries over the wire-ins. The digit
// controls show three hexadecimal digits, as many as fit.
std::string GenerateMixedPanelProfile()
{
    std::string xml = "<?xml version=\"1.0\"?>\n<resource version=\"3.0.0.0\">\n"
                      "<object class=\"zpPanel\" name=\"panel1\"><position>0,0</position>"
                      "<size>1210,760</size>\n";
    for (int c = 0; c < MIXED_COMPONENTS; ++c)
    {
        char endpoint[8];
        std::snprintf(endpoint, sizeof endpoint, "0x%02X", (c % 5 == 4 ? 0x00 : 0x20) + c % 32);
        const std::string placement = "<position>" + std::to_string(5 + (c % MIXED_COLUMNS) * 60) + "," +
                                      std::to_string(5 + (c / MIXED_COLUMNS) * 30) +
                                      "</position><size>56,26</size>";
        const std::string binding = std::string("<endpoint>") + endpoint + "</endpoint><bit>" +
                                    std::to_string(c % 20) + "</bit>" + placement;
        const std::string digits = "<radix>16</radix><maxvalue>4095</maxvalue>";
        if (c % 5 == 4)
            xml += "<object class=\"zpDigitEntry\">" + binding + digits + "<value>291</value></object>\n";
        else
            xml += DisplayElement(c % 5, binding, digits) + "\n";
    }
    return xml + "</object>\n</resource>\n";
}

// Counts the paint events of the owner-drawn components of a panel (the gauges are the toolkit's
// own and paint without one); each event goes on to the component's own handler.
class PaintCounter
{
public:
    explicit PaintCounter(const std::vector<wxWindow*>& components)
    {
        for (wxWindow* child : components)
        {
            if (dynamic_cast<wxGauge*>(child))
                continue;
            ++m_windows;
            child->Bind(wxEVT_PAINT,
                        [this](wxPaintEvent& event)
                        {
                            ++m_paints;
                            event.Skip();
                        });
        }
    }
    int Windows() const { return m_windows; }
    long Paints() const { return m_paints; }

private:
    int m_windows = 0;
    long m_paints = 0;
};

// A place of the toolkit-alone panel that paints itself: a lit or dark circle with a letter (for
// an LED), a framed digit (a hex display), or three digits (a digit display or entry).
class PaintedPlace : public wxWindow
{
public:
    enum Kind
    {
        Lamp,
        Digit,
        Digits
    };
    PaintedPlace(wxWindow* parent, Kind kind, const wxPoint& at, const wxSize& size)
        : wxWindow(parent, wxID_ANY, at, size, wxBORDER_NONE), m_kind(kind)
    {
        Bind(wxEVT_PAINT, &PaintedPlace::OnPaint, this);
    }
    void Show(unsigned value)
    {
        m_value = value;
        Refresh();
    }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        const wxSize size = GetClientSize();
        switch (m_kind)
        {
        case Lamp:
            dc.SetBrush(m_value % 2 ? *wxGREEN_BRUSH : *wxLIGHT_GREY_BRUSH);
            dc.DrawCircle(size.y / 2, size.y / 2, size.y / 2 - 2);
            dc.DrawText("L", size.y + 2, 4);
            break;
        case Digit:
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(wxPoint(0, 0), size);
            dc.DrawText(wxString::Format("%X", m_value % 16), 4, 4);
            break;
        case Digits:
            dc.DrawText(wxString::Format("%03X", m_value % 4096), 4, 4);
            break;
        }
    }

    Kind m_kind;
    unsigned m_value = 0;
};

// The toolkit alone at the places of the mixed panel, in a frame with a status line as a panel
// has: the screen holds one of the two whole, so this one stands over the panel, which paints
// all the same.
class ToolkitPanel
{
public:
    ToolkitPanel()
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "toolkit alone", wxPoint(0, 0));
        m_frame->CreateStatusBar();
        m_frame->SetClientSize(1210, 760);
        auto* content = new wxPanel(m_frame);
        for (int c = 0; c < MIXED_COMPONENTS; ++c)
        {
            const wxPoint at(5 + (c % MIXED_COLUMNS) * 60, 5 + (c / MIXED_COLUMNS) * 30);
            const wxSize size(56, 26);
            switch (c % 5)
            {
            case 0:
                m_changing.push_back(new PaintedPlace(content, PaintedPlace::Lamp, at, size));
                break;
            case 1:
                m_changing.push_back(new PaintedPlace(content, PaintedPlace::Digit, at, size));
                break;
            case 2:
                m_gauges.push_back(new wxGauge(content, wxID_ANY, 15, at, size, wxGA_SMOOTH));
                break;
            case 3:
                m_changing.push_back(new PaintedPlace(content, PaintedPlace::Digits, at, size));
                break;
            default:
                m_painted.push_back(new PaintedPlace(content, PaintedPlace::Digits, at, size));
                break;
            }
        }
        m_painted.insert(m_painted.end(), m_changing.begin(), m_changing.end());
        m_frame->Show();
    }
    ~ToolkitPanel() { m_frame->Destroy(); }
    ToolkitPanel(const ToolkitPanel&) = delete;
    ToolkitPanel& operator=(const ToolkitPanel&) = delete;

    // The windows that paint themselves.
    std::vector<wxWindow*> Painted() const { return {m_painted.begin(), m_painted.end()}; }
    size_t Changing() const { return m_changing.size(); }

    // Every place but the entries shows a new value, and the frame is drawn.
    void Turn()
    {
        ++m_turn;
        for (PaintedPlace* place : m_changing)
            place->Show(m_turn);
        for (wxGauge* gauge : m_gauges)
            gauge->SetValue(m_turn % 2 ? 15 : 0);
        m_frame->Update();
    }
    void Update() { m_frame->Update(); }

private:
    wxFrame* m_frame = nullptr;
    std::vector<PaintedPlace*> m_changing;
    std::vector<PaintedPlace*> m_painted;
    std::vector<wxGauge*> m_gauges;
    unsigned m_turn = 0;
};

// Waits until each window has painted for its first exposure (at most 20 s).
bool WaitForFirstPaints(const PaintCounter& counter, wxWindow* topLevel)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (counter.Paints() < counter.Windows() && std::chrono::steady_clock::now() < deadline)
    {
        zpWindowBench::Settle();
        topLevel->Update();
        ::usleep(1000);
    }
    return counter.Paints() >= counter.Windows();
}

// Flips every bit of the 32 wire-ins; the loopback design turns every wire-out over with them.
void FlipWireIns(const zpCTavrelMT& holder, uint32_t& pattern)
{
    pattern = ~pattern;
    zpCTavrelMT::LockedDevice locked = holder.Lock();
    for (int32_t i = 0; i < 32; ++i)
        locked->SetWireInValue(i, pattern ^ (0x01010101u * static_cast<uint32_t>(i)), 0xFFFFFFFFu);
    locked->UpdateWireIns();
}

void BM_UpdateCycleWithChangingPanel(benchmark::State& state)
{
    LoadedBoard board("BENCH00004", "BENCH00005", GenerateMixedPanelProfile(), MIXED_COMPONENTS);
    if (board.error)
    {
        state.SkipWithError(board.error);
        return;
    }
    const zpCTavrelMT& holder = board.holder;
    const zpCTavrelMT& bare = board.bare;
    zpCDeviceWindow* window = board.window;
    zpCPanel* panel = window->GetProfileSession().GetPanels().front();
    PaintCounter counter(panel->GetComponents());
    // The panel is on the screen once every component has painted for its first exposure.
    if (!WaitForFirstPaints(counter, panel))
    {
        state.SkipWithError("the panel did not come on the screen");
        return;
    }
    ToolkitPanel toolkit;
    PaintCounter toolkitCounter(toolkit.Painted());
    if (!WaitForFirstPaints(toolkitCounter, panel))
    {
        state.SkipWithError("the toolkit's panel did not come on the screen");
        return;
    }
    // The panel is drawn again where the toolkit's frame came over it.
    zpWindowBench::Settle();
    panel->Update();

    using Clock = std::chrono::steady_clock;
    uint32_t pattern = 0x5A5A5A5A;
    // From here on each flip turns over every bit the components show.
    FlipWireIns(holder, pattern);
    zpCDeviceWindow::RunUpdateCycle(holder, false, true, [&] {});
    panel->Update();
    double changing = 0;
    double unchanged = 0;
    double bareCycles = 0;
    double server = 0;
    double toolkitTurns = 0;
    double changingCpu = 0;
    double toolkitCpu = 0;
    double changingServerCpu = 0;
    double toolkitServerCpu = 0;
    bool serverCounted = zpWindowBench::XServerSeconds() >= 0;
    long changingPaints = 0;
    long toolkitPaints = 0;
    long unchangedPaints = 0;
    int changes = 0;
    for (auto _ : state)
    {
        FlipWireIns(holder, pattern);
        const long before = counter.Paints();
        const double startServer = zpWindowBench::XServerSeconds();
        const auto start = Clock::now();
        const double startCpu = zpBench::ProcessSeconds();
        benchmark::DoNotOptimize(zpCDeviceWindow::RunUpdateCycle(holder, false, true, [&] { ++changes; }));
        panel->Update();
        changingCpu += zpBench::ProcessSeconds() - startCpu;
        const auto middle = Clock::now();
        // The X server draws what the paints sent while the program goes on; this waits until it
        // is done, so that its share is counted apart and not in the cycle that follows.
        panel->Update();
        zpWindowBench::SyncWithXServer();
        const auto drawn = Clock::now();
        changingServerCpu += zpWindowBench::XServerSeconds() - startServer;
        const long between = counter.Paints();
        benchmark::DoNotOptimize(zpCDeviceWindow::RunUpdateCycle(holder, false, true, [&] { ++changes; }));
        panel->Update();
        const auto end = Clock::now();
        benchmark::DoNotOptimize(zpCDeviceWindow::RunUpdateCycle(bare, false, true, [&] { ++changes; }));
        const auto afterBare = Clock::now();
        const long beforeTurn = toolkitCounter.Paints();
        const double turnStartServer = zpWindowBench::XServerSeconds();
        const auto turnStart = Clock::now();
        const double turnStartCpu = zpBench::ProcessSeconds();
        toolkit.Turn();
        toolkitCpu += zpBench::ProcessSeconds() - turnStartCpu;
        const auto turnEnd = Clock::now();
        toolkit.Update();
        zpWindowBench::SyncWithXServer();
        const double turnEndServer = zpWindowBench::XServerSeconds();
        toolkitServerCpu += turnEndServer - turnStartServer;
        serverCounted = serverCounted && turnEndServer >= 0;
        toolkitTurns += std::chrono::duration<double>(turnEnd - turnStart).count();
        toolkitPaints += toolkitCounter.Paints() - beforeTurn;
        changing += std::chrono::duration<double>(middle - start).count();
        server += std::chrono::duration<double>(drawn - middle).count();
        unchanged += std::chrono::duration<double>(end - drawn).count();
        bareCycles += std::chrono::duration<double>(afterBare - end).count();
        changingPaints += between - before;
        unchangedPaints += counter.Paints() - between;
    }
    if (changes != 0)
        state.SkipWithError("the host interface was lost during the run");
    const double n = static_cast<double>(state.iterations());
    // Every LED, hex display and digit display changes with the words: 300 paints a cycle at least.
    if (changingPaints < static_cast<long>(n) * (MIXED_COMPONENTS / 5) * 3)
        state.SkipWithError("the changing cycles did not repaint every display");
    if (toolkitPaints < static_cast<long>(n * toolkit.Changing()))
        state.SkipWithError("the toolkit's turns did not repaint every changing place");
    state.counters["changing_ms"] = changing / n * 1e3;
    state.counters["unchanged_ms"] = unchanged / n * 1e3;
    state.counters["x_server_ms"] = server / n * 1e3;
    state.counters["period_share"] = changing / n / FASTEST_PERIOD_SECONDS;
    state.counters["toolkit_ms"] = toolkitTurns / n * 1e3;
    state.counters["vs_toolkit"] = changing / toolkitTurns;
    state.counters["vs_toolkit_cpu"] = changingCpu / toolkitCpu;
    if (serverCounted && changingServerCpu > 0 && toolkitServerCpu > 0)
    {
        state.counters["x_server_cpu_ms"] = changingServerCpu / n * 1e3;
        state.counters["vs_x_server"] = changingCpu / changingServerCpu;
        state.counters["toolkit_vs_x_server"] = toolkitCpu / toolkitServerCpu;
    }
    state.counters["unchanged_share"] = unchanged / n / FASTEST_PERIOD_SECONDS;
    state.counters["vs_bare"] = changing / bareCycles;
    state.counters["unchanged_vs_bare"] = unchanged / bareCycles;
    state.counters["paints_changing"] = static_cast<double>(changingPaints) / n;
    state.counters["paints_unchanged"] = static_cast<double>(unchangedPaints) / n;
}
BENCHMARK(BM_UpdateCycleWithChangingPanel)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    haveDisplay = zpWindowBench::StartToolkit(argv[0]);
    return zpWindowBench::RunBenchmarks(argc, argv);
}
