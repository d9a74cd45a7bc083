#pragma once
// The common base of the hardware kinds (USB 2.0, USB 3.0, TRX, PCI Express): the cached device
// information, the enumeration lists, the transfer time-out and polling interval, the USB
// identifiers and the probe table a kind recognises its devices by.

#include "zpCTavrelImpl.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class zpCvTavrel : public zpCTavrelImpl
{
public:
    static constexpr uint32_t DefaultTransferTimeout = 10000; // milliseconds
    static constexpr uint32_t DefaultPollingInterval = 25;    // milliseconds
    static constexpr int32_t MaxEnumeratedDevices = 128;

    zpCvTavrel();

    // The per-device Lua engine, with the device as the script global zpTR.
    std::unique_ptr<zpCScriptEngine> CreateLuaScriptEngine(zpCTavrel& device) override;
    // No kind of this system has a detail text of its own.
    const char* GetErrorDetail() override { return nullptr; }
    // -8 while not open, else a copy of the cached record.
    int32_t GetUSBIdentifiers(zpTUSBIdentifiers& identifiers) override;
    int32_t GetDeviceInfo(zpTDeviceInfo& info) override;
    uint32_t GetLastTransferLength() override { return m_lastTransferLength; }
    bool IsBlockTransferCapable() override { return m_blockTransferCapable; }
    // The serial number of the cached device information; the USB kinds read it from the device.
    std::string GetSerialNumber() override;
    // Accepts 1 to 100 milliseconds; any other value answers -1 and changes nothing.
    int32_t SetBlockPipePollingInterval(int32_t milliseconds) override;
    int32_t SetTimeout(uint32_t milliseconds) override;

    // Only the USB 2.0 kind transfers asynchronously; the others ignore the switch.
    virtual void SetAsynchronousTransfers(bool enable) {}

    // Completes the cached information right after a kind has opened a device: product name from
    // the product tables and the custom-device overrides.
    int32_t FillDeviceInfoAfterOpen();

    uint32_t GetEnumeratedModel(int32_t index) const;
    std::string GetEnumeratedSerial(int32_t index) const;
    int32_t GetEnumeratedCount() const { return static_cast<int32_t>(m_enumeratedCount); }

    uint32_t GetTransferTimeout() const { return m_transferTimeout; }
    uint32_t GetPollingInterval() const { return m_pollingInterval; }
    const std::vector<zpTProductEntry>& GetProbeTable() const { return m_probeTable; }

    // Defaults of a record: all zero, the four version fields -1 and interfaceCount 1.
    static void InitDeviceInfo(zpTDeviceInfo& info);
    // Appends a sensor; name and description are cut to their fields. The id is the sensor's
    // index in the list.
    static void AddSensor(zpCDeviceSensors& sensors, const std::string& name, const std::string& description,
                          zpEDeviceSensorType type, double min, double max, double step, double value);
    static std::string FindProductName(int32_t productID, std::span<const zpTProductEntry> table);
    static std::optional<zpTProductEntry> FindProductByUSBIds(uint32_t vendorID, uint32_t productID,
                                                              std::span<const zpTProductEntry> table);

protected:
    // Empties the enumeration lists before a kind enumerates again.
    void ClearEnumeration();
    // Appends one entry; false (nothing listed) once 128 entries are held.
    bool AddEnumeratedDevice(uint32_t model, const std::string& serial);

    uint32_t m_transferTimeout = DefaultTransferTimeout;
    uint32_t m_pollingInterval = DefaultPollingInterval;
    zpTUSBIdentifiers m_usbIdentifiers{};
    zpTDeviceInfo m_deviceInfo{};
    bool m_blockTransferCapable = false;
    std::vector<zpTProductEntry> m_probeTable;
    uint32_t m_lastTransferLength = 0;

private:
    uint32_t m_enumeratedCount = 0;
    std::array<uint32_t, MaxEnumeratedDevices> m_enumeratedModels{};
    std::array<std::string, MaxEnumeratedDevices> m_enumeratedSerials;
};
