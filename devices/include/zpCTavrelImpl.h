#pragma once
// The interface every kind of device implements (USB 2.0, USB 3.0, TRX, PCI Express, the test
// device and the remote-device library). The device object zpCTavrel owns one while open.
//
// THE ORDER OF THE OPERATIONS BELOW IS A STABLE LAYOUT: the remote-device library is built
// separately against it. Never reorder or remove an operation; a new one goes where its slot
// belongs and every implementation is rebuilt.
//
// Optional operations have defaults: -15 (UnsupportedFeature), false, nothing or none, so a kind
// implements only what its hardware has. No operation throws.

#include "zpCDeviceSettingsImpl.h"
#include "zpCScriptEngine.h"
#include "zpCTavrelTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class zpCPLL22150;
class zpCTavrel;
class zpCPLL22393;
class zpCUsbTavrel;
class zpCUsb3TavrelBase;
class zpCUsb3Tavrel;
class zpCUsbTRX;

class zpCTavrelImpl : public zpCTavrelTypes
{
public:
    // Closes the device and releases the kind's resources.
    virtual ~zpCTavrelImpl() = default;

    // A kind's own text for the last failure, or nullptr.
    virtual const char* GetErrorDetail() = 0;
    virtual int32_t ActivateTriggerIn(int32_t endpoint, int32_t bit) = 0;
    virtual zpCUsbTavrel* GetUsb2Implementation() { return nullptr; }
    virtual zpCUsb3TavrelBase* GetUsb3BaseImplementation() { return nullptr; }
    virtual zpCUsb3Tavrel* GetUsb3Implementation() { return nullptr; }
    virtual zpCUsbTRX* GetTRXImplementation() { return nullptr; }
    // Configures the FPGA with 1024 zero bytes, which leaves it unconfigured.
    virtual int32_t ClearFPGAConfiguration() = 0;
    virtual int32_t ConfigureFPGA(const uint8_t* data, uint32_t length, ProgressCallback progress,
                                  void* context)
    {
        return UnsupportedFeature;
    }
    virtual int32_t ConfigureFPGAWithResetProfile(const uint8_t* data, uint32_t length,
                                                  const zpTFPGAResetProfile& profile,
                                                  ProgressCallback progress, void* context)
    {
        return UnsupportedFeature;
    }
    // Asks the device to configure its FPGA again from its own boot source.
    virtual int32_t ReloadFPGAConfiguration() { return UnsupportedFeature; }
    // A new script engine for the device, owned by the caller, or none for kinds without one. The
    // one operation that may throw: std::runtime_error "Lua initialization failed." when no
    // interpreter can be made. The device must outlive the engine.
    virtual std::unique_ptr<zpCScriptEngine> CreateLuaScriptEngine(zpCTavrel& device) { return nullptr; }
    // Enumerates the present devices of this kind into the kind's enumeration lists.
    virtual int32_t GetDeviceCount() = 0;
    virtual int32_t GetUSBIdentifiers(zpTUSBIdentifiers& identifiers) = 0;
    virtual int32_t GetDeviceInfo(zpTDeviceInfo& info) = 0;
    // A new settings object owned by the caller, or none when the kind has no settings.
    virtual std::unique_ptr<zpCDeviceSettingsImpl> GetDeviceSettings() = 0;
    virtual int32_t GetFPGAResetProfile(int32_t method, zpTFPGAResetProfile& profile)
    {
        return UnsupportedFeature;
    }
    virtual int32_t GetWireWidth() = 0;
    virtual int32_t GetDeviceSensors(zpCDeviceSensors& sensors) = 0;
    virtual int32_t GetEepromPLL22150Configuration(zpCPLL22150& pll) { return UnsupportedFeature; }
    virtual int32_t GetEepromPLL22393Configuration(zpCPLL22393& pll) { return UnsupportedFeature; }
    // Bytes moved by the last pipe operation.
    virtual uint32_t GetLastTransferLength() = 0;
    virtual int32_t GetPLL22150Configuration(zpCPLL22150& pll) { return UnsupportedFeature; }
    virtual int32_t GetPLL22393Configuration(zpCPLL22393& pll) { return UnsupportedFeature; }
    virtual std::string GetSerialNumber() = 0;
    virtual bool HasDeviceSettings() = 0;
    virtual bool HasCapabilityFlag() = 0;
    virtual bool IsBlockTransferCapable() = 0;
    // The configured FPGA design contains the host interface.
    virtual bool IsTavrelEnabled() = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsRemote() { return false; }
    virtual int32_t LoadDefaultPLLConfiguration() { return UnsupportedFeature; }
    virtual int32_t OpenBySerial(const std::string& serial) = 0;
    virtual int32_t ReadI2C(int32_t address, int32_t length, uint8_t* data) = 0;
    // Pipe transfers answer the bytes moved or a negative error code.
    virtual int32_t ReadFromBlockPipeOut(int32_t endpoint, int32_t blockSize, int32_t length,
                                         uint8_t* data) = 0;
    virtual int32_t ReadFromPipeOut(int32_t endpoint, int32_t length, uint8_t* data) = 0;
    // Reads each entry's register into its data field, in order.
    virtual int32_t ReadRegisters(std::vector<zpTRegisterEntry>& entries) { return UnsupportedFeature; }
    // 0 while the device is reachable, -8 once it is gone.
    virtual int32_t CheckConnection() = 0;
    // Forgets what the kind caches about the running FPGA design.
    virtual void ResetCachedState() {}
    // Fills the wire-in words with the values the FPGA holds.
    virtual int32_t ReadBackWireIns(zpTEndpointWords& wireIns) { return NoError; }
    virtual int32_t SetBlockPipePollingInterval(int32_t milliseconds) = 0;
    virtual int32_t SetFPGAResetProfile(int32_t method, const zpTFPGAResetProfile& profile)
    {
        return UnsupportedFeature;
    }
    virtual int32_t SetDeviceID(const std::string& deviceID) = 0;
    virtual int32_t SetPLL22150Configuration(const zpCPLL22150& pll) { return UnsupportedFeature; }
    virtual int32_t SetPLL22393Configuration(const zpCPLL22393& pll) { return UnsupportedFeature; }
    virtual int32_t SetEepromPLL22150Configuration(const zpCPLL22150& pll) { return UnsupportedFeature; }
    virtual int32_t SetEepromPLL22393Configuration(const zpCPLL22393& pll) { return UnsupportedFeature; }
    virtual bool GetReservedFlag() { return false; }
    virtual int32_t SetTimeout(uint32_t milliseconds) = 0;
    virtual int32_t UpdateTriggerOuts(zpTEndpointWords& triggerOuts) = 0;
    virtual int32_t UpdateWireIns(const zpTEndpointWords& wireIns) = 0;
    virtual int32_t UpdateWireOuts(zpTEndpointWords& wireOuts) = 0;
    // Trigger-outs first; the wire-outs only when that succeeded. The result is the last call's.
    virtual int32_t UpdateWireOutsAndTriggerOuts(zpTEndpointWords& triggerOuts, zpTEndpointWords& wireOuts)
    {
        const int32_t result = UpdateTriggerOuts(triggerOuts);
        if (result != NoError)
        {
            return result;
        }
        return UpdateWireOuts(wireOuts);
    }
    virtual int32_t FlashEraseSector(uint32_t address) { return UnsupportedFeature; }
    virtual int32_t FlashWrite(uint32_t address, uint32_t length, const uint8_t* data)
    {
        return UnsupportedFeature;
    }
    virtual int32_t FlashRead(uint32_t address, uint32_t length, uint8_t* data) { return UnsupportedFeature; }
    virtual int32_t WriteI2C(int32_t address, int32_t length, const uint8_t* data) = 0;
    virtual int32_t WriteRegisters(const std::vector<zpTRegisterEntry>& entries)
    {
        return UnsupportedFeature;
    }
    virtual int32_t WriteToBlockPipeIn(int32_t endpoint, int32_t blockSize, int32_t length,
                                       const uint8_t* data) = 0;
    virtual int32_t WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data) = 0;
};
