#pragma once
// The firmware of a simulated USB 2.0 board: it answers the vendor requests 0xB0 to 0xB9 and the
// bulk pipes 0x02 and 0x86 exactly as the device layer speaks them, for every firmware
// generation (the 0xB3 command stream of older firmware, the 0xB5 endpoint requests of newer
// firmware, the block transfers and speed query of major version 3), on 8- and 16-bit boards.
// It holds an 8 KiB EEPROM, a clock chip and a few I2C devices, checks the length and content of
// everything it receives, undoes the byte doubling of 16-bit configuration ports, and runs the
// loopback design of the simulated boards once its FPGA is configured. Not thread-safe; the bus
// serialises the transfers of one board.

#include "platform/sim/personality.h"
#include "sim/common/bitstream.h"
#include "sim/common/loopbackdesign.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace zpSim
{

// Configuration status bytes (request 0xB2 IN).
enum Usb2ConfigStatus : uint8_t
{
    kUsb2StatusBusy = 0,       // data still expected or being checked
    kUsb2StatusConfigured = 1, // DONE high: a design runs
    kUsb2StatusCleared = 2,    // the FPGA was cleared and is empty
    kUsb2StatusFailed = 4,     // the data was not a design the board takes
};

// I2C status bytes (request 0xB6 IN, index 1 or 2).
enum Usb2I2CStatus : uint8_t
{
    kI2CBitError = 6,
    kI2CNack = 7,
    kI2COk = 8,
};

struct Usb2BoardConfig
{
    uint8_t firmwareMajor = 3;
    uint8_t firmwareMinor = 0;
    uint8_t width = 16;               // 8 or 16: wires, triggers and pipes
    bool endpointRequests = true;     // the firmware serves 0xB5
    bool blockTransfers = true;       // the firmware serves 0xB7 to 0xB9
    bool highSpeed = true;            // the link (0xB9 answer, block size limit)
    bool doubledConfiguration = true; // each bitstream byte b arrives as b, 0
    uint32_t signatureLength = 2;     // bytes of the host-interface signature
    uint32_t signature = 0;           // low byte first
    size_t pllImageLength = 11;       // 0: no clock chip; 11 or 40
    uint16_t pllEepromAddress = 0x1FF0;
    uint16_t deviceIdEepromAddress = 0x1FD0;
    std::string deviceId;
    // The clock chip's image stored in the EEPROM; the chip loads it at power-on.
    std::vector<uint8_t> pllImage;
    std::set<uint8_t> i2cDevices; // addresses that acknowledge
    // The design the FPGA holds at power-on; none: it starts unconfigured.
    std::optional<SimDesign> bootDesign = SimDesign{};
    // Status reads that answer "busy" before a configuration's data is judged.
    int busyPolls = 2;
    // Completion polls (0xB8) that answer "busy" after a block write's data arrived.
    int completionPolls = 1;
};

class Usb2Firmware : public UsbPersonality
{
public:
    static constexpr size_t kEepromSize = 8192;
    static constexpr size_t kClearLength = 1024;
    static constexpr uint32_t kMaxChunk = 0xFFFFFE;

    explicit Usb2Firmware(Usb2BoardConfig config);

    const Usb2BoardConfig& Config() const { return m_config; }
    size_t PacketSize() const { return m_config.highSpeed ? 1024 : 64; }

    TransferResult Control(const zpPlatform::UsbSetupPacket& setup, std::span<uint8_t> data) override;
    TransferResult BulkOut(uint8_t pipeId, std::span<const uint8_t> data) override;
    TransferResult BulkIn(uint8_t pipeId, std::span<uint8_t> buffer) override;
    void PipeReset(uint8_t pipeId) override;
    // A hung board: the configuration status answers busy and block writes never complete.
    void StayBusy() override;

    // What tests look at and steer.
    bool IsConfigured() const { return m_design.has_value(); }
    LoopbackDesign* Design() { return m_design ? &*m_design : nullptr; }
    // The bitstream bytes of the last configuration, after the board undid the doubling.
    const std::vector<uint8_t>& LastConfigData() const { return m_lastConfigData; }
    std::array<uint8_t, kEepromSize>& Eeprom() { return m_eeprom; }
    const std::vector<uint8_t>& ClockChipImage() const { return m_pllImage; }
    // Forces the byte of every configuration status reply (a board stuck in configuration).
    void ForceConfigStatus(std::optional<uint8_t> status) { m_forcedStatus = status; }
    // Block writes are never reported complete through 0xB8.
    void HoldWriteCompletion(bool hold) { m_holdCompletion = hold; }
    // The device at this address answers every transfer with a bit error.
    void SetI2CBitError(uint8_t address) { m_i2cBitErrors.insert(address); }
    const std::array<uint8_t, 256>& I2CMemory(uint8_t address) { return m_i2cMemory[address]; }

private:
    enum class Outcome
    {
        Ok,
        Stall,
        Timeout,
    };
    struct Item
    {
        uint8_t opcode;
        uint32_t operand;
    };
    struct PipeRead
    {
        bool active = false;
        uint8_t endpoint = 0;
        size_t remaining = 0;
    };
    struct BlockWrite
    {
        bool active = false;
        uint8_t endpoint = 0;
        size_t blockSize = 0;
        bool written = false;
        int pollsLeft = 0;
    };

    Outcome Out(uint8_t request, uint16_t value, uint16_t index, std::span<const uint8_t> data);
    Outcome In(uint8_t request, uint16_t value, uint16_t index, std::span<uint8_t> buffer);

    Outcome CommandStream(std::span<const uint8_t> data);
    bool ParseStream(std::span<const uint8_t> data, std::vector<Item>& items) const;
    Outcome StreamRead(std::span<uint8_t> buffer);
    Outcome EndpointOut(uint16_t value, uint16_t index, std::span<const uint8_t> data);
    Outcome EndpointIn(uint16_t value, uint16_t index, std::span<uint8_t> buffer);
    Outcome I2CData(bool write, uint16_t value, uint16_t index, std::span<uint8_t> data);
    Outcome I2CStatus(uint16_t value, uint16_t index, std::span<uint8_t> buffer);
    Outcome BlockSetup(uint16_t value, uint16_t index, std::span<const uint8_t> data);
    Outcome CompletionPoll(std::span<uint8_t> buffer);
    Outcome PipeOutAnnounce(uint16_t value, uint16_t index, std::span<const uint8_t> data);

    uint8_t ConfigStatus();
    void FinishConfiguration();
    bool HostInterfaceUp() const { return m_design && m_design->Design().hasHostInterface; }
    size_t WordBytes() const { return m_config.width / 8; }
    size_t WordBlockBytes() const { return 32 * WordBytes(); }
    uint32_t WidthMask() const { return m_config.width == 8 ? 0xFFu : 0xFFFFu; }
    void PutWords(std::span<uint8_t> out, const std::array<uint32_t, LoopbackDesign::kWords>& words) const;
    void LoadDesign(const SimDesign& design);
    void PulseTriggers(uint32_t endpoint, uint32_t mask);

    Usb2BoardConfig m_config;
    std::optional<LoopbackDesign> m_design;
    std::array<uint8_t, kEepromSize> m_eeprom{};
    std::vector<uint8_t> m_pllImage;

    bool m_configuring = false;
    int m_busyLeft = 0;
    std::vector<uint8_t> m_configWire;
    std::vector<uint8_t> m_lastConfigData;
    uint8_t m_status = kUsb2StatusCleared;
    std::optional<uint8_t> m_forcedStatus;

    // The command stream's state.
    uint32_t m_selected = 0;
    std::array<uint32_t, LoopbackDesign::kWords> m_pendingWireIns{};
    std::optional<std::array<uint32_t, LoopbackDesign::kWords>> m_capturedWireOuts;
    std::optional<std::array<uint32_t, LoopbackDesign::kWords>> m_capturedTriggerOuts;

    PipeRead m_read;
    BlockWrite m_write;
    bool m_holdCompletion = false;

    // I2C: the direction of the last data phase (1 write, 2 read) and its status.
    uint16_t m_i2cPhase = 0;
    uint8_t m_i2cStatus = 0;
    std::set<uint8_t> m_i2cBitErrors;
    std::map<uint8_t, std::array<uint8_t, 256>> m_i2cMemory;
    std::map<uint8_t, uint8_t> m_i2cPointer;
};

} // namespace zpSim
