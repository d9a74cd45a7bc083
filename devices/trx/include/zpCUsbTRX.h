#pragma once
// The device implementation of the TRX boards: a USB 3.0 controller with two FPGAs behind it. The
// link FPGA is configured at every opening from the built-in link image; its host interface holds
// the link to the user FPGA, which the user configures (through the link FPGA's pipe) and whose
// wires, triggers, pipes and registers every transfer reaches. The setup packet's index picks the
// address space: 0 the user FPGA, 0x8000 the link FPGA. Every transfer first makes sure the link
// FPGA answers and, for the user FPGA, that the link is up.

#include "zpCUsb3TavrelBase.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What the board and its model told at opening, and what the link FPGA answered.
struct zpTTRXInfo
{
    uint32_t configFormat;    // how the link FPGA takes its image
    uint32_t configMode;      // TRX_FPGA_CONFIG_MODE read at opening (0 to 2)
    uint32_t configSpeed;     // TRX_FPGA_CONFIG_SPEED read at opening (0 to 4)
    uint32_t hostInterfaceId; // what the link FPGA's host interface must report
    uint8_t hasSensors;
    uint8_t hasDeviceSettings;
    uint8_t linkInterfacePresent;
    uint8_t reserved;
    uint32_t linkInterfaceMajorVersion; // 0xFFFFFFFF until the link FPGA has answered
    uint32_t linkInterfaceMinorVersion;
};

class zpCUsbTRX : public zpCUsb3TavrelBase
{
public:
    static constexpr uint16_t UserSpace = 0;
    static constexpr uint16_t LinkSpace = 0x8000;

    zpCUsbTRX();
    ~zpCUsbTRX() override;

    zpCUsbTRX* GetTRXImplementation() override { return this; }
    int32_t ActivateTriggerIn(int32_t endpoint, int32_t bit) override;
    int32_t ClearFPGAConfiguration() override { return UnsupportedFeature; }
    int32_t ReloadFPGAConfiguration() override { return UnsupportedFeature; }
    int32_t ConfigureFPGA(const uint8_t* data, uint32_t length, ProgressCallback progress,
                          void* context) override;
    int32_t ConfigureFPGAWithResetProfile(const uint8_t* data, uint32_t length,
                                          const zpTFPGAResetProfile& profile, ProgressCallback progress,
                                          void* context) override;
    int32_t GetDeviceSensors(zpCDeviceSensors& sensors) override;
    bool HasDeviceSettings() override { return m_trxInfo.hasDeviceSettings != 0; }
    bool HasCapabilityFlag() override { return m_trxInfo.hasSensors != 0; }
    bool IsTavrelEnabled() override;
    int32_t OpenBySerial(const std::string& serial) override;
    int32_t ReadI2C(int32_t address, int32_t length, uint8_t* data) override { return UnsupportedFeature; }
    int32_t WriteI2C(int32_t address, int32_t length, const uint8_t* data) override
    {
        return UnsupportedFeature;
    }
    int32_t ReadFromBlockPipeOut(int32_t endpoint, int32_t blockSize, int32_t length, uint8_t* data) override;
    int32_t ReadFromPipeOut(int32_t endpoint, int32_t length, uint8_t* data) override;
    int32_t WriteToBlockPipeIn(int32_t endpoint, int32_t blockSize, int32_t length,
                               const uint8_t* data) override;
    int32_t WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data) override;
    int32_t ReadRegisters(std::vector<zpTRegisterEntry>& entries) override;
    int32_t WriteRegisters(const std::vector<zpTRegisterEntry>& entries) override;
    int32_t CheckConnection() override;
    void ResetCachedState() override { m_linkShadowWireIns.fill(0); }
    int32_t ReadBackWireIns(zpTEndpointWords& wireIns) override;
    int32_t UpdateTriggerOuts(zpTEndpointWords& triggerOuts) override;
    int32_t UpdateWireIns(const zpTEndpointWords& wireIns) override;
    int32_t UpdateWireOuts(zpTEndpointWords& wireOuts) override;

    // The same transfers addressed to either FPGA (UserSpace or LinkSpace).
    int32_t ActivateTriggerIn(uint16_t space, int32_t endpoint, int32_t bit);
    int32_t WriteToPipeIn(uint16_t space, int32_t endpoint, int32_t length, const uint8_t* data);
    int32_t WriteToBlockPipeIn(uint16_t space, int32_t endpoint, int32_t blockSize, int32_t length,
                               const uint8_t* data);

    // -8 when not open, else a copy of the TRX information record.
    int32_t GetTRXInfo(zpTTRXInfo& info);
    // The link FPGA's wire-ins as last written or read back.
    const zpTEndpointWords& LinkShadowWireIns() const { return m_linkShadowWireIns; }
    // The result of the link configuration at the last opening.
    int32_t LinkConfigurationResult() const { return m_linkConfigurationResult; }

    // The link checks that guard every transfer: the link FPGA's host interface answers (asked
    // once per link reset), and for the user FPGA the link is up.
    bool CheckLinkInterface();
    bool CheckLink(uint16_t space);

private:
    int32_t InformationStep(const zpTProductEntry& row);
    void ReadConfigurationSettings();
    int32_t ConfigureLink();
    int32_t PollLinkConfiguration(uint8_t& status);
    int32_t ConfigureUser(const uint8_t* data, uint32_t length, const zpTFPGAResetProfile* profile);
    void LinkReset();
    // The hooks of the shared pipe transfers: the link check of the space, a link reset (-1), and
    // the TRX tail of the pipe command.
    bool CheckTransferAccess(uint16_t space) override;
    int32_t TransferFailed() override;
    void PutPipeCommandTail(uint8_t* command, uint32_t count, uint32_t blockSize) const override;
    int32_t ReadLinkWireOuts(zpTEndpointWords& wireOuts);
    int32_t ReadBackSpace(uint16_t space, zpTEndpointWords& wireIns);
    int32_t WriteWireIns(uint16_t space, const zpTEndpointWords& wireIns);
    int32_t ReadWords(uint8_t request, uint16_t value, uint16_t space, zpTEndpointWords& words);

    zpTTRXInfo m_trxInfo{};
    bool m_linkInterfaceQueried = false;
    zpTEndpointWords m_linkShadowWireIns{};
    int32_t m_linkConfigurationResult = DeviceNotOpen;
};

// Installs the TRX kind in the device object's list of kinds.
void zpInstallTrxKind();
