#include "zpCUsb3TavrelBase.h"

#include "WinUsbConnection.h"
#include "zpCUsb3DeviceSettingsImpl.h"
#include "zpResetProfile.h"
#include "zpUsb3Wire.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

using namespace zpUsb3;

namespace
{

// Index of the reset-profile requests: one stored profile per configuration method.
uint16_t ResetProfileIndex(int32_t method)
{
    switch (method)
    {
    case ZP_FPGACONFIGURATIONMETHOD_NVRAM:
        return 2;
    case ZP_FPGACONFIGURATIONMETHOD_JTAG:
        return 3;
    default:
        return 0xFFFF;
    }
}

constexpr size_t kDeviceIdBytes = 32;

} // namespace

zpCUsb3TavrelBase::zpCUsb3TavrelBase(int32_t deviceInterface)
    : m_connection(std::make_unique<WinUsbConnection>())
{
    m_deviceInfo.deviceInterface = deviceInterface;
    ResetHostInterfaceState();
}

zpCUsb3TavrelBase::~zpCUsb3TavrelBase()
{
    m_connection->Close();
}

void zpCUsb3TavrelBase::ResetHostInterfaceState()
{
    m_hostInterfaceQueried = false;
    m_deviceInfo.isTavrelEnabled = false;
    m_deviceInfo.hostInterfaceMajorVersion = -1;
    m_deviceInfo.hostInterfaceMinorVersion = -1;
}

int32_t zpCUsb3TavrelBase::GetDeviceCount()
{
    ClearEnumeration();
    for (const zpTUsbBoardFound& board : EnumerateUsbProducts(m_probeTable))
        AddEnumeratedDevice(board.product, board.serial);
    return GetEnumeratedCount();
}

std::unique_ptr<zpCDeviceSettingsImpl> zpCUsb3TavrelBase::GetDeviceSettings()
{
    return std::make_unique<zpCUsb3DeviceSettingsImpl>(*this);
}

int32_t zpCUsb3TavrelBase::GetFPGAResetProfile(int32_t method, zpTFPGAResetProfile& profile)
{
    if (!IsOpen())
        return DeviceNotOpen;
    zpTResetProfileBytes buffer{};
    if (m_connection->ControlIn(REQ_RESET_PROFILE, 0, ResetProfileIndex(method),
                                static_cast<uint16_t>(buffer.size()), buffer.data()) != USB_OK)
        return Failed;
    profile = zpDecodeResetProfile(buffer);
    return NoError;
}

std::string zpCUsb3TavrelBase::GetSerialNumber()
{
    return m_connection->GetSerialNumber();
}

bool zpCUsb3TavrelBase::IsOpen()
{
    if (m_connection->IsOpen())
        return true;
    ResetHostInterfaceState();
    return false;
}

int32_t zpCUsb3TavrelBase::LoadDefaultPLLConfiguration()
{
    // The two QB3500 boards start their clock with its defaults on their own, so the request
    // succeeds there without traffic; no other USB 3.0 board has defaults to load.
    if (m_deviceInfo.productID == ZP_PRODUCT_QB3500LX45 || m_deviceInfo.productID == ZP_PRODUCT_QB3500LX150)
        return NoError;
    return UnsupportedFeature;
}

int32_t zpCUsb3TavrelBase::ValidateResetProfile(const zpTFPGAResetProfile& profile)
{
    return zpIsValidResetProfile(profile) ? NoError : InvalidResetProfile;
}

int32_t zpCUsb3TavrelBase::SetFPGAResetProfile(int32_t method, const zpTFPGAResetProfile& profile)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (const int32_t valid = ValidateResetProfile(profile); valid != NoError)
        return valid;
    zpTResetProfileBytes buffer = zpEncodeResetProfile(profile);
    zpPutLE32(buffer.data(), zpFPGARESETPROFILE_MAGIC);
    if (m_connection->ControlOut(REQ_RESET_PROFILE, 0, ResetProfileIndex(method),
                                 static_cast<uint16_t>(buffer.size()), buffer.data()) != USB_OK)
        return Failed;
    return NoError;
}

int32_t zpCUsb3TavrelBase::SetDeviceID(const std::string& deviceID)
{
    if (!IsOpen())
        return DeviceNotOpen;
    // The cached record changes only once the board took the new ID.
    char stored[sizeof(m_deviceInfo.deviceID)] = {};
    std::memcpy(stored, deviceID.data(), std::min(deviceID.size(), kDeviceIdBytes));
    if (m_connection->ControlOut(REQ_DEVICE_ID, 0, 0, kDeviceIdBytes, reinterpret_cast<const uint8_t*>(stored)) !=
        USB_OK)
        return Failed;
    std::memcpy(m_deviceInfo.deviceID, stored, sizeof(stored));
    return NoError;
}

int32_t zpCUsb3TavrelBase::SetTimeout(uint32_t milliseconds)
{
    const int32_t result = zpCvTavrel::SetTimeout(milliseconds);
    if (result == NoError)
        m_connection->SetPipeTimeout(static_cast<int32_t>(std::min<uint32_t>(milliseconds, INT32_MAX)));
    return result;
}
