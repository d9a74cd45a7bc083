#pragma once
// The firmware of a simulated USB 3.0 board: it answers the vendor requests and bulk pipes of
// the boards' USB 3.0 protocol exactly as the device layer speaks it, checks the length and
// content of everything it receives, and runs a loopback design once its FPGA is configured.
// It knows nothing of the bus: the simulated bus hands it each transfer and logs the bytes.
// Not thread-safe; the bus serialises the transfers of one board.

#include "platform/sim/personality.h"
#include "sim/common/bitstream.h"
#include "sim/common/flashmemory.h"
#include "sim/common/fpgaflash.h"
#include "sim/common/loopbackdesign.h"
#include "sim/usb3/outcome.h"
#include "sim/usb3/registerrequests.h"
#include "sim/usb3/settingsstore.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zpSim
{

// Bus speed codes of the host-interface information.
enum Usb3SpeedCode : uint8_t
{
    kSpeedFull = 0,
    kSpeedHigh = 1,
    kSpeedSuper = 2,
};

struct Usb3BoardConfig
{
    uint8_t firmwareMajor = 2;
    uint8_t firmwareMinor = 0;
    uint8_t speedCode = kSpeedSuper;
    // Byte 1 of the host-interface information (capability bits) and its information bytes.
    uint8_t capabilities = 0;
    uint8_t infoByte2 = 0;
    uint8_t infoByte8 = 0;
    uint8_t infoByte9 = 0;
    uint8_t infoByte10 = 0;
    // How the board's configuration port takes the bitstream (0: the board has none).
    uint32_t configFormat = 0x1041;
    // What the host interface of a design reports to request 0xC1.
    uint32_t hostInterfaceMarker = 0;
    uint32_t hostInterfaceId = 0;
    std::string deviceId;
    // The design the FPGA loads at power-on and on reload; none: it starts unconfigured.
    std::optional<SimDesign> bootDesign = SimDesign{};
    // Bytes of the FPGA configuration flash that the flash-loader design drives (0: none).
    size_t fpgaFlashSize = 0;
    // The raw readings the board reports through request 0xBA.
    std::array<uint8_t, 512> sensorBlock{};
};

// What the controller's boot flash says about one of its firmwares (request 0xB3).
struct FirmwareIdentity
{
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::array<uint8_t, 128> product{};
    std::array<uint8_t, 128> manufacturer{};
    std::array<uint8_t, 128> firmware{};
};

class Usb3Firmware : public UsbPersonality
{
public:
    static constexpr size_t kResetProfileSize = 4096;
    static constexpr size_t kMaxPipeCommandBytes = 16777200;
    static constexpr size_t kSystemFlashSize = 16u << 20;
    static constexpr size_t kBootFlashSize = 1u << 20;
    static constexpr size_t kFlashSectorSize = 65536;
    static constexpr size_t kFlashPageSize = 256;
    static constexpr size_t kRegionSize = 65536; // each of the three flash data regions
    static constexpr size_t kRegionCount = 3;

    explicit Usb3Firmware(Usb3BoardConfig config);
    // A second board in this board's state; a design that drives the FPGA flash drives the copy's.
    Usb3Firmware(const Usb3Firmware& other);

    const Usb3BoardConfig& Config() const { return m_config; }
    uint16_t BcdDevice() const
    {
        return static_cast<uint16_t>(m_config.firmwareMajor << 8 | m_config.firmwareMinor);
    }
    // Largest USB packet of the link.
    size_t PacketSize() const;

    // The bus's side: vendor requests (type 0x40 / 0xC0) go to ControlOut / ControlIn.
    TransferResult Control(const zpPlatform::UsbSetupPacket& setup, std::span<uint8_t> data) override;
    TransferResult BulkOut(uint8_t pipeId, std::span<const uint8_t> data) override;
    TransferResult BulkIn(uint8_t pipeId, std::span<uint8_t> buffer) override;
    void PipeReset(uint8_t pipeId) override { ResetPipe(pipeId); }
    // Both flashes stay busy, the configuration status says busy and no write is confirmed.
    void StayBusy() override;

    // Vendor requests (request type 0x40 / 0xC0). `transferred` is what an IN request delivered.
    UsbOutcome ControlOut(uint8_t request, uint16_t value, uint16_t index, std::span<const uint8_t> data);
    UsbOutcome ControlIn(uint8_t request, uint16_t value, uint16_t index, std::span<uint8_t> buffer,
                         size_t& transferred);
    // Bulk pipes: 0x01 configuration data, 0x02 pipe-in data, 0x82 pipe-out data.
    UsbOutcome BulkOut(uint8_t pipe, std::span<const uint8_t> data, size_t& transferred);
    UsbOutcome BulkIn(uint8_t pipe, std::span<uint8_t> buffer, size_t& transferred);
    void ResetPipe(uint8_t pipe);

    // What tests look at and steer.
    bool IsConfigured() const { return m_design.has_value(); }
    LoopbackDesign* Design() { return m_design ? &*m_design : nullptr; }
    // The bitstream bytes of the last configuration, after the board undid the expansion.
    const std::vector<uint8_t>& LastConfigData() const { return m_lastConfigData; }
    // The memory the board holds for configuration data still coming over the wire.
    size_t HeldConfigWireBytes() const { return m_configWire.capacity(); }
    const std::array<uint8_t, kResetProfileSize>& LastConfigHeader() const { return m_header; }
    // The stored reset profile of a configuration method (0 boot, 1 JTAG), as the board keeps it.
    std::array<uint8_t, kResetProfileSize>& StoredResetProfile(int method)
    {
        return m_resetProfiles.at(method);
    }
    // Forces the byte of every status reply (a board whose FPGA never finishes).
    void ForceConfigStatus(std::optional<uint8_t> status) { m_forcedStatus = status; }
    // Makes the next write command's data never be confirmed through request 0xC7.
    void HoldWriteCompletion(bool hold) { m_holdCompletion = hold; }
    size_t PendingPipeBytes() const { return m_pipe.remaining; }

    // The controller's memories and stores.
    FlashMemory& SystemFlash() { return m_systemFlash; }
    FlashMemory& BootFlash() { return m_bootFlash; }
    FpgaFlash& FpgaConfigFlash() { return m_fpgaFlash; }
    SettingsStore& Settings() { return m_settings; }
    std::array<uint8_t, 512>& SensorBlock() { return m_config.sensorBlock; }
    // Flash data region 0 (the boot loader), 1 or 2; erased bytes read 0xFF.
    std::vector<uint8_t>& Region(size_t region);
    uint8_t BootChoice() const { return m_bootChoice; }
    FirmwareIdentity& Identity(size_t firmware) { return m_identities.at(firmware); }
    // A failing memory cell: reads covering this offset of a flash data region, or this byte of the
    // boot flash, deliver it with bit 0 flipped.
    void FlipRegionReadAt(std::optional<size_t> offset) { m_flipRegionAt = offset; }
    void FlipBootFlashReadAt(std::optional<size_t> address) { m_flipBootFlashAt = address; }

private:
    // The design the register requests reach: none while no host interface answers.
    LoopbackDesign* RegisterDesign();
    // Member by member; only the copy constructor uses it, which then rebinds the design.
    Usb3Firmware& operator=(const Usb3Firmware&) = default;

    struct PipeCommand
    {
        bool active = false;
        bool read = false;
        uint8_t endpoint = 0;
        size_t remaining = 0;
        bool written = false; // a write whose data all arrived
    };

    UsbOutcome ConfigRequest(uint16_t value, std::span<const uint8_t> data);
    void FinishConfiguration();
    void LoadDesign(const SimDesign& design);
    UsbOutcome PipeCommandRequest(uint16_t value, std::span<const uint8_t> data);
    bool HostInterfaceUp() const { return m_design && m_design->Design().hasHostInterface; }
    uint8_t ConfigStatus() const;

    // The controller's stores (usb3firmwarestores.cpp).
    UsbOutcome SystemFlashOut(uint8_t request, uint16_t value, uint16_t index, std::span<const uint8_t> data);
    UsbOutcome SystemFlashIn(uint8_t request, uint16_t value, uint16_t index, std::span<uint8_t> buffer,
                             size_t& transferred);
    UsbOutcome BootFlashOut(uint8_t request, uint16_t value, uint16_t index, std::span<const uint8_t> data);
    UsbOutcome BootFlashIn(uint8_t request, uint16_t value, uint16_t index, std::span<uint8_t> buffer,
                           size_t& transferred);
    UsbOutcome FirmwareConfigOut(uint16_t value, uint16_t index, std::span<const uint8_t> data);
    UsbOutcome FirmwareConfigIn(uint16_t value, uint16_t index, std::span<uint8_t> buffer,
                                size_t& transferred);
    UsbOutcome RegionOut(uint16_t value, uint16_t index, std::span<const uint8_t> data);
    UsbOutcome RegionIn(uint16_t value, uint16_t index, std::span<uint8_t> buffer, size_t& transferred);
    UsbOutcome SettingsOut(uint16_t value, uint16_t index, std::span<const uint8_t> data);
    UsbOutcome SettingsIn(uint16_t value, uint16_t index, std::span<uint8_t> buffer, size_t& transferred);
    UsbOutcome SensorsIn(uint16_t value, uint16_t index, std::span<uint8_t> buffer, size_t& transferred);

    Usb3BoardConfig m_config;
    std::optional<LoopbackDesign> m_design;

    // FPGA configuration in progress.
    bool m_configuring = false;
    size_t m_configExpected = 0;
    std::vector<uint8_t> m_configWire;
    std::vector<uint8_t> m_lastConfigData;
    std::array<uint8_t, kResetProfileSize> m_header{};
    uint8_t m_status = 0;
    std::optional<uint8_t> m_forcedStatus;

    PipeCommand m_pipe;
    // The direction of the last pipe command that has not finished (still running, or cut short
    // by a pipe reset or a failed piece): the only direction an abort may name. True for a read.
    std::optional<bool> m_abortable;
    bool m_holdCompletion = false;
    RegisterRequests m_registers;
    std::array<std::array<uint8_t, kResetProfileSize>, 2> m_resetProfiles{};
    std::array<uint8_t, 32> m_deviceId{};

    FlashMemory m_systemFlash{kSystemFlashSize, kFlashSectorSize};
    FlashMemory m_bootFlash{kBootFlashSize, kFlashSectorSize};
    FpgaFlash m_fpgaFlash{m_config.fpgaFlashSize};
    SettingsStore m_settings;
    // Empty until first written or looked at (an empty region reads 0xFF), so that a board costs
    // no memory for regions nobody uses.
    std::array<std::vector<uint8_t>, kRegionCount> m_regions;
    uint8_t m_bootChoice = 1;
    std::array<FirmwareIdentity, 2> m_identities{};
    std::optional<size_t> m_flipRegionAt;
    std::optional<size_t> m_flipBootFlashAt;
};

} // namespace zpSim
