#pragma once
// A simulated NOR flash: erased bytes read 0xFF, programming can only clear bits (the new byte is
// the old one ANDed with what is written), a sector erase sets a sector back to 0xFF, and the chip
// stays busy for a number of status polls after each erase. While busy it refuses every program and
// erase. It knows nothing of the requests that reach it; the board's firmware decides those.

#include <cstddef>
#include <cstdint>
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

    size_t Size() const { return m_bytes.size(); }
    size_t SectorSize() const { return m_sectorSize; }

    // False (nothing changes) when the sector does not exist or the chip is busy.
    bool EraseSector(size_t sector);
    // False (nothing changes) when the range leaves the chip or the chip is busy.
    bool Program(size_t address, std::span<const uint8_t> data);
    // False when the range leaves the chip.
    bool Read(size_t address, std::span<uint8_t> out) const;

    // One status poll: true while an erase is still running (each poll brings its end closer).
    bool PollBusy();
    bool IsBusy() const { return m_busyPolls > 0; }
    // Busy as after an erase, for an internal write of the chip's owner (its own records).
    void StartBusy() { m_busyPolls = m_pollsPerErase; }
    // How many polls each erase stays busy for; a negative count: it never finishes.
    void SetBusyPolls(int polls) { m_pollsPerErase = polls; }

    // What tests look at and steer: the raw contents and the number of erases done.
    std::span<const uint8_t> Bytes() const { return m_bytes; }
    void Fill(size_t address, std::span<const uint8_t> data);
    size_t EraseCount() const { return m_erases; }
    // A worn cell: programming leaves the byte at this address as it was.
    void SetWornByte(std::optional<size_t> address) { m_worn = address; }

private:
    bool InRange(size_t address, size_t length) const
    {
        return address <= m_bytes.size() && length <= m_bytes.size() - address;
    }

    std::vector<uint8_t> m_bytes;
    size_t m_sectorSize;
    int m_pollsPerErase = kDefaultBusyPolls;
    int m_busyPolls = 0;
    size_t m_erases = 0;
    std::optional<size_t> m_worn;
};

} // namespace zpSim
