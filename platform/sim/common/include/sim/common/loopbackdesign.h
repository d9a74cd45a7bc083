#pragma once
// The FPGA design that a simulated board runs once configured: a loopback of its endpoints.
//   wire-out 0x20+i  = bitwise NOT of wire-in 0x00+i, so a read-back proves the write arrived;
//   wire-ins start at seed + i (never all zero), so a read-back proves it came from the board;
//   trigger-in 0x40+i bit b raises bit b of trigger-out 0x60+i until it is read;
//   pipe-in 0x80+i appends to FIFO i; pipe-out 0xA0+i drains FIFO i and, once it is empty,
//   continues with a counter pattern (32-bit LE words 0, 1, 2, ... per endpoint);
//   registers are a map (never-written addresses read 0).
// A design built as the flash loader, on a board with an FPGA flash, gives wire-ins 0x00/0x01,
// trigger-in 0x40, trigger-out 0x60, wire-out 0x20 and pipe-in 0x80 to that flash (fpgaflash.h).
//
// The demo design keeps a panel moving without input. It runs on the platform clock from the
// moment it comes up:
//   wire-out 0x20 is a free-running counter that advances every 100 ms;
//   wire-out 0x20+i (i = 1..31) reads back wire-in 0x00+i unchanged; the wire-ins start at zero,
//   as a panel's controls do before the user touches them;
//   trigger-out 0x60 bit 0 is raised once per second (a second missed between two reads raises it
//   once); the other trigger-outs and the pipes behave as in the loopback design.

#include "sim/common/bitstream.h"
#include "sim/common/fpgaflash.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace zpSim
{

// A byte FIFO that keeps its storage between transfers, so long streams move with one copy in
// and one copy out.
class ByteFifo
{
public:
    void Push(const uint8_t* data, size_t length);
    // Moves up to `length` bytes out; returns how many.
    size_t Pop(uint8_t* out, size_t length);
    size_t Size() const { return m_data.size() - m_head; }
    void Clear();

private:
    std::vector<uint8_t> m_data;
    size_t m_head = 0;
};

class LoopbackDesign
{
public:
    static constexpr size_t kWords = 32;
    static constexpr uint64_t kDemoCounterPeriodMs = 100;

    // `flash`: the board's FPGA flash, driven when the design is the flash loader (may be null).
    explicit LoopbackDesign(const SimDesign& design, FpgaFlash* flash = nullptr);

    const SimDesign& Design() const { return m_design; }

    void SetWireIns(const std::array<uint32_t, kWords>& words) { m_wireIns = words; }
    const std::array<uint32_t, kWords>& WireIns() const { return m_wireIns; }
    std::array<uint32_t, kWords> WireOuts() const;

    // Endpoint 0x40-0x5F, bit 0-31; false for anything else.
    bool ActivateTrigger(uint32_t endpoint, uint32_t bit);
    // Reads the trigger-outs and clears them, as the host interface does.
    std::array<uint32_t, kWords> TakeTriggerOuts();

    // Pipe endpoints 0x80-0x9F / 0xA0-0xBF.
    void WritePipe(uint32_t endpoint, const uint8_t* data, size_t length);
    void ReadPipe(uint32_t endpoint, uint8_t* out, size_t length);

    uint32_t ReadRegister(uint32_t address) const;
    void WriteRegister(uint32_t address, uint32_t data) { m_registers[address] = data; }

    // For a copy of the board: a design that drives a flash drives the copy's.
    void RebindFlash(FpgaFlash* flash)
    {
        if (m_flash)
            m_flash = flash;
    }

private:
    bool DrivesFlash() const { return m_flash != nullptr; }

    SimDesign m_design;
    FpgaFlash* m_flash = nullptr;
    std::vector<uint8_t> m_flashData; // pipe-in 0x80 of the flash loader
    std::array<uint32_t, kWords> m_wireIns{};
    std::array<uint32_t, kWords> m_triggerOuts{};
    std::array<ByteFifo, kWords> m_fifos;
    std::array<uint64_t, kWords> m_counterBytes{}; // bytes of counter pattern given so far
    std::map<uint32_t, uint32_t> m_registers;
    uint64_t m_cameUpAt = 0;      // platform clock, for the demo design
    uint64_t m_secondsRaised = 0; // whole seconds of the demo design already signalled
};

// Applies a configuration header that carries a reset profile (the 4096-byte layout of the
// device records) to a design that just came up: wire-ins, register writes, then trigger pulses.
// A blank profile (nothing but the magic and the length) changes nothing.
void ApplyResetProfile(const std::array<uint8_t, 4096>& profile, LoopbackDesign& design);

} // namespace zpSim
