// Pipe throughput of the USB 2.0 kind over a simulated board: 64 MiB through WriteToPipeIn and
// back through ReadFromPipeOut, against the simulated firmware's own rate for the same traffic,
// measured in the same run by handing the same requests and bulk transfers straight to a second
// board's firmware ("ratio" = stack / firmware; the stack adds no copy of the caller's data, so it
// should stay close to 1). "bus_MBps" is the same traffic through the platform's USB calls without
// the device layer. The bus logs no transfer contents here, and the platform clock is virtual:
// the board's completion poll would otherwise measure a sleep, not the stack.
//
// Two firmware generations: 3.x moves the data in block transfers with a completion poll, 2.x in
// plain chunks announced by request 0xB4.

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "platform/sim/rawusb.h"
#include "platform/usb.h"
#include "zpCTavrel.h"
#include "zpCUsbTavrel.h"
#include "zpUsb2SimBoard.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <vector>

namespace
{

constexpr size_t kTotal = 64u << 20;
constexpr uint32_t kMaxChunk = 0xFFFFFE;
constexpr uint32_t kBlock = 1024; // high speed
constexpr uint8_t kPipeIn = 0x80;
constexpr uint8_t kPipeOut = 0xA0;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One way of reaching a board: its vendor requests and its bulk pipes.
struct Link
{
    std::function<bool(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                       uint16_t length)>
        control;
    std::function<bool(bool in, uint8_t* data, uint32_t length)> bulk;
};

Link FirmwareLink(zpSim::Usb2Firmware& board)
{
    Link link;
    link.control = [&board](uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                            uint16_t length)
    {
        return board.Control({type, request, value, index, length}, {data, length}).status ==
               zpSim::TransferStatus::Ok;
    };
    link.bulk = [&board](bool in, uint8_t* data, uint32_t length)
    {
        const zpSim::TransferResult result =
            in ? board.BulkIn(0x86, {data, length}) : board.BulkOut(0x02, {data, length});
        return result.status == zpSim::TransferStatus::Ok && result.length == length;
    };
    return link;
}

// The same board reached through the platform's USB calls.
Link BusLink(const zpSim::RawUsbInterface& raw)
{
    const zpPlatform::UsbDeviceHandle usb = raw.Handle();
    Link link;
    link.control =
        [usb](uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length)
    {
        uint32_t n = 0;
        return zpPlatform::UsbControlTransfer(usb, {type, request, value, index, length}, data, n);
    };
    link.bulk = [usb](bool in, uint8_t* data, uint32_t length)
    {
        uint32_t n = 0;
        return in ? zpPlatform::UsbReadPipe(usb, 0x86, data, length, n)
                  : zpPlatform::UsbWritePipe(usb, 0x02, data, length, n);
    };
    return link;
}

// The requests and transfers the device layer sends for one pipe call of `length` bytes.
bool PipeTraffic(const Link& link, bool block, bool read, uint8_t* data, size_t length)
{
    uint8_t signature[2];
    if (!link.control(0xC0, 0xB3, 0, 0, signature, 2))
        return false;
    for (size_t done = 0; done < length;)
    {
        const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(kMaxChunk, length - done));
        if (block)
        {
            const uint32_t count = chunk / kBlock * kBlock;
            uint8_t setup[6] = {read ? kPipeOut : kPipeIn, static_cast<uint8_t>(read ? 6 : 4)};
            zpPutLE32(setup + 2, count);
            if (!link.control(0x40, 0xB7, kBlock / 2, 0, setup, read ? 6 : 2) ||
                !link.bulk(read, data + done, count))
                return false;
            for (uint8_t status[2] = {1, 1}; !read && (status[0] | status[1]);)
                if (!link.control(0xC0, 0xB8, 0, 0, status, 2))
                    return false;
            done += count;
            continue;
        }
        if (read)
        {
            uint8_t announce[4];
            zpPutLE32(announce, chunk);
            if (!link.control(0x40, 0xB4, kPipeOut, 0, announce, 4))
                return false;
        }
        else
        {
            uint8_t select[3] = {0x02, kPipeIn, 0};
            if (!link.control(0x40, 0xB3, 0, 0, select, 3))
                return false;
        }
        if (!link.bulk(read, data + done, chunk))
            return false;
        done += chunk;
    }
    return true;
}

double RoundTripSeconds(const Link& link, bool block, std::vector<uint8_t>& out, std::vector<uint8_t>& in)
{
    const Clock::time_point start = Clock::now();
    if (!PipeTraffic(link, block, false, out.data(), kTotal) ||
        !PipeTraffic(link, block, true, in.data(), kTotal))
        return -1;
    return Seconds(start);
}

void BM_Usb2PipeRoundTrip64MiB(benchmark::State& state)
{
    const uint8_t major = static_cast<uint8_t>(state.range(0));
    const bool block = major == 3;
    zpPlatform::VirtualClock virtualClock;
    zpPlatform::ScopedClock useClock(virtualClock);
    zpSim::SimBus bus;
    bus.SetLogContents(false);
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpInstallUsb2Kind();
    zpTUsb2SimBoardOptions options;
    options.firmwareMajor = major;
    options.firmwareMinor = 3;
    zpSim::SimulatedBoard made = zpMakeUsb2SimBoard(ZP_PRODUCT_QB3300LX45, "BENCH20001", options);
    bus.Plug(std::move(made.record), std::move(made.personality));
    zpSim::SimulatedBoard viaBus = zpMakeUsb2SimBoard(ZP_PRODUCT_QB3300LX45, "BENCH20002", options);
    const zpSim::RawUsbInterface raw(bus, bus.Plug(std::move(viaBus.record), std::move(viaBus.personality)));
    zpSim::SimulatedBoard aloneBoard = zpMakeUsb2SimBoard(ZP_PRODUCT_QB3300LX45, "BENCH20003", options);
    auto& alone = static_cast<zpSim::Usb2Firmware&>(*aloneBoard.personality);
    zpCTavrel device(zpCTavrel::OpenImplementation("BENCH20001"));
    if (!device.IsOpen() || !raw.IsOpen())
    {
        state.SkipWithError("the simulated boards did not open");
        return;
    }

    std::vector<uint8_t> out(kTotal);
    for (size_t i = 0; i < kTotal; ++i)
        out[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
    std::vector<uint8_t> in(kTotal);

    // One round trip each before measuring: the first one pays for the boards' buffers growing and
    // for the pages of the data being touched, which no later transfer pays again.
    if (device.WriteToPipeIn(kPipeIn, kTotal, out.data()) != int32_t(kTotal) ||
        device.ReadFromPipeOut(kPipeOut, kTotal, in.data()) != int32_t(kTotal) ||
        RoundTripSeconds(BusLink(raw), block, out, in) < 0 ||
        RoundTripSeconds(FirmwareLink(alone), block, out, in) < 0)
    {
        state.SkipWithError("the warm-up round trip failed");
        return;
    }

    double stackTime = 0;
    double busTime = 0;
    double boardTime = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        const int32_t wrote = device.WriteToPipeIn(kPipeIn, kTotal, out.data());
        const int32_t read = device.ReadFromPipeOut(kPipeOut, kTotal, in.data());
        const double elapsed = Seconds(start);
        if (wrote != int32_t(kTotal) || read != int32_t(kTotal) || in != out)
        {
            state.SkipWithError("the round trip through the device lost data");
            return;
        }
        state.SetIterationTime(elapsed);
        stackTime += elapsed;
        const double viaBusTime = RoundTripSeconds(BusLink(raw), block, out, in);
        const double firmwareTime = RoundTripSeconds(FirmwareLink(alone), block, out, in);
        if (viaBusTime < 0 || firmwareTime < 0 || in != out)
        {
            state.SkipWithError("the reference round trip lost data");
            return;
        }
        busTime += viaBusTime;
        boardTime += firmwareTime;
    }
    const double bytes = 2.0 * kTotal * state.iterations();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["stack_MBps"] = bytes / stackTime / 1e6;
    state.counters["bus_MBps"] = bytes / busTime / 1e6;
    state.counters["board_MBps"] = bytes / boardTime / 1e6;
    state.counters["ratio"] = boardTime / stackTime;
}

BENCHMARK(BM_Usb2PipeRoundTrip64MiB)
    ->ArgName("firmware")
    ->Arg(3)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
