#pragma once
// The FPGA configuration flash of a simulated board and the flash-loader design that drives it.
// The host cannot reach this flash: a bitstream marked as the flash loader is configured into the
// FPGA, and that design moves the flash through ordinary endpoints:
//   wire-in 0x00     erase: first sector; write: first page (low 16 bits)
//   wire-in 0x01     erase: number of sectors; write: pages in the block minus 1 (low 16 bits)
//   trigger-in 0x40  bit 3 start erasing, bit 5 write the block, bit 6 set the quad-enable bit
//   trigger-out 0x60 bit 0 the erase or write has finished
//   wire-out 0x20    during an erase: sectors still to erase; 0xFFFF once it finished
//   pipe-in 0x80     the data of the next write
// The chip belongs to the board and keeps its contents when the FPGA is reconfigured. Timings
// read the platform clock, so a virtual clock runs erases and writes without waiting.

#include "sim/common/flashmemory.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zpSim
{

class FpgaFlash
{
public:
    static constexpr size_t kSectorSize = 65536;
    static constexpr size_t kPageSize = 256;

    // A chip of `size` bytes (a whole number of sectors); 0: the board has none.
    explicit FpgaFlash(size_t size);

    size_t Size() const { return m_size; }
    bool Present() const { return m_size != 0; }

    // How long each sector takes to erase (none: the erase never moves on) and each write.
    void SetEraseMsPerSector(std::optional<uint32_t> ms) { m_eraseMsPerSector = ms; }
    void SetWriteMs(uint32_t ms) { m_writeMs = ms; }
    // A loader whose erase finishes without raising the done trigger (only wire-out 0xFFFF).
    void SetSignalEraseDone(bool signal) { m_signalEraseDone = signal; }

    // The flash loader's side, called by the design.
    void StartErase(uint32_t firstSector, uint32_t count);
    // Programs `pages` pages at `page` from the data the pipe delivered; false when too little came.
    bool StartWrite(uint32_t page, uint32_t pages, std::vector<uint8_t>& pipeData);
    void SetQuadEnable() { m_quadEnabled = true; }
    // Wire-out 0x20 and trigger-out 0x60 bit 0 as the host reads them now.
    uint32_t EraseStatusWord();
    bool TakeDone();

    // What tests look at.
    const FlashMemory& Memory();
    bool QuadEnabled() const { return m_quadEnabled; }
    size_t ErasedSectorCount() const { return m_sectorsErased; }
    size_t WriteCount() const { return m_writes; }
    // Puts bytes in place as if programmed long ago.
    void Fill(size_t address, const std::vector<uint8_t>& data);

private:
    FlashMemory& Chip();
    void Advance();

    size_t m_size;
    FlashMemory m_chip;
    std::optional<uint32_t> m_eraseMsPerSector = 20;
    uint32_t m_writeMs = 0;
    bool m_signalEraseDone = true;
    bool m_quadEnabled = false;

    // The operation in progress.
    bool m_erasing = false;
    uint32_t m_eraseFirst = 0;
    uint32_t m_eraseCount = 0;
    uint32_t m_eraseDone = 0;
    uint64_t m_started = 0;
    bool m_writing = false;
    bool m_done = false;
    bool m_eraseFinished = false;

    size_t m_sectorsErased = 0;
    size_t m_writes = 0;
};

} // namespace zpSim
