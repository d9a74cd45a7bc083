/*
 * Simulates the USB side of a board with two FPGAs, where a link FPGA is configured first and the
 * user FPGA is then configured and reached through it. Requests from REQ_INTERFACE to REQ_REGION
 * go to m_controller, and the others are decoded here. Bring-up has a fixed order: link header,
 * link image on PIPE_CONFIG, prepare, mode and speed wire-ins, start trigger, pipe commands with
 * the design's data, completion trigger. User wires, triggers and pipes then depend on LinkUp().
 * One m_pipe record carries the announced transfer from its command to the bulk calls, so two
 * transfers cannot overlap.
 */
#include "sim/trx/trxfirmware.h"

#include "sim/common/bytes.h"
#include "sim/trx/linkimage.h"
#include "sim/usb3/configformat.h"
#include "sim/usb3/usb3wire.h"

#include <algorithm>

namespace zpSim
{

namespace
{

// ConfigureOut expects this word, low byte first, at the start of both the link FPGA's header and
// the user FPGA's reset profile.
constexpr uint32_t kResetProfileMagic = 0xBE097C3D;
constexpr size_t kHeaderLength = 8; // offset of the data length in a configuration header
constexpr size_t kWordBlock = 128;
// The reply to REQ_PIPE_STATUS has this size too, not just the command itself.
constexpr size_t kPipeCommandSize = 32;
constexpr uint32_t kDirectionRead = 0x0C;
constexpr uint32_t kDirectionWrite = 0x10;
constexpr uint8_t kStatusBusy = 0x01;
constexpr uint8_t kStatusDone = 0x10;
constexpr uint16_t kConfigureLink = 1;
constexpr uint16_t kConfigureUser = 4;
constexpr size_t kLinkGroup = 4; // wire bytes per data byte of the link image

// The size of out is not checked here: callers compare it with kWordBlock before the call.
void PutWords(std::span<uint8_t> out, const std::array<uint32_t, LoopbackDesign::kWords>& words)
{
    for (size_t i = 0; i < words.size(); ++i)
        zpPutLE32(out.data() + 4 * i, words[i]);
}

// Reads four bytes for each word without a size check, so callers must have matched the data
// against kWordBlock first.
std::array<uint32_t, LoopbackDesign::kWords> GetWords(std::span<const uint8_t> in)
{
    std::array<uint32_t, LoopbackDesign::kWords> words{};
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = zpGetLE32(in.data() + 4 * i);
    return words;
}

bool IsUserSpace(uint16_t index)
{
    return index == 0;
}

bool IsLinkSpace(uint16_t index)
{
    return index == TrxFirmware::kLinkSpace;
}

// The mode codes the link FPGA knows: one bit per configuration mode of the user FPGA.
bool IsModeCode(uint32_t code)
{
    return code == 8 || code == 4 || code == 2;
}

} // namespace

// The user design comes from userBootDesign alone. Having one at power-on is not enough to reach
// it, because LinkUp() also asks for a configured link FPGA.
TrxFirmware::TrxFirmware(TrxBoardConfig config)
    : m_controller(
          [&]
          {
              // The controller takes no bitstream itself: its FPGA requests are the TRX ones.
              Usb3BoardConfig controller = config.controller;
              controller.configFormat = kConfigFormatNone;
              controller.bootDesign.reset();
              return controller;
          }()),
      m_linkMarker(config.linkHostInterfaceMarker), m_linkId(config.linkHostInterfaceId)
{
    if (config.userBootDesign)
        m_user.emplace(*config.userBootDesign);
}

TransferResult TrxFirmware::Control(const zpPlatform::UsbSetupPacket& setup, std::span<uint8_t> data)
{
    return DispatchVendorRequest(*this, setup, data);
}

// The byte count goes back with the outcome because a Timeout can follow a transfer that was
// partly taken.
TransferResult TrxFirmware::BulkOut(uint8_t pipeId, std::span<const uint8_t> data)
{
    size_t transferred = 0;
    const UsbOutcome outcome = BulkOut(pipeId, data, transferred);
    return ResultOf(outcome, transferred);
}

TransferResult TrxFirmware::BulkIn(uint8_t pipeId, std::span<uint8_t> buffer)
{
    size_t transferred = 0;
    const UsbOutcome outcome = BulkIn(pipeId, buffer, transferred);
    return ResultOf(outcome, transferred);
}

void TrxFirmware::PipeReset(uint8_t pipeId)
{
    m_controller.PipeReset(pipeId);
    // A pipe other than PIPE_DATA_IN makes the comparison's left side false, which equals the read
    // flag of a running write. The second test is therefore needed: without it, resetting
    // PIPE_CONFIG would end that write.
    if (m_pipe.active && (pipeId == Usb3Wire::PIPE_DATA_IN) == m_pipe.read &&
        (pipeId == Usb3Wire::PIPE_DATA_OUT || pipeId == Usb3Wire::PIPE_DATA_IN))
        m_pipe = PipeCommand{};
}

// The flag holds back three steps: judging the link image, completing the user configuration and
// reporting a pipe write as done. The controller keeps its own busy state.
void TrxFirmware::StayBusy()
{
    m_controller.StayBusy();
    m_stayBusy = true;
}

// The start trigger empties m_user, so the link is down from then until a design with a host
// interface has been accepted. A new link header takes it down as well, through m_linkConfigured.
bool TrxFirmware::LinkUp() const
{
    // The link runs between the link FPGA's image and a user design that holds its other end.
    return m_linkConfigured && m_user && m_user->Design().hasHostInterface && !m_linkDown;
}

UsbOutcome TrxFirmware::ControlOut(uint8_t request, uint16_t value, uint16_t index,
                                   std::span<const uint8_t> data)
{
    if (request >= Usb3Wire::REQ_INTERFACE && request <= Usb3Wire::REQ_REGION)
    {
        const UsbOutcome outcome = m_controller.ControlOut(request, value, index, data);
        if (request == Usb3Wire::REQ_INTERFACE && outcome == UsbOutcome::Ok)
            m_pipe = PipeCommand{}; // the interface reset ends a pipe transfer of either FPGA
        return outcome;
    }
    switch (request)
    {
    case Usb3Wire::REQ_CONFIGURE:
        return ConfigureOut(value, index, data);
    case Usb3Wire::REQ_WIRE_INS: // wire-ins of one address space
        // The size check is what allows GetWords to read the block without looking at its length.
        if (value != 0 || data.size() != kWordBlock)
            return UsbOutcome::Stall;
        // Link wire-ins are merely stored. StartUserConfiguration reads mode and speed from them
        // when the trigger fires, so the host has to write them before it.
        if (IsLinkSpace(index) && m_linkConfigured)
            m_linkWireIns = GetWords(data);
        else if (IsUserSpace(index) && LinkUp())
            m_user->SetWireIns(GetWords(data));
        else
            return UsbOutcome::Stall;
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_TRIGGER_IN: // trigger-in: value = bit, index = address space + address
    {
        if (!data.empty() || value > 31)
            return UsbOutcome::Stall;
        // The low 15 bits are the trigger address, and the kLinkSpace test further down picks the
        // FPGA. Index 0x0045 is thus address 0x45 of the user design.
        const uint32_t address = index & 0x7FFF;
        if (address < 0x40 || address > 0x5F)
            return UsbOutcome::Stall;
        if (index & kLinkSpace)
            return m_linkConfigured ? LinkTrigger(address, value) : UsbOutcome::Stall;
        if (!LinkUp() || !m_user->ActivateTrigger(address, value))
            return UsbOutcome::Stall;
        return UsbOutcome::Ok;
    }
    case Usb3Wire::REQ_PIPE_COMMAND:
        return PipeCommandRequest(value, index, data);
    case Usb3Wire::REQ_PIPE_ABORT: // abort the pipe transfer of a direction: index 1 read, 0 write
        if (value != 0 || index > 1 || !data.empty())
            return UsbOutcome::Stall;
        // An abort that finds no transfer, or one of the other direction, changes nothing and
        // still answers Ok.
        if (m_pipe.active && m_pipe.read == (index == 1))
            m_pipe = PipeCommand{};
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_WRITE_REGISTERS: // register writes
    case Usb3Wire::REQ_READ_REGISTERS:  // register reads, first half
        return m_registers.Out(request, value, index, data, RegisterDesign());
    default:
        return UsbOutcome::Stall;
    }
}

// Asked anew for each half of a register read, so a link that fell in between yields nullptr. The
// pointer leads into m_user and dies when that is reset or replaced.
LoopbackDesign* TrxFirmware::RegisterDesign()
{
    return LinkUp() ? &*m_user : nullptr;
}

UsbOutcome TrxFirmware::ControlIn(uint8_t request, uint16_t value, uint16_t index, std::span<uint8_t> buffer,
                                  size_t& transferred)
{
    // Set before the checks, so that a stalled request reports no bytes.
    transferred = 0;
    if (request >= Usb3Wire::REQ_INTERFACE && request <= Usb3Wire::REQ_REGION)
        return m_controller.ControlIn(request, value, index, buffer, transferred);
    switch (request)
    {
    case Usb3Wire::REQ_CONFIGURE: // link configuration status: byte 1
        if (value != 0 || index != 0 || buffer.size() != 3)
            return UsbOutcome::Stall;
        std::fill(buffer.begin(), buffer.end(), 0);
        // Reads 0x01 from the accepted header until the announced data are in, then 0x10 if the
        // image was taken or 0 if it was refused.
        buffer[1] = m_linkStatus;
        transferred = buffer.size();
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_HOST_INTERFACE: // the link FPGA's host interface, asked at index 0
        if (value != 0 || index != 0 || buffer.size() != 64)
            return UsbOutcome::Stall;
        std::fill(buffer.begin(), buffer.end(), 0);
        // An unconfigured link FPGA answers 64 zero bytes with Ok instead of a stall.
        if (m_linkConfigured)
        {
            zpPutLE32(buffer.data(), m_linkMarker);
            zpPutLE32(buffer.data() + 4, m_linkId);
            buffer[8] = LinkDesign().hostInterfaceVersion;
        }
        transferred = buffer.size();
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_WIRE_INS:  // wire-ins read back (value 1)
    case Usb3Wire::REQ_WIRE_OUTS: // wire-outs
    {
        // The two requests share this code but differ in the value they must carry: 1 for reading
        // wire-ins back, 0 for wire-outs.
        const uint16_t expected = request == Usb3Wire::REQ_WIRE_INS ? 1 : 0;
        if (value != expected || buffer.size() != kWordBlock)
            return UsbOutcome::Stall;
        if (IsLinkSpace(index) && m_linkConfigured)
        {
            std::array<uint32_t, LoopbackDesign::kWords> outs{};
            // A user design without a host interface sets the done bit alone. The link bit needs
            // everything LinkUp() asks for.
            outs[0] = (m_user ? kUserDoneBit : 0) | (LinkUp() ? kLinkUpBit : 0);
            PutWords(buffer, request == Usb3Wire::REQ_WIRE_INS ? m_linkWireIns : outs);
        }
        else if (IsUserSpace(index) && LinkUp())
            PutWords(buffer, request == Usb3Wire::REQ_WIRE_INS ? m_user->WireIns() : m_user->WireOuts());
        else
            return UsbOutcome::Stall;
        transferred = kWordBlock;
        return UsbOutcome::Ok;
    }
    case Usb3Wire::REQ_TRIGGER_OUTS: // trigger-outs of the user FPGA
        if (value != 0 || index != 0 || buffer.size() != kWordBlock || !LinkUp())
            return UsbOutcome::Stall;
        PutWords(buffer, m_user->TakeTriggerOuts());
        transferred = kWordBlock;
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_PIPE_STATUS: // pipe completion: byte 8 = 3 once a write's data all arrived
        if (value != 0 || index != 0 || buffer.size() != kPipeCommandSize)
            return UsbOutcome::Stall;
        std::fill(buffer.begin(), buffer.end(), 0);
        // Completion is reported once: the poll that puts 3 in byte 8 also ends the transfer, so
        // the next poll finds 0. Reads are left out because BulkIn ends them itself.
        if (m_pipe.active && !m_pipe.read && m_pipe.written && !m_stayBusy)
        {
            buffer[8] = 3;
            m_pipe = PipeCommand{};
        }
        transferred = buffer.size();
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_READ_REGISTERS: // register reads, second half
        return m_registers.In(value, index, buffer, transferred, RegisterDesign());
    default:
        return UsbOutcome::Stall;
    }
}

UsbOutcome TrxFirmware::ConfigureOut(uint16_t value, uint16_t index, std::span<const uint8_t> data)
{
    // The size is tested first, so the reads at fixed offsets stay inside the data. The length
    // sits in bytes 8 to 11, and the bytes on both sides of it, after the magic, must be zero.
    if (value == kConfigureLink)
    {
        // The link FPGA's header: the magic, the data length, nothing else (no reset profile).
        if (!IsLinkSpace(index) || data.size() != Usb3Firmware::kResetProfileSize ||
            zpGetLE32(data.data()) != kResetProfileMagic || !AllZero(data.data() + 4, 4) ||
            !AllZero(data.data() + 12, data.size() - 12) || zpGetLE32(data.data() + kHeaderLength) == 0)
            return UsbOutcome::Stall;
        // The old link image is gone as soon as a new header is accepted, not when its data prove
        // good. The user FPGA keeps its design but cannot be reached until a link image is taken
        // again.
        m_linkConfigured = false;
        m_pipe = PipeCommand{};
        m_linkExpected = zpGetLE32(data.data() + kHeaderLength);
        m_linkReceived = 0;
        m_linkData.clear();
        // The length is whatever the host announced, so the reservation is capped. An announced
        // 0xFFFFFFFF would otherwise ask for about 1 GiB before a single byte came.
        m_linkData.reserve(std::min<size_t>(m_linkExpected / kLinkGroup, kLinkImageSize));
        m_linkGroup.clear();
        m_linkIntact = true;
        m_linkConfiguring = true;
        m_linkStatus = kStatusBusy;
        return UsbOutcome::Ok;
    }
    // User FPGA commands pass through the link FPGA, so they stall until it is configured.
    if (value != kConfigureUser || !m_linkConfigured)
        return UsbOutcome::Stall;
    if (index == 0 && data.empty())
    {
        // Prepare: the link FPGA waits for the start trigger; the user FPGA keeps its design
        // until then.
        m_userPrepared = true;
        // A prepare gives up a reception that was under way: further pipe commands to the link
        // space stall until the next start trigger.
        m_userReceiving = false;
        return UsbOutcome::Ok;
    }
    if (index == 1 && data.empty())
    {
        // Withdraws the prepare, so a start trigger is ignored from here on. A reception that
        // already started is left running.
        m_userPrepared = false;
        return UsbOutcome::Ok;
    }
    if (index == 2 && data.size() == Usb3Firmware::kResetProfileSize &&
        zpGetLE32(data.data()) == kResetProfileMagic)
    {
        m_userPrepared = false;
        std::copy(data.begin(), data.end(), m_userProfile.begin());
        // The profile acts on the design present now. CompleteUserConfiguration does not apply the
        // stored copy and the next start trigger zeroes it, so the profile has to follow the
        // completion to take effect.
        if (m_user)
            ApplyResetProfile(m_userProfile, *m_user);
        return UsbOutcome::Ok;
    }
    return UsbOutcome::Stall;
}

void TrxFirmware::TakeLinkWire(std::span<const uint8_t> wire)
{
    // A group that a transfer cut in two is completed from the next one.
    if (!m_linkGroup.empty())
    {
        // With transfers of 6 and 6 bytes, the first unpacks 4 and keeps 2. The second adds 2 to
        // finish that group, then unpacks its other 4 and leaves nothing over.
        const size_t fill = std::min(wire.size(), kLinkGroup - m_linkGroup.size());
        m_linkGroup.insert(m_linkGroup.end(), wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(fill));
        wire = wire.subspan(fill);
        if (m_linkGroup.size() < kLinkGroup)
            return;
        UnpackLinkGroups(m_linkGroup);
        m_linkGroup.clear();
    }
    // The division rounds down to whole groups: 10 bytes give 8, and the last 2 wait in
    // m_linkGroup.
    const size_t whole = wire.size() / kLinkGroup * kLinkGroup;
    UnpackLinkGroups(wire.first(whole));
    m_linkGroup.assign(wire.begin() + static_cast<std::ptrdiff_t>(whole), wire.end());
}

void TrxFirmware::UnpackLinkGroups(std::span<const uint8_t> wire)
{
    // After one bad group the rest is thrown away, while BulkOut goes on counting it. The host
    // therefore sees the failure in the status after the last byte, not as a failed transfer.
    if (!m_linkIntact || wire.empty())
        return;
    const auto data = UnpackConfigData(kConfigFormatSecondLane, wire);
    if (!data)
        m_linkIntact = false;
    else
        m_linkData.insert(m_linkData.end(), data->begin(), data->end());
}

void TrxFirmware::FinishLinkConfiguration()
{
    // m_linkConfiguring stays set and the byte count stays full, so BulkOut takes 0 bytes of
    // further data and times out.
    if (m_stayBusy)
        return; // still configuring: busy, and no more data taken
    m_linkConfiguring = false;
    m_linkStatus = 0;
    // A cut group at the end spoils the data as a bad one does.
    m_lastLinkData = std::make_shared<const std::vector<uint8_t>>(
        m_linkIntact && m_linkGroup.empty() ? std::move(m_linkData) : std::vector<uint8_t>{});
    // A moved-from vector has no specified content, and spoiled data were not moved at all, so it
    // is emptied explicitly for both cases.
    m_linkData.clear();
    // The link FPGA takes its own image and nothing else.
    if (*m_lastLinkData != LinkImage())
        return;
    m_linkConfigured = true;
    // Zero is not a mode code, so after a link load the host must write the mode again before a
    // start trigger has an effect.
    m_linkWireIns.fill(0);
    m_linkStatus = kStatusDone;
    ++m_linkLoads;
}

// Answers Ok even when the trigger has no effect or the step is refused. The host learns the
// result from kUserDoneBit in the link FPGA's wire-out 0.
UsbOutcome TrxFirmware::LinkTrigger(uint32_t address, uint32_t bit)
{
    if (address == kLinkTrigger && bit == 0)
        StartUserConfiguration();
    else if (address == kLinkTrigger && bit == 1)
        CompleteUserConfiguration();
    return UsbOutcome::Ok;
}

void TrxFirmware::StartUserConfiguration()
{
    // Only after a prepare, and only with a mode and speed the link FPGA can drive.
    if (!m_userPrepared || !IsModeCode(m_linkWireIns[kLinkModeWire]) || m_linkWireIns[kLinkSpeedWire] > 4)
        return;
    // Mode and speed are latched here, so wire-ins written during the reception do not alter them.
    // m_userPrepared stays set, and a second start trigger begins again with empty data.
    m_userMode = m_linkWireIns[kLinkModeWire];
    m_userSpeed = m_linkWireIns[kLinkSpeedWire];
    // The user FPGA drops its design and takes the data that follow on the link pipe.
    m_user.reset();
    m_userReceiving = true;
    m_userData.clear();
    m_userProfile.fill(0);
}

void TrxFirmware::CompleteUserConfiguration()
{
    if (!m_userReceiving || m_stayBusy)
        return; // a hung board's user FPGA stays in configuration, without a design
    // Cleared before the data are judged, so whatever the verdict, new link pipe commands stall
    // and a second completion trigger does nothing.
    m_userReceiving = false;
    // The data arrive in whole 256-byte blocks: the design, then zeros up to the block's end.
    const std::optional<size_t> length = SimBitstreamLength(m_userData);
    // A 1000-byte design must arrive as 1024 bytes with 24 zeros at the end; 1280 bytes are
    // refused because 280 is more than one block's padding. Testing the length against the size
    // first keeps the unsigned subtractions from wrapping. A refusal leaves the user FPGA without
    // a design.
    if (!length || m_userData.size() % kUserConfigBlock != 0 || *length > m_userData.size() ||
        m_userData.size() - *length >= kUserConfigBlock ||
        !AllZero(m_userData.data() + *length, m_userData.size() - *length))
        return;
    const auto design = ParseSimBitstream(std::span<const uint8_t>(m_userData).first(*length), false);
    if (design)
        m_user.emplace(*design);
}

UsbOutcome TrxFirmware::PipeCommandRequest(uint16_t value, uint16_t index, std::span<const uint8_t> data)
{
    if (value > 1 || data.size() != kPipeCommandSize)
        return UsbOutcome::Stall;
    const bool read = value == 1;
    const bool link = IsLinkSpace(index);
    // The link space takes writes alone, and only between the start and completion triggers. The
    // user space takes both directions while the link is up.
    if (link ? (read || !m_userReceiving) : (!IsUserSpace(index) || !LinkUp()))
        return UsbOutcome::Stall;
    // Length, block size, operation, 1, endpoint, 0, block size / 4, the length again, zeros.
    const uint8_t* p = data.data();
    const uint32_t count = zpGetLE32(p);
    const uint16_t blockSize = zpGetLE16(p + 4);
    const uint8_t endpoint = p[14];
    // For a write of 4096 bytes in 1024-byte blocks, offset 16 holds 256 and offset 18 repeats
    // 4096.
    const bool fieldsOk = zpGetLE32(p + 6) == (read ? kDirectionRead : kDirectionWrite) &&
                          zpGetLE32(p + 10) == 1 && p[15] == 0 && zpGetLE16(p + 16) == blockSize / 4 &&
                          zpGetLE32(p + 18) == count && AllZero(p + 22, 10);
    const bool endpointOk =
        link ? endpoint == kLinkPipe
             : (read ? (endpoint >= 0xA0 && endpoint <= 0xBF) : (endpoint >= 0x80 && endpoint <= 0x9F));
    // The zero test comes first because the block size is a divisor further on. A block of 1000
    // fails, since 1000 % 16 is 8, while 1008 passes if the packet size allows it.
    const bool sizesOk = blockSize != 0 && blockSize % 16 == 0 && blockSize <= m_controller.PacketSize() &&
                         count != 0 && count % blockSize == 0 && count <= Usb3Firmware::kMaxPipeCommandBytes;
    if (!fieldsOk || !endpointOk || !sizesOk)
        return UsbOutcome::Stall;
    // Replaces a transfer that is still open, whatever was left of it.
    m_pipe = PipeCommand{true, read, link, endpoint, count, false};
    return UsbOutcome::Ok;
}

// Spends the byte budget after which the link is to drop. With 1000 left and transfers of 600, the
// first passes whole, the second gets 400 and takes the link down. A budget used up exactly leaves
// the link up until another byte is wanted.
size_t TrxFirmware::UserPipeAllowance(size_t wanted)
{
    if (!m_dropLinkAfter)
        return wanted;
    const size_t allowed = std::min(wanted, *m_dropLinkAfter);
    *m_dropLinkAfter -= allowed;
    if (allowed < wanted)
    {
        m_linkDown = true;
        m_dropLinkAfter.reset();
    }
    return allowed;
}

UsbOutcome TrxFirmware::BulkOut(uint8_t pipe, std::span<const uint8_t> data, size_t& transferred)
{
    transferred = 0;
    if (pipe == Usb3Wire::PIPE_CONFIG)
    {
        // Link configuration data flow only after a header announced them, never beyond its length.
        if (!m_linkConfiguring)
            return UsbOutcome::Timeout;
        // m_linkReceived never exceeds m_linkExpected because of this limit, so the subtraction
        // cannot wrap.
        const size_t take = std::min(data.size(), m_linkExpected - m_linkReceived);
        TakeLinkWire(data.first(take));
        m_linkReceived += take;
        transferred = take;
        if (m_linkReceived == m_linkExpected)
            FinishLinkConfiguration();
        // Bytes beyond the announced length are not taken: the host gets the partial count and a
        // Timeout.
        return take == data.size() ? UsbOutcome::Ok : UsbOutcome::Timeout;
    }
    if (pipe != Usb3Wire::PIPE_DATA_OUT)
        return UsbOutcome::Stall;
    if (!m_pipe.active || m_pipe.read)
        return UsbOutcome::Timeout;
    size_t take = std::min(data.size(), m_pipe.remaining);
    // Design data for the user FPGA are collected unchecked and judged when the completion trigger
    // arrives.
    if (m_pipe.link)
        m_userData.insert(m_userData.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
    else
    {
        take = LinkUp() ? UserPipeAllowance(take) : 0;
        // A zero take also covers an empty m_user, which a start trigger can leave behind an open
        // user transfer, so the pointer is not followed then.
        if (take > 0)
            m_user->WritePipe(m_pipe.endpoint, data.data(), take);
    }
    m_pipe.remaining -= take;
    // The transfer stays active even when complete, because REQ_PIPE_STATUS still has to report
    // it.
    m_pipe.written = m_pipe.remaining == 0;
    transferred = take;
    return take == data.size() ? UsbOutcome::Ok : UsbOutcome::Timeout;
}

UsbOutcome TrxFirmware::BulkIn(uint8_t pipe, std::span<uint8_t> buffer, size_t& transferred)
{
    transferred = 0;
    if (pipe != Usb3Wire::PIPE_DATA_IN)
        return UsbOutcome::Stall;
    if (!m_pipe.active || !m_pipe.read || m_pipe.remaining == 0 || !LinkUp())
        return UsbOutcome::Timeout;
    const size_t wanted = std::min(buffer.size(), m_pipe.remaining);
    const size_t give = UserPipeAllowance(wanted);
    m_user->ReadPipe(m_pipe.endpoint, buffer.data(), give);
    m_pipe.remaining -= give;
    transferred = give;
    // The transfer is left open with bytes remaining, and later reads time out on the LinkUp()
    // test.
    if (give < wanted)
        return UsbOutcome::Timeout; // the link dropped: the rest never comes
    // A read ends with its last byte and needs no completion poll, unlike a write.
    if (m_pipe.remaining == 0)
        m_pipe = PipeCommand{};
    return UsbOutcome::Ok;
}

} // namespace zpSim
