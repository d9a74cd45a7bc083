// The controller's own firmware: boot images into its RAM, the boot loader and flash data regions,
// the factory and running firmware in the boot flash, the boot choice and the firmware
// configuration records. The bare controller, its boot loader and the programmer firmware answer
// other requests than a board, so each operation branches on which of them it talks to.
#include "zpCUsb3Tavrel.h"

#include "WinUsbConnection.h"
#include "platform/clock.h"
#include "zpFileBytes.h"
#include "zpProductTables.h"
#include "zpUsb3Wire.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace zpUsb3;

namespace
{

// Requests of the bare controller and its boot loader.
constexpr uint8_t REQ_CONTROLLER_RAM = 0xA0;
// Requests of the programmer firmware (the board requests with these numbers mean other things).
constexpr uint8_t REQ_PROGRAMMER_BOOT_LOADER = 0xBA;
// On a board 0xC2 reads the wire-ins, 0xC3 writes wires and 0xC4 reads triggers, so these three
// must go out only after IsProgrammer() has said yes.
constexpr uint8_t REQ_PROGRAMMER_WRITE = 0xC2;
constexpr uint8_t REQ_PROGRAMMER_READ_PAGE = 0xC3;
constexpr uint8_t REQ_PROGRAMMER_ERASE = 0xC4;

constexpr uint32_t kFactoryPage = 2048; // byte 0x80000 of the boot flash
constexpr uint32_t kRunningPage = 3072; // byte 0xC0000
// Each firmware has the 256 KiB up to the next one, or up to the end of the 1 MiB boot flash.
constexpr uint32_t kFirmwareRegionSize = 0x40000;
// Offsets in flash regions 1, 4 and 5 travel as a 16-bit index.
constexpr uint32_t kFlashRegionSize = 0x10000;
// One sector is 256 pages of 256 bytes, which is why page numbers divide by 256 to give sector
// numbers.
constexpr uint32_t kSectorSize = 65536;
constexpr uint32_t kPageSize = 256;
constexpr uint32_t kRamChunk = 4096;
// Both region chunk sizes are multiples of 16, so a length rounded up to 16 never exceeds the
// chunk buffer.
constexpr uint32_t kBoardRegionChunk = 32;
constexpr uint32_t kProgrammerRegionChunk = 64;
constexpr size_t kConfigPageSize = 4096;
// Counted in 256-byte pages, so the record starts at byte 0x1000 and its 4096 bytes end where page
// 32 begins.
constexpr uint16_t kBootRecordPage = 16;
constexpr uint32_t kBootRecordMarker = 0xC0E7BF09;
constexpr uint16_t kEraseSector = 2;
// 40 polls 25 ms apart give a flash operation at least one second before Timeout.
constexpr int kBootFlashPolls = 40;
constexpr uint32_t kBootFlashPollMs = 25;
// 100 polls 25 ms apart: at least 2.5 seconds for each sector.
constexpr int kProgrammerPolls = 100;
constexpr uint32_t kProgrammerPollMs = 25;
constexpr size_t kTextField = 128;

// Progress is a percentage out of 100; a null callback is simply skipped.
void Report(zpCTavrelTypes::ProgressCallback progress, void* context, uint64_t percent)
{
    if (progress)
        progress(100, static_cast<int32_t>(percent), context);
}

// Control transfers to the flash are sent in multiples of 16 bytes: 1 becomes 16, 16 stays 16, 17
// becomes 32 and 0 stays 0. Callers that send data must have a buffer that covers the rounded
// length.
uint32_t RoundUpTo16(uint32_t length)
{
    return (length + 15) / 16 * 16;
}

bool AllBytes(const uint8_t* data, size_t length, uint8_t value)
{
    return std::all_of(data, data + length, [value](uint8_t b) { return b == value; });
}

// Value of the 0xBC requests for flash regions 1, 4 and 5.
uint16_t RegionValue(int32_t region)
{
    // Anything but 1 and 4 maps to 2, so the region must have been checked before this is called.
    return region == 1 ? 0 : (region == 4 ? 1 : 2);
}

bool IsFlashRegion(int32_t region)
{
    return region == 1 || region == 4 || region == 5;
}

// The boot image's sections, checked against the image before anything is sent: bytes 0 and 1
// "CY", two control bytes, then (length in words, load address, data) up to a section of length 0
// whose address is the entry point, followed by the checksum word.
bool BootImageIsWhole(const uint8_t* data, uint32_t length)
{
    // The position and word count are 64-bit so that a huge length field cannot wrap around and
    // pass the checks. The smallest whole image has 16 bytes: 4 of header, 8 for the end section
    // and 4 for the checksum. Bytes after the checksum are allowed.
    uint64_t at = 4;
    while (true)
    {
        if (length < at + 8)
            return false;
        const uint64_t words = zpGetLE32(data + at);
        at += 8;
        if (words == 0)
            return length >= at + 4;
        // The position is never beyond the length here, since the 8 header bytes were just
        // checked, so the subtraction cannot go below zero.
        if (length - at < words * 4)
            return false;
        at += words * 4;
    }
}

} // namespace

// Writes the fields at fixed offsets, independent of how the compiler lays out the structure. The
// offsets leave 64 bytes for the device ID (12 to 75) and 128 each for the product and
// manufacturer texts; bytes not written stay zero.
std::array<uint8_t, FWCfg::WireSize> zpEncodeFWCfg(const FWCfg& cfg)
{
    std::array<uint8_t, FWCfg::WireSize> bytes{};
    zpPutLE32(bytes.data(), cfg.Marker);
    zpPutLE16(bytes.data() + 4, cfg.VID);
    zpPutLE16(bytes.data() + 6, cfg.PID);
    zpPutLE32(bytes.data() + 8, cfg.DeviceIDNumber);
    std::memcpy(bytes.data() + 12, cfg.DeviceID, sizeof cfg.DeviceID);
    std::memcpy(bytes.data() + 76, cfg.Product, sizeof cfg.Product);
    std::memcpy(bytes.data() + 204, cfg.Manufacturer, sizeof cfg.Manufacturer);
    std::memcpy(bytes.data() + 332, cfg.Firmware, sizeof cfg.Firmware);
    return bytes;
}

// The boot loader counts as a bare controller: both take images into RAM and are refused the flash
// operations.
bool zpCUsb3Tavrel::IsBareController() const
{
    return m_baseProduct == ZP_PRODUCT_BARE_FX3 || m_baseProduct == ZP_PRODUCT_FX3_BOOTLOADER;
}

bool zpCUsb3Tavrel::IsProgrammer() const
{
    return m_baseProduct == ZP_PRODUCT_FX3_PROGRAMMER;
}

// Gives 256 KiB for the two firmware regions, 64 KiB for regions 1, 4 and 5, and 0 for the rest,
// including region 0, whose image goes to RAM.
uint32_t zpCUsb3Tavrel::RegionCapacity(int32_t region)
{
    if (region == 2 || region == 3)
        return kFirmwareRegionSize;
    return IsFlashRegion(region) ? kFlashRegionSize : 0;
}

int32_t zpCUsb3Tavrel::ProgramFirmwareFile(const std::string& path, int32_t region, ProgressCallback progress,
                                           void* context)
{
    if (!IsOpen())
        return DeviceNotOpen;
    const std::optional<std::vector<uint8_t>> data = zpReadWholeFile(path);
    if (!data)
        return FileError;
    return ProgramRegion(data->data(), static_cast<uint32_t>(data->size()), region, progress, context);
}

// Region 0 loads a boot image into RAM, 2 and 3 write the factory and running firmware, and 1, 4
// and 5 write a data region that is then read back and compared. A null pointer is accepted only
// with length zero. For the data regions the progress runs up twice, once for writing and once for
// reading back.
int32_t zpCUsb3Tavrel::ProgramRegion(const uint8_t* data, uint32_t length, int32_t region,
                                     ProgressCallback progress, void* context)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (region < 0 || region > 5)
        return UnsupportedFeature;
    if (data == nullptr && length != 0)
        return InvalidParameter;
    if (region == 0)
        return LoadBootImage(data, length);
    if (region == 2 || region == 3)
    {
        if (IsBareController())
            return UnsupportedFeature;
        // An image longer than its region would run into the next firmware or past the flash.
        if (length > kFirmwareRegionSize)
            return InvalidParameter;
        const uint32_t page = region == 2 ? kFactoryPage : kRunningPage;
        return IsProgrammer() ? ProgramProgrammerFlash(data, length, page, progress, context)
                              : ProgramBootFlash(data, length, page, progress, context);
    }
    if (const int32_t written = WriteFlashRegion(data, length, region, progress, context); written != NoError)
        return written;
    std::vector<uint8_t> back(length, 0);
    const int32_t read = ReadRegion(back.data(), length, region, progress, context);
    // The write has already succeeded, so a board without region support has returned by now and
    // only the programmer gets here.
    if (read == UnsupportedFeature)
        return NoError; // the programmer cannot read its regions back
    if (read != NoError)
        return read;
    // An empty image has nothing to compare, and its pointers may be null, so memcmp is not
    // called.
    return length == 0 || std::memcmp(back.data(), data, length) == 0 ? NoError : TransferError;
}

// Walks the image twice: BootImageIsWhole first proves that the sections fit, so the loop below
// can read lengths and data without bounds checks of its own. Each piece is written to RAM and
// read back before the next one goes out.
int32_t zpCUsb3Tavrel::LoadBootImage(const uint8_t* data, uint32_t length)
{
    if (!IsBareController())
        return UnsupportedFeature;
    if (length < 2 || data[0] != 0x43 || data[1] != 0x59 || !BootImageIsWhole(data, length))
        return Failed;
    // The sum of the data words modulo 2^32; section lengths and addresses are not counted. The
    // words 0xFFFFFFFF and 3 add up to 2.
    uint32_t checksum = 0;
    std::vector<uint8_t> back(kRamChunk);
    size_t at = 4;
    while (true)
    {
        const uint32_t words = zpGetLE32(data + at);
        uint32_t address = zpGetLE32(data + at + 4);
        at += 8;
        if (words == 0)
        {
            // The checksum is known only once the sections are in RAM. On a mismatch the image
            // stays loaded but the program is not started.
            if (zpGetLE32(data + at) != checksum)
                return Failed;
            // The program starts at once; the controller leaves the bus to come back as it.
            Connection().ControlOut(REQ_CONTROLLER_RAM, address & 0xFFFF, address >> 16, 0, nullptr);
            return NoError;
        }
        const uint32_t bytes = words * 4;
        for (uint32_t i = 0; i < words; ++i)
            checksum += zpGetLE32(data + at + 4 * i);
        // A section of 10000 bytes goes out as 4096, 4096 and 1808. The address is split over the
        // request fields: 0x40003000 gives value 0x3000 and index 0x4000.
        for (uint32_t done = 0; done < bytes;)
        {
            const auto chunk = static_cast<uint16_t>(std::min(kRamChunk, bytes - done));
            const uint8_t* piece = data + at + done;
            const auto value = static_cast<uint16_t>(address & 0xFFFF);
            const auto index = static_cast<uint16_t>(address >> 16);
            if (Connection().ControlOut(REQ_CONTROLLER_RAM, value, index, chunk, piece) != USB_OK ||
                Connection().ControlIn(REQ_CONTROLLER_RAM, value, index, chunk, back.data()) != USB_OK ||
                std::memcmp(back.data(), piece, chunk) != 0)
                return Failed;
            address += chunk;
            done += chunk;
        }
        at += bytes;
    }
}

// Erases the region, writes the pages and then compares them in a second pass. The four sectors
// are erased whatever the length, so no remains of a longer earlier image stay behind. An empty
// image therefore leaves the region erased and returns NoError; the loops that divide by the
// length are not entered.
int32_t zpCUsb3Tavrel::ProgramBootFlash(const uint8_t* data, uint32_t length, uint32_t startPage,
                                        ProgressCallback progress, void* context)
{
    Report(progress, context, 1);
    Report(progress, context, 5);
    // The four sectors of the target firmware's own region.
    const uint32_t firstByte = startPage * kPageSize;
    for (uint32_t k = 1; k <= kFirmwareRegionSize / kSectorSize; ++k)
    {
        // The index is the byte address in units of 256, that is, a page number. The factory
        // region gives 2048, 2304, 2560 and 2816.
        const auto index = static_cast<uint16_t>((firstByte + (k - 1) * kSectorSize) >> 8);
        if (Connection().ControlOut(REQ_BOOT_FLASH_ERASE, kEraseSector, index, 0, nullptr) != USB_OK)
            return Failed;
        if (const int32_t idle = WaitBootFlash(); idle != NoError)
            return idle;
        // Erasing ends at 41 percent, writing runs from 50 to 75 and comparing from 75 to 95.
        Report(progress, context, 5 + 9 * k);
    }
    std::array<uint8_t, kPageSize> page{};
    for (uint32_t done = 0, index = startPage; done < length; done += kPageSize, ++index)
    {
        const uint32_t chunk = std::min(kPageSize, length - done);
        // The page is cleared first so that a short last page carries zeros and not bytes of the
        // page before. A 300-byte image sends 256 bytes, then 44 data bytes padded to 48.
        page.fill(0);
        std::memcpy(page.data(), data + done, chunk);
        if (Connection().ControlOut(REQ_BOOT_FLASH_WRITE, 0, static_cast<uint16_t>(index),
                                    static_cast<uint16_t>(RoundUpTo16(chunk)), page.data()) != USB_OK)
            return Failed;
        Report(progress, context, 50 + 25 * uint64_t{done + chunk} / length);
    }
    for (uint32_t done = 0, index = startPage; done < length; done += kPageSize, ++index)
    {
        const uint32_t chunk = std::min(kPageSize, length - done);
        // A full page is read but only the image's own bytes are compared; in the 300-byte
        // example, 44 of the second page.
        if (Connection().ControlIn(REQ_BOOT_FLASH_READ, 0, static_cast<uint16_t>(index), kPageSize,
                                   page.data()) != USB_OK ||
            std::memcmp(page.data(), data + done, chunk) != 0)
            return Failed;
        Report(progress, context, 75 + 20 * uint64_t{done + chunk} / length);
    }
    Report(progress, context, 100);
    return NoError;
}

// The busy byte is asked for with the IN form of the erase request. Waiting comes before the first
// question, so even a finished operation costs 25 ms. SetFirmwareConfiguration uses the same wait
// after storing a text.
int32_t zpCUsb3Tavrel::WaitBootFlash()
{
    for (int round = 0; round < kBootFlashPolls; ++round)
    {
        zpPlatform::SleepMilliseconds(kBootFlashPollMs);
        uint8_t busy = 0;
        if (Connection().ControlIn(REQ_BOOT_FLASH_ERASE, 0, 0, 1, &busy) != USB_OK)
            return Failed;
        if (busy == 0)
            return NoError;
    }
    return Timeout;
}

// The programmer's way of writing the boot flash: it erases by sector number, and only as many
// sectors as the image needs. Pages are not compared here, so NoError means that the transfers and
// erase waits succeeded.
int32_t zpCUsb3Tavrel::ProgramProgrammerFlash(const uint8_t* data, uint32_t length, uint32_t startPage,
                                              ProgressCallback progress, void* context)
{
    Report(progress, context, 1);
    // Page 2048 is sector 8 and page 3072 is sector 12.
    const uint32_t firstSector = startPage / 256;
    // Rounds up: 65536 bytes need one sector, 65537 need two. Zero is handled apart because length
    // - 1 would wrap around.
    const uint32_t sectors = length == 0 ? 0 : (length - 1) / kSectorSize + 1;
    for (uint32_t k = 1; k <= sectors; ++k)
    {
        const auto sector = static_cast<uint16_t>(firstSector + k - 1);
        if (Connection().ControlOut(REQ_PROGRAMMER_ERASE, 1, sector, 0, nullptr) != USB_OK)
            return Failed;
        if (const int32_t idle = WaitProgrammerFlash(); idle != NoError)
            return idle;
        Report(progress, context, 50 * k / sectors);
    }
    std::array<uint8_t, kPageSize> page{};
    for (uint32_t done = 0, index = startPage; done < length; done += kPageSize, ++index)
    {
        const uint32_t chunk = std::min(kPageSize, length - done);
        page.fill(0);
        std::memcpy(page.data(), data + done, chunk);
        if (Connection().ControlOut(REQ_PROGRAMMER_WRITE, 0, static_cast<uint16_t>(index),
                                    static_cast<uint16_t>(RoundUpTo16(chunk)), page.data()) != USB_OK)
            return Failed;
        Report(progress, context, 50 + 50 * uint64_t{done + chunk} / length);
    }
    return NoError;
}

int32_t zpCUsb3Tavrel::WaitProgrammerFlash()
{
    for (int round = 0; round < kProgrammerPolls; ++round)
    {
        zpPlatform::SleepMilliseconds(kProgrammerPollMs);
        uint8_t busy = 0;
        if (Connection().ControlIn(REQ_PROGRAMMER_ERASE, 0, 0, 1, &busy) != USB_OK)
            return Failed;
        if (busy == 0)
            return NoError;
    }
    return Timeout;
}

// The programmer takes only region 1, by its own request and in 64-byte chunks; a board needs
// firmware that supports regions and gets 32-byte chunks. Nothing is verified here, since
// ProgramRegion reads the data back.
int32_t zpCUsb3Tavrel::WriteFlashRegion(const uint8_t* data, uint32_t length, int32_t region,
                                        ProgressCallback progress, void* context)
{
    if (IsBareController() || (IsProgrammer() && region != 1) ||
        (!IsProgrammer() && !m_usbInfo.firmwareRegionsSupported))
        return UnsupportedFeature;
    // Offsets travel as a 16-bit index: a longer image would wrap onto the region's start.
    if (length > kFlashRegionSize)
        return InvalidParameter;
    const uint8_t request = IsProgrammer() ? REQ_PROGRAMMER_BOOT_LOADER : REQ_REGION;
    const uint16_t value = IsProgrammer() ? 0 : RegionValue(region);
    const uint32_t maxChunk = IsProgrammer() ? kProgrammerRegionChunk : kBoardRegionChunk;
    Report(progress, context, 1);
    std::array<uint8_t, kProgrammerRegionChunk> chunkBytes{};
    for (uint32_t done = 0; done < length;)
    {
        // For 40 bytes on a board, 32 are sent at offset 0 and the last 8, padded with zeros to
        // 16, at offset 32. Even a full 64 KiB region ends with an offset below 65536, so the cast
        // to 16 bits loses nothing.
        const uint32_t chunk = std::min(maxChunk, length - done);
        chunkBytes.fill(0);
        std::memcpy(chunkBytes.data(), data + done, chunk);
        if (Connection().ControlOut(request, value, static_cast<uint16_t>(done),
                                    static_cast<uint16_t>(RoundUpTo16(chunk)), chunkBytes.data()) != USB_OK)
            return Failed;
        done += chunk;
        Report(progress, context, 100 * uint64_t{done} / length);
    }
    return NoError;
}

// Only boards whose firmware supports regions can be read. If a transfer fails, the buffer keeps
// the chunks already received.
int32_t zpCUsb3Tavrel::ReadRegion(uint8_t* buffer, uint32_t length, int32_t region, ProgressCallback progress,
                                  void* context)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (!IsFlashRegion(region) || IsBareController() || IsProgrammer() || !m_usbInfo.firmwareRegionsSupported)
        return UnsupportedFeature;
    if (length > kFlashRegionSize || (buffer == nullptr && length != 0))
        return InvalidParameter;
    Report(progress, context, 1);
    std::array<uint8_t, kBoardRegionChunk> chunkBytes{};
    for (uint32_t done = 0; done < length;)
    {
        const uint32_t chunk = std::min(kBoardRegionChunk, length - done);
        if (Connection().ControlIn(REQ_REGION, RegionValue(region), static_cast<uint16_t>(done),
                                   static_cast<uint16_t>(RoundUpTo16(chunk)), chunkBytes.data()) != USB_OK)
            return Failed;
        // The device may deliver up to 15 bytes more than asked for because of the rounding;
        // copying only the chunk keeps them out of the caller's buffer.
        std::memcpy(buffer + done, chunkBytes.data(), chunk);
        done += chunk;
        Report(progress, context, 100 * uint64_t{done} / length);
    }
    return NoError;
}

int32_t zpCUsb3Tavrel::GetBootFirmware(uint32_t& firmware)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (IsBareController() || IsProgrammer())
        return UnsupportedFeature;
    uint8_t choice = 0;
    if (Connection().ControlIn(REQ_FIRMWARE_CONFIG, 0, 0, 1, &choice) != USB_OK)
        return Failed;
    firmware = choice;
    return NoError;
}

// Writes one 4096-byte record and reads it back; any differing byte, padding included, counts as
// Failed. The callers check beforehand that the place is still unwritten.
int32_t zpCUsb3Tavrel::WriteProgrammerPage(uint16_t page, const std::array<uint8_t, kConfigPageSize>& bytes)
{
    std::array<uint8_t, kConfigPageSize> back{};
    if (Connection().ControlOut(REQ_PROGRAMMER_WRITE, 0, page, kConfigPageSize, bytes.data()) != USB_OK ||
        Connection().ControlIn(REQ_PROGRAMMER_READ_PAGE, 0, page, kConfigPageSize, back.data()) != USB_OK)
        return Failed;
    return back == bytes ? NoError : Failed;
}

// The programmer stores the choice as a record in flash, with the marker in bytes 0 to 3, the
// firmware number in 4 to 7 and zeros after that. A board takes a single byte instead.
int32_t zpCUsb3Tavrel::SetBootFirmware(const BootFirmwareChoice& choice)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (IsBareController())
        return UnsupportedFeature;
    if (IsProgrammer())
    {
        std::array<uint8_t, kConfigPageSize> page{};
        if (Connection().ControlIn(REQ_PROGRAMMER_READ_PAGE, 0, kBootRecordPage, kConfigPageSize,
                                   page.data()) != USB_OK ||
            !AllBytes(page.data(), page.size(), 0xFF))
            return Failed; // a written page is never written over
        page.fill(0);
        zpPutLE32(page.data(), kBootRecordMarker);
        zpPutLE32(page.data() + 4, choice.firmware);
        return WriteProgrammerPage(kBootRecordPage, page);
    }
    // Checked before the cast to one byte, since 256 would otherwise turn into choice 0.
    if (choice.firmware > 1)
        return UnsupportedFeature;
    const auto firmware = static_cast<uint8_t>(choice.firmware);
    if (Connection().ControlOut(REQ_FIRMWARE_CONFIG, 0, 0, 1, &firmware) != USB_OK)
        return Failed;
    zpPlatform::SleepMilliseconds(1);
    return NoError;
}

// Index 1 delivers the vendor and product identifiers, indexes 2 to 4 the texts. The configuration
// is cleared first, so fields the board does not report keep their defaults, and a failure part
// way leaves it partly filled.
int32_t zpCUsb3Tavrel::GetFirmwareConfiguration(int32_t firmware, FWCfg& cfg)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (IsBareController() || IsProgrammer() || firmware < 0 || firmware > 1)
        return UnsupportedFeature;
    cfg = FWCfg{};
    const auto value = static_cast<uint16_t>(firmware);
    std::array<uint8_t, 4> identity{};
    if (Connection().ControlIn(REQ_FIRMWARE_CONFIG, value, 1, identity.size(), identity.data()) != USB_OK)
        return Failed;
    cfg.VID = zpGetLE16(identity.data());
    cfg.PID = zpGetLE16(identity.data() + 2);
    char* texts[] = {cfg.Product, cfg.Manufacturer, cfg.Firmware};
    // Index 2 fills Product, 3 Manufacturer and 4 Firmware. The 128 bytes go straight into the
    // structure, so kTextField must not exceed the size of those fields.
    for (uint16_t index = 2; index <= 4; ++index)
        if (Connection().ControlIn(REQ_FIRMWARE_CONFIG, value, index, kTextField,
                                   reinterpret_cast<uint8_t*>(texts[index - 2])) != USB_OK)
            return Failed;
    return NoError;
}

int32_t zpCUsb3Tavrel::SetFirmwareConfiguration(int32_t firmware, const FWCfg& cfg)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (IsBareController())
        return UnsupportedFeature;
    if (IsProgrammer())
    {
        if (firmware < 0 || firmware > 1)
            return Failed;
        // Pages of 256 bytes: the records start at bytes 0x2000 and 0x3000, so a 4096-byte record
        // at page 32 ends before page 48.
        const uint16_t pageNumber = firmware == 0 ? 32 : 48;
        std::array<uint8_t, kConfigPageSize> page{};
        if (Connection().ControlIn(REQ_PROGRAMMER_READ_PAGE, 0, pageNumber, kConfigPageSize, page.data()) !=
                USB_OK ||
            !AllBytes(page.data(), 256, 0xFF))
            return Failed; // a written page is never written over
        page.fill(0);
        const std::array<uint8_t, FWCfg::WireSize> record = zpEncodeFWCfg(cfg);
        std::copy(record.begin(), record.end(), page.begin());
        return WriteProgrammerPage(pageNumber, page);
    }
    // Boards take only the running firmware's texts; their identity stays as it is.
    if (firmware != 1)
        return UnsupportedFeature;
    const char* texts[] = {cfg.Product, cfg.Manufacturer, cfg.Firmware};
    for (uint16_t index = 2; index <= 4; ++index)
    {
        if (Connection().ControlOut(REQ_FIRMWARE_CONFIG, 0, index, kTextField,
                                    reinterpret_cast<const uint8_t*>(texts[index - 2])) != USB_OK)
            return Failed;
        // The firmware must finish storing one text before it gets the next. If this fails, the
        // texts already sent stay changed.
        if (const int32_t idle = WaitBootFlash(); idle != NoError)
            return idle;
    }
    return NoError;
}
