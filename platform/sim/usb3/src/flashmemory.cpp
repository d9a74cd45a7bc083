/*
 * Simulates a flash memory sector by sector: programming can only clear bits, and a sector that
 * holds no cells reads as 0xFF, so untouched flash costs no memory. Program, Read and Fill check
 * the range first and then let EachPiece cut the access at sector borders. An erase makes the
 * flash busy for a number of polls, during which further erases and programming are refused.
 */
#include "sim/usb3/flashmemory.h"

#include <algorithm>

namespace zpSim
{

FlashMemory::FlashMemory(size_t size, size_t sectorSize)
    : m_size(size), m_sectorSize(sectorSize), m_sectors(sectorSize ? (size + sectorSize - 1) / sectorSize : 0)
{
}

size_t FlashMemory::SectorLength(size_t sector) const
{
    return std::min(m_sectorSize, m_size - sector * m_sectorSize);
}

// Gives a sector its storage on first use. The caller is about to write through the pointer, so
// the flat image is marked stale here.
uint8_t* FlashMemory::Cells(size_t sector)
{
    std::vector<uint8_t>& cells = m_sectors[sector];
    if (cells.empty())
        cells.assign(SectorLength(sector), 0xFF);
    m_imageCurrent = false;
    return cells.data();
}

template <class Part> void FlashMemory::EachPiece(size_t address, size_t length, Part part) const
{
    for (size_t done = 0; done < length;)
    {
        // With 65536-byte sectors, address 65530 and length 10 give part(0, 65530, 0, 6) and then
        // part(1, 0, 6, 4).
        const size_t sector = (address + done) / m_sectorSize;
        const size_t offset = (address + done) % m_sectorSize;
        const size_t n = std::min(length - done, SectorLength(sector) - offset);
        part(sector, offset, done, n);
        done += n;
    }
}

bool FlashMemory::EraseSector(size_t sector)
{
    if (IsBusy() || sector >= m_size / m_sectorSize)
        return false;
    // The swap releases the storage, which clear() would keep; an empty vector stands for an
    // erased sector.
    std::vector<uint8_t>().swap(m_sectors[sector]);
    m_imageCurrent = false;
    ++m_erases;
    m_busyPolls = m_pollsPerErase;
    return true;
}

bool FlashMemory::Program(size_t address, std::span<const uint8_t> data)
{
    if (IsBusy() || !InRange(address, data.size()))
        return false;
    EachPiece(address, data.size(),
              [&](size_t sector, size_t offset, size_t from, size_t n)
              {
                  uint8_t* cells = Cells(sector) + offset;
                  // ANDing 0xF0 into a cell holding 0x3C leaves 0x30. The cell at m_worn keeps its
                  // old value, yet the call still succeeds.
                  for (size_t i = 0; i < n; ++i)
                      if (address + from + i != m_worn)
                          cells[i] &= data[from + i];
              });
    return true;
}

bool FlashMemory::Read(size_t address, std::span<uint8_t> out) const
{
    if (!InRange(address, out.size()))
        return false;
    EachPiece(address, out.size(),
              [&](size_t sector, size_t offset, size_t from, size_t n)
              {
                  const std::vector<uint8_t>& cells = m_sectors[sector];
                  if (cells.empty())
                      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(from), n, 0xFF);
                  else
                      std::copy_n(cells.begin() + static_cast<std::ptrdiff_t>(offset), n,
                                  out.begin() + static_cast<std::ptrdiff_t>(from));
              });
    return true;
}

std::span<const uint8_t> FlashMemory::Bytes() const
{
    if (!m_imageCurrent)
    {
        m_image.resize(m_size);
        Read(0, m_image);
        m_imageCurrent = true;
    }
    return m_image;
}

bool FlashMemory::PollBusy()
{
    if (m_busyPolls == 0)
        return false;
    // A negative count is never decremented, so the flash then stays busy.
    if (m_busyPolls > 0)
        --m_busyPolls;
    return true;
}

// Replaces bytes outright, ones included, regardless of the busy state and the worn cell. A range
// that does not fit changes nothing.
void FlashMemory::Fill(size_t address, std::span<const uint8_t> data)
{
    if (!InRange(address, data.size()))
        return;
    EachPiece(address, data.size(),
              [&](size_t sector, size_t offset, size_t from, size_t n)
              { std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), n, Cells(sector) + offset); });
}

} // namespace zpSim
