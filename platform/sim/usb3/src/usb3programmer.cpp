/*
 * Serves the vendor requests used to program a board: boot loader bytes are written into memory,
 * and flash is erased, polled, programmed and read back by page. A sector erase and its busy poll
 * share one request number and differ only in direction. Requests of the wrong shape, and those
 * the flash refuses, stall.
 */
#include "sim/usb3/usb3programmer.h"

#include <algorithm>

namespace zpSim
{

namespace
{

constexpr uint8_t kBootLoaderWrite = 0xBA;
constexpr uint8_t kFlashWrite = 0xC2;
constexpr uint8_t kConfigPageRead = 0xC3;
constexpr uint8_t kFlashErase = 0xC4;
constexpr size_t kMaxBootLoaderChunk = 64;

bool IsSixteenByteChunk(size_t length, size_t limit)
{
    return length != 0 && length <= limit && length % 16 == 0;
}

} // namespace

UsbOutcome Usb3Programmer::ControlOut(uint8_t request, uint16_t value, uint16_t index,
                                      std::span<const uint8_t> data)
{
    switch (request)
    {
    case kBootLoaderWrite:
        // Here the index is a byte offset, and the chunk has to end within the boot loader memory.
        if (value != 0 || !IsSixteenByteChunk(data.size(), kMaxBootLoaderChunk) ||
            index + data.size() > m_bootLoader.size())
            return UsbOutcome::Stall;
        std::copy(data.begin(), data.end(), m_bootLoader.begin() + index);
        return UsbOutcome::Ok;
    case kFlashErase:
        if (value != 1 || !data.empty())
            return UsbOutcome::Stall;
        // The index is the sector number itself, not the number of its first page.
        return m_flash.EraseSector(index) ? UsbOutcome::Ok : UsbOutcome::Stall;
    case kFlashWrite:
    {
        if (value != 0)
            return UsbOutcome::Stall;
        // The length decides what the index counts. A write of exactly kConfigPageSize bytes is
        // placed in units of that size; other lengths are placed in units of kFlashPageSize. This
        // test must come first.
        if (data.size() == kConfigPageSize)
            return m_flash.Program(size_t{index} * kConfigPageSize, data) ? UsbOutcome::Ok
                                                                          : UsbOutcome::Stall;
        if (!IsSixteenByteChunk(data.size(), kFlashPageSize))
            return UsbOutcome::Stall;
        return m_flash.Program(size_t{index} * kFlashPageSize, data) ? UsbOutcome::Ok : UsbOutcome::Stall;
    }
    default:
        return UsbOutcome::Stall;
    }
}

UsbOutcome Usb3Programmer::ControlIn(uint8_t request, uint16_t value, uint16_t index,
                                     std::span<uint8_t> buffer, size_t& transferred)
{
    switch (request)
    {
    case kFlashErase:
        if (value != 0 || index != 0 || buffer.size() != 1)
            return UsbOutcome::Stall;
        buffer[0] = m_flash.PollBusy() ? 1 : 0;
        transferred = 1;
        return UsbOutcome::Ok;
    case kConfigPageRead:
        if (value != 0 || buffer.size() != kConfigPageSize ||
            !m_flash.Read(size_t{index} * kConfigPageSize, buffer))
            return UsbOutcome::Stall;
        transferred = buffer.size();
        return UsbOutcome::Ok;
    default:
        return UsbOutcome::Stall;
    }
}

} // namespace zpSim
