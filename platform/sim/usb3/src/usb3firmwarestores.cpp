// The controller's memories and stores behind the board's vendor requests: the system flash
// (0xB4 to 0xB6), the boot flash with its firmwares (0xB7 to 0xB9), the firmware configuration
// (0xB3), the sensor block (0xBA), the named settings (0xBB) and the flash data regions (0xBC).
#include "sim/usb3/usb3firmware.h"

#include "sim/common/bytes.h"
#include "sim/usb3/usb3wire.h"

#include <algorithm>

namespace zpSim
{

namespace
{

constexpr uint16_t kEraseValue = 2;
constexpr size_t kMaxFlashChunk = 4096;
constexpr size_t kBootPageChunk = 256;
constexpr size_t kRegionChunk = 32;
constexpr size_t kTextField = 128;
constexpr size_t kSettingsPage = 64;
constexpr uint32_t kEndOfList = 0xFFFFFFFF;
constexpr size_t kIntReply = 8;
// Four bytes of length followed by up to kMaxText bytes of text.
constexpr size_t kTextReply = 260;
constexpr size_t kMaxText = 256;
constexpr uint8_t kCapabilityRegions = 0x10;

// Sent in the low byte of the index, beside the type bits in the high byte. Read and list are
// answered by SettingsIn, the others by SettingsOut.
enum SettingsOperation : uint8_t
{
    kRead = 1,
    kWrite = 2,
    kSave = 3,
    kDelete = 4,
    kList = 5,
};

// A whole number of pages, at least one, at most one request's worth.
bool IsFlashChunk(size_t length)
{
    return length != 0 && length <= kMaxFlashChunk && length % Usb3Firmware::kFlashPageSize == 0;
}

// Boot flash pages and region chunks travel in 16-byte steps.
bool IsSixteenByteChunk(size_t length, size_t limit)
{
    return length != 0 && length <= limit && length % 16 == 0;
}

// Ends a successful read by reporting the full buffer length. It writes nothing to the buffer, so
// callers put their data there first.
UsbOutcome Fill(std::span<uint8_t> buffer, size_t& transferred)
{
    transferred = buffer.size();
    return UsbOutcome::Ok;
}

// Flips the lowest bit of one byte in a reply when the chosen position falls inside it. For a
// buffer of 256 bytes starting at 512, position 600 changes buffer[88], while 768 already belongs
// to the next read. The stored data is not changed.
void FlipIfCovered(std::span<uint8_t> buffer, size_t start, std::optional<size_t> flipAt)
{
    if (flipAt && *flipAt >= start && *flipAt < start + buffer.size())
        buffer[*flipAt - start] ^= 0x01;
}

} // namespace

UsbOutcome Usb3Firmware::SystemFlashOut(uint8_t request, uint16_t value, uint16_t index,
                                        std::span<const uint8_t> data)
{
    // The index counts pages, not bytes; widening it lets the address go beyond 16 bits.
    const size_t address = size_t{index} * kFlashPageSize;
    if (request == Usb3Wire::REQ_FLASH_ERASE)
    {
        // Erase: the index names the first page of a sector.
        if (value != kEraseValue || !data.empty() || address % kFlashSectorSize != 0)
            return UsbOutcome::Stall;
        // The flash has the last word: if it refuses the sector, the host sees a stall just as for
        // a malformed request.
        return m_systemFlash.EraseSector(address / kFlashSectorSize) ? UsbOutcome::Ok : UsbOutcome::Stall;
    }
    if (value != 0 || !IsFlashChunk(data.size()))
        return UsbOutcome::Stall;
    return m_systemFlash.Program(address, data) ? UsbOutcome::Ok : UsbOutcome::Stall;
}

UsbOutcome Usb3Firmware::SystemFlashIn(uint8_t request, uint16_t value, uint16_t index,
                                       std::span<uint8_t> buffer, size_t& transferred)
{
    // Read in this direction, the erase request is the busy poll: one byte, 1 while the flash is
    // busy and 0 after.
    if (request == Usb3Wire::REQ_FLASH_ERASE)
    {
        if (value != 0 || index != 0 || buffer.size() != 1)
            return UsbOutcome::Stall;
        buffer[0] = m_systemFlash.PollBusy() ? 1 : 0;
        return Fill(buffer, transferred);
    }
    // Read stands last in the condition, so a request of the wrong shape never reaches the flash.
    if (value != 0 || !IsFlashChunk(buffer.size()) ||
        !m_systemFlash.Read(size_t{index} * kFlashPageSize, buffer))
        return UsbOutcome::Stall;
    return Fill(buffer, transferred);
}

UsbOutcome Usb3Firmware::BootFlashOut(uint8_t request, uint16_t value, uint16_t index,
                                      std::span<const uint8_t> data)
{
    const size_t address = size_t{index} * kFlashPageSize;
    if (request == Usb3Wire::REQ_BOOT_FLASH_ERASE)
    {
        if (value != kEraseValue || !data.empty() || address % kFlashSectorSize != 0)
            return UsbOutcome::Stall;
        return m_bootFlash.EraseSector(address / kFlashSectorSize) ? UsbOutcome::Ok : UsbOutcome::Stall;
    }
    // Writes may be shorter than a page chunk, in steps of 16 bytes, but the index still counts
    // whole flash pages, so each write starts at the beginning of a page.
    if (value != 0 || !IsSixteenByteChunk(data.size(), kBootPageChunk))
        return UsbOutcome::Stall;
    return m_bootFlash.Program(address, data) ? UsbOutcome::Ok : UsbOutcome::Stall;
}

UsbOutcome Usb3Firmware::BootFlashIn(uint8_t request, uint16_t value, uint16_t index,
                                     std::span<uint8_t> buffer, size_t& transferred)
{
    if (request == Usb3Wire::REQ_BOOT_FLASH_ERASE)
    {
        if (value != 0 || index != 0 || buffer.size() != 1)
            return UsbOutcome::Stall;
        buffer[0] = m_bootFlash.PollBusy() ? 1 : 0;
        return Fill(buffer, transferred);
    }
    // Unlike writes, reads must ask for exactly 256 bytes.
    if (value != 0 || buffer.size() != kBootPageChunk ||
        !m_bootFlash.Read(size_t{index} * kFlashPageSize, buffer))
        return UsbOutcome::Stall;
    // Applied to the reply after the flash has been read, so the flash contents stay intact.
    FlipIfCovered(buffer, size_t{index} * kFlashPageSize, m_flipBootFlashAt);
    return Fill(buffer, transferred);
}

// Index 0 stores the boot choice, 0 or 1; indexes 2 to 4 replace one text. Index 1, the vendor and
// product IDs, can be read through FirmwareConfigIn but is refused here.
UsbOutcome Usb3Firmware::FirmwareConfigOut(uint16_t value, uint16_t index, std::span<const uint8_t> data)
{
    if (value != 0)
        return UsbOutcome::Stall;
    if (index == 0)
    {
        if (data.size() != 1 || data[0] > 1)
            return UsbOutcome::Stall;
        m_bootChoice = data[0];
        return UsbOutcome::Ok;
    }
    // Only the running firmware's texts can be rewritten; each write keeps the boot flash busy.
    if (index < 2 || index > 4 || data.size() != kTextField || m_bootFlash.IsBusy())
        return UsbOutcome::Stall;
    FirmwareIdentity& running = m_identities[1];
    std::array<uint8_t, 128>& field =
        index == 2 ? running.product : (index == 3 ? running.manufacturer : running.firmware);
    std::copy(data.begin(), data.end(), field.begin());
    // A host has to wait for the boot flash to go idle between texts, because the next one stalls
    // while it is busy.
    m_bootFlash.StartBusy();
    return UsbOutcome::Ok;
}

UsbOutcome Usb3Firmware::FirmwareConfigIn(uint16_t value, uint16_t index, std::span<uint8_t> buffer,
                                          size_t& transferred)
{
    // Handled before the test on value because the boot choice belongs to the board as a whole;
    // for the other indexes value picks one of the two firmwares.
    if (index == 0)
    {
        if (value != 0 || buffer.size() != 1)
            return UsbOutcome::Stall;
        buffer[0] = m_bootChoice;
        return Fill(buffer, transferred);
    }
    if (value > 1)
        return UsbOutcome::Stall;
    const FirmwareIdentity& identity = m_identities[value];
    if (index == 1)
    {
        if (buffer.size() != 4)
            return UsbOutcome::Stall;
        // Both IDs go out low byte first: a vendor ID of 0x1234 travels as 34 12.
        zpPutLE16(buffer.data(), identity.vendorId);
        zpPutLE16(buffer.data() + 2, identity.productId);
        return Fill(buffer, transferred);
    }
    if (index > 4 || buffer.size() != kTextField)
        return UsbOutcome::Stall;
    const std::array<uint8_t, 128>& field =
        index == 2 ? identity.product : (index == 3 ? identity.manufacturer : identity.firmware);
    std::copy(field.begin(), field.end(), buffer.begin());
    return Fill(buffer, transferred);
}

UsbOutcome Usb3Firmware::RegionOut(uint16_t value, uint16_t index, std::span<const uint8_t> data)
{
    // The index is a byte offset and need not be a multiple of 16; only the length must be. The
    // sum is formed in size_t, so a high offset cannot wrap round and pass the size test.
    if (!(m_config.capabilities & kCapabilityRegions) || value >= kRegionCount ||
        !IsSixteenByteChunk(data.size(), kRegionChunk) || index + data.size() > kRegionSize)
        return UsbOutcome::Stall;
    // Region creates the storage if this is the first write, which leaves the rest of the region
    // at 0xFF.
    std::copy(data.begin(), data.end(), Region(value).begin() + index);
    return UsbOutcome::Ok;
}

UsbOutcome Usb3Firmware::RegionIn(uint16_t value, uint16_t index, std::span<uint8_t> buffer,
                                  size_t& transferred)
{
    if (!(m_config.capabilities & kCapabilityRegions) || value >= kRegionCount ||
        !IsSixteenByteChunk(buffer.size(), kRegionChunk) || index + buffer.size() > kRegionSize)
        return UsbOutcome::Stall;
    // Looks at the stored vector directly instead of calling Region, so reading an unused region
    // does not allocate it.
    const std::vector<uint8_t>& region = m_regions[value];
    if (region.empty())
        std::fill(buffer.begin(), buffer.end(), 0xFF);
    else
        std::copy_n(region.begin() + index, buffer.size(), buffer.begin());
    FlipIfCovered(buffer, index, m_flipRegionAt);
    return Fill(buffer, transferred);
}

UsbOutcome Usb3Firmware::SensorsIn(uint16_t value, uint16_t index, std::span<uint8_t> buffer,
                                   size_t& transferred)
{
    // The host must ask for exactly the configured block's length; a shorter read is refused
    // rather than cut.
    if (value != 0 || index != 0 || buffer.size() != m_config.sensorBlock.size())
        return UsbOutcome::Stall;
    std::copy(m_config.sensorBlock.begin(), m_config.sensorBlock.end(), buffer.begin());
    return Fill(buffer, transferred);
}

namespace
{

// The setting a request names: the value carries the code's upper half, the index's high byte
// its bits 15 to 8 (of which only the type nibble may be set).
std::optional<uint32_t> SettingCode(uint16_t value, uint16_t index)
{
    const uint32_t typeBits = index & 0xFF00;
    if (typeBits != 0 && typeBits != SettingsStore::kTypeText)
        return std::nullopt;
    // The operation byte is dropped here: value 0x0012 with index 0x0002 gives 0x00120000, a
    // number's code with its low twelve bits zero, as SettingsStore requires.
    return uint32_t{value} << 16 | typeBits;
}

} // namespace

UsbOutcome Usb3Firmware::SettingsOut(uint16_t value, uint16_t index, std::span<const uint8_t> data)
{
    const uint8_t operation = index & 0xFF;
    if (operation == kSave)
    {
        // Saving concerns the whole store, so a request that also names a setting, by value or
        // type bits, is refused.
        if (value != 0 || index != kSave || !data.empty())
            return UsbOutcome::Stall;
        m_settings.Save();
        return UsbOutcome::Ok;
    }
    const std::optional<uint32_t> code = SettingCode(value, index);
    if (!code)
        return UsbOutcome::Stall;
    const bool text = (*code & 0xF000) == SettingsStore::kTypeText;
    // Remove runs only if no data came along, and deleting a setting that does not exist stalls.
    if (operation == kDelete)
        return data.empty() && m_settings.Remove(*code) ? UsbOutcome::Ok : UsbOutcome::Stall;
    if (operation != kWrite)
        return UsbOutcome::Stall;
    if (!text)
    {
        if (data.size() != 4)
            return UsbOutcome::Stall;
        // The result can be ignored: SettingCode lets through only codes that the store accepts,
        // and the kind was taken from the same bits. The same holds for SetText below.
        m_settings.SetNumber(*code, zpGetLE32(data.data()));
        return UsbOutcome::Ok;
    }
    if (data.size() > kMaxText)
        return UsbOutcome::Stall;
    // The controller keeps the text up to its first zero byte.
    const auto end = std::find(data.begin(), data.end(), uint8_t{0});
    // If there is no zero byte, end is the end of the data and all of it is kept, up to 256 bytes.
    m_settings.SetText(*code, std::string(data.begin(), end));
    return UsbOutcome::Ok;
}

UsbOutcome Usb3Firmware::SettingsIn(uint16_t value, uint16_t index, std::span<uint8_t> buffer,
                                    size_t& transferred)
{
    const uint8_t operation = index & 0xFF;
    if (operation == kList)
    {
        if (index != kList || buffer.size() != kSettingsPage * 4)
            return UsbOutcome::Stall;
        const std::vector<uint32_t> codes = m_settings.Codes();
        for (size_t i = 0; i < kSettingsPage; ++i)
        {
            // The value is a page number. With 70 codes, page 0 is full, and page 1 holds the last
            // 6 followed by 58 end marks. Exactly 64 codes leave no mark on page 0, so the host
            // finds the end on page 1, which consists of marks alone.
            const size_t at = size_t{value} * kSettingsPage + i;
            zpPutLE32(buffer.data() + 4 * i, at < codes.size() ? codes[at] : kEndOfList);
        }
        return Fill(buffer, transferred);
    }
    const std::optional<uint32_t> code = SettingCode(value, index);
    if (!code || operation != kRead)
        return UsbOutcome::Stall;
    const StoredSetting* setting = m_settings.Find(*code);
    if (!setting)
        return UsbOutcome::Stall; // a setting the board does not have
    // Clearing first gives the number reply its four leading zero bytes and the text reply its
    // zero padding.
    std::fill(buffer.begin(), buffer.end(), 0);
    if (!setting->isText)
    {
        if (buffer.size() != kIntReply)
            return UsbOutcome::Stall;
        // The number occupies bytes 4 to 7, the second half of the reply.
        zpPutLE32(buffer.data() + 4, setting->number);
        return Fill(buffer, transferred);
    }
    if (buffer.size() != kTextReply)
        return UsbOutcome::Stall;
    // The cap keeps the copy inside the 260-byte reply even if the store holds a longer text.
    const size_t length = std::min(setting->text.size(), kMaxText);
    // A reported length set on the entry replaces the true one in the reply, while the copy below
    // still uses the true one. Without it, the text "abc" gives a length of 3 and its characters
    // in bytes 4 to 6.
    zpPutLE32(buffer.data(), setting->reportedLength.value_or(static_cast<uint32_t>(length)));
    std::copy_n(setting->text.begin(), length, buffer.begin() + 4);
    return Fill(buffer, transferred);
}

} // namespace zpSim
