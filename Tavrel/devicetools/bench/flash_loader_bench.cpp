// Programming 16 MiB of FPGA flash through the flash loader on a simulated USB 3.0 board, beside
// the same flash-loader traffic sent straight through the device object in the same process
// (erase, then per 1024-byte block: pipe write, wires, trigger, completion read). The two paths
// take turns within each iteration, the one that goes first alternating, and each is timed in
// processor time of this process, so the load of the machine and the warmth of the caches fall
// on both alike. "ratio" is the engine's rate over the direct traffic's: what is missing to 1 is
// what the engine itself costs (reading the file, the progress, the checks).

#include "FlashOperation.h"
#include "bench/turns.h"
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

#include <benchmark/benchmark.h>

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
    zpBench::Turns turns;
    wxString message;
    auto engine = [&]
    {
        const double start = zpBench::ProcessSeconds();
        return ProgramThroughTheEngine(b, message) ? zpBench::ProcessSeconds() - start : -1;
    };
    auto direct = [&]
    {
        const double start = zpBench::ProcessSeconds();
        SendTheLoaderTrafficDirectly(b);
        return zpBench::ProcessSeconds() - start;
    };
    for (auto _ : state)
    {
        if (!turns.Take(engine, direct))
        {
            state.SkipWithError(message.utf8_string().c_str());
            return;
        }
        state.SetIterationTime(turns.LastMeasured());
    }
    const double bytes = static_cast<double>(state.iterations()) * kBytes;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["engine_MBps"] = bytes / turns.Measured() / 1e6;
    state.counters["direct_MBps"] = bytes / turns.Reference() / 1e6;
    state.counters["ratio"] = turns.Reference() / turns.Measured();
}

BENCHMARK(BM_FlashEngineBesideDirectTraffic)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);

} // namespace

BENCHMARK_MAIN();
