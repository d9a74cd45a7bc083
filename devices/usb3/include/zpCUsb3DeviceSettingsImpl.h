#pragma once
// The named settings of the boards with a USB 3.0 controller, kept by the controller and reached
// through vendor request 0xBB. Bound to the open device it came from, which must outlive it.

#include "zpCDeviceSettingsImpl.h"

#include <cstdint>
#include <string>
#include <vector>

class zpCUsb3TavrelBase;

class zpCUsb3DeviceSettingsImpl : public zpCDeviceSettingsImpl
{
public:
    explicit zpCUsb3DeviceSettingsImpl(zpCUsb3TavrelBase& device) : m_device(device) {}

    int32_t GetString(const std::string& name, std::string& value) override;
    int32_t GetInt(const std::string& name, uint32_t& value) override;
    int32_t SetString(const std::string& name, const std::string& value) override;
    int32_t SetInt(const std::string& name, uint32_t value) override;
    int32_t List(std::vector<std::string>& names) override;
    int32_t Delete(const std::string& name) override;
    int32_t Save() override;

private:
    // The code of a known setting of that type (any type when `type` is negative); nothing when the
    // name is unknown or of the other type.
    static bool FindCode(const std::string& name, int type, uint32_t& code);
    int32_t In(uint16_t value, uint16_t index, uint16_t length, uint8_t* data);
    int32_t Out(uint16_t value, uint16_t index, uint16_t length, const uint8_t* data);

    zpCUsb3TavrelBase& m_device;
};
