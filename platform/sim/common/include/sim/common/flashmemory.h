#pragma once
// A simulated NOR flash: erased bytes read 0xFF, programming can only clear bits (the new byte is
// the old one ANDed with what is written), a sector erase sets a sector back to 0xFF, and the chip
// stays busy for a number of status polls after each erase. While busy it refuses every program and
// erase. It knows nothing of the requests that reach it; the board's firmware decides those.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace zpSim
{

class FlashMemory
{
public:
    static constexpr int kDefaultBusyPolls = 3;

    FlashMemory(size_t size, size_t sectorSize);

    size_t Size() const { return m_size; }
    size_t SectorSize() const { return m_sectorSize; }

    // False (nothing changes) when the sector does not exist or the chip is busy.
    bool EraseSector(size_t sector);
    // False (nothing changes) when the range leaves the chip or the chip is busy.
    bool Program(size_t address, std::span<const uint8_t> data);
    // False when the range leaves the chip.
    bool Read(size_t address, std::span<uint8_t> out) const;

    // One status poll: true while an erase is still running (each poll brings its end closer).
    bool PollBusy();
    bool IsBusy() const { return m_busyPolls != 0; }
    // Busy as after an erase, for an internal write of the chip's owner (its own records).
    void StartBusy() { m_busyPolls = m_pollsPerErase; }
    // How many polls each erase stays busy for; a negative count: it never finishes.
    void SetBusyPolls(int polls) { m_pollsPerErase = polls; }
    // Ends a running erase at once, as the time it takes having passed (a chip that stays busy for
    // good stays busy).
    void FinishErase()
    {
        if (m_busyPolls > 0)
            m_busyPolls = 0;
    }
    // Busy from now on, for good: every poll says busy and every program and erase is refused.
    void StayBusy() { m_pollsPerErase = m_busyPolls = -1; }

    // What tests look at and steer: the raw contents and the number of erases done.
    // The span stays valid until the next change of the contents.
    std::span<const uint8_t> Bytes() const;
    void Fill(size_t address, std::span<const uint8_t> data);
    size_t EraseCount() const { return m_erases; }
    // A worn cell: programming leaves the byte at this address as it was.
    void SetWornByte(std::optional<size_t> address) { m_worn = address; }

private:
    // The unit of storage: a page is given memory when it is first written.
    static constexpr size_t kStoragePage = 256;
    using Page = std::array<uint8_t, kStoragePage>;

    bool InRange(size_t address, size_t length) const
    {
        return address <= m_size && length <= m_size - address;
    }
    // The page's bytes, made real (all 0xFF) when it was never written since its last erase.
    uint8_t* Cells(size_t page);
    // Calls `part(page, offset in it, offset in the range, length)` for each piece of a range.
    template <class Part> static void EachPiece(size_t address, size_t length, Part part);

    size_t m_size;
    size_t m_sectorSize;
    // Only pages that hold data take memory (a missing one reads 0xFF), so that a board's 16 MiB
    // flash costs nothing until it is written, and a written byte costs a page, not a sector.
    std::map<size_t, Page> m_pages;
    mutable std::vector<uint8_t> m_image; // Bytes(), built when asked for
    mutable bool m_imageCurrent = false;
    int m_pollsPerErase = kDefaultBusyPolls;
    int m_busyPolls = 0;
    size_t m_erases = 0;
    std::optional<size_t> m_worn;
};

} // namespace zpSim
