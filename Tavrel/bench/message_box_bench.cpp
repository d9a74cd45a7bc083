// Huge texts where the program shows them: a message box of a 10 MB text beside one of a 1 kB
// text ("vs_1kB", about 1 when a box's cost does not grow with its text), and a script debug log
// fed 1 MB messages beside one fed 1 kB messages ("vs_1kB" per message, and "kept_MiB", the text
// the log holds after 1000 such messages). Needs an X display (make bench provides one).

#include "WindowBench.h"
#include "zpCMessageBox.h"
#include "zpCScriptDebugLog.h"

#include "platform/debugout.h"

#include <benchmark/benchmark.h>

#include <wx/frame.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace
{

double SecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MessageBoxOfAHugeText(benchmark::State& state)
{
    const wxString huge(10 * 1024 * 1024, 'x');
    const wxString small(1024, 'x');
    // The whole text still goes to the diagnostic log, only not to the terminal.
    size_t logged = 0;
    const zpPlatform::DebugSink previous =
        zpPlatform::SetDebugSink([&logged](std::string_view text) { logged += text.size(); });
    double hugeSeconds = 0;
    double smallSeconds = 0;
    for (auto _ : state)
    {
        hugeSeconds += SecondsOf([&] { zpCMessageBox box(nullptr, huge, "bench"); });
        smallSeconds += SecondsOf([&] { zpCMessageBox box(nullptr, small, "bench"); });
    }
    zpPlatform::SetDebugSink(previous);
    state.counters["seconds_10MB"] = hugeSeconds / state.iterations();
    state.counters["vs_1kB"] = hugeSeconds / smallSeconds;
}
BENCHMARK(BM_MessageBoxOfAHugeText)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScriptDebugLogOfMegabyteMessages(benchmark::State& state)
{
    constexpr int kMessages = 1000;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    const wxObjectDataPtr<zpCLogListModel> entries(new zpCLogListModel);
    auto* log = new zpCScriptDebugLog(frame, "bench", entries.get());
    const wxString megabyte(1024 * 1024, 'm');
    const wxString kilobyte(1024, 'k');
    double megabyteSeconds = 0;
    double kilobyteSeconds = 0;
    size_t kept = 0;
    for (auto _ : state)
    {
        log->Clear();
        megabyteSeconds += SecondsOf(
            [&]
            {
                for (int i = 0; i < kMessages; ++i)
                    log->AddMessage(megabyte);
            });
        kept = 0;
        for (const LogEntry& entry : log->GetModel()->GetEntries())
            kept += entry.message.length() * sizeof(wxChar);
        log->Clear();
        kilobyteSeconds += SecondsOf(
            [&]
            {
                for (int i = 0; i < kMessages; ++i)
                    log->AddMessage(kilobyte);
            });
    }
    state.counters["kept_MiB"] = static_cast<double>(kept) / (1024 * 1024);
    state.counters["vs_1kB"] = megabyteSeconds / kilobyteSeconds;
    frame->Destroy();
    zpWindowBench::Settle();
}
BENCHMARK(BM_ScriptDebugLogOfMegabyteMessages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (!zpWindowBench::StartToolkit(argv[0]))
    {
        std::fprintf(stderr, "message_box_bench: no display, skipped\n");
        return 0;
    }
    return zpWindowBench::RunBenchmarks(argc, argv);
}
