// What the PCI Express device layer adds to the driver: 64 MiB through WriteToPipeIn and back
// through ReadFromPipeOut of zpCTavrel on a simulated board, beside the same register writes,
// DMA requests, event waits and status reads sent straight through the platform's driver calls
// to a second simulated board ("ratio": the device layer's rate over the driver calls'). Both go
// through the simulated driver, so the figure is the device layer's cost alone: the driver and
// the board are stand-ins here, and what a real driver and DMA engine cost cannot be measured on
// this machine, so a reference that bypassed the simulated driver would charge the stand-in's
// cost to the device layer. The two sides take turns, the one that goes first alternating, and
// each is timed in processor time of this process. The driver's log keeps counts only. Each pipe
// call moves `transfer` bytes, so small transfers show what the layer adds per call.

#include "bench/turns.h"
#include "platform/byteorder.h"
#include "platform/event.h"
#include "platform/pcie.h"
#include "platform/sim/pciedriver.h"
#include "zpCPCITavrel.h"
#include "zpCTavrel.h"
#include "zpPCIeSimBoard.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{

constexpr size_t kTotal = 64u << 20;

// The simulator through the platform's driver calls: what the stack sends for each pipe call.
class RawBoard
{
public:
    explicit RawBoard(const std::string& path) : m_device(zpPlatform::OpenPcieDevice(path)) {}
    ~RawBoard() { zpPlatform::ClosePcieDevice(m_device); }
    bool IsOpen() const { return static_cast<bool>(m_device); }

    double Seconds(size_t transfer, std::vector<uint8_t>& out, std::vector<uint8_t>& in)
    {
        const double start = zpBench::ProcessSeconds();
        for (int pass = 0; pass < 2; ++pass)
        {
            const bool read = pass == 1;
            for (size_t done = 0; done < kTotal; done += transfer)
            {
                if (!Live())
                    return -1;
                for (size_t moved = 0; moved < transfer;)
                {
                    const uint32_t chunk = static_cast<uint32_t>(
                        std::min<size_t>(zpCPCITavrel::DmaChunkBytes, transfer - moved));
                    uint8_t* data = (read ? in.data() : out.data()) + done + moved;
                    if (!Chunk(read, data, chunk))
                        return -1;
                    moved += chunk;
                }
            }
        }
        return zpBench::ProcessSeconds() - start;
    }

private:
    bool Live()
    {
        std::array<uint8_t, zpPlatform::PCIE_LIVENESS_REQUEST_SIZE> request{};
        return zpPlatform::PcieDeviceIoControl(m_device, zpPlatform::PCIE_REQUEST_LIVENESS, request.data(),
                                               request.size());
    }
    bool Memory(uint32_t code, uint32_t offset, uint32_t value)
    {
        std::array<uint8_t, zpPlatform::PCIE_MEMORY_REQUEST_SIZE> request{};
        zpPutLE32(request.data() + 4, offset);
        zpPutLE32(request.data() + 8, zpPlatform::PCIE_WIDTH_32);
        zpPutLE32(request.data() + 12, value);
        return zpPlatform::PcieDeviceIoControl(m_device, code, request.data(), request.size());
    }
    bool Chunk(bool read, uint8_t* data, uint32_t length)
    {
        const uint32_t control = read ? 0xD4 : 0xD0;
        Memory(zpPlatform::PCIE_REQUEST_WRITE_MEMORY, control, 1);
        Memory(zpPlatform::PCIE_REQUEST_WRITE_MEMORY, control, 2);
        const zpPlatform::EventHandle event = zpPlatform::CreateManualResetEvent();
        std::array<uint8_t, zpPlatform::PCIE_DMA_REQUEST_SIZE> request{};
        zpPutLE64(request.data(), reinterpret_cast<uintptr_t>(data));
        zpPutLE32(request.data() + 8, length);
        zpPutLE32(request.data() + 12, 64);
        zpPutLE64(request.data() + 16, event.value);
        const bool ok = zpPlatform::PcieDeviceIoControl(m_device, zpPlatform::PCIE_REQUEST_DMA_TRANSFER,
                                                        request.data(), request.size()) &&
                        zpPlatform::WaitForEvent(event, 10000) == zpPlatform::WaitResult::Signalled;
        zpPlatform::CloseEvent(event);
        Memory(zpPlatform::PCIE_REQUEST_WRITE_MEMORY, control, 4);
        Memory(zpPlatform::PCIE_REQUEST_READ_MEMORY, read ? 0xC4 : 0xC0, 0);
        Memory(zpPlatform::PCIE_REQUEST_READ_MEMORY, read ? 0xCC : 0xC8, 0);
        return ok;
    }

    zpPlatform::PcieDeviceHandle m_device;
};

// The device layer's round trip: the seconds it took, or -1 when data went missing.
double DeviceLayerSeconds(zpCTavrel& device, size_t transfer, std::vector<uint8_t>& out,
                          std::vector<uint8_t>& in)
{
    const double start = zpBench::ProcessSeconds();
    bool ok = true;
    for (size_t done = 0; done < kTotal && ok; done += transfer)
        ok = device.WriteToPipeIn(0x80, int32_t(transfer), out.data() + done) == int32_t(transfer);
    for (size_t done = 0; done < kTotal && ok; done += transfer)
        ok = device.ReadFromPipeOut(0xA0, int32_t(transfer), in.data() + done) == int32_t(transfer);
    return ok ? zpBench::ProcessSeconds() - start : -1;
}

void BM_DeviceLayerOverDriverCalls_DmaRoundTrip64MiB(benchmark::State& state)
{
    const size_t transfer = static_cast<size_t>(state.range(0));
    zpSim::SimPcieDriver driver;
    zpPlatform::ScopedPcieDriverBackend useDriver(driver);
    driver.SetLogContents(false);
    zpInstallPCIeKind();
    driver.Plug(zpMakePCIeSimBoard(ZP_PRODUCT_QB3100LX45, "BENCH00001"));
    const zpSim::PcieBoardId other = driver.Plug(zpMakePCIeSimBoard(ZP_PRODUCT_QB3100LX45, "BENCH00002"));
    RawBoard raw(driver.DevicePath(other));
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

    // Each side starts from a cleared buffer, and what it read back is checked outside its time.
    auto checked = [&](auto roundTrip)
    {
        std::fill(in.begin(), in.end(), 0);
        const double seconds = roundTrip();
        return seconds >= 0 && in == out ? seconds : -1;
    };
    auto layer = [&] { return checked([&] { return DeviceLayerSeconds(device, transfer, out, in); }); };
    auto driverCalls = [&] { return checked([&] { return raw.Seconds(transfer, out, in); }); };
    zpBench::Turns turns;
    for (auto _ : state)
    {
        if (!turns.Take(layer, driverCalls))
        {
            state.SkipWithError("a round trip lost data");
            return;
        }
        state.SetIterationTime(turns.LastMeasured());
    }
    const double bytes = 2.0 * kTotal * state.iterations();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["device_layer_MBps"] = bytes / turns.Measured() / 1e6;
    state.counters["driver_calls_MBps"] = bytes / turns.Reference() / 1e6;
    state.counters["ratio"] = turns.Reference() / turns.Measured();
}

BENCHMARK(BM_DeviceLayerOverDriverCalls_DmaRoundTrip64MiB)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(32 << 20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
