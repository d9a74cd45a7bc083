/*
 * Test doubles that take the place of hardware below the device object and need none themselves. A
 * test fills the public answer fields, runs the device object, then reads the call log and the
 * captured arguments. The overrides that return a plain code end in Call, which logs the name and
 * answers with one shared result, while the pipe operations go through Pipe, which has its own
 * result and keeps the arguments. Output records are filled whether or not the answer is a
 * failure, so a test can see what the device object does with data that arrives together with an
 * error.
 */
#pragma once
// Implementations of the device interface for tests of the device object. MinimalTavrel
// implements only the operations the interface requires, so it shows the interface's defaults;
// RecordingTavrel also answers the optional ones the device object forwards. Both record every
// call by name, in order, and answer what the test set up.

#include "zpCTavrelImpl.h"

#include <string>
#include <vector>

class MinimalTavrel : public zpCTavrelImpl
{
public:
    // Grows until the test clears it. Attaching an implementation to a device object already makes
    // calls, so a test that compares the whole log clears it first.
    std::vector<std::string> calls;
    // Null makes the device object fall back to its own message for the last error code.
    const char* errorDetail = nullptr;
    // Shared by many operations, GetDeviceCount and GetLastTransferLength among them, so an error
    // code set here shows up in those answers too.
    int32_t result = NoError; // answer of the operations that return a code
    int32_t pipeResult = 0;   // answer of the four pipe operations
    int32_t wireWidth = 32;
    bool open = true;
    // Kept apart from result so that one half of a combined update can fail while the other
    // succeeds.
    int32_t triggerOutsResult = NoError;
    int32_t wireOutsResult = NoError;
    // Indexed from the start of the endpoint range, not by endpoint number: deviceTriggerOuts[2]
    // answers for 0x62 and deviceWireOuts[1] for 0x21.
    zpTEndpointWords deviceTriggerOuts{};
    zpTEndpointWords deviceWireOuts{};
    // The words of the latest UpdateWireIns, kept even when that call answers with a failure.
    zpTEndpointWords sentWireIns{};
    zpTDeviceInfo info{};
    zpTUSBIdentifiers identifiers{};
    // While false, GetDeviceSettings returns nullptr, which the device object reports as
    // UnsupportedFeature.
    bool handOutSettings = false;
    std::string openedSerial;
    std::vector<int32_t> pipeArguments; // endpoint, block size (-1 without), length
    size_t sensorCount = 0;             // sensors appended by GetDeviceSensors, numbered from 0

    const char* GetErrorDetail() override
    {
        Call("GetErrorDetail");
        return errorDetail;
    }
    int32_t ActivateTriggerIn(int32_t endpoint, int32_t bit) override { return Call("ActivateTriggerIn"); }
    int32_t ClearFPGAConfiguration() override { return Call("ClearFPGAConfiguration"); }
    int32_t GetDeviceCount() override { return Call("GetDeviceCount"); }
    int32_t GetUSBIdentifiers(zpTUSBIdentifiers& out) override
    {
        out = identifiers;
        return Call("GetUSBIdentifiers");
    }
    int32_t GetDeviceInfo(zpTDeviceInfo& out) override
    {
        out = info;
        return Call("GetDeviceInfo");
    }
    // Defined further down because its body creates a CountedSettings, which is declared after
    // this class.
    std::unique_ptr<zpCDeviceSettingsImpl> GetDeviceSettings() override;
    int32_t GetWireWidth() override
    {
        Call("GetWireWidth");
        return wireWidth;
    }
    int32_t GetDeviceSensors(zpCDeviceSensors& sensors) override
    {
        // Appends behind whatever the list already holds: with sensorCount 3 and two entries
        // present, the list ends with five, and positions 2 to 4 carry ids 0 to 2.
        for (size_t i = 0; i < sensorCount; ++i)
        {
            zpTDeviceSensor sensor{};
            sensor.id = static_cast<int32_t>(i);
            sensors.push_back(sensor);
        }
        return Call("GetDeviceSensors");
    }
    // The cast turns a negative result into a large length, so -1 would come back as 4294967295.
    uint32_t GetLastTransferLength() override { return static_cast<uint32_t>(Call("GetLastTransferLength")); }
    std::string GetSerialNumber() override
    {
        Call("GetSerialNumber");
        return openedSerial;
    }
    bool HasDeviceSettings() override
    {
        Call("HasDeviceSettings");
        return true;
    }
    bool HasCapabilityFlag() override
    {
        Call("HasCapabilityFlag");
        return true;
    }
    bool IsBlockTransferCapable() override
    {
        Call("IsBlockTransferCapable");
        return true;
    }
    bool IsTavrelEnabled() override
    {
        Call("IsTavrelEnabled");
        return true;
    }
    bool IsOpen() override
    {
        Call("IsOpen");
        return open;
    }
    int32_t OpenBySerial(const std::string& serial) override
    {
        // Stored before the answer is known, so GetSerialNumber returns this serial even after a
        // failed open.
        openedSerial = serial;
        return Call("OpenBySerial");
    }
    int32_t ReadI2C(int32_t address, int32_t length, uint8_t* data) override { return Call("ReadI2C"); }
    int32_t ReadFromBlockPipeOut(int32_t endpoint, int32_t blockSize, int32_t length, uint8_t* data) override
    {
        return Pipe("ReadFromBlockPipeOut", endpoint, blockSize, length);
    }
    int32_t ReadFromPipeOut(int32_t endpoint, int32_t length, uint8_t* data) override
    {
        return Pipe("ReadFromPipeOut", endpoint, -1, length);
    }
    int32_t CheckConnection() override { return Call("CheckConnection"); }
    int32_t SetBlockPipePollingInterval(int32_t milliseconds) override
    {
        return Call("SetBlockPipePollingInterval");
    }
    int32_t SetDeviceID(const std::string& deviceID) override { return Call("SetDeviceID"); }
    int32_t SetTimeout(uint32_t milliseconds) override { return Call("SetTimeout"); }
    int32_t UpdateTriggerOuts(zpTEndpointWords& triggerOuts) override
    {
        Call("UpdateTriggerOuts");
        // Written even when the answer is a failure, which lets a test check what the cache holds
        // afterwards.
        triggerOuts = deviceTriggerOuts;
        return triggerOutsResult;
    }
    int32_t UpdateWireIns(const zpTEndpointWords& wireIns) override
    {
        sentWireIns = wireIns;
        return Call("UpdateWireIns");
    }
    int32_t UpdateWireOuts(zpTEndpointWords& wireOuts) override
    {
        Call("UpdateWireOuts");
        wireOuts = deviceWireOuts;
        return wireOutsResult;
    }
    int32_t WriteI2C(int32_t address, int32_t length, const uint8_t* data) override
    {
        return Call("WriteI2C");
    }
    int32_t WriteToBlockPipeIn(int32_t endpoint, int32_t blockSize, int32_t length,
                               const uint8_t* data) override
    {
        return Pipe("WriteToBlockPipeIn", endpoint, blockSize, length);
    }
    int32_t WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data) override
    {
        return Pipe("WriteToPipeIn", endpoint, -1, length);
    }

protected:
    int32_t Call(const char* name)
    {
        calls.emplace_back(name);
        return result;
    }
    // The data pointer is not passed on: no buffer is read or filled, and a null one does no harm
    // here.
    int32_t Pipe(const char* name, int32_t endpoint, int32_t blockSize, int32_t length)
    {
        calls.emplace_back(name);
        pipeArguments = {endpoint, blockSize, length};
        return pipeResult;
    }
};

// A settings object that only counts how many of its kind are alive.
class CountedSettings : public zpCDeviceSettingsImpl
{
public:
    // Shared by all instances and not atomic, so the count is only meaningful on one thread. It
    // returns to zero once every owner has let go.
    static inline int alive = 0;
    CountedSettings() { ++alive; }
    ~CountedSettings() override { --alive; }
    int32_t GetString(const std::string&, std::string&) override { return 0; }
    int32_t GetInt(const std::string&, uint32_t&) override { return 0; }
    int32_t SetString(const std::string&, const std::string&) override { return 0; }
    int32_t SetInt(const std::string&, uint32_t) override { return 0; }
    int32_t List(std::vector<std::string>&) override { return 0; }
    int32_t Delete(const std::string&) override { return 0; }
    int32_t Save() override { return 0; }
};

// Inline because this header is included by more than one test source; a plain definition would
// clash when they are linked together.
inline std::unique_ptr<zpCDeviceSettingsImpl> MinimalTavrel::GetDeviceSettings()
{
    Call("GetDeviceSettings");
    if (!handOutSettings)
    {
        return nullptr;
    }
    return std::make_unique<CountedSettings>();
}

class RecordingTavrel : public MinimalTavrel
{
public:
    zpTEndpointWords deviceWireIns{};
    int32_t readBackResult = NoError;
    std::vector<uint8_t> configuredData;
    // Holds the entries of the latest register call, whether it was a read or a write.
    std::vector<zpTRegisterEntry> registerEntries;
    uint32_t registerValue = 0;
    bool usb3Base = false;

    // A non-null answer makes the device object read the wire-ins back after a successful
    // configuration.
    zpCUsb3TavrelBase* GetUsb3BaseImplementation() override
    {
        // Never dereferenced; the device object only asks whether there is one.
        return usb3Base ? reinterpret_cast<zpCUsb3TavrelBase*>(this) : nullptr;
    }
    int32_t ConfigureFPGA(const uint8_t* data, uint32_t length, ProgressCallback progress,
                          void* context) override
    {
        // Copied because the bytes belong to the caller and need not outlive the call.
        configuredData.assign(data, data + length);
        return Call("ConfigureFPGA");
    }
    int32_t ReadRegisters(std::vector<zpTRegisterEntry>& entries) override
    {
        // Every entry gets the same value, whatever its address, and gets it even when the answer
        // is a failure.
        for (zpTRegisterEntry& entry : entries)
        {
            entry.data = registerValue;
        }
        registerEntries = entries;
        return Call("ReadRegisters");
    }
    int32_t WriteRegisters(const std::vector<zpTRegisterEntry>& entries) override
    {
        registerEntries = entries;
        return Call("WriteRegisters");
    }
    void ResetCachedState() override { Call("ResetCachedState"); }
    int32_t ReadBackWireIns(zpTEndpointWords& wireIns) override
    {
        Call("ReadBackWireIns");
        wireIns = deviceWireIns;
        return readBackResult;
    }
};
