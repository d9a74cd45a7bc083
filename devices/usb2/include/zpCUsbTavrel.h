#pragma once
// The device implementation of the boards with a USB 2.0 controller: opening with the
// information step by firmware generation, the board EEPROM (device ID, stored clock-chip
// image), the clock chip, FPGA configuration, the host-interface signature check, the 0xB3
// command stream of older firmware, the endpoint requests, block transfers and speed query of
// newer firmware, pipes and I2C.

#include "zpCvTavrel.h"
#include "zpUsb2Products.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WinUsbConnection;

class zpCUsbTavrel : public zpCvTavrel
{
public:
    // The bound of the configuration status polls: a board that never leaves "busy" gives -2.
    static constexpr uint32_t StatusPollLimitMs = 5000;

    zpCUsbTavrel();
    ~zpCUsbTavrel() override;

    zpCUsbTavrel* GetUsb2Implementation() override { return this; }
    int32_t ActivateTriggerIn(int32_t endpoint, int32_t bit) override;
    int32_t ClearFPGAConfiguration() override;
    int32_t ConfigureFPGA(const uint8_t* data, uint32_t length, ProgressCallback progress,
                          void* context) override;
    int32_t GetDeviceCount() override;
    std::unique_ptr<zpCDeviceSettingsImpl> GetDeviceSettings() override { return nullptr; }
    int32_t GetWireWidth() override { return m_deviceInfo.pipeWidth == 16 ? 16 : 8; }
    int32_t GetDeviceSensors(zpCDeviceSensors& sensors) override { return UnsupportedFeature; }
    int32_t GetEepromPLL22150Configuration(zpCPLL22150& pll) override;
    int32_t GetEepromPLL22393Configuration(zpCPLL22393& pll) override;
    int32_t GetPLL22150Configuration(zpCPLL22150& pll) override;
    int32_t GetPLL22393Configuration(zpCPLL22393& pll) override;
    std::string GetSerialNumber() override;
    bool HasDeviceSettings() override { return false; }
    bool HasCapabilityFlag() override { return false; }
    bool IsTavrelEnabled() override;
    bool IsOpen() override;
    int32_t LoadDefaultPLLConfiguration() override;
    int32_t OpenBySerial(const std::string& serial) override;
    int32_t ReadI2C(int32_t address, int32_t length, uint8_t* data) override;
    int32_t ReadFromBlockPipeOut(int32_t endpoint, int32_t blockSize, int32_t length, uint8_t* data) override;
    int32_t ReadFromPipeOut(int32_t endpoint, int32_t length, uint8_t* data) override;
    int32_t CheckConnection() override;
    int32_t SetDeviceID(const std::string& deviceID) override;
    int32_t SetPLL22150Configuration(const zpCPLL22150& pll) override;
    int32_t SetPLL22393Configuration(const zpCPLL22393& pll) override;
    int32_t SetEepromPLL22150Configuration(const zpCPLL22150& pll) override;
    int32_t SetEepromPLL22393Configuration(const zpCPLL22393& pll) override;
    int32_t SetTimeout(uint32_t milliseconds) override;
    int32_t UpdateTriggerOuts(zpTEndpointWords& triggerOuts) override;
    int32_t UpdateWireIns(const zpTEndpointWords& wireIns) override;
    int32_t UpdateWireOuts(zpTEndpointWords& wireOuts) override;
    int32_t WriteI2C(int32_t address, int32_t length, const uint8_t* data) override;
    int32_t WriteToBlockPipeIn(int32_t endpoint, int32_t blockSize, int32_t length,
                               const uint8_t* data) override;
    int32_t WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data) override;

    // Stored in the connection; none of the transfers depends on it.
    void SetAsynchronousTransfers(bool enable) override;
    bool GetAsynchronousTransfers() const;

    // -8 when not open, else a copy of the per-product record.
    int32_t GetProductInfo(zpTUsb2ProductInfo& info);
    bool HostInterfaceMatched() const { return m_hostInterfaceMatched; }

private:
    int32_t InformationStep(const zpTProductEntry& row);
    bool CheckHostInterface();

    // Configuration.
    int32_t StartConfiguration();
    int32_t WaitConfigurationStatus(uint8_t& status);

    // The 0xB3 command stream: items of an opcode and an operand of the relevant width (the
    // wire width unless the item gives the trigger or pipe width).
    struct StreamItem
    {
        uint8_t opcode;
        uint32_t operand;
        int32_t width = 0;
    };
    int32_t SendStream(const std::vector<StreamItem>& items);
    int32_t SelectPipe(int32_t endpoint);
    int32_t ReadWords(uint16_t value, uint16_t index, uint8_t command, uint8_t address, int32_t width,
                      zpTEndpointWords& words);

    // Pipes.
    uint32_t PacketSize() const;
    int32_t BytePipe(bool read, int32_t endpoint, int32_t length, uint8_t* data);
    int32_t PlainPipe(bool read, int32_t endpoint, uint32_t length, uint8_t* data);
    int32_t BlockPipe(bool read, int32_t endpoint, uint32_t blockSize, uint32_t length, uint8_t* data);
    int32_t BlockChunk(bool read, int32_t endpoint, uint32_t blockSize, uint32_t length, uint8_t* data);
    int32_t BlockPipeArguments(bool read, int32_t endpoint, int32_t blockSize, int32_t length);
    int32_t WaitBlockWriteCompletion();

    // Clock chips: the image through the chip (0xB1) or the EEPROM (0xB0), for either model.
    template <typename Chip> int32_t ReadClockChip(bool eeprom, typename Chip::Model& pll);
    template <typename Chip> int32_t WriteClockChip(bool eeprom, const typename Chip::Model& pll);

    int32_t I2CTransfer(bool read, int32_t address, int32_t length, uint8_t* data);

    std::unique_ptr<WinUsbConnection> m_connection;
    zpTUsb2ProductInfo m_productInfo{};
    bool m_hostInterfaceMatched = false;
    std::vector<uint8_t> m_scratch; // configuration pieces, doubled
};

// Installs the USB 2.0 kind in the device object's list of kinds.
void zpInstallUsb2Kind();
