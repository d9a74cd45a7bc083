#pragma once
// The firmware of a simulated TRX board. A TRX board carries two FPGAs behind one USB 3.0
// controller: the link FPGA, which the host configures at every opening from the built-in link
// image, and the user FPGA, which the host configures through the link FPGA's pipe and then
// reaches through the link. The setup packet's index picks the address space: 0 the user FPGA,
// 0x8000 the link FPGA; the link FPGA's host-interface reply (request 0xC1) is answered at
// index 0 all the same. The controller's own requests (handshake, device ID, reset profiles,
// settings, system flash) are those of the USB 3.0 firmware and are answered by one.
// Every field the board is sent is checked; anything else is refused. Not thread-safe; the bus
// serialises the transfers of one board. A copy is a second board in the same state.

#include "platform/sim/personality.h"
#include "sim/common/bitstream.h"
#include "sim/common/loopbackdesign.h"
#include "sim/usb3/outcome.h"
#include "sim/usb3/registerrequests.h"
#include "sim/usb3/usb3firmware.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zpSim
{

struct TrxBoardConfig
{
    // The controller: firmware version, bus speed, capabilities, device ID, settings. Its FPGA
    // fields (configuration format, boot design, host interface) are not used.
    Usb3BoardConfig controller;
    // What the link FPGA's host interface reports once the link image is loaded.
    uint32_t linkHostInterfaceMarker = 0;
    uint32_t linkHostInterfaceId = 0;
    // The design the user FPGA holds at power-on; none: it starts unconfigured.
    std::optional<SimDesign> userBootDesign;
};

class TrxFirmware : public UsbPersonality
{
public:
    static constexpr uint16_t kLinkSpace = 0x8000;
    // Link FPGA endpoints.
    static constexpr uint32_t kLinkModeWire = 0x00;  // configuration mode code of the user FPGA
    static constexpr uint32_t kLinkSpeedWire = 0x01; // configuration speed
    static constexpr uint32_t kLinkTrigger = 0x53;   // bit 0 start, bit 1 data complete
    static constexpr uint8_t kLinkPipe = 0x9F;       // the user FPGA's configuration data
    static constexpr uint32_t kUserDoneBit = 0x01;   // of link wire-out 0x20
    static constexpr uint32_t kLinkUpBit = 0x02;     // of link wire-out 0x20
    static constexpr size_t kUserConfigBlock = 256;

    explicit TrxFirmware(TrxBoardConfig config);

    // The bus's side.
    TransferResult Control(const zpPlatform::UsbSetupPacket& setup, std::span<uint8_t> data) override;
    TransferResult BulkOut(uint8_t pipeId, std::span<const uint8_t> data) override;
    TransferResult BulkIn(uint8_t pipeId, std::span<uint8_t> buffer) override;
    void PipeReset(uint8_t pipeId) override;
    // From now on the controller's flashes stay busy, a link or user FPGA configuration never
    // finishes (the link FPGA keeps reporting busy, the user FPGA never reports done) and a pipe
    // write is never confirmed complete.
    void StayBusy() override;

    UsbOutcome ControlOut(uint8_t request, uint16_t value, uint16_t index, std::span<const uint8_t> data);
    UsbOutcome ControlIn(uint8_t request, uint16_t value, uint16_t index, std::span<uint8_t> buffer,
                         size_t& transferred);
    UsbOutcome BulkOut(uint8_t pipe, std::span<const uint8_t> data, size_t& transferred);
    UsbOutcome BulkIn(uint8_t pipe, std::span<uint8_t> buffer, size_t& transferred);
    void ResetPipe(uint8_t pipe) { PipeReset(pipe); }

    // What tests look at and steer.
    Usb3Firmware& Controller() { return m_controller; }
    bool LinkConfigured() const { return m_linkConfigured; }
    // Link images accepted so far, and the bytes of the last link configuration after the
    // board undid their expansion (whether accepted or not).
    size_t LinkLoads() const { return m_linkLoads; }
    const std::vector<uint8_t>& LastLinkData() const { return *m_lastLinkData; }
    const std::array<uint32_t, LoopbackDesign::kWords>& LinkWireIns() const { return m_linkWireIns; }
    bool UserConfigured() const { return m_user.has_value(); }
    LoopbackDesign* UserDesign() { return m_user ? &*m_user : nullptr; }
    // What the link pipe received for the last user configuration, padding included, and the
    // mode and speed wire-ins at its start.
    const std::vector<uint8_t>& LastUserData() const { return m_userData; }
    uint32_t UserConfigMode() const { return m_userMode; }
    uint32_t UserConfigSpeed() const { return m_userSpeed; }
    const std::array<uint8_t, Usb3Firmware::kResetProfileSize>& LastUserProfile() const
    {
        return m_userProfile;
    }
    // Link faults: the link between the FPGAs goes down now, or after that many more bytes on a
    // pipe of the user FPGA (the rest of that transfer then never completes).
    bool LinkUp() const;
    void SetLinkDown(bool down) { m_linkDown = down; }
    void DropLinkAfterPipeBytes(std::optional<size_t> bytes) { m_dropLinkAfter = bytes; }

private:
    // The design the register requests reach: none while no host interface answers.
    LoopbackDesign* RegisterDesign();
    struct PipeCommand
    {
        bool active = false;
        bool read = false;
        bool link = false; // the link FPGA's configuration pipe
        uint8_t endpoint = 0;
        size_t remaining = 0;
        bool written = false;
    };

    UsbOutcome ConfigureOut(uint16_t value, uint16_t index, std::span<const uint8_t> data);
    void TakeLinkWire(std::span<const uint8_t> wire);
    void UnpackLinkGroups(std::span<const uint8_t> wire);
    void FinishLinkConfiguration();
    UsbOutcome LinkTrigger(uint32_t address, uint32_t bit);
    void StartUserConfiguration();
    void CompleteUserConfiguration();
    UsbOutcome PipeCommandRequest(uint16_t value, uint16_t index, std::span<const uint8_t> data);
    // Bytes of a user pipe transfer that may still move before the link drops.
    size_t UserPipeAllowance(size_t wanted);

    Usb3Firmware m_controller;
    uint32_t m_linkMarker;
    uint32_t m_linkId;

    // The link FPGA.
    bool m_linkConfigured = false;
    bool m_linkConfiguring = false;
    size_t m_linkExpected = 0; // wire bytes the header announced
    size_t m_linkReceived = 0;
    // The data undo their expansion as they arrive: the bytes so far, the wire bytes of a group
    // not yet complete, and whether every group so far was well formed.
    std::vector<uint8_t> m_linkData;
    std::vector<uint8_t> m_linkGroup;
    bool m_linkIntact = true;
    // Replaced as a whole, never changed: copies of the board share it.
    std::shared_ptr<const std::vector<uint8_t>> m_lastLinkData =
        std::make_shared<const std::vector<uint8_t>>();
    size_t m_linkLoads = 0;
    uint8_t m_linkStatus = 0;
    std::array<uint32_t, LoopbackDesign::kWords> m_linkWireIns{};
    bool m_linkDown = false;
    std::optional<size_t> m_dropLinkAfter;

    // The user FPGA and its configuration through the link.
    std::optional<LoopbackDesign> m_user;
    bool m_userPrepared = false;
    bool m_userReceiving = false;
    std::vector<uint8_t> m_userData;
    uint32_t m_userMode = 0;
    uint32_t m_userSpeed = 0;
    std::array<uint8_t, Usb3Firmware::kResetProfileSize> m_userProfile{};

    PipeCommand m_pipe;
    bool m_stayBusy = false;
    RegisterRequests m_registers;
};

} // namespace zpSim
