#pragma once
// The device implementation of the boards with a USB 3.0 controller: opening with the
// host-interface handshake, FPGA configuration over vendor request 0xC0, the host-interface
// check that guards every transfer, and the endpoint transfers (wires, triggers, pipes, block
// pipes, register batches).

#include "zpCUsb3TavrelBase.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What the board told at opening and what its model fixes (copied out by GetUsbInfo).
struct zpTUsb3Info
{
    uint32_t configFormat; // 0: the FPGA cannot be configured
    uint32_t hostInterfaceId;
    uint8_t capability0;
    uint8_t sensorsPresent;
    uint8_t deviceSettingsSupported;
    uint8_t extendedInfoPresent;
    uint8_t firmwareRegionsSupported;
    uint8_t capability5;
    uint8_t reserved1[2];
    uint32_t infoByte2;
    uint32_t infoByte9;
    uint32_t infoByte8;
    uint8_t infoBit;
    uint8_t reserved2[3];
};
static_assert(sizeof(zpTUsb3Info) == 32);

// The configuration record of the controller's factory or running firmware: USB identity and
// texts. It travels as 460 little-endian bytes (zpEncodeFWCfg), never as this struct.
struct FWCfg
{
    static constexpr uint32_t MarkerValue = 0x97DD9786;
    static constexpr size_t WireSize = 460;

    uint32_t Marker = 0;
    uint16_t VID = 0;
    uint16_t PID = 0;
    uint32_t DeviceIDNumber = 0;
    char DeviceID[64] = {};
    char Product[128] = {};
    char Manufacturer[128] = {};
    char Firmware[128] = {};
};
std::array<uint8_t, FWCfg::WireSize> zpEncodeFWCfg(const FWCfg& cfg);

// Which firmware the controller starts: 0 the factory firmware, 1 the running one.
struct BootFirmwareChoice
{
    static constexpr uint32_t MarkerValue = 0x7037A691;

    uint32_t marker = MarkerValue;
    uint32_t firmware = 0;
};

class zpCUsb3Tavrel : public zpCUsb3TavrelBase
{
public:
    zpCUsb3Tavrel();
    ~zpCUsb3Tavrel() override;

    int32_t ActivateTriggerIn(int32_t endpoint, int32_t bit) override;
    zpCUsb3Tavrel* GetUsb3Implementation() override { return this; }
    int32_t ClearFPGAConfiguration() override;
    int32_t ConfigureFPGA(const uint8_t* data, uint32_t length, ProgressCallback progress,
                          void* context) override;
    int32_t ConfigureFPGAWithResetProfile(const uint8_t* data, uint32_t length,
                                          const zpTFPGAResetProfile& profile, ProgressCallback progress,
                                          void* context) override;
    int32_t ReloadFPGAConfiguration() override;
    int32_t GetDeviceSensors(zpCDeviceSensors& sensors) override;
    bool HasDeviceSettings() override { return m_usbInfo.deviceSettingsSupported != 0; }
    bool HasCapabilityFlag() override { return m_usbInfo.sensorsPresent != 0; }
    bool IsTavrelEnabled() override;
    int32_t OpenBySerial(const std::string& serial) override;
    int32_t ReadI2C(int32_t address, int32_t length, uint8_t* data) override { return UnsupportedFeature; }
    int32_t ReadFromBlockPipeOut(int32_t endpoint, int32_t blockSize, int32_t length, uint8_t* data) override;
    int32_t ReadFromPipeOut(int32_t endpoint, int32_t length, uint8_t* data) override;
    int32_t ReadRegisters(std::vector<zpTRegisterEntry>& entries) override;
    int32_t CheckConnection() override { return IsOpen() ? NoError : DeviceNotOpen; }
    int32_t ReadBackWireIns(zpTEndpointWords& wireIns) override;
    int32_t UpdateTriggerOuts(zpTEndpointWords& triggerOuts) override;
    int32_t UpdateWireIns(const zpTEndpointWords& wireIns) override;
    int32_t UpdateWireOuts(zpTEndpointWords& wireOuts) override;
    int32_t WriteI2C(int32_t address, int32_t length, const uint8_t* data) override
    {
        return UnsupportedFeature;
    }
    int32_t WriteRegisters(const std::vector<zpTRegisterEntry>& entries) override;
    int32_t WriteToBlockPipeIn(int32_t endpoint, int32_t blockSize, int32_t length,
                               const uint8_t* data) override;
    int32_t WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data) override;

    // -8 when not open, else a copy of the USB information record.
    int32_t GetUsbInfo(zpTUsb3Info& info);

    // The cached host-interface check that guards every transfer: asks the FPGA once after each
    // reset of the host-interface state.
    bool CheckHostInterface();

    // The controller's firmware and its memories. Regions: 0 the controller's RAM (a boot image, on
    // the bare controller and its boot loader), 1 the boot loader, 2 the factory firmware, 3 the
    // running firmware, 4 and 5 flash data regions. Progress goes to `progress` as (100, percent,
    // context); it may be null.
    int32_t ProgramFirmwareFile(const std::string& path, int32_t region, ProgressCallback progress,
                                void* context);
    int32_t ProgramRegion(const uint8_t* data, uint32_t length, int32_t region, ProgressCallback progress,
                          void* context);
    // The longest image regions 1 to 5 take (ProgramRegion refuses a longer one); 0 for
    // any other region.
    static uint32_t RegionCapacity(int32_t region);
    int32_t ReadRegion(uint8_t* buffer, uint32_t length, int32_t region, ProgressCallback progress,
                       void* context);
    int32_t GetBootFirmware(uint32_t& firmware);
    int32_t SetBootFirmware(const BootFirmwareChoice& choice);
    int32_t GetFirmwareConfiguration(int32_t firmware, FWCfg& cfg);
    int32_t SetFirmwareConfiguration(int32_t firmware, const FWCfg& cfg);

private:
    int32_t InformationStep(const zpTProductEntry& row);
    int32_t Configure(const uint8_t* data, uint32_t length, const zpTFPGAResetProfile* profile,
                      ProgressCallback progress, void* context);
    int32_t SendConfigurationHeader(const uint8_t* header);
    // Polls the configuration status `rounds` times; -8 once the device is gone, 0 otherwise
    // with the last status in `status` (bit 0x10: done).
    int32_t PollConfigurationStatus(int rounds, uint8_t& status);
    int32_t ReadConfigurationStatus(uint8_t& status);

    int32_t ReadWordBlock(uint8_t request, uint16_t value, zpTEndpointWords& words);
    // The hooks of the shared pipe transfers: the host-interface check, the reset of its state
    // (-1), and the block size / 4 at offset 18 of the pipe command.
    bool CheckTransferAccess(uint16_t space) override;
    int32_t TransferFailed() override;
    void PutPipeCommandTail(uint8_t* command, uint32_t count, uint32_t blockSize) const override;

    // Firmware programming (zpCUsb3Firmware.cpp).
    bool IsBareController() const;
    bool IsProgrammer() const;
    int32_t LoadBootImage(const uint8_t* data, uint32_t length);
    int32_t ProgramBootFlash(const uint8_t* data, uint32_t length, uint32_t startPage,
                             ProgressCallback progress, void* context);
    int32_t ProgramProgrammerFlash(const uint8_t* data, uint32_t length, uint32_t startPage,
                                   ProgressCallback progress, void* context);
    int32_t WriteFlashRegion(const uint8_t* data, uint32_t length, int32_t region, ProgressCallback progress,
                             void* context);
    int32_t WaitBootFlash();
    int32_t WaitProgrammerFlash();
    int32_t WriteProgrammerPage(uint16_t page, const std::array<uint8_t, 4096>& bytes);

    zpTUsb3Info m_usbInfo{};
    int32_t m_baseProduct = 0; // the built-in model the opened board is, or derives from
};

// Installs the USB 3.0 kind in the device object's list of kinds.
void zpInstallUsb3Kind();
