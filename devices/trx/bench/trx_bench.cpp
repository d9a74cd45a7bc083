// Pipe throughput of the TRX kind over a simulated board: 64 MiB through WriteToPipeIn and back
// through ReadFromPipeOut of the user FPGA, against a copy of the same board's firmware given the
// same requests directly, without the bus: per pipe call the link's wire-out read, and per pipe
// command the command, its bulk pieces and, after a write, the completion status ("ratio" =
// firmware / stack; the stack adds no copy of the caller's data, so it should stay close to 1).
// The copy is taken once the stack has configured the link FPGA, so both boards hold the same
// link and the same user design. The bus logs no transfer contents here: copying every
// transfer's bytes into the log would cost more than the firmware and hide the stack's cost.
//
// Both paths run one untimed round trip first (each loopback store grows to 64 MiB then), the
// one that goes first alternates from one iteration to the next, and the figures are each path's
// best round trip in processor time of this process: on a machine shared with builds a path is
// often descheduled or starved of memory bandwidth for part of a round trip, and the best of many
// round trips is what the code itself costs.

#include "bench/roundtrips.h"
#include "platform/byteorder.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "zpCTavrel.h"
#include "zpCUsbTRX.h"
#include "zpDeviceKinds.h"
#include "zpTrxSimBoard.h"
#include "zpUsb3Wire.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace
{

constexpr size_t kTotal = 64u << 20;
constexpr uint32_t kBlock = 16384; // the packet size at super speed, the block of a byte pipe
constexpr size_t kCommand = zpUsb3::MAX_COMMAND_BYTES / kBlock * kBlock;
constexpr size_t kPiece = zpUsb3::MAX_PIECE_BYTES;

// The TRX layout: the block size / 4 at offset 16 and the length again at 18.
std::vector<uint8_t> PipeCommand(uint32_t count, bool read, uint8_t endpoint)
{
    std::vector<uint8_t> c(zpUsb3::PIPE_COMMAND_SIZE, 0);
    zpPutLE32(c.data(), count);
    zpPutLE16(c.data() + 4, kBlock);
    zpPutLE32(c.data() + 6, read ? zpUsb3::PIPE_OPERATION_READ : zpUsb3::PIPE_OPERATION_WRITE);
    zpPutLE32(c.data() + 10, 1);
    c[14] = endpoint;
    zpPutLE16(c.data() + 16, kBlock / 4);
    zpPutLE32(c.data() + 18, count);
    return c;
}

// The firmware on its own: what the stack sends for one pipe call of kTotal bytes each way.
class FirmwareAlone
{
public:
    explicit FirmwareAlone(const zpSim::TrxFirmware& board) : m_board(board) {}

    bool RoundTrip(const std::vector<uint8_t>& out, std::vector<uint8_t>& in)
    {
        return Pass(false, out.data(), nullptr) && Pass(true, nullptr, in.data());
    }

private:
    bool LinkUp()
    {
        std::array<uint8_t, zpUsb3::WORD_BLOCK_SIZE> words{};
        size_t n = 0;
        return m_board.ControlIn(zpUsb3::REQ_WIRE_OUTS, 0, zpSim::TrxFirmware::kLinkSpace, words, n) ==
                   zpSim::UsbOutcome::Ok &&
               (zpGetLE32(words.data()) & zpSim::TrxFirmware::kLinkUpBit) != 0;
    }

    bool WriteTaken()
    {
        std::array<uint8_t, zpUsb3::PIPE_COMMAND_SIZE> status{};
        size_t n = 0;
        return m_board.ControlIn(zpUsb3::REQ_PIPE_STATUS, 0, 0, status, n) == zpSim::UsbOutcome::Ok &&
               status[8] == zpUsb3::PIPE_WRITE_TAKEN;
    }

    bool Pass(bool read, const uint8_t* out, uint8_t* in)
    {
        if (!LinkUp())
            return false;
        for (size_t done = 0; done < kTotal;)
        {
            const uint32_t count = static_cast<uint32_t>(std::min(kCommand, kTotal - done));
            if (m_board.ControlOut(zpUsb3::REQ_PIPE_COMMAND, read ? 1 : 0, 0,
                                   PipeCommand(count, read, read ? 0xA0 : 0x80)) != zpSim::UsbOutcome::Ok)
                return false;
            for (size_t moved = 0; moved < count;)
            {
                const size_t piece = std::min<size_t>(kPiece, count - moved);
                size_t n = 0;
                if (read)
                    m_board.BulkIn(zpUsb3::PIPE_DATA_IN, std::span(in + done + moved, piece), n);
                else
                    m_board.BulkOut(zpUsb3::PIPE_DATA_OUT, std::span(out + done + moved, piece), n);
                if (n == 0)
                    return false;
                moved += n;
            }
            if (!read && !WriteTaken())
                return false;
            done += count;
        }
        return true;
    }

    zpSim::TrxFirmware m_board;
};

void BM_TrxPipeRoundTrip64MiB(benchmark::State& state)
{
    zpSim::SimBus bus;
    bus.SetLogContents(false);
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpInstallTrxKind();
    zpTTrxSimBoardOptions options;
    // A user design that holds the link's other end from power-on.
    options.userBootDesign = zpSim::SimDesign{};
    zpSim::SimulatedBoard made = zpMakeTrxSimBoard("BENCHTRX01", options);
    const auto* board = static_cast<const zpSim::TrxFirmware*>(made.personality.get());
    bus.Plug(std::move(made.record), std::move(made.personality));
    zpCTavrel device(zpCTavrel::OpenImplementation("BENCHTRX01"));
    if (!device.IsOpen() || !device.IsTavrelEnabled())
    {
        state.SkipWithError("the simulated TRX board did not open with its link up");
        return;
    }
    FirmwareAlone alone(*board);

    std::vector<uint8_t> out(kTotal);
    for (size_t i = 0; i < kTotal; ++i)
        out[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
    std::vector<uint8_t> in(kTotal);

    enum
    {
        Stack,
        Firmware
    };
    std::array<zpBench::RoundTripPath, 2> paths = {
        zpBench::RoundTripPath{[&]
                               {
                                   return device.WriteToPipeIn(0x80, kTotal, out.data()) == int32_t(kTotal) &&
                                          device.ReadFromPipeOut(0xA0, kTotal, in.data()) == int32_t(kTotal);
                               }},
        zpBench::RoundTripPath{[&] { return alone.RoundTrip(out, in); }},
    };
    if (!zpBench::TimeRoundTrips(state, paths, Stack, in, out))
        return;
    const double bytes = 2.0 * kTotal;
    state.SetBytesProcessed(static_cast<int64_t>(bytes * static_cast<double>(state.iterations())));
    state.counters["stack_MBps"] = bytes / paths[Stack].best / 1e6;
    state.counters["board_MBps"] = bytes / paths[Firmware].best / 1e6;
    state.counters["ratio"] = paths[Firmware].best / paths[Stack].best;
}

BENCHMARK(BM_TrxPipeRoundTrip64MiB)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

} // namespace

BENCHMARK_MAIN();
