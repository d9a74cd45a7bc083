// Pipe throughput of the USB 3.0 kind over a simulated board: 64 MiB through WriteToPipeIn and
// back through ReadFromPipeOut, against the simulated board firmware's own rate for the same
// traffic, measured in the same run by handing the same commands and bulk pieces straight to a
// second board's firmware ("ratio" = stack / firmware; the stack adds no copy of the caller's
// data, so it should stay close to 1). The bus logs no transfer contents here: copying every
// transfer's bytes into the log would cost more than the firmware and hide the stack's own cost.
// "bus_MBps" is the same traffic sent through the platform's USB calls without the device layer.

#include "platform/sim/bus.h"
#include "platform/sim/rawusb.h"
#include "platform/usb.h"
#include "sim/usb3/bytes.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

constexpr size_t kTotal = 64u << 20;
constexpr size_t kCommand = 16777200 / 16384 * 16384; // bytes under one pipe command
constexpr size_t kPiece = 1024000;                    // bytes per bulk transfer

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<uint8_t> PipeCommand(uint32_t count, uint32_t direction, uint8_t endpoint)
{
    std::vector<uint8_t> c(32, 0);
    zpPutLE32(c.data(), count);
    zpPutLE16(c.data() + 4, 16384);
    zpPutLE32(c.data() + 6, direction);
    zpPutLE32(c.data() + 10, 1);
    c[14] = endpoint;
    zpPutLE16(c.data() + 18, 16384 / 4);
    return c;
}

// The simulator through the platform's USB calls: the commands and bulk pieces the stack sends.
class RawBoard
{
public:
    RawBoard(zpSim::SimBus& bus, zpSim::BoardId board) : m_usb(bus, board) {}
    bool IsOpen() const { return m_usb.IsOpen(); }

    double Seconds(const std::vector<uint8_t>& out, std::vector<uint8_t>& in)
    {
        const Clock::time_point start = Clock::now();
        for (int pass = 0; pass < 2; ++pass)
        {
            const bool read = pass == 1;
            for (size_t done = 0; done < kTotal;)
            {
                const uint32_t count = static_cast<uint32_t>(std::min(kCommand, kTotal - done));
                std::vector<uint8_t> command = PipeCommand(count, read ? 0x0C : 0x10, read ? 0xA0 : 0x80);
                uint32_t n = 0;
                zpPlatform::UsbControlTransfer(m_usb.Handle(), {0x40, 0xC6, uint16_t(read ? 1 : 0), 0, 32},
                                               command.data(), n);
                for (size_t moved = 0; moved < count; moved += n)
                {
                    const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(kPiece, count - moved));
                    const bool ok = read ? zpPlatform::UsbReadPipe(m_usb.Handle(), 0x82,
                                                                   in.data() + done + moved, piece, n)
                                         : zpPlatform::UsbWritePipe(m_usb.Handle(), 0x02,
                                                                    out.data() + done + moved, piece, n);
                    if (!ok)
                        return -1;
                }
                done += count;
            }
        }
        return ::Seconds(start);
    }

private:
    zpSim::RawUsbInterface m_usb;
};

// The simulated firmware on its own, without the bus.
double BoardSeconds(zpSim::Usb3Firmware& board, const std::vector<uint8_t>& out, std::vector<uint8_t>& in)
{
    const Clock::time_point start = Clock::now();
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool read = pass == 1;
        for (size_t done = 0; done < kTotal;)
        {
            const uint32_t count = static_cast<uint32_t>(std::min(kCommand, kTotal - done));
            board.ControlOut(0xC6, read ? 1 : 0, 0,
                             PipeCommand(count, read ? 0x0C : 0x10, read ? 0xA0 : 0x80));
            for (size_t moved = 0; moved < count;)
            {
                const size_t piece = std::min<size_t>(kPiece, count - moved);
                size_t n = 0;
                if (read)
                    board.BulkIn(0x82, std::span(in.data() + done + moved, piece), n);
                else
                    board.BulkOut(0x02, std::span(out.data() + done + moved, piece), n);
                moved += n;
            }
            done += count;
        }
    }
    return Seconds(start);
}

void BM_PipeRoundTrip64MiB(benchmark::State& state)
{
    zpSim::SimBus bus;
    bus.SetLogContents(false);
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpInstallUsb3Kind();
    zpSim::SimulatedBoard made = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "BENCH00001");
    bus.Plug(std::move(made.record), std::move(made.personality));
    zpSim::SimulatedBoard other = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "BENCH00002");
    auto* board = static_cast<zpSim::Usb3Firmware*>(other.personality.get());
    RawBoard raw(bus, bus.Plug(std::move(other.record), std::move(other.personality)));
    zpCTavrel device(zpCTavrel::OpenImplementation("BENCH00001"));
    if (!device.IsOpen() || !raw.IsOpen())
    {
        state.SkipWithError("the simulated boards did not open");
        return;
    }

    std::vector<uint8_t> out(kTotal);
    for (size_t i = 0; i < kTotal; ++i)
        out[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
    std::vector<uint8_t> in(kTotal);

    double stackTime = 0;
    double rawTime = 0;
    double boardTime = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        const int32_t wrote = device.WriteToPipeIn(0x80, kTotal, out.data());
        const int32_t read = device.ReadFromPipeOut(0xA0, kTotal, in.data());
        const double elapsed = Seconds(start);
        if (wrote != int32_t(kTotal) || read != int32_t(kTotal) || in != out)
        {
            state.SkipWithError("the round trip lost data");
            return;
        }
        state.SetIterationTime(elapsed);
        stackTime += elapsed;
        rawTime += raw.Seconds(out, in);
        boardTime += BoardSeconds(*board, out, in);
    }
    const double bytes = 2.0 * kTotal * state.iterations();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["stack_MBps"] = bytes / stackTime / 1e6;
    state.counters["bus_MBps"] = bytes / rawTime / 1e6;
    state.counters["board_MBps"] = bytes / boardTime / 1e6;
    state.counters["ratio"] = boardTime / stackTime;
}

BENCHMARK(BM_PipeRoundTrip64MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
