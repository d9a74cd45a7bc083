/*
 * Models the endpoints of a configured design: what the host writes comes back through wire-outs,
 * trigger-outs and FIFOs. The constructor settles which variant runs. The demo variant computes
 * its counter and its one-second trigger from the clock when they are read, and the flash loader
 * hands a few endpoints to FpgaFlash. For that loader, wire-ins must be set before the trigger
 * that uses them. ApplyResetProfile drives the same public methods as a host would.
 */
#include "sim/common/loopbackdesign.h"

#include "platform/clock.h"
#include "sim/common/bytes.h"

#include <algorithm>
#include <cstring>

namespace zpSim
{

void ByteFifo::Push(const uint8_t* data, size_t length)
{
    // Drop what was already read before growing, so a steady stream reuses the same storage.
    if (m_head != 0 && m_head == m_data.size())
        Clear();
    // A long-lived FIFO that is read while it is written would otherwise only grow.
    if (m_head > (1u << 20) && m_head > m_data.size() / 2)
    {
        // More than half has been read at this point, so the move copies fewer bytes than it
        // frees.
        m_data.erase(m_data.begin(), m_data.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
    m_data.insert(m_data.end(), data, data + length);
}

size_t ByteFifo::Pop(uint8_t* out, size_t length)
{
    const size_t n = std::min(length, Size());
    if (n == 0)
        return 0;
    // Popping 10 bytes from a FIFO that holds 4 returns 4 and leaves the rest of the buffer
    // untouched; ReadPipe fills it.
    std::memcpy(out, m_data.data() + m_head, n);
    m_head += n;
    if (m_head == m_data.size())
        Clear();
    return n;
}

void ByteFifo::Clear()
{
    m_data.clear();
    m_head = 0;
}

// The flash pointer is kept only for a flash loader on a board whose flash is present, so the
// other methods need only ask DrivesFlash.
LoopbackDesign::LoopbackDesign(const SimDesign& design, FpgaFlash* flash)
    : m_design(design), m_flash(design.flashLoader && flash && flash->Present() ? flash : nullptr)
{
    if (design.demo)
    {
        // Returning here leaves the wire-ins at zero, and the seed goes unused.
        m_cameUpAt = zpPlatform::NowMilliseconds();
        return;
    }
    for (size_t i = 0; i < kWords; ++i)
        m_wireIns[i] = design.wireInSeed + static_cast<uint32_t>(i);
}

std::array<uint32_t, LoopbackDesign::kWords> LoopbackDesign::WireOuts() const
{
    std::array<uint32_t, kWords> outs{};
    if (m_design.demo)
    {
        outs = m_wireIns;
        // After 1250 ms the counter reads 12.
        outs[0] = static_cast<uint32_t>((zpPlatform::NowMilliseconds() - m_cameUpAt) / kDemoCounterPeriodMs);
        return outs;
    }
    for (size_t i = 0; i < kWords; ++i)
        outs[i] = ~m_wireIns[i];
    // Reading the status also moves a running erase on, although this method is const.
    if (DrivesFlash())
        outs[0] = m_flash->EraseStatusWord();
    return outs;
}

bool LoopbackDesign::ActivateTrigger(uint32_t endpoint, uint32_t bit)
{
    // The bit limit also keeps the shift below defined, as a 32-bit value cannot be shifted by 32.
    if (endpoint < 0x40 || endpoint > 0x5F || bit > 31)
        return false;
    if (DrivesFlash() && endpoint == 0x40)
    {
        // The wire-ins are sampled at the moment of the trigger. For a write, word1 = 0 means one
        // page and 255 means 256 pages, or 64 KiB.
        const uint32_t word0 = m_wireIns[0] & 0xFFFF;
        const uint32_t word1 = m_wireIns[1] & 0xFFFF;
        if (bit == 3)
            m_flash->StartErase(word0, word1);
        else if (bit == 5)
            m_flash->StartWrite(word0, word1 + 1, m_flashData);
        else if (bit == 6)
            m_flash->SetQuadEnable();
        // Other bits on this endpoint are accepted without effect, and a refused write is not
        // reported here.
        return true;
    }
    m_triggerOuts[endpoint - 0x40] |= 1u << bit;
    return true;
}

std::array<uint32_t, LoopbackDesign::kWords> LoopbackDesign::TakeTriggerOuts()
{
    std::array<uint32_t, kWords> outs = m_triggerOuts;
    m_triggerOuts.fill(0);
    if (m_design.demo)
    {
        // If the last read came at 1.2 s and this one comes at 3.5 s, seconds is 3 against 1
        // raised: the bit is set once and seconds 2 and 3 are both used up.
        const uint64_t seconds = (zpPlatform::NowMilliseconds() - m_cameUpAt) / 1000;
        if (seconds > m_secondsRaised)
        {
            outs[0] |= 1;
            m_secondsRaised = seconds;
        }
    }
    if (DrivesFlash())
        outs[0] = m_flash->TakeDone() ? 1 : 0;
    return outs;
}

void LoopbackDesign::WritePipe(uint32_t endpoint, const uint8_t* data, size_t length)
{
    if (DrivesFlash() && endpoint == 0x80)
    {
        // Data collects here over any number of transfers until a write trigger takes its pages
        // from the front.
        m_flashData.insert(m_flashData.end(), data, data + length);
        return;
    }
    m_fifos[(endpoint - 0x80) % kWords].Push(data, length);
}

void LoopbackDesign::ReadPipe(uint32_t endpoint, uint8_t* out, size_t length)
{
    const size_t index = (endpoint - 0xA0) % kWords;
    const size_t fromFifo = m_fifos[index].Pop(out, length);
    // Counts pattern bytes only, so the pattern resumes where it stopped even when FIFO data came
    // in between. If a first read takes four pattern bytes, the next starts with word 1: 01 00 00
    // 00.
    uint64_t& counter = m_counterBytes[index];
    for (size_t i = fromFifo; i < length; ++i, ++counter)
    {
        const uint32_t word = static_cast<uint32_t>(counter / 4);
        out[i] = static_cast<uint8_t>(word >> (8 * (counter % 4)));
    }
}

uint32_t LoopbackDesign::ReadRegister(uint32_t address) const
{
    // A lookup with operator[] would add an entry and could not be used in a const method.
    auto it = m_registers.find(address);
    return it == m_registers.end() ? 0 : it->second;
}

namespace
{

// Offsets in the 4096-byte reset profile.
constexpr size_t kProfileWireIns = 136;
// The tables sit back to back: 136 + 32 * 4 = 264, 268 + 256 * 8 = 2316, and 2320 + 32 * 8 = 2576,
// inside the 4096 bytes.
constexpr size_t kProfileRegisterCount = 264;
constexpr size_t kProfileRegisters = 268;
constexpr size_t kProfileTriggerCount = 2316;
constexpr size_t kProfileTriggers = 2320;

} // namespace

void ApplyResetProfile(const std::array<uint8_t, 4096>& profile, LoopbackDesign& design)
{
    // A plain configuration sends a blank profile; only a header that carries one is applied,
    // in the order the profile lists: wire-ins, register writes, then trigger pulses.
    if (AllZero(profile.data() + 12, profile.size() - 12))
        return;
    std::array<uint32_t, LoopbackDesign::kWords> wires{};
    for (size_t i = 0; i < wires.size(); ++i)
        wires[i] = zpGetLE32(profile.data() + kProfileWireIns + 4 * i);
    // Replaces all 32 wire-ins, including those the profile leaves at zero. This has to precede
    // the triggers, since a flash loader reads its wire-ins when triggered.
    design.SetWireIns(wires);
    // The cap keeps a large count from reading past the register table. When an address appears
    // twice, the later entry wins.
    const uint32_t registers = std::min<uint32_t>(zpGetLE32(profile.data() + kProfileRegisterCount), 256);
    for (uint32_t i = 0; i < registers; ++i)
        design.WriteRegister(zpGetLE32(profile.data() + kProfileRegisters + 8 * i),
                             zpGetLE32(profile.data() + kProfileRegisters + 8 * i + 4));
    const uint32_t triggers = std::min<uint32_t>(zpGetLE32(profile.data() + kProfileTriggerCount), 32);
    for (uint32_t i = 0; i < triggers; ++i)
    {
        // A mask of 5 pulses bit 0 and then bit 2. An address outside 0x40 to 0x5F is skipped,
        // because ActivateTrigger refuses it.
        const uint32_t address = zpGetLE32(profile.data() + kProfileTriggers + 8 * i);
        const uint32_t mask = zpGetLE32(profile.data() + kProfileTriggers + 8 * i + 4);
        for (uint32_t bit = 0; bit < 32; ++bit)
            if (mask & (1u << bit))
                design.ActivateTrigger(address, bit);
    }
}

} // namespace zpSim
