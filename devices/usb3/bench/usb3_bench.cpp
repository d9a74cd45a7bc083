// Pipe throughput of the USB 3.0 kind over a simulated board: 64 MiB through WriteToPipeIn and
// back through ReadFromPipeOut, against the simulated board firmware's own rate for the same
// traffic, measured in the same run by handing the same commands and bulk pieces straight to a
// firmware of its own ("ratio" = stack / firmware; the stack adds no copy of the caller's data, so
// it should stay close to 1). "bus_MBps" is the same traffic sent through the platform's USB calls
// to a third board, without the device layer. The bus logs no transfer contents here: copying
// every transfer's bytes into the log would cost more than the firmware and hide the stack's cost.
//
// The three paths are compared fairly: each has a board (and so a loopback store) of its own,
// each runs one untimed round trip first (the store grows to 64 MiB then, which would otherwise be
// charged to whichever path came first), the order of the paths turns round from one iteration to
// the next, and the figures are each path's best round trip in processor time of this process.
// On a machine shared with builds a path is often descheduled or starved of memory bandwidth for
// part of a round trip; the best of many round trips is what the code itself costs.

#include "bench/roundtrips.h"
#include "platform/sim/bus.h"
#include "platform/sim/rawusb.h"
#include "platform/usb.h"
#include "sim/common/bytes.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <vector>

namespace
{

constexpr size_t kTotal = 64u << 20;
constexpr size_t kCommand = 16777200 / 16384 * 16384; // bytes under one pipe command
constexpr size_t kPiece = 1024000;                    // bytes per bulk transfer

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

    bool RoundTrip(const std::vector<uint8_t>& out, std::vector<uint8_t>& in)
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            const bool read = pass == 1;
            for (size_t done = 0; done < kTotal;)
            {
                const uint32_t count = static_cast<uint32_t>(std::min(kCommand, kTotal - done));
                std::vector<uint8_t> command = PipeCommand(count, read ? 0x0C : 0x10, read ? 0xA0 : 0x80);
                uint32_t n = 0;
                if (!zpPlatform::UsbControlTransfer(
                        m_usb.Handle(), {0x40, 0xC6, uint16_t(read ? 1 : 0), 0, 32}, command.data(), n))
                    return false;
                for (size_t moved = 0; moved < count; moved += n)
                {
                    const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(kPiece, count - moved));
                    const bool ok = read ? zpPlatform::UsbReadPipe(m_usb.Handle(), 0x82,
                                                                   in.data() + done + moved, piece, n)
                                         : zpPlatform::UsbWritePipe(m_usb.Handle(), 0x02,
                                                                    out.data() + done + moved, piece, n);
                    if (!ok || n == 0)
                        return false;
                }
                done += count;
            }
        }
        return true;
    }

private:
    zpSim::RawUsbInterface m_usb;
};

// The simulated firmware on its own, without the bus.
bool BoardRoundTrip(zpSim::Usb3Firmware& board, const std::vector<uint8_t>& out, std::vector<uint8_t>& in)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool read = pass == 1;
        for (size_t done = 0; done < kTotal;)
        {
            const uint32_t count = static_cast<uint32_t>(std::min(kCommand, kTotal - done));
            if (board.ControlOut(0xC6, read ? 1 : 0, 0,
                                 PipeCommand(count, read ? 0x0C : 0x10, read ? 0xA0 : 0x80)) !=
                zpSim::UsbOutcome::Ok)
                return false;
            for (size_t moved = 0; moved < count;)
            {
                const size_t piece = std::min<size_t>(kPiece, count - moved);
                size_t n = 0;
                if (read)
                    board.BulkIn(0x82, std::span(in.data() + done + moved, piece), n);
                else
                    board.BulkOut(0x02, std::span(out.data() + done + moved, piece), n);
                if (n == 0)
                    return false;
                moved += n;
            }
            done += count;
        }
    }
    return true;
}

// One way of moving the data and its best round trip so far.
void BM_PipeRoundTrip64MiB(benchmark::State& state)
{
    zpSim::SimBus bus;
    bus.SetLogContents(false);
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpInstallUsb3Kind();
    zpSim::SimulatedBoard made = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "BENCH00001");
    bus.Plug(std::move(made.record), std::move(made.personality));
    zpSim::SimulatedBoard other = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "BENCH00002");
    RawBoard raw(bus, bus.Plug(std::move(other.record), std::move(other.personality)));
    zpSim::SimulatedBoard alone = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "BENCH00003");
    auto* board = static_cast<zpSim::Usb3Firmware*>(alone.personality.get());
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

    enum
    {
        Stack,
        Bus,
        Firmware
    };
    std::array<zpBench::RoundTripPath, 3> paths = {
        zpBench::RoundTripPath{[&]
                               {
                                   return device.WriteToPipeIn(0x80, kTotal, out.data()) == int32_t(kTotal) &&
                                          device.ReadFromPipeOut(0xA0, kTotal, in.data()) == int32_t(kTotal);
                               }},
        zpBench::RoundTripPath{[&] { return raw.RoundTrip(out, in); }},
        zpBench::RoundTripPath{[&] { return BoardRoundTrip(*board, out, in); }},
    };
    if (!zpBench::TimeRoundTrips(state, paths, Stack, in, out))
        return;
    const double bytes = 2.0 * kTotal;
    state.SetBytesProcessed(static_cast<int64_t>(bytes * static_cast<double>(state.iterations())));
    state.counters["stack_MBps"] = bytes / paths[Stack].best / 1e6;
    state.counters["bus_MBps"] = bytes / paths[Bus].best / 1e6;
    state.counters["board_MBps"] = bytes / paths[Firmware].best / 1e6;
    state.counters["ratio"] = paths[Firmware].best / paths[Stack].best;
}

BENCHMARK(BM_PipeRoundTrip64MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
