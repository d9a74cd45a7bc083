// System-flash throughput of the USB 3.0 kind over a simulated board: the whole user area (15 MiB,
// sectors 16 to 255) written through FlashWrite and read back through FlashRead, beside the same
// control transfers sent straight through the platform's USB calls to a second simulated board in
// the same run ("ratio" = stack rate / raw rate). The bus keeps no transfer contents, so the figure
// is the device stack's and not the log's; erases happen once, before the timing, on a virtual
// clock.

#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "platform/sim/rawusb.h"
#include "platform/usb.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{

constexpr uint32_t kUserStart = 16u << 16;
constexpr uint32_t kUserBytes = 240u << 16; // 15 MiB
constexpr uint32_t kChunk = 4096;
constexpr uint32_t kPage = 256;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same page writes and reads as the stack sends, through the platform's USB calls alone.
class RawFlash
{
public:
    RawFlash(zpSim::SimBus& bus, zpSim::BoardId board) : m_usb(bus, board) {}
    bool IsOpen() const { return m_usb.IsOpen(); }

    // Seconds for the write and the read-back, or a negative number when a transfer failed.
    double Seconds(const std::vector<uint8_t>& out, std::vector<uint8_t>& in)
    {
        const Clock::time_point start = Clock::now();
        for (int pass = 0; pass < 2; ++pass)
        {
            const bool read = pass == 1;
            for (uint32_t done = 0; done < kUserBytes; done += kChunk)
            {
                const auto page = static_cast<uint16_t>((kUserStart + done) / kPage);
                uint32_t n = 0;
                const zpPlatform::UsbSetupPacket setup{uint8_t(read ? 0xC0 : 0x40),
                                                       uint8_t(read ? 0xB6 : 0xB5), 0, page, kChunk};
                std::vector<uint8_t> stage;
                uint8_t* buffer = in.data() + done;
                if (!read)
                {
                    // The connection copies an OUT data stage too, so the reference does the same.
                    stage.assign(out.begin() + done, out.begin() + done + kChunk);
                    buffer = stage.data();
                }
                if (!zpPlatform::UsbControlTransfer(m_usb.Handle(), setup, buffer, n))
                    return -1;
            }
        }
        return ::Seconds(start);
    }

private:
    zpSim::RawUsbInterface m_usb;
};

void BM_SystemFlashUserArea15MiB(benchmark::State& state)
{
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock(clock);
    zpSim::SimBus bus;
    bus.SetLogContents(false);
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpInstallUsb3Kind();
    zpSim::SimulatedBoard made = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "BENCH00001");
    bus.Plug(std::move(made.record), std::move(made.personality));
    zpSim::SimulatedBoard other = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "BENCH00002");
    RawFlash raw(bus, bus.Plug(std::move(other.record), std::move(other.personality)));
    zpCTavrel device(zpCTavrel::OpenImplementation("BENCH00001"));
    if (!device.IsOpen() || !raw.IsOpen())
    {
        state.SkipWithError("the simulated boards did not open");
        return;
    }
    for (uint32_t sector = kUserStart; sector < kUserStart + kUserBytes; sector += 1u << 16)
        if (device.FlashEraseSector(sector) != 0)
        {
            state.SkipWithError("an erase failed");
            return;
        }

    std::vector<uint8_t> out(kUserBytes);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
    std::vector<uint8_t> in(kUserBytes);

    double stackTime = 0;
    double rawTime = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        const int32_t wrote = device.FlashWrite(kUserStart, kUserBytes, out.data());
        const int32_t read = device.FlashRead(kUserStart, kUserBytes, in.data());
        const double elapsed = Seconds(start);
        if (wrote != 0 || read != 0 || in != out)
        {
            state.SkipWithError("the flash did not read back what was written");
            return;
        }
        state.SetIterationTime(elapsed);
        stackTime += elapsed;
        const double rawElapsed = raw.Seconds(out, in);
        if (rawElapsed < 0 || in != out)
        {
            state.SkipWithError("the reference run failed");
            return;
        }
        rawTime += rawElapsed;
    }
    const double bytes = 2.0 * kUserBytes * state.iterations();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["stack_MBps"] = bytes / stackTime / 1e6;
    state.counters["raw_MBps"] = bytes / rawTime / 1e6;
    state.counters["ratio"] = rawTime / stackTime;
}

BENCHMARK(BM_SystemFlashUserArea15MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
