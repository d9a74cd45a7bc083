// The cost of driving a board from Lua: SetWireInValue, UpdateWireIns, UpdateWireOuts and
// GetWireOutValue called by a script on a simulated USB 3.0 board, per sequence, beside the same
// sequence called from C++ on the same board in the same run ("ratio" = Lua / C++).

#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "zpCLuaScriptEngine.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpUsb3SimBoard.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{

constexpr int64_t kBatch = 256; // sequences per script call, so the call itself does not count

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One simulated board on a bus without a transfer log, opened through the USB 3.0 kind.
class Board
{
public:
    Board() : m_useBus(m_bus), m_useClock(m_clock)
    {
        m_bus.SetLogContents(false);
        zpInstallUsb3Kind();
        zpSim::SimulatedBoard made = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "BENCH00001");
        m_bus.Plug(std::move(made.record), std::move(made.personality));
        device = std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("BENCH00001"));
    }

    std::unique_ptr<zpCTavrel> device;

private:
    zpSim::SimBus m_bus;
    zpPlatform::ScopedUsbBackend m_useBus;
    zpPlatform::VirtualClock m_clock;
    zpPlatform::ScopedClock m_useClock;
};

uint32_t CppSequences(zpCTavrel& device, int64_t count)
{
    uint32_t sum = 0;
    for (int64_t i = 0; i < count; ++i)
    {
        device.SetWireInValue(1, static_cast<uint32_t>(i));
        device.UpdateWireIns();
        device.UpdateWireOuts();
        sum += device.GetWireOutValue(0x21);
    }
    return sum;
}

void BM_WireSequenceFromLua(benchmark::State& state)
{
    Board board;
    if (!board.device->IsOpen())
    {
        state.SkipWithError("the simulated board did not open");
        return;
    }
    if (board.device->UpdateWireIns() != 0 || board.device->UpdateWireOuts() != 0)
    {
        state.SkipWithError("the board's wires do not answer");
        return;
    }
    PerDeviceLuaScriptEngine engine(*board.device);
    engine.LoadScript("bench", "function sequences(n)\n"
                               "  local sum = 0\n"
                               "  for i = 1, n do\n"
                               "    zpTR:SetWireInValue(1, i)\n"
                               "    zpTR:UpdateWireIns()\n"
                               "    zpTR:UpdateWireOuts()\n"
                               "    sum = sum + zpTR:GetWireOutValue(0x21)\n"
                               "  end\n"
                               "  return sum > 0\n"
                               "end");
    const ScriptValues args{kBatch};
    ScriptValues results;
    int64_t done = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        engine.RunFunction(results, "sequences", args);
        done += kBatch;
    }
    const double lua = Since(start);

    const Clock::time_point reference = Clock::now();
    benchmark::DoNotOptimize(CppSequences(*board.device, done));
    const double cpp = Since(reference);

    state.SetItemsProcessed(done);
    state.counters["us_per_sequence"] = 1e6 * lua / static_cast<double>(done);
    state.counters["cpp_us_per_sequence"] = 1e6 * cpp / static_cast<double>(done);
    state.counters["ratio"] = cpp > 0 ? lua / cpp : 0;
}

void BM_WireSequenceFromCpp(benchmark::State& state)
{
    Board board;
    if (!board.device->IsOpen())
    {
        state.SkipWithError("the simulated board did not open");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(CppSequences(*board.device, kBatch));
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_WireSequenceFromLua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WireSequenceFromCpp)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
