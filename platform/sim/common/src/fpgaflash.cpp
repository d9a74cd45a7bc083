/*
 * Runs the flash loader's erases and writes against the platform clock without a timer. Starting
 * an operation records the time, and Advance works out from the elapsed time what should have
 * happened by now. The status calls run Advance first, so an erase moves on only when the host
 * looks; Memory shows the chip as of the last such call.
 */
#include "sim/common/fpgaflash.h"

#include "platform/clock.h"

#include <algorithm>

namespace zpSim
{

// Rounds down to whole sectors: 100000 bytes become 65536. The chip is built from m_size, which
// therefore has to stay declared before it.
FpgaFlash::FpgaFlash(size_t size) : m_size(size - size % kSectorSize), m_chip(m_size, kSectorSize)
{
    // A busy count would also make the chip refuse the second of two sectors erased in one
    // Advance.
    m_chip.SetBusyPolls(0); // the loader reports completion itself
}

FlashMemory& FpgaFlash::Chip()
{
    return m_chip;
}

const FlashMemory& FpgaFlash::Memory()
{
    return Chip();
}

void FpgaFlash::Fill(size_t address, const std::vector<uint8_t>& data)
{
    Chip().Fill(address, data);
}

void FpgaFlash::StartErase(uint32_t firstSector, uint32_t count)
{
    m_writing = false;
    m_done = false;
    m_eraseFinished = false;
    m_erasing = true;
    m_eraseFirst = firstSector;
    m_eraseCount = count;
    m_eraseDone = 0;
    m_started = zpPlatform::NowMilliseconds();
    Advance();
}

// The bytes are programmed at once and only the done signal waits. A refused write leaves the pipe
// data in place.
bool FpgaFlash::StartWrite(uint32_t page, uint32_t pages, std::vector<uint8_t>& pipeData)
{
    const size_t length = size_t{pages} * kPageSize;
    if (m_erasing || pipeData.size() < length)
        return false;
    // Pages beyond the chip are dropped, as the chip ignores addresses it does not have.
    Chip().Program(size_t{page} * kPageSize, std::span<const uint8_t>(pipeData.data(), length));
    pipeData.erase(pipeData.begin(), pipeData.begin() + static_cast<std::ptrdiff_t>(length));
    ++m_writes;
    m_done = false;
    m_writing = true;
    m_started = zpPlatform::NowMilliseconds();
    Advance();
    return true;
}

void FpgaFlash::Advance()
{
    const uint64_t elapsed = zpPlatform::NowMilliseconds() - m_started;
    if (m_erasing)
    {
        uint32_t target = m_eraseCount;
        if (!m_eraseMsPerSector)
            target = 0;
        else if (*m_eraseMsPerSector != 0)
            target = static_cast<uint32_t>(std::min<uint64_t>(m_eraseCount, elapsed / *m_eraseMsPerSector));
        for (; m_eraseDone < target; ++m_eraseDone)
        {
            const size_t sector = size_t{m_eraseFirst} + m_eraseDone;
            // Sectors beyond the chip still count as progress, so the erase can finish.
            if (sector < m_size / kSectorSize && Chip().EraseSector(sector))
                ++m_sectorsErased;
        }
        if (m_eraseDone == m_eraseCount)
        {
            m_erasing = false;
            m_eraseFinished = true;
            m_done = m_signalEraseDone;
        }
    }
    else if (m_writing && elapsed >= m_writeMs)
    {
        m_writing = false;
        m_done = true;
    }
}

uint32_t FpgaFlash::EraseStatusWord()
{
    Advance();
    if (m_erasing)
        return m_eraseCount - m_eraseDone;
    return m_eraseFinished ? 0xFFFF : 0;
}

bool FpgaFlash::TakeDone()
{
    Advance();
    const bool done = m_done;
    m_done = false;
    return done;
}

} // namespace zpSim
