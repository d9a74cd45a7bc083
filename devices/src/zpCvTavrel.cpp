/*
 * Supplies behaviour that device kinds can share: a cached device record, transfer settings, a
 * bounded list of enumerated devices and product-table lookups. The constructor gives the record
 * its defaults, and after an open FillDeviceInfoAfterOpen refreshes it with the board name and any
 * custom overrides. An enumeration begins with ClearEnumeration, grows through AddEnumeratedDevice
 * and is then read by index. The product lookups return the first matching row, so table order
 * decides between duplicates.
 */
#include "zpCvTavrel.h"

#include "zpCTavrel.h"
#include "zpCustomDevices.h"
#include "zpScriptEngineFactory.h"

#include <cstring>

zpCvTavrel::zpCvTavrel()
{
    InitDeviceInfo(m_deviceInfo);
}

int32_t zpCvTavrel::GetUSBIdentifiers(zpTUSBIdentifiers& identifiers)
{
    if (!IsOpen())
    {
        return DeviceNotOpen;
    }
    identifiers = m_usbIdentifiers;
    return NoError;
}

int32_t zpCvTavrel::GetDeviceInfo(zpTDeviceInfo& info)
{
    if (!IsOpen())
    {
        return DeviceNotOpen;
    }
    info = m_deviceInfo;
    return NoError;
}

std::string zpCvTavrel::GetSerialNumber()
{
    // Reads the cached record without asking whether the device is open; a record still in its
    // initial state gives an empty string.
    return zpFieldText(m_deviceInfo.serialNumber);
}

int32_t zpCvTavrel::SetBlockPipePollingInterval(int32_t milliseconds)
{
    // Both ends are allowed: 1 and 100 are stored, while 0 and 101 fail and leave the previous
    // interval in force.
    if (milliseconds < 1 || milliseconds > 100)
    {
        return Failed;
    }
    m_pollingInterval = static_cast<uint32_t>(milliseconds);
    return NoError;
}

int32_t zpCvTavrel::SetTimeout(uint32_t milliseconds)
{
    m_transferTimeout = milliseconds;
    return NoError;
}

int32_t zpCvTavrel::FillDeviceInfoAfterOpen()
{
    // Through the virtual operation, so a kind that keeps its record elsewhere is honoured too;
    // it also checks that the device is open.
    zpTDeviceInfo info;
    const int32_t result = GetDeviceInfo(info);
    if (result != NoError)
    {
        return result;
    }
    // The cache is replaced only after a successful read, so a failure leaves the old record
    // intact. The two steps below depend on this assignment, since both look up by the new product
    // ID.
    m_deviceInfo = info;
    zpCopyText(m_deviceInfo.productName, zpCTavrel::GetBoardModelString(m_deviceInfo.productID));
    zpApplyCustomDeviceOverrides(m_deviceInfo);
    return NoError;
}

uint32_t zpCvTavrel::GetEnumeratedModel(int32_t index) const
{
    // The sign is tested first, because -1 cast to unsigned would become a huge index. The bound
    // is the current count, not the array size, so entries left from an earlier enumeration cannot
    // be read.
    if (index < 0 || static_cast<uint32_t>(index) >= m_enumeratedCount)
    {
        return 0;
    }
    return m_enumeratedModels[static_cast<size_t>(index)];
}

std::string zpCvTavrel::GetEnumeratedSerial(int32_t index) const
{
    if (index < 0 || static_cast<uint32_t>(index) >= m_enumeratedCount)
    {
        return {};
    }
    return m_enumeratedSerials[static_cast<size_t>(index)];
}

void zpCvTavrel::ClearEnumeration()
{
    // The old models and serials stay in their arrays but become unreachable, and later additions
    // overwrite them from slot 0.
    m_enumeratedCount = 0;
}

bool zpCvTavrel::AddEnumeratedDevice(uint32_t model, const std::string& serial)
{
    // A full list is left as it is, and false tells the caller that this device was not recorded.
    if (m_enumeratedCount >= MaxEnumeratedDevices)
    {
        return false;
    }
    m_enumeratedModels[m_enumeratedCount] = model;
    m_enumeratedSerials[m_enumeratedCount] = serial;
    ++m_enumeratedCount;
    return true;
}

void zpCvTavrel::InitDeviceInfo(zpTDeviceInfo& info)
{
    info = zpTDeviceInfo{};
    // Versions start at -1 rather than 0, so an unfilled record differs from one that reports
    // version 0.
    info.deviceMajorVersion = -1;
    info.deviceMinorVersion = -1;
    info.hostInterfaceMajorVersion = -1;
    info.hostInterfaceMinorVersion = -1;
    info.interfaceCount = 1;
}

void zpCvTavrel::AddSensor(zpCDeviceSensors& sensors, const std::string& name, const std::string& description,
                           zpEDeviceSensorType type, double min, double max, double step, double value)
{
    zpTDeviceSensor sensor{};
    // The ID is the sensor's position in the list: the first gets 0, the next 1. It therefore
    // matches the index GetSensor takes, as long as the list is not reordered.
    sensor.id = static_cast<int32_t>(sensors.size());
    sensor.type = type;
    zpCopyText(sensor.name, name);
    zpCopyText(sensor.description, description);
    sensor.min = min;
    sensor.max = max;
    sensor.step = step;
    sensor.value = value;
    sensors.push_back(sensor);
}

std::string zpCvTavrel::FindProductName(int32_t productID, std::span<const zpTProductEntry> table)
{
    for (const zpTProductEntry& row : table)
    {
        if (row.match.productID == productID)
        {
            return zpFieldText(row.match.productName);
        }
    }
    return {};
}

std::optional<zpTProductEntry> zpCvTavrel::FindProductByUSBIds(uint32_t vendorID, uint32_t productID,
                                                               std::span<const zpTProductEntry> table)
{
    for (const zpTProductEntry& row : table)
    {
        if (row.match.usbVID == vendorID && row.match.usbPID == productID)
        {
            return row;
        }
    }
    return std::nullopt;
}

std::unique_ptr<zpCScriptEngine> zpCvTavrel::CreateLuaScriptEngine(zpCTavrel& device)
{
    return zpMakeScriptEngine(device);
}
