#pragma once
// A fault sweep over the simulated USB bus: a user's session with a board (its scenario) is run
// once to record its transfers, then once more for every transfer and every fault the bus can
// inject, with that fault at that transfer. Each board starts fresh from the bus (as if just
// plugged), so every run follows the recorded one up to its fault.
//
// A run passes when every call of the scenario either failed (a negative code) or completed
// correctly (the scenario checks what came back against the board), no wait outlived the virtual
// clock's bound, no handle stayed open once the device was closed, the realm heard of the board's
// removal exactly when the fault unplugged it, and the scenario passed again from the start
// afterwards: on the same board when it is still there and sane, on a replugged one otherwise.

#include "zpCTavrelManagerImpl.h"
#include "zpCTavrelManagerImplLocal.h"
#include "zpDeviceKinds.h"

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/sim/boardfile.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "sim/common/bitstream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace zpFaultSweep
{

// What a scenario's calls gave: each call's name and code, and whether what came back was
// right. Only a failed call may come back wrong.
class Outcome
{
public:
    // A call with its code (negative: failed) and whether its result matched the board.
    void Call(const std::string& name, int64_t code, bool correct = true)
    {
        m_calls.push_back({name, code, correct});
    }
    // A call that answers yes or no: no counts as a failure.
    void Answer(const std::string& name, bool answer, bool correct = true)
    {
        Call(name, answer ? 0 : -1, correct);
    }
    bool AllSucceeded() const
    {
        for (const auto& call : m_calls)
            if (call.code < 0 || !call.correct)
                return false;
        return true;
    }
    // The calls that reported success with a wrong result, one per line.
    std::string WrongSuccesses() const
    {
        std::string text;
        for (const auto& call : m_calls)
            if (call.code >= 0 && !call.correct)
                text += call.name + " gave " + std::to_string(call.code) + " with a wrong result\n";
        return text;
    }
    std::string Trail() const
    {
        std::string text;
        for (const auto& call : m_calls)
            text += call.name + "=" + std::to_string(call.code) + (call.correct ? "" : "(wrong)") + " ";
        return text;
    }

private:
    struct Entry
    {
        std::string name;
        int64_t code;
        bool correct;
    };
    std::vector<Entry> m_calls;
};

// While it lives, only the kind that `install` puts in its slot answers, so a session's traffic is
// its own.
class SoleKind
{
public:
    explicit SoleKind(void (*install)())
    {
        for (int slot = 0; slot < ZP_DEVICE_KIND_SLOTS; ++slot)
        {
            m_saved.push_back(zpGetDeviceKind(static_cast<zpEDeviceKindSlot>(slot)));
            zpSetDeviceKind(static_cast<zpEDeviceKindSlot>(slot), {});
        }
        install();
    }
    ~SoleKind()
    {
        for (int slot = 0; slot < ZP_DEVICE_KIND_SLOTS; ++slot)
            zpSetDeviceKind(static_cast<zpEDeviceKindSlot>(slot), m_saved[slot]);
    }
    SoleKind(const SoleKind&) = delete;
    SoleKind& operator=(const SoleKind&) = delete;

private:
    std::vector<zpTDeviceKind> m_saved;
};

// Every sweep's design: the loopback design with its wire-ins seeded, so a configured board shows
// that it runs this design.
inline constexpr uint32_t kSweepSeed = 0xC0DE0000;

inline zpSim::SimDesign SweepDesign()
{
    zpSim::SimDesign design;
    design.wireInSeed = kSweepSeed;
    return design;
}

// A configuration file of the simulated bitstream format holding `design`, in a folder of its own
// that goes with the object.
class DesignFile
{
public:
    DesignFile(const std::string& name, const zpSim::SimDesign& design)
        : m_dir(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_dir);
        const std::vector<uint8_t> file = zpSim::BuildSimBitstream(design, 120, 4000);
        path = (m_dir / "design.bit").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    }
    ~DesignFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    DesignFile(const DesignFile&) = delete;
    DesignFile& operator=(const DesignFile&) = delete;

    std::string path;

private:
    std::filesystem::path m_dir;
};

// Pipe data that tell their bytes apart.
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return out;
}

// What a loopback pipe-out gives after a pipe-in that delivered some first bytes of `sent`: those
// bytes, then the design's counter pattern from its start.
inline bool IsLoopbackOf(const std::vector<uint8_t>& read, const std::vector<uint8_t>& sent)
{
    size_t prefix = 0;
    while (prefix < read.size() && prefix < sent.size() && read[prefix] == sent[prefix])
        ++prefix;
    for (size_t k = prefix + 1; k-- > 0;)
    {
        bool counter = true;
        for (size_t i = k, c = 0; i < read.size() && counter; ++i, ++c)
            counter = read[i] == static_cast<uint8_t>((c / 4) >> (8 * (c % 4)));
        if (counter)
            return true;
    }
    return false;
}

// The loopback design's read side after its wire-ins were written: the wire-outs hold the
// design's words, bit 5 pulsed on trigger-in 0x41 comes back alone on trigger-out 0x61, and the
// pipe-out gives back what the pipe-in delivered. `design` is null when the board has none.
template <class Device, class Design>
void CheckLoopbackReadSide(Device& device, const Design* design, int32_t pipeBytes, Outcome& out)
{
    int32_t code = device.UpdateWireOuts();
    bool same = design != nullptr;
    for (size_t i = 0; same && i < 32; ++i)
        same = device.GetWireOutValue(static_cast<int32_t>(0x20 + i)) == design->WireOuts()[i];
    out.Call("wire-outs", code, same);

    const int32_t pulse = device.ActivateTriggerIn(0x41, 5);
    out.Call("trigger-in", pulse);
    code = device.UpdateTriggerOuts();
    same = device.IsTriggered(0x61, 1u << 5) == (pulse == 0);
    for (int32_t e = 0x60; same && e < 0x80; ++e)
        same = (device.GetTriggerOutVector(e) & ~(e == 0x61 ? 1u << 5 : 0u)) == 0;
    out.Call("trigger-outs", code, same);

    const std::vector<uint8_t> sent = Pattern(static_cast<size_t>(pipeBytes), 3);
    const int32_t written = device.WriteToPipeIn(0x80, pipeBytes, sent.data());
    out.Call("pipe-in", written, written == pipeBytes);
    std::vector<uint8_t> read(static_cast<size_t>(pipeBytes));
    code = device.ReadFromPipeOut(0xA0, pipeBytes, read.data());
    out.Call("pipe-out", code,
             code == pipeBytes && (written == pipeBytes ? read == sent : IsLoopbackOf(read, sent)));
}

// The register batch of a device's register interface (null when the device gives none): three
// writes land in the design, and reading them back gives the design's values. `design()` gives the
// board's design at the moment of the check, null when it has none.
template <class Registers, class DesignOf>
void CheckRegisterBatch(Registers* registers, DesignOf design, Outcome& out)
{
    const std::vector<zpTRegisterEntry> written = {
        {0x10, 0x11110000}, {0x20, 0x22220000}, {0x30, 0x33330000}};
    int32_t code = registers ? registers->WriteRegisters(written) : -8;
    bool same = design() != nullptr;
    for (const auto& r : written)
        same = same && design()->ReadRegister(r.address) == r.data;
    out.Call("register writes", code, same);
    std::vector<zpTRegisterEntry> back = {{0x10, 0xDEAD}, {0x20, 0xDEAD}, {0x30, 0xDEAD}};
    code = registers ? registers->ReadRegisters(back) : -8;
    same = design() != nullptr;
    for (const auto& r : back)
        same = same && design()->ReadRegister(r.address) == r.data;
    out.Call("register reads", code, same);
}

// The system flash at `address`, the start of a sector: an erase leaves the sector blank on the
// board, a written page lands there, and reading it gives what the board holds.
template <class Device, class Flash>
void CheckSystemFlash(Device& device, const Flash& flash, uint32_t address, Outcome& out)
{
    auto held = [&](size_t length)
    {
        std::vector<uint8_t> bytes(length);
        flash.Read(address, bytes);
        return bytes;
    };
    int32_t code = device.FlashEraseSector(address);
    out.Call("flash erase", code, held(65536) == std::vector<uint8_t>(65536, 0xFF));
    const std::vector<uint8_t> page = Pattern(512, 9);
    code = device.FlashWrite(address, 512, page.data());
    out.Call("flash write", code, held(512) == page);
    std::vector<uint8_t> got(512);
    code = device.FlashRead(address, 512, got.data());
    out.Call("flash read", code, held(512) == got);
}

enum class Fault
{
    Stall,
    Timeout,
    ShortTransfer,
    BusyForever,
    Unplug,
};

inline const char* FaultName(Fault fault)
{
    switch (fault)
    {
    case Fault::Stall:
        return "stall";
    case Fault::Timeout:
        return "time-out";
    case Fault::ShortTransfer:
        return "short transfer";
    case Fault::BusyForever:
        return "busy for ever";
    case Fault::Unplug:
        return "unplug";
    }
    return "?";
}

inline constexpr Fault kFaults[] = {Fault::Stall, Fault::Timeout, Fault::ShortTransfer, Fault::BusyForever,
                                    Fault::Unplug};

// The rule that makes `fault` strike the transfer at `index` of a recorded log: the same kind,
// request or pipe, after as many of those as went before it. A short transfer or an unplug moves
// half the bytes asked for.
inline zpSim::FaultRule RuleAt(const std::vector<zpSim::LoggedTransfer>& log, size_t index, Fault fault)
{
    const zpSim::LoggedTransfer& target = log[index];
    const bool control =
        target.kind == zpSim::TransferKind::ControlOut || target.kind == zpSim::TransferKind::ControlIn;
    auto same = [&](const zpSim::LoggedTransfer& t)
    {
        return t.kind == target.kind &&
               (control ? t.setup.request == target.setup.request : t.pipe == target.pipe);
    };
    zpSim::FaultRule rule;
    rule.kind = target.kind;
    rule.request = control ? target.setup.request : -1;
    rule.pipe = control ? -1 : target.pipe;
    for (size_t i = 0; i < index; ++i)
        rule.skip += same(log[i]) ? 1 : 0;
    switch (fault)
    {
    case Fault::Stall:
        rule.fault = zpSim::FaultKind::Stall;
        break;
    case Fault::Timeout:
        rule.fault = zpSim::FaultKind::Timeout;
        break;
    case Fault::ShortTransfer:
        rule.fault = zpSim::FaultKind::ShortTransfer;
        rule.bytes = target.requested / 2;
        break;
    case Fault::BusyForever:
        rule.fault = zpSim::FaultKind::BusyForever;
        break;
    case Fault::Unplug:
        rule.fault = zpSim::FaultKind::UnplugMidTransfer;
        rule.bytes = target.requested / 2;
        break;
    }
    return rule;
}

// The realm's reports of boards arriving and leaving.
class RealmReports : public zpCRealmReports
{
public:
    void OnDeviceAdded(const std::string& serial) override { added.push_back(serial); }
    void OnDeviceRemoved(const std::string& serial) override { removed.push_back(serial); }
    std::vector<std::string> added;
    std::vector<std::string> removed;
};

// Ends the test program when a run has waited on the virtual clock far longer than any call may
// (ten seconds of transfer time-out, a few polls): that run would wait without end.
class HangGuard
{
public:
    static constexpr uint64_t kWaitBoundMs = 10 * 60 * 1000;

    explicit HangGuard(zpPlatform::VirtualClock& clock) : m_clock(clock)
    {
        m_clock.SetSleepHook(
            [this](uint32_t)
            {
                if (Waited() > kWaitBoundMs)
                {
                    std::fprintf(stderr, "%s waits without end\n", m_running.c_str());
                    std::abort();
                }
            });
    }
    ~HangGuard() { m_clock.SetSleepHook(nullptr); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

    // The run named `what` starts now.
    void Begin(std::string what)
    {
        m_running = std::move(what);
        m_start = m_clock.NowMilliseconds();
    }
    // How long the current run has waited so far.
    uint64_t Waited() const { return m_clock.NowMilliseconds() - m_start; }

private:
    zpPlatform::VirtualClock& m_clock;
    std::string m_running;
    uint64_t m_start = 0;
};

// Hands every transfer to a board's firmware, which the sweep keeps after the bus let go of the
// board, so that what a call did can still be checked once the fault unplugged it.
class KeptPersonality : public zpSim::UsbPersonality
{
public:
    explicit KeptPersonality(std::shared_ptr<zpSim::UsbPersonality> firmware)
        : m_firmware(std::move(firmware))
    {
    }
    void Attached(zpSim::SimBus& bus, zpSim::BoardId board) override { m_firmware->Attached(bus, board); }
    zpSim::TransferResult Control(const zpPlatform::UsbSetupPacket& setup, std::span<uint8_t> data) override
    {
        return m_firmware->Control(setup, data);
    }
    zpSim::TransferResult BulkOut(uint8_t pipeId, std::span<const uint8_t> data) override
    {
        return m_firmware->BulkOut(pipeId, data);
    }
    zpSim::TransferResult BulkIn(uint8_t pipeId, std::span<uint8_t> buffer) override
    {
        return m_firmware->BulkIn(pipeId, buffer);
    }
    void PipeReset(uint8_t pipeId) override { m_firmware->PipeReset(pipeId); }
    void StayBusy() override { m_firmware->StayBusy(); }

private:
    std::shared_ptr<zpSim::UsbPersonality> m_firmware;
};

// One run of the scenario: the bus, the board with its firmware (valid for the whole run, also
// after an unplug) and the serial number to open.
struct Session
{
    zpSim::SimBus& bus;
    zpSim::BoardId board;
    zpSim::UsbPersonality* firmware;
    std::string serial;

    bool Plugged() const { return bus.IsPlugged(board); }
};

// How a kind takes part: making a fresh board with the serial, the scenario on it (which ends
// with the device closed), and optionally letting a board finish what it was doing before the
// scenario runs on it again (a simulated chip that counts status polls instead of time).
struct UsbKind
{
    std::function<zpSim::SimulatedBoard(const std::string& serial)> make;
    std::function<void(const Session& session, Outcome& outcome)> scenario;
    std::function<void(zpSim::UsbPersonality& firmware)> settle;
};

struct SweepFigures
{
    size_t requests = 0; // transfers of the recorded scenario
    size_t runs = 0;     // requests x faults
    uint64_t longestWaitMs = 0;
};

// Records a sweep's figures as properties of the running test (each key after `keyPrefix`) and
// prints them, so a run's log shows how much was swept.
inline void ReportFigures(const std::string& sweep, const SweepFigures& figures,
                          const std::string& keyPrefix = "")
{
    testing::Test::RecordProperty(keyPrefix + "requests", static_cast<int>(figures.requests));
    testing::Test::RecordProperty(keyPrefix + "runs", static_cast<int>(figures.runs));
    std::printf("%s: %zu requests x 5 faults = %zu runs, longest run waited %llu virtual ms\n", sweep.c_str(),
                figures.requests, figures.runs, static_cast<unsigned long long>(figures.longestWaitMs));
}

// Runs the sweep; failures are reported through gtest with the run that showed them.
inline SweepFigures SweepUsb(const UsbKind& kind, const std::string& serial)
{
    zpSim::SimBus bus;
    bus.SetLogContents(true);
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock(clock);
    HangGuard guard(clock);
    RealmReports realm;
    zpCTavrelManagerImplLocal local(realm);
    local.StartMonitoring();
    auto settle = [] { zpPlatform::DispatchPendingMessages(); };

    std::shared_ptr<zpSim::UsbPersonality> firmware;
    auto plug = [&]
    {
        zpSim::SimulatedBoard made = kind.make(serial);
        firmware = std::move(made.personality);
        return bus.Plug(std::move(made.record), std::make_unique<KeptPersonality>(firmware));
    };
    auto run = [&](zpSim::BoardId board, Outcome& outcome) {
        kind.scenario(Session{bus, board, firmware.get(), serial}, outcome);
    };

    SweepFigures figures;
    zpSim::BoardId board = plug();
    guard.Begin("the recording");
    Outcome recorded;
    run(board, recorded);
    EXPECT_TRUE(recorded.AllSucceeded()) << recorded.Trail();
    std::vector<zpSim::LoggedTransfer> log;
    for (const auto& t : bus.LogOf(board))
        if (t.kind != zpSim::TransferKind::PipeReset) // the bus carries resets without a fault
            log.push_back(t);
    figures.requests = log.size();

    for (size_t n = 0; n < log.size(); ++n)
    {
        for (const Fault fault : kFaults)
        {
            const std::string running = std::string(FaultName(fault)) + " at request " + std::to_string(n) +
                                        " (" + log[n].ToString().substr(0, 40) + ")";
            SCOPED_TRACE(running);
            ++figures.runs;
            bus.Unplug(board);
            board = plug();
            settle();
            const size_t removals = realm.removed.size();
            bus.ClearLog();
            guard.Begin(running);
            bus.InjectFault(board, RuleAt(log, n, fault));

            Outcome outcome;
            run(board, outcome);
            figures.longestWaitMs = std::max(figures.longestWaitMs, guard.Waited());
            const std::string wrong = outcome.WrongSuccesses();
            EXPECT_TRUE(wrong.empty()) << wrong << outcome.Trail();
            EXPECT_EQ(bus.OpenHandleCount(), 0u) << "handles left open after closing";
            const auto faulted = bus.LogOf(board);
            const bool struck = faulted.size() > n && faulted[n].kind == log[n].kind;
            EXPECT_TRUE(struck) << "the run left the recorded path before its fault";

            settle();
            const bool unplugged = fault == Fault::Unplug;
            EXPECT_EQ(realm.removed.size(), removals + (unplugged ? 1 : 0))
                << "the realm hears of a removal exactly when the board left";
            EXPECT_EQ(bus.IsPlugged(board), !unplugged);
            bus.ClearFaults();

            // A board whose logic hung is powered off and on again, as is one that was pulled.
            if (unplugged || fault == Fault::BusyForever)
            {
                bus.Unplug(board);
                board = plug();
            }
            else if (kind.settle)
                kind.settle(*firmware);
            guard.Begin(running + ", then again");
            Outcome again;
            run(board, again);
            EXPECT_TRUE(again.AllSucceeded()) << "the scenario after the fault: " << again.Trail();
            EXPECT_EQ(bus.OpenHandleCount(), 0u);
        }
    }
    local.StopMonitoring();
    return figures;
}

} // namespace zpFaultSweep
