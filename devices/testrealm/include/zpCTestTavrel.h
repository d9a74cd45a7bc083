#pragma once
// The simulated device of the test realm. It accepts FPGA configurations (taking time and
// reporting progress when zpTR_CONFIGURE_DELAY is set), reports fixed information and one
// wandering temperature sensor, produces lettered pipe data, and keeps named settings and reset
// profiles for the life of the process. Wires, triggers, registers, flash, I2C and clock chips
// are not simulated and answer UnsupportedFeature.

#include "zpCTavrelImpl.h"

#include <string>

class zpCTestTavrel : public zpCTavrelImpl
{
public:
    explicit zpCTestTavrel(std::string serial);

    const char* GetErrorDetail() override { return nullptr; }
    int32_t ActivateTriggerIn(int32_t endpoint, int32_t bit) override { return UnsupportedFeature; }
    int32_t ClearFPGAConfiguration() override { return UnsupportedFeature; }
    int32_t ConfigureFPGA(const uint8_t* data, uint32_t length, ProgressCallback progress,
                          void* context) override;
    int32_t GetDeviceCount() override { return Failed; }
    int32_t GetUSBIdentifiers(zpTUSBIdentifiers& identifiers) override { return UnsupportedFeature; }
    int32_t GetDeviceInfo(zpTDeviceInfo& info) override;
    std::unique_ptr<zpCDeviceSettingsImpl> GetDeviceSettings() override;
    int32_t GetFPGAResetProfile(int32_t method, zpTFPGAResetProfile& profile) override;
    int32_t GetWireWidth() override { return 0; }
    int32_t GetDeviceSensors(zpCDeviceSensors& sensors) override;
    uint32_t GetLastTransferLength() override { return 0; }
    std::string GetSerialNumber() override { return ""; }
    bool HasDeviceSettings() override { return true; }
    bool HasCapabilityFlag() override { return true; }
    bool IsBlockTransferCapable() override { return false; }
    bool IsTavrelEnabled() override { return m_configured; }
    bool IsOpen() override { return true; }
    int32_t OpenBySerial(const std::string& serial) override { return UnsupportedFeature; }
    int32_t ReadI2C(int32_t address, int32_t length, uint8_t* data) override { return UnsupportedFeature; }
    int32_t ReadFromBlockPipeOut(int32_t endpoint, int32_t blockSize, int32_t length, uint8_t* data) override;
    int32_t ReadFromPipeOut(int32_t endpoint, int32_t length, uint8_t* data) override;
    int32_t CheckConnection() override { return UnsupportedFeature; }
    int32_t SetBlockPipePollingInterval(int32_t milliseconds) override { return UnsupportedFeature; }
    int32_t SetFPGAResetProfile(int32_t method, const zpTFPGAResetProfile& profile) override;
    // The new text becomes the serial number the device reports; its device ID stays fixed.
    int32_t SetDeviceID(const std::string& deviceID) override;
    int32_t SetTimeout(uint32_t milliseconds) override { return NoError; }
    int32_t UpdateTriggerOuts(zpTEndpointWords& triggerOuts) override { return UnsupportedFeature; }
    int32_t UpdateWireIns(const zpTEndpointWords& wireIns) override { return UnsupportedFeature; }
    int32_t UpdateWireOuts(zpTEndpointWords& wireOuts) override { return UnsupportedFeature; }
    int32_t WriteI2C(int32_t address, int32_t length, const uint8_t* data) override
    {
        return UnsupportedFeature;
    }
    int32_t WriteToBlockPipeIn(int32_t endpoint, int32_t blockSize, int32_t length,
                               const uint8_t* data) override;
    int32_t WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data) override;

private:
    std::string m_serial;
    bool m_configured = false;
};
