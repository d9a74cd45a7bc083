#pragma once
// The device implementation of the PCI Express boards: opening through the boards' driver,
// FPGA configuration by one driver request, the host-interface test, wires and triggers moved a
// word at a time through an address and a data register of the host interface, pipes by DMA
// (one channel per direction), and the device ID in the board EEPROM.

#include "zpCvTavrel.h"
#include "zpPCIeDriver.h"

#include <cstdint>
#include <memory>
#include <string>

// The identification word of the boards' host interface (host-interface register 0x80).
constexpr uint32_t ZP_PCIE_HOST_INTERFACE_ID = 0x51E7A0C3;

class zpCPCITavrel : public zpCvTavrel
{
public:
    // Pipe data move in DMA transfers of at most this many bytes.
    static constexpr uint32_t DmaChunkBytes = 0x2000000;

    zpCPCITavrel();
    ~zpCPCITavrel() override;

    int32_t ActivateTriggerIn(int32_t endpoint, int32_t bit) override;
    int32_t ClearFPGAConfiguration() override { return UnsupportedFeature; }
    int32_t ConfigureFPGA(const uint8_t* data, uint32_t length, ProgressCallback progress,
                          void* context) override;
    int32_t GetDeviceCount() override;
    std::unique_ptr<zpCDeviceSettingsImpl> GetDeviceSettings() override { return nullptr; }
    int32_t GetWireWidth() override { return 32; }
    int32_t GetDeviceSensors(zpCDeviceSensors& sensors) override { return UnsupportedFeature; }
    bool HasDeviceSettings() override { return false; }
    bool HasCapabilityFlag() override { return false; }
    bool IsBlockTransferCapable() override { return true; }
    bool IsTavrelEnabled() override;
    bool IsOpen() override;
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
    int32_t CheckConnection() override { return IsOpen() ? NoError : DeviceNotOpen; }
    int32_t SetDeviceID(const std::string& deviceID) override;
    int32_t UpdateTriggerOuts(zpTEndpointWords& triggerOuts) override;
    int32_t UpdateWireIns(const zpTEndpointWords& wireIns) override;
    int32_t UpdateWireOuts(zpTEndpointWords& wireOuts) override;

    struct DmaChannel;

private:
    int32_t InformationStep();
    int32_t Pipe(const DmaChannel& channel, int32_t length, uint8_t* data);
    // One DMA transfer of `length` bytes; the words the board reports moved in `words`.
    int32_t DmaChunk(const DmaChannel& channel, uint8_t* data, uint32_t length, uint32_t& words);
    void AbortDma();
    bool WriteHost(uint32_t offset, uint32_t value);
    bool ReadHost(uint32_t offset, uint32_t& value);
    // The word at an endpoint; 0 when the address or the word did not get through.
    uint32_t ReadEndpoint(uint32_t endpoint);
    void WriteBridge(uint32_t offset, uint32_t value);
    uint32_t ReadBridge(uint32_t offset);

    zpTPCIeHandle m_connection;
};

// Installs the PCI Express kind in the device object's list of kinds.
void zpInstallPCIeKind();
