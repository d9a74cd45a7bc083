// The cost of driving a board from Lua: SetWireInValue, UpdateWireIns, UpdateWireOuts and
// GetWireOutValue called by a script on a simulated USB 3.0 board, per sequence, beside the same
// sequence called from C++ on the same board in the same run ("ratio" = Lua / C++). The two take
// turns batch by batch, the one that goes first alternating, so the load of the machine falls on
// both alike.

#include "bench/turns.h"
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "zpCLuaScriptEngine.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpUsb3SimBoard.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

constexpr int64_t kBatch = 4096; // sequences per script call, so the call and its collection hardly count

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

void BM_WireSequenceFromLuaBesideCpp(benchmark::State& state)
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
    zpBench::Turns turns;
    auto lua = [&]
    {
        const double start = zpBench::ProcessSeconds();
        engine.RunFunction(results, "sequences", args);
        return zpBench::ProcessSeconds() - start;
    };
    auto cpp = [&]
    {
        const double start = zpBench::ProcessSeconds();
        benchmark::DoNotOptimize(CppSequences(*board.device, kBatch));
        return zpBench::ProcessSeconds() - start;
    };
    for (auto _ : state)
    {
        turns.Take(lua, cpp);
        // The time shown is the script's; the C++ batch is its reference.
        state.SetIterationTime(turns.LastMeasured());
    }

    const int64_t done = state.iterations() * kBatch;
    state.SetItemsProcessed(done);
    state.counters["us_per_sequence"] = 1e6 * turns.Measured() / static_cast<double>(done);
    state.counters["cpp_us_per_sequence"] = 1e6 * turns.Reference() / static_cast<double>(done);
    state.counters["ratio"] = turns.Reference() > 0 ? turns.Measured() / turns.Reference() : 0;
}

BENCHMARK(BM_WireSequenceFromLuaBesideCpp)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
