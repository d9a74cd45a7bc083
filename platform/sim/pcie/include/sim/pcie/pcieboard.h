#pragma once
// A simulated PCI Express board behind the driver: register window 0 is the host interface of
// the FPGA design, window 4 the board's PCI Express bridge with its I2C engine and the board
// EEPROM (256 bytes at I2C address 0x56). Configuration data loads a design of the simulated
// bitstream format; the design is the loopback of the USB boards. The DMA engine moves data
// between the caller's buffer and the design in the direction of the channel armed last.
//
// The board is strict: an access to a register it does not have, a width it does not take, a
// value a register cannot hold or a step out of order is refused, so the driver request fails.
// Not thread-safe; the driver serialises the requests of one board.

#include "platform/sim/pciedriver.h"
#include "sim/common/bitstream.h"
#include "sim/common/loopbackdesign.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace zpSim
{

inline constexpr uint8_t kPcieEepromAddress = 0x56;
inline constexpr size_t kPcieEepromSize = 256;
inline constexpr uint8_t kPcieSerialOffset = 0xC0;
inline constexpr size_t kPcieSerialLength = 10;
inline constexpr uint8_t kPcieDeviceIdOffset = 0xE0;
inline constexpr size_t kPcieDeviceIdLength = 32;

using PcieEeprom = std::array<uint8_t, kPcieEepromSize>;

// An EEPROM image holding a serial number and a device ID text (each cut to its field).
PcieEeprom MakePcieEeprom(const std::string& serial, const std::string& deviceId);

struct PcieBoardConfig
{
    uint16_t deviceId = 0x0020; // the PCI device ID the bridge reports
    // What host-interface register 0x80 reads while a design with the host interface runs.
    uint32_t hostInterfaceId = 0;
    PcieEeprom eeprom{};
    // The design the FPGA loads at power-on; none: it starts unconfigured.
    std::optional<SimDesign> bootDesign = SimDesign{};
    // Status polls a configuration takes before it reports its outcome (0: at once).
    uint32_t configurePolls = 0;
    // When a DMA transfer reports done; none: never.
    std::optional<uint32_t> dmaCompletionMs = 0;
};

class PcieBoard : public PciePersonality
{
public:
    explicit PcieBoard(PcieBoardConfig config);

    bool ReadMemory(uint32_t window, uint32_t offset, uint32_t width, uint32_t& value) override;
    bool WriteMemory(uint32_t window, uint32_t offset, uint32_t value) override;
    std::optional<uint64_t> Configure(std::span<const uint8_t> data) override;
    std::optional<DmaCompletion> StartDma(std::span<uint8_t> buffer, uint32_t mode) override;
    // The I2C engine hangs, a configuration never reports its end and no DMA transfer completes.
    void StayBusy() override;

    // What tests look at and steer.
    const PcieBoardConfig& Config() const { return m_config; }
    bool IsConfigured() const { return m_design.has_value(); }
    LoopbackDesign* Design() { return m_design ? &*m_design : nullptr; }
    const PcieEeprom& Eeprom() const { return m_config.eeprom; }
    bool I2CEnabled() const { return (m_bridgeControl & kI2CEnable) != 0; }
    // The prescaler field (bits 8-13) of the last I2C control word.
    uint32_t I2CPrescale() const { return (m_i2cControl >> 8) & 0x3F; }
    void SetDmaCompletion(std::optional<uint32_t> afterMs) { m_config.dmaCompletionMs = afterMs; }
    // The next DMA transfer reports these status bits (alignment, overflow, underflow) ...
    void ForceNextDmaStatus(uint32_t bits) { m_forcedStatus = bits; }
    // ... or the next `transfers` report this many 8-byte words moved, whatever their length.
    void ForceNextWordsMoved(uint32_t words, int transfers = 1)
    {
        m_forcedWords = words;
        m_forcedWordsLeft = transfers;
    }
    // The I2C engine stays busy and never finishes a transfer.
    void HangI2C(bool hang) { m_i2cHung = hang; }
    // The bridge register 0x814 keeps the bit it is written (a link that does not come up).
    void StickLink(bool stuck) { m_linkStuck = stuck; }
    bool DmaPending() const { return m_dmaPending; }
    int DmaTransfers() const { return m_dmaTransfers; }

    static constexpr uint32_t kI2CEnable = 0x10000;

private:
    enum class Channel
    {
        Idle,
        Reset,   // 1 written
        Armed,   // 2 written
        Started, // a transfer ran; 4 ends it
    };
    static constexpr int kIn = 0;  // pipe-in: host to board
    static constexpr int kOut = 1; // pipe-out: board to host

    bool HostInterfaceUp() const { return m_design && m_design->Design().hasHostInterface; }
    void LoadDesign(const SimDesign& design);
    bool ReadHostInterface(uint32_t offset, uint32_t& value);
    bool WriteHostInterface(uint32_t offset, uint32_t value);
    bool WriteDmaControl(int channel, uint32_t value);
    bool ReadBridge(uint32_t offset, uint32_t width, uint32_t& value);
    bool WriteBridge(uint32_t offset, uint32_t value);
    bool StartI2CTransfer(uint32_t address);

    PcieBoardConfig m_config;
    std::optional<LoopbackDesign> m_design;

    // Configuration in progress.
    bool m_configuring = false;
    uint32_t m_pollsLeft = 0;
    std::optional<SimDesign> m_pendingDesign;
    uint64_t m_lastConfigureStatus = 0;
    bool m_configureStuck = false;

    // Host interface.
    uint32_t m_endpoint = 0;
    std::array<uint32_t, LoopbackDesign::kWords> m_stagedWireIns{};
    std::array<uint32_t, LoopbackDesign::kWords> m_wireOuts{};
    std::array<uint32_t, LoopbackDesign::kWords> m_triggerOuts{};
    uint32_t m_testOutput = 0;
    std::array<Channel, 2> m_channels{Channel::Idle, Channel::Idle};
    int m_lastArmed = -1;
    std::array<uint32_t, 2> m_wordsMoved{};
    std::array<uint32_t, 2> m_status{};
    bool m_dmaPending = false;
    int m_dmaTransfers = 0;
    std::optional<uint32_t> m_forcedStatus;
    std::optional<uint32_t> m_forcedWords;
    int m_forcedWordsLeft = 0;

    // Bridge.
    uint32_t m_bridgeControl = 0;
    uint32_t m_linkRegister = 0;
    bool m_linkStuck = false;
    uint32_t m_gpioA00 = 0xFFFFFFFF;
    uint32_t m_gpioA04 = 0;

    // I2C engine.
    uint32_t m_i2cControl = 0;
    std::vector<uint8_t> m_i2cOut;
    std::deque<uint8_t> m_i2cIn;
    uint32_t m_i2cStatus = 0;
    uint32_t m_i2cReadCount = 0;
    uint8_t m_eepromPointer = 0;
    bool m_i2cHung = false;
};

} // namespace zpSim
