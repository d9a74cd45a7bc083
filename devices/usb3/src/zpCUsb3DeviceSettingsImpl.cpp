/*
 * Reads, writes, deletes and lists a device's named settings over one vendor request. A name is
 * first turned into a 32-bit code by the settings table; the code and an operation number are then
 * packed into the value and index of a control transfer, and the payload travels little-endian.
 * The public calls check that the device is open before they touch the connection, and report an
 * unknown name or a wrong type as Failed without sending anything. Writing and deleting do not
 * save by themselves: Save is a request of its own.
 */
#include "zpCUsb3DeviceSettingsImpl.h"

#include "WinUsbConnection.h"
#include "zpCUsb3TavrelBase.h"
#include "zpUsb3Wire.h"

#include <algorithm>
#include <array>

using namespace zpUsb3;

namespace
{

// The operation shares the request index with bits of the setting code and has only the low byte,
// so its values must stay below 256.
enum Operation : uint16_t
{
    kRead = 1,
    kWrite = 2,
    kSave = 3,
    kDelete = 4,
    kList = 5,
};

constexpr size_t kIntReply = 8;
// A 4-byte length followed by up to 256 bytes of text.
constexpr size_t kTextReply = 260;
constexpr size_t kMaxText = 256;
constexpr size_t kListPage = 64;
constexpr int kListPages = 256;
constexpr uint32_t kEndOfList = 0xFFFFFFFF;
constexpr uint32_t kIdentityMask = 0xFFFFF000; // number, access and type

// With WireIndex this splits a code over the two 16-bit fields: code 0x00128345 read gives value
// 0x0012 and index 0x8301. The code's own low byte is not sent.
uint16_t WireValue(uint32_t code)
{
    return static_cast<uint16_t>(code >> 16);
}

// The code's bits 15 to 8 (the type nibble) in the high byte, the operation in the low byte.
uint16_t WireIndex(uint32_t code, Operation operation)
{
    return static_cast<uint16_t>((code & 0xFF00) | operation);
}

} // namespace

// A negative type accepts a setting of either type. The code is stored even when the type does not
// match, so callers must look at the result before using it.
bool zpCUsb3DeviceSettingsImpl::FindCode(const std::string& name, int type, uint32_t& code)
{
    code = zpFindDeviceSettingCode(name);
    if (code == ZP_DEVICE_SETTING_UNKNOWN)
        return false;
    return type < 0 || zpDeviceSettingType(code) == static_cast<uint32_t>(type);
}

// A timeout, a closed connection and a refused request all come back as Failed; the connection's
// own result is not passed on.
int32_t zpCUsb3DeviceSettingsImpl::In(uint16_t value, uint16_t index, uint16_t length, uint8_t* data)
{
    return m_device.Connection().ControlIn(REQ_SETTINGS, value, index, length, data) == USB_OK
               ? zpCTavrelTypes::NoError
               : zpCTavrelTypes::Failed;
}

int32_t zpCUsb3DeviceSettingsImpl::Out(uint16_t value, uint16_t index, uint16_t length, const uint8_t* data)
{
    return m_device.Connection().ControlOut(REQ_SETTINGS, value, index, length, data) == USB_OK
               ? zpCTavrelTypes::NoError
               : zpCTavrelTypes::Failed;
}

// The caller's value changes only on success. The number is in bytes 4 to 7 of the reply.
int32_t zpCUsb3DeviceSettingsImpl::GetInt(const std::string& name, uint32_t& value)
{
    if (!m_device.IsOpen())
        return zpCTavrelTypes::DeviceNotOpen;
    uint32_t code = 0;
    if (!FindCode(name, ZP_DEVICE_SETTING_TYPE_INT32, code))
        return zpCTavrelTypes::Failed;
    std::array<uint8_t, kIntReply> reply{};
    if (In(WireValue(code), WireIndex(code, kRead), reply.size(), reply.data()) != zpCTavrelTypes::NoError)
        return zpCTavrelTypes::Failed;
    value = zpGetLE32(reply.data() + 4);
    return zpCTavrelTypes::NoError;
}

int32_t zpCUsb3DeviceSettingsImpl::GetString(const std::string& name, std::string& value)
{
    if (!m_device.IsOpen())
        return zpCTavrelTypes::DeviceNotOpen;
    uint32_t code = 0;
    if (!FindCode(name, ZP_DEVICE_SETTING_TYPE_STRING, code))
        return zpCTavrelTypes::Failed;
    std::array<uint8_t, kTextReply> reply{};
    if (In(WireValue(code), WireIndex(code, kRead), reply.size(), reply.data()) != zpCTavrelTypes::NoError)
        return zpCTavrelTypes::Failed;
    const uint32_t length = zpGetLE32(reply.data());
    // A length of zero is reported as a failure, and the caller's text stays as it was.
    if (length == 0)
        return zpCTavrelTypes::Failed;
    const auto first = reply.begin() + 4;
    // The remainder is at most 255, so the range ends inside the 260-byte reply whatever length
    // the device sends. The text also ends at the first zero byte: length 6 holding "Bench" and a
    // zero gives five characters.
    const auto last = first + (length % 256);
    value.assign(first, std::find(first, last, uint8_t{0}));
    return zpCTavrelTypes::NoError;
}

int32_t zpCUsb3DeviceSettingsImpl::SetInt(const std::string& name, uint32_t value)
{
    if (!m_device.IsOpen())
        return zpCTavrelTypes::DeviceNotOpen;
    uint32_t code = 0;
    if (!FindCode(name, ZP_DEVICE_SETTING_TYPE_INT32, code))
        return zpCTavrelTypes::Failed;
    std::array<uint8_t, 4> bytes{};
    zpPutLE32(bytes.data(), value);
    return Out(WireValue(code), WireIndex(code, kWrite), bytes.size(), bytes.data());
}

int32_t zpCUsb3DeviceSettingsImpl::SetString(const std::string& name, const std::string& value)
{
    if (!m_device.IsOpen())
        return zpCTavrelTypes::DeviceNotOpen;
    uint32_t code = 0;
    if (!FindCode(name, ZP_DEVICE_SETTING_TYPE_STRING, code) || value.size() > kMaxText)
        return zpCTavrelTypes::Failed;
    // At most 255 characters and a zero byte: a 256-character text loses its last character.
    std::array<uint8_t, kMaxText> buffer{};
    std::copy_n(value.begin(), std::min(value.size(), kMaxText - 1), buffer.begin());
    return Out(WireValue(code), WireIndex(code, kWrite), static_cast<uint16_t>(value.size()), buffer.data());
}

int32_t zpCUsb3DeviceSettingsImpl::Delete(const std::string& name)
{
    if (!m_device.IsOpen())
        return zpCTavrelTypes::DeviceNotOpen;
    uint32_t code = 0;
    // Deleting works by code alone, so the type is not checked.
    if (!FindCode(name, -1, code))
        return zpCTavrelTypes::Failed;
    return Out(WireValue(code), WireIndex(code, kDelete), 0, nullptr);
}

int32_t zpCUsb3DeviceSettingsImpl::Save()
{
    if (!m_device.IsOpen())
        return zpCTavrelTypes::DeviceNotOpen;
    // Saving concerns no single setting, so the value and the index's high byte are zero.
    return Out(0, kSave, 0, nullptr);
}

int32_t zpCUsb3DeviceSettingsImpl::List(std::vector<std::string>& names)
{
    if (!m_device.IsOpen())
        return zpCTavrelTypes::DeviceNotOpen;
    names.clear();
    const std::span<const zpTDeviceSettingEntry> table = zpGetDeviceSettingsTable();
    std::array<uint8_t, kListPage * 4> page{};
    // The page number travels as the request value. The end marker normally stops the loop; the
    // limit of 256 pages keeps a device that never sends it from holding the caller forever. On a
    // failed page the names found so far stay in the list.
    for (int number = 0; number < kListPages; ++number)
    {
        if (In(static_cast<uint16_t>(number), kList, page.size(), page.data()) != zpCTavrelTypes::NoError)
            return zpCTavrelTypes::Failed;
        for (size_t i = 0; i < kListPage; ++i)
        {
            const uint32_t code = zpGetLE32(page.data() + 4 * i);
            if (code == kEndOfList)
                return zpCTavrelTypes::NoError;
            // The low 12 bits are left out of the comparison, so codes that differ only there name
            // the same setting. Codes without a table row are skipped.
            const auto row = std::find_if(table.begin(), table.end(),
                                          [&](const zpTDeviceSettingEntry& entry)
                                          { return (entry.code & kIdentityMask) == (code & kIdentityMask); });
            if (row != table.end())
                names.emplace_back(row->name);
        }
    }
    return zpCTavrelTypes::NoError;
}
