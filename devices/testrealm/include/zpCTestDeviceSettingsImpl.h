#pragma once
// The named settings of a simulated test device: a copy of what the process saved, written back
// only by Save. Any name is accepted; the access class of a known name is not enforced.

#include "zpCDeviceSettingsImpl.h"
#include "zpCTestDeviceStore.h"

class zpCTestDeviceSettingsImpl : public zpCDeviceSettingsImpl
{
public:
    zpCTestDeviceSettingsImpl();

    int32_t GetString(const std::string& name, std::string& value) override;
    int32_t GetInt(const std::string& name, uint32_t& value) override;
    int32_t SetString(const std::string& name, const std::string& value) override;
    int32_t SetInt(const std::string& name, uint32_t value) override;
    // The string settings in name order, then the integer settings in name order.
    int32_t List(std::vector<std::string>& names) override;
    // A string setting of the name goes first; an integer one only when there is no string one.
    int32_t Delete(const std::string& name) override;
    int32_t Save() override;

private:
    zpCTestDeviceStore::IntSettings m_ints;
    zpCTestDeviceStore::StringSettings m_strings;
};
