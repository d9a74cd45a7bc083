// The program's start beside a bare toolkit program's, both linked with the same libraries: this
// benchmark starts itself again as either, one after the other, the one that goes first
// alternating, all on the one core this process runs on. As the program it runs the program's
// application object exactly as the program's main does; as the bare program, an application that
// shows a frame with a panel in it. Either ends at once (without its teardown) at the first idle
// time after its first paint, that is once its first window is drawn and the start-up's queued
// work is done. What counts is the child's processor time to that point (user and system, from
// the kernel's accounting of the ended child), so the time the machine gives to others does not.
// The loader's relocations and the libraries' own constructors are the same for both, so "ratio"
// (program over bare, each the best of the pairs of a repetition) is what the program's own start
// costs over the toolkit's.
//
// The program starts on settings of its own in a scratch folder (written at the first start,
// before the measured ones), without simulated boards: it shows its main frame and the
// placeholder device window a start without a board shows. Needs an X display (make bench
// provides one).

#include "TavrelApp.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/panel.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr char kChildOption[] = "--start-as=";
constexpr int kPairsPerRepetition = 5;

// Ends the process at the first idle time after the first paint of any window.
class FirstFrameFilter : public wxEventFilter
{
public:
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_PAINT)
            m_painted = true;
        else if (type == wxEVT_IDLE && m_painted)
            _exit(0);
        return Event_Skip;
    }

private:
    bool m_painted = false;
};

class BareApp : public wxApp
{
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bare");
        new wxPanel(frame);
        frame->Show();
        return true;
    }
};

int RunChild(const char* kind, int argc, char** argv)
{
    wxDisableAsserts();
    wxLog::SetActiveTarget(new wxLogStderr);
    if (std::strcmp(kind, "program") == 0)
        wxApp::SetInstance(new TavrelApp);
    else
        wxApp::SetInstance(new BareApp);
    static FirstFrameFilter filter;
    wxEvtHandler::AddFilter(&filter);
    // The first argument is the child's own; the rest is the program's command line.
    argv[1] = argv[0];
    return wxEntry(--argc, ++argv);
}

std::string g_self;
std::string g_settings;

// Runs this program as the child of that kind; its processor time in seconds, or a negative
// number when it did not end as it should within a minute.
double ChildSeconds(const char* kind)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        setenv("XDG_CONFIG_HOME", g_settings.c_str(), 1);
        unsetenv("TAVREL_SIM_BOARDS");
        const std::string option = std::string(kChildOption) + kind;
        execl(g_self.c_str(), g_self.c_str(), option.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    rusage usage{};
    for (;;)
    {
        const pid_t ended = wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid)
            break;
        if (ended < 0)
            return -1;
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const auto seconds = [](const timeval& t)
    { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_StartToFirstFrame(benchmark::State& state)
{
    // The first start writes the program's default settings; neither side's measure pays it.
    if (ChildSeconds("program") < 0 || ChildSeconds("bare") < 0)
    {
        state.SkipWithError("a start did not reach its first frame (no display?)");
        return;
    }
    double program = std::numeric_limits<double>::infinity();
    double bare = std::numeric_limits<double>::infinity();
    bool programFirst = true;
    for (auto _ : state)
    {
        double seconds[2] = {};
        for (int turn = 0; turn < 2; ++turn)
        {
            const bool programNow = (turn == 0) == programFirst;
            seconds[programNow ? 0 : 1] = ChildSeconds(programNow ? "program" : "bare");
        }
        programFirst = !programFirst;
        if (seconds[0] < 0 || seconds[1] < 0)
        {
            state.SkipWithError("a start did not reach its first frame");
            return;
        }
        program = std::min(program, seconds[0]);
        bare = std::min(bare, seconds[1]);
        state.SetIterationTime(seconds[0]);
    }
    state.counters["program_ms"] = program * 1e3;
    state.counters["bare_ms"] = bare * 1e3;
    state.counters["ratio"] = program / bare;
}

BENCHMARK(BM_StartToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kPairsPerRepetition)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

// Every child runs on the core the benchmark started on.
void StayOnThisCore()
{
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strncmp(argv[1], kChildOption, std::strlen(kChildOption)) == 0)
        return RunChild(argv[1] + std::strlen(kChildOption), argc, argv);

    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    g_self = length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string(argv[0]);
    char scratch[] = "/tmp/tavrel-startup-bench-XXXXXX";
    if (!mkdtemp(scratch))
        return 1;
    g_settings = scratch;
    StayOnThisCore();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(g_settings, ignored);
    return 0;
}
