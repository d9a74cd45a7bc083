// One update cycle of a device window on a simulated USB 3.0 board whose design holds the host
// interface: the try-lock, the combined trigger-out and wire-out read, every subscribed handler
// served, the host-interface check. Run with 0 and with 1000 handlers (each subscribed to one
// wire-out); "per_handler" is the time of the cycle divided by the number of handlers, and the
// difference between the two runs is what the handlers themselves cost.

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

#include <memory>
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

} // namespace

BENCHMARK_MAIN();
