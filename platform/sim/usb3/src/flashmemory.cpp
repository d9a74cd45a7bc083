#include "sim/usb3/flashmemory.h"

#include <algorithm>

namespace zpSim
{

FlashMemory::FlashMemory(size_t size, size_t sectorSize) : m_bytes(size, 0xFF), m_sectorSize(sectorSize) {}

bool FlashMemory::EraseSector(size_t sector)
{
    if (IsBusy() || sector >= m_bytes.size() / m_sectorSize)
        return false;
    const auto first = m_bytes.begin() + static_cast<std::ptrdiff_t>(sector * m_sectorSize);
    std::fill(first, first + static_cast<std::ptrdiff_t>(m_sectorSize), 0xFF);
    ++m_erases;
    m_busyPolls = m_pollsPerErase;
    return true;
}

bool FlashMemory::Program(size_t address, std::span<const uint8_t> data)
{
    if (IsBusy() || !InRange(address, data.size()))
        return false;
    for (size_t i = 0; i < data.size(); ++i)
        if (address + i != m_worn)
            m_bytes[address + i] &= data[i];
    return true;
}

bool FlashMemory::Read(size_t address, std::span<uint8_t> out) const
{
    if (!InRange(address, out.size()))
        return false;
    std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(address), out.size(), out.begin());
    return true;
}

bool FlashMemory::PollBusy()
{
    if (m_busyPolls == 0)
        return false;
    if (m_busyPolls > 0)
        --m_busyPolls;
    return true;
}

void FlashMemory::Fill(size_t address, std::span<const uint8_t> data)
{
    if (InRange(address, data.size()))
        std::copy(data.begin(), data.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(address));
}

} // namespace zpSim
