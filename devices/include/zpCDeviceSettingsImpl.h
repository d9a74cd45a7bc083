#pragma once
// Named settings that some boards keep in their controller, and the table of the names the
// program knows. Each device kind with settings implements zpCDeviceSettingsImpl; the device
// object hands one out through a zpCDeviceSettings holder.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// A setting code: bits 31-20 the setting number, 19-16 the access class, 15-12 the type.
constexpr uint32_t ZP_DEVICE_SETTING_UNKNOWN = 0xFFFFFFFF;
constexpr uint32_t ZP_DEVICE_SETTING_TYPE_INT32 = 0;
constexpr uint32_t ZP_DEVICE_SETTING_TYPE_STRING = 1;
constexpr uint32_t ZP_DEVICE_SETTING_ACCESS_PRIVATE = 0;
constexpr uint32_t ZP_DEVICE_SETTING_ACCESS_FIXED = 1;
constexpr uint32_t ZP_DEVICE_SETTING_ACCESS_PUBLIC = 2;
constexpr uint32_t ZP_DEVICE_SETTING_ACCESS_WRITEONLY = 4;

constexpr uint32_t zpMakeDeviceSettingCode(uint32_t number, uint32_t access, uint32_t type)
{
    return (number << 20) | (access << 16) | (type << 12);
}
constexpr uint32_t zpDeviceSettingNumber(uint32_t code)
{
    return code >> 20;
}
constexpr uint32_t zpDeviceSettingAccess(uint32_t code)
{
    return (code >> 16) & 0xF;
}
constexpr uint32_t zpDeviceSettingType(uint32_t code)
{
    return (code >> 12) & 0xF;
}

struct zpTDeviceSettingEntry
{
    const char* name;
    uint32_t code;
};

// The known settings in table order.
std::span<const zpTDeviceSettingEntry> zpGetDeviceSettingsTable();
// The code of a known name (exact, case-sensitive), ZP_DEVICE_SETTING_UNKNOWN otherwise.
uint32_t zpFindDeviceSettingCode(const std::string& name);

// The operation order is a stable layout: device kinds built separately implement it.
class zpCDeviceSettingsImpl
{
public:
    virtual int32_t GetString(const std::string& name, std::string& value) = 0;
    virtual int32_t GetInt(const std::string& name, uint32_t& value) = 0;
    virtual int32_t SetString(const std::string& name, const std::string& value) = 0;
    virtual int32_t SetInt(const std::string& name, uint32_t value) = 0;
    virtual int32_t List(std::vector<std::string>& names) = 0;
    virtual int32_t Delete(const std::string& name) = 0;
    virtual int32_t Save() = 0;
    // The table code of the name; needs no device, so it answers also when the device is closed.
    virtual uint32_t GetCode(const std::string& name) { return zpFindDeviceSettingCode(name); }
    virtual ~zpCDeviceSettingsImpl() = default;
};

// Owns at most one settings object; zpCTavrel::GetDeviceSettings fills it.
class zpCDeviceSettings
{
public:
    zpCDeviceSettings() = default;
    explicit zpCDeviceSettings(std::unique_ptr<zpCDeviceSettingsImpl> impl) : m_impl(std::move(impl)) {}

    bool IsEmpty() const { return m_impl == nullptr; }
    zpCDeviceSettingsImpl* Get() const { return m_impl.get(); }
    zpCDeviceSettingsImpl* operator->() const { return m_impl.get(); }
    // Takes a new settings object, destroying the one held before.
    void Reset(std::unique_ptr<zpCDeviceSettingsImpl> impl) { m_impl = std::move(impl); }

private:
    std::unique_ptr<zpCDeviceSettingsImpl> m_impl;
};
