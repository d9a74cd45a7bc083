// Programming 16 MiB of FPGA flash through the flash loader on a simulated USB 3.0 board, beside
// the same flash-loader traffic sent straight through the device object in the same process
// (erase, then per 1024-byte block: pipe write, wires, trigger, completion read). The two paths
// take turns within each iteration, the one that goes first alternating, and each is timed in
// processor time of this process, so the load of the machine and the warmth of the caches fall
// on both alike. "ratio" is the engine's rate over the direct traffic's: what is missing to 1 is
// what the engine itself costs (reading the file, the progress, the checks).

#include "FlashOperation.h"
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

constexpr size_t kBytes = 16u << 20;

struct Bench
{
    Bench() : useBus(bus), useClock(clock)
    {
        zpInstallUsb3Kind();
        bus.SetLogContents(false);
        zpSim::SimulatedBoard board = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "BENCH00001");
        firmware = static_cast<zpSim::Usb3Firmware*>(board.personality.get());
        firmware->FpgaConfigFlash().SetEraseMsPerSector(0);
        bus.Plug(std::move(board.record), std::move(board.personality));
        device = std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("BENCH00001"));
        device->GetDeviceInfo(&info);
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        SetFlashLoaderDataDirectory(wxString::FromUTF8(exe.string()));
        data.resize(kBytes);
        for (size_t i = 0; i < kBytes; ++i)
            data[i] = static_cast<uint8_t>(i * 31 + i / 4093);
        path = std::filesystem::temp_directory_path() / ("flashbench-" + std::to_string(::getpid()) + ".bin");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
        device->ConfigureFPGA(GetFlashLoaderPath("QB4100-K160T").utf8_string());
    }
    ~Bench()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }

    zpSim::SimBus bus;
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedUsbBackend useBus;
    zpPlatform::ScopedClock useClock;
    zpSim::Usb3Firmware* firmware = nullptr;
    std::unique_ptr<zpCTavrel> device;
    zpTDeviceInfo info{};
    std::vector<uint8_t> data;
    std::filesystem::path path;
};

Bench& Shared()
{
    static Bench bench;
    return bench;
}

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool ProgramThroughTheEngine(Bench& b, wxString& message)
{
    const FlashOperationData operation = FlashProgramData{
        {FlashKind::FPGAFlash, b.info.flashFPGA}, wxString::FromUTF8(b.path.string()), FlashDataKind::Raw, 0};
    return RunFlashOperation(operation, b.device.get(), nullptr, &message);
}

// The loader's protocol by hand, the loader already configured.
void SendTheLoaderTrafficDirectly(Bench& b)
{
    zpCTavrel& d = *b.device;
    d.SetWireInValue(0x00, 0, 0xFFFF);
    d.SetWireInValue(0x01, kBytes / 65536, 0xFFFF);
    d.UpdateWireIns();
    d.UpdateTriggerOuts();
    d.ActivateTriggerIn(0x40, 3);
    do
        d.UpdateTriggerOuts();
    while (!d.IsTriggered(0x60, 1));
    for (size_t at = 0; at < kBytes; at += 1024)
    {
        d.WriteToPipeIn(0x80, 1024, b.data.data() + at);
        d.SetWireInValue(0x00, static_cast<uint32_t>(at / 256), 0xFFFF);
        d.SetWireInValue(0x01, 3, 0xFFFF);
        d.UpdateWireIns();
        d.UpdateTriggerOuts();
        d.ActivateTriggerIn(0x40, 5);
        do
            d.UpdateTriggerOuts();
        while (!d.IsTriggered(0x60, 1));
    }
}

void BM_FlashEngineBesideDirectTraffic(benchmark::State& state)
{
    Bench& b = Shared();
    double engineSeconds = 0;
    double directSeconds = 0;
    bool engineFirst = true;
    for (auto _ : state)
    {
        double engine = 0;
        for (int turn = 0; turn < 2; ++turn)
        {
            const double start = ProcessSeconds();
            if ((turn == 0) == engineFirst)
            {
                wxString message;
                if (!ProgramThroughTheEngine(b, message))
                {
                    state.SkipWithError(message.utf8_string().c_str());
                    return;
                }
                engine = ProcessSeconds() - start;
            }
            else
            {
                SendTheLoaderTrafficDirectly(b);
                directSeconds += ProcessSeconds() - start;
            }
        }
        engineSeconds += engine;
        state.SetIterationTime(engine);
        engineFirst = !engineFirst;
    }
    const double bytes = static_cast<double>(state.iterations()) * kBytes;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["engine_MBps"] = bytes / engineSeconds / 1e6;
    state.counters["direct_MBps"] = bytes / directSeconds / 1e6;
    state.counters["ratio"] = directSeconds / engineSeconds;
}

BENCHMARK(BM_FlashEngineBesideDirectTraffic)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);

} // namespace

BENCHMARK_MAIN();
