// The system flash of the USB 3.0 boards: erase a sector, write and read whole pages, only ever
// inside the user sectors of the device's flash layout.
#include "zpCUsb3TavrelBase.h"

#include "WinUsbConnection.h"
#include "platform/clock.h"
#include "zpUsb3Wire.h"

#include <algorithm>

using namespace zpUsb3;

namespace
{

constexpr uint16_t kEraseSector = 2;
constexpr int kErasePolls = 100;
constexpr uint32_t kErasePollMs = 50;
constexpr uint32_t kMaxChunk = 4096;
constexpr uint64_t kMaxPage = 0xFFFF; // page numbers travel as a 16-bit index

} // namespace

int32_t zpCUsb3TavrelBase::CheckFlashRange(uint64_t address, uint64_t length) const
{
    const zpTFlashLayout& layout = m_deviceInfo.flashSystem;
    // A device without a system flash (a bare controller) has nothing to touch.
    if (layout.sectorSize == 0 || layout.pageSize == 0 || layout.sectorCount == 0)
        return UnsupportedFeature;
    const uint64_t maxSector = std::min<uint64_t>(layout.maxUserSector, layout.sectorCount - 1);
    // The whole run, not only its first byte, must lie in the user sectors: a run that starts there
    // could otherwise go on past them, and a 16-bit page number wrap onto the first sectors.
    const uint64_t last = address + (length == 0 ? 0 : length - 1);
    const uint64_t firstSector = address / layout.sectorSize;
    const uint64_t lastSector = last / layout.sectorSize;
    if (firstSector < layout.minUserSector || lastSector > maxSector || last / layout.pageSize > kMaxPage)
        return InvalidParameter;
    return NoError;
}

int32_t zpCUsb3TavrelBase::FlashEraseSector(uint32_t address)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (const int32_t range = CheckFlashRange(address, 1); range != NoError)
        return range;
    const zpTFlashLayout& layout = m_deviceInfo.flashSystem;
    const uint32_t page = address / layout.sectorSize * layout.sectorSize / layout.pageSize;
    if (Connection().ControlOut(REQ_FLASH_ERASE, kEraseSector, static_cast<uint16_t>(page), 0, nullptr) !=
        USB_OK)
        return FlashTransferFailed();
    for (int round = 0; round < kErasePolls; ++round)
    {
        zpPlatform::SleepMilliseconds(kErasePollMs);
        uint8_t busy = 0;
        if (Connection().ControlIn(REQ_FLASH_ERASE, 0, 0, 1, &busy) != USB_OK)
            return FlashTransferFailed();
        if (busy == 0)
            return NoError;
    }
    return Timeout;
}

int32_t zpCUsb3TavrelBase::FlashWrite(uint32_t address, uint32_t length, const uint8_t* data)
{
    return FlashPages(address, length, data, nullptr);
}

int32_t zpCUsb3TavrelBase::FlashRead(uint32_t address, uint32_t length, uint8_t* data)
{
    return FlashPages(address, length, nullptr, data);
}

int32_t zpCUsb3TavrelBase::FlashPages(uint32_t address, uint32_t length, const uint8_t* out, uint8_t* in)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (const int32_t range = CheckFlashRange(address, length); range != NoError)
        return range;
    const zpTFlashLayout& layout = m_deviceInfo.flashSystem;
    if (address % layout.pageSize != 0 || length % layout.pageSize != 0)
        return InvalidParameter;
    uint32_t page = address / layout.pageSize;
    for (uint32_t done = 0; done < length;)
    {
        const auto chunk = static_cast<uint16_t>(std::min(kMaxChunk, length - done));
        const auto index = static_cast<uint16_t>(page);
        const int32_t result = in ? Connection().ControlIn(REQ_FLASH_READ, 0, index, chunk, in + done)
                                  : Connection().ControlOut(REQ_FLASH_WRITE, 0, index, chunk, out + done);
        if (result != USB_OK)
            return FlashTransferFailed();
        page += chunk / layout.pageSize;
        done += chunk;
    }
    return NoError;
}

int32_t zpCUsb3TavrelBase::FlashTransferFailed()
{
    ResetHostInterfaceState();
    return Failed;
}
