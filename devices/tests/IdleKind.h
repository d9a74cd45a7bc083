#pragma once
// A hardware kind for tests that need one only to be found, listed or opened: every transfer
// succeeds without doing anything and the optional hardware (I2C, sensors, settings) is absent.
// A test kind adds how it enumerates and opens, and overrides whatever else it watches.

#include "zpCvTavrel.h"

class IdleKind : public zpCvTavrel
{
public:
    int32_t ActivateTriggerIn(int32_t, int32_t) override { return 0; }
    int32_t ClearFPGAConfiguration() override { return 0; }
    std::unique_ptr<zpCDeviceSettingsImpl> GetDeviceSettings() override { return nullptr; }
    int32_t GetWireWidth() override { return 32; }
    int32_t GetDeviceSensors(zpCDeviceSensors&) override { return UnsupportedFeature; }
    bool HasDeviceSettings() override { return false; }
    bool HasCapabilityFlag() override { return false; }
    bool IsTavrelEnabled() override { return true; }
    int32_t ReadI2C(int32_t, int32_t, uint8_t*) override { return UnsupportedFeature; }
    int32_t ReadFromBlockPipeOut(int32_t, int32_t, int32_t, uint8_t*) override { return 0; }
    int32_t ReadFromPipeOut(int32_t, int32_t, uint8_t*) override { return 0; }
    int32_t CheckConnection() override { return 0; }
    int32_t SetDeviceID(const std::string&) override { return 0; }
    int32_t UpdateTriggerOuts(zpTEndpointWords&) override { return 0; }
    int32_t UpdateWireIns(const zpTEndpointWords&) override { return 0; }
    int32_t UpdateWireOuts(zpTEndpointWords&) override { return 0; }
    int32_t WriteI2C(int32_t, int32_t, const uint8_t*) override { return UnsupportedFeature; }
    int32_t WriteToBlockPipeIn(int32_t, int32_t, int32_t, const uint8_t*) override { return 0; }
    int32_t WriteToPipeIn(int32_t, int32_t, const uint8_t*) override { return 0; }
};
