/*
 * Models an FPGA design that echoes what the host sends: wire-outs are the complement of the
 * wire-ins, activated triggers wait until they are taken, and pipe data passes through one FIFO
 * per endpoint. When the design drives a flash, wire-out 0, trigger-out 0, trigger endpoint 0x40
 * and pipe 0x80 serve that flash instead.
 */
#include "sim/usb3/loopbackdesign.h"

#include "sim/usb3/bytes.h"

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
        // Cutting only when over half the buffer has been read means fewer bytes are moved than
        // dropped.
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

// The flash is held by pointer, so it must outlive the design. It is ignored unless the design is
// a flash loader and the flash is present.
LoopbackDesign::LoopbackDesign(const SimDesign& design, FpgaFlash* flash)
    : m_design(design), m_flash(design.flashLoader && flash && flash->Present() ? flash : nullptr)
{
    for (size_t i = 0; i < kWords; ++i)
        m_wireIns[i] = design.wireInSeed + static_cast<uint32_t>(i);
}

std::array<uint32_t, LoopbackDesign::kWords> LoopbackDesign::WireOuts() const
{
    std::array<uint32_t, kWords> outs{};
    for (size_t i = 0; i < kWords; ++i)
        outs[i] = ~m_wireIns[i];
    if (DrivesFlash())
        outs[0] = m_flash->EraseStatusWord();
    return outs;
}

bool LoopbackDesign::ActivateTrigger(uint32_t endpoint, uint32_t bit)
{
    if (endpoint < 0x40 || endpoint > 0x5F || bit > 31)
        return false;
    if (DrivesFlash() && endpoint == 0x40)
    {
        const uint32_t word0 = m_wireIns[0] & 0xFFFF;
        const uint32_t word1 = m_wireIns[1] & 0xFFFF;
        // The arguments come from wire-ins 0 and 1, which must be set before the trigger. A write
        // passes word1 + 1, so 0 gives 1 and 0xFFFF gives 65536. Other bits are accepted without
        // effect.
        if (bit == 3)
            m_flash->StartErase(word0, word1);
        else if (bit == 5)
            m_flash->StartWrite(word0, word1 + 1, m_flashData);
        else if (bit == 6)
            m_flash->SetQuadEnable();
        return true;
    }
    // Bits accumulate until TakeTriggerOuts clears them, so a trigger repeated before that shows
    // up once.
    m_triggerOuts[endpoint - 0x40] |= 1u << bit;
    return true;
}

std::array<uint32_t, LoopbackDesign::kWords> LoopbackDesign::TakeTriggerOuts()
{
    std::array<uint32_t, kWords> outs = m_triggerOuts;
    m_triggerOuts.fill(0);
    if (DrivesFlash())
        outs[0] = m_flash->TakeDone() ? 1 : 0;
    return outs;
}

void LoopbackDesign::WritePipe(uint32_t endpoint, const uint8_t* data, size_t length)
{
    if (DrivesFlash() && endpoint == 0x80)
    {
        // The bytes wait here until trigger bit 5 hands them to StartWrite.
        m_flashData.insert(m_flashData.end(), data, data + length);
        return;
    }
    // Data written to 0x83 lands in FIFO 3, the one ReadPipe empties for 0xA3.
    m_fifos[(endpoint - 0x80) % kWords].Push(data, length);
}

void LoopbackDesign::ReadPipe(uint32_t endpoint, uint8_t* out, size_t length)
{
    const size_t index = (endpoint - 0xA0) % kWords;
    const size_t fromFifo = m_fifos[index].Pop(out, length);
    uint64_t& counter = m_counterBytes[index];
    // Whatever the FIFO cannot supply is filled from a little-endian 32-bit counter that continues
    // across reads: counter byte 4 is the low byte of word 1, so it reads 0x01.
    for (size_t i = fromFifo; i < length; ++i, ++counter)
    {
        const uint32_t word = static_cast<uint32_t>(counter / 4);
        out[i] = static_cast<uint8_t>(word >> (8 * (counter % 4)));
    }
}

uint32_t LoopbackDesign::ReadRegister(uint32_t address) const
{
    // A register with no entry reads as 0.
    auto it = m_registers.find(address);
    return it == m_registers.end() ? 0 : it->second;
}

} // namespace zpSim
