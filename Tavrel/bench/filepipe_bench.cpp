// A 64 MiB file through a file pipe to a simulated USB 3.0 board and back into another file, with
// the transfer code the panel button runs once its file is open ("file_MBps"), beside the board's
// pipes moving the same bytes from memory in the same chunks in the same run ("pipe_MBps").
// "ratio" = pipe time / file-pipe time: what reading and writing the files costs on top of the
// pipe itself (the goal is 0.8 or more). The bus logs no transfer contents here.
//
// The simulated pipe moves bytes about as fast as memory copies them, so the file system's own
// work (reading the source, writing a new target) weighs far more here than beside a real board.
// To tell that apart from the transfer code, the same run also reads and writes the same files in
// the same chunks without a device ("files_ms"): "parts_ratio" = (pipe time + file time) / file-pipe
// time is near 1 when the file pipe adds nothing of its own to the two. The files go to TMPDIR
// (default /tmp).

#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpFilePipeTransfer.h"
#include "zpUsb3SimBoard.h"

#include <benchmark/benchmark.h>

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr size_t kTotal = 64u << 20;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string ScratchFile(const char* name)
{
    const char* folder = std::getenv("TMPDIR");
    return (std::string(folder && *folder ? folder : P_tmpdir) + "/filepipe-bench-") +
           std::to_string(::getpid()) + "-" + name;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.assign(kTotal + 1, 0);
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    bytes.resize(n);
    return true;
}

// Both ways through the file pipe's transfer; false when anything failed.
bool FilePipeRoundTrip(zpCTavrel& device, const zpFilePipeSettings& settings, const std::string& source,
                       const std::string& target)
{
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in)
        return false;
    const bool sent = zpFilePipeTransfer(settings, 0x80, wxString::FromUTF8(source)).Run(device, in);
    std::fclose(in);
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (!out)
        return false;
    const bool received = zpFilePipeTransfer(settings, 0xA0, wxString::FromUTF8(target)).Run(device, out);
    return std::fclose(out) == 0 && sent && received;
}

// The file system's part alone: the source read and a new target written in the same chunks.
bool FilesRoundTrip(size_t chunk, const std::string& source, const std::string& target,
                    std::vector<uint8_t>& buffer)
{
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in)
        return false;
    buffer.resize(chunk);
    size_t total = 0;
    for (size_t n; (n = std::fread(buffer.data(), 1, chunk, in)) > 0;)
        total += n;
    std::fclose(in);
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (!out)
        return false;
    bool written = true;
    for (size_t done = 0; done < total && written;)
    {
        const size_t n = std::min(chunk, total - done);
        written = std::fwrite(buffer.data(), 1, n, out) == n;
        done += n;
    }
    return std::fclose(out) == 0 && written && total == kTotal;
}

// The same bytes through the pipes alone, in the same chunks.
bool PipeRoundTrip(zpCTavrel& device, size_t chunk, const std::vector<uint8_t>& out, std::vector<uint8_t>& in)
{
    for (size_t done = 0; done < kTotal;)
    {
        const auto n = static_cast<int32_t>(std::min(chunk, kTotal - done));
        if (device.WriteToPipeIn(0x80, n, out.data() + done) != n)
            return false;
        done += n;
    }
    for (size_t done = 0; done < kTotal;)
    {
        const auto n = static_cast<int32_t>(std::min(chunk, kTotal - done));
        if (device.ReadFromPipeOut(0xA0, n, in.data() + done) != n)
            return false;
        done += n;
    }
    return true;
}

void BM_FilePipeRoundTrip64MiB(benchmark::State& state)
{
    zpSim::SimBus bus;
    bus.SetLogContents(false);
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpInstallUsb3Kind();
    zpSim::SimulatedBoard made = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "FPIPE00001");
    bus.Plug(std::move(made.record), std::move(made.personality));
    zpCTavrel device(zpCTavrel::OpenImplementation("FPIPE00001"));
    if (!device.IsOpen())
    {
        state.SkipWithError("the simulated board did not open");
        return;
    }

    std::vector<uint8_t> bytes(kTotal);
    for (size_t i = 0; i < kTotal; ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
    const std::string source = ScratchFile("source.bin");
    const std::string target = ScratchFile("target.bin");
    std::FILE* file = std::fopen(source.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, kTotal, file) != kTotal || std::fclose(file) != 0)
    {
        state.SkipWithError("the source file could not be written");
        return;
    }

    zpFilePipeSettings settings;
    settings.chunkSize = static_cast<int32_t>(state.range(0));
    settings.length = kTotal;
    std::vector<uint8_t> back(kTotal);
    std::vector<uint8_t> received;
    // Once untimed, so buffer growth and first page faults are not counted.
    if (!FilePipeRoundTrip(device, settings, source, target) || !PipeRoundTrip(device, kTotal, bytes, back))
    {
        state.SkipWithError("the warm-up round trip failed");
        return;
    }

    std::vector<uint8_t> scratch;
    double fileTime = 0;
    double pipeTime = 0;
    double filesTime = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        const bool ok = FilePipeRoundTrip(device, settings, source, target);
        const double elapsed = Seconds(start);
        if (!ok || !ReadWhole(target, received) || received != bytes)
        {
            state.SkipWithError("the file came back different");
            break;
        }
        state.SetIterationTime(elapsed);
        fileTime += elapsed;

        const Clock::time_point pipeStart = Clock::now();
        const bool pipeOk = PipeRoundTrip(device, settings.chunkSize, bytes, back);
        pipeTime += Seconds(pipeStart);
        if (!pipeOk || back != bytes)
        {
            state.SkipWithError("the pipe round trip lost data");
            break;
        }

        const Clock::time_point filesStart = Clock::now();
        const bool filesOk = FilesRoundTrip(settings.chunkSize, source, target, scratch);
        filesTime += Seconds(filesStart);
        if (!filesOk)
        {
            state.SkipWithError("the files could not be read and written");
            break;
        }
    }
    std::remove(source.c_str());
    std::remove(target.c_str());
    const double moved = 2.0 * kTotal * state.iterations();
    state.SetBytesProcessed(static_cast<int64_t>(moved));
    state.counters["file_MBps"] = moved / fileTime / 1e6;
    state.counters["pipe_MBps"] = moved / pipeTime / 1e6;
    state.counters["ratio"] = pipeTime / fileTime;
    const double perRoundTrip = 1e3 / static_cast<double>(state.iterations());
    state.counters["pipe_ms"] = pipeTime * perRoundTrip;
    state.counters["files_ms"] = filesTime * perRoundTrip;
    state.counters["filepipe_ms"] = fileTime * perRoundTrip;
    state.counters["parts_ratio"] = (pipeTime + filesTime) / fileTime;
}

// The file pipe's default chunk, and one of 1 MiB.
BENCHMARK(BM_FilePipeRoundTrip64MiB)
    ->Arg(65536)
    ->Arg(1 << 20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer toolkit; // the transfer logs through the toolkit's log
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
