/*
 * Keeps the flash contents as a sparse map of pages and applies the NOR rules to it. EachPiece
 * cuts a range at page borders for Program, Read and Fill, and the two that write reach their
 * pages through Cells. A successful erase starts the busy count that PollBusy runs down; while it
 * is not zero, Program and EraseSector refuse. Changing the contents marks the flat image behind
 * Bytes as stale.
 */
#include "sim/common/flashmemory.h"

#include <algorithm>

namespace zpSim
{

FlashMemory::FlashMemory(size_t size, size_t sectorSize) : m_size(size), m_sectorSize(sectorSize) {}

uint8_t* FlashMemory::Cells(size_t page)
{
    // A new page must hold 0xFF before use, or Program's AND would have no set bits to keep.
    auto [at, made] = m_pages.try_emplace(page);
    if (made)
        at->second.fill(0xFF);
    m_imageCurrent = false;
    return at->second.data();
}

// Address 250 with length 300 gives three pieces: 6 bytes at offset 250 of page 0, 256 bytes of
// page 1, and 38 bytes of page 2.
template <class Part> void FlashMemory::EachPiece(size_t address, size_t length, Part part)
{
    for (size_t done = 0; done < length;)
    {
        const size_t page = (address + done) / kStoragePage;
        const size_t offset = (address + done) % kStoragePage;
        const size_t n = std::min(length - done, kStoragePage - offset);
        part(page, offset, done, n);
        done += n;
    }
}

bool FlashMemory::EraseSector(size_t sector)
{
    if (IsBusy() || sector >= m_size / m_sectorSize)
        return false;
    const size_t start = sector * m_sectorSize;
    const size_t end = start + m_sectorSize;
    // Pages that straddle a sector boundary (a sector size that is no multiple of the page) keep
    // the bytes outside the sector.
    for (auto at = m_pages.lower_bound(start / kStoragePage);
         at != m_pages.end() && at->first * kStoragePage < end;)
    {
        const size_t base = at->first * kStoragePage;
        // With 384-byte sectors, erasing sector 1 (384 to 767) fills only bytes 128 to 255 of page
        // 1 and drops page 2 whole.
        const size_t first = std::max(start, base) - base;
        const size_t last = std::min(end, base + kStoragePage) - base;
        if (first == 0 && last == kStoragePage)
            at = m_pages.erase(at);
        else
        {
            std::fill(at->second.begin() + static_cast<std::ptrdiff_t>(first),
                      at->second.begin() + static_cast<std::ptrdiff_t>(last), 0xFF);
            ++at;
        }
    }
    m_imageCurrent = false;
    ++m_erases;
    // A count of 3 makes the next three polls say busy and the fourth say idle.
    m_busyPolls = m_pollsPerErase;
    return true;
}

bool FlashMemory::Program(size_t address, std::span<const uint8_t> data)
{
    if (IsBusy() || !InRange(address, data.size()))
        return false;
    EachPiece(address, data.size(),
              [&](size_t page, size_t offset, size_t from, size_t n)
              {
                  // Programming 0x3C over 0xF0 leaves 0x30. With no worn byte set, the comparison
                  // below lets every address through.
                  uint8_t* cells = Cells(page) + offset;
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
              [&](size_t page, size_t offset, size_t from, size_t n)
              {
                  // Looks the page up without Cells, so reading never allocates one.
                  const auto at = m_pages.find(page);
                  if (at == m_pages.end())
                      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(from), n, 0xFF);
                  else
                      std::copy_n(at->second.begin() + static_cast<std::ptrdiff_t>(offset), n,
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
    // A negative count is left alone, which keeps the chip busy for good.
    if (m_busyPolls > 0)
        --m_busyPolls;
    return true;
}

// Overwrites bytes outright, so it can set bits, and it ignores both the busy state and the worn
// byte. A range that leaves the chip changes nothing.
void FlashMemory::Fill(size_t address, std::span<const uint8_t> data)
{
    if (!InRange(address, data.size()))
        return;
    EachPiece(address, data.size(),
              [&](size_t page, size_t offset, size_t from, size_t n)
              { std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), n, Cells(page) + offset); });
}

} // namespace zpSim
