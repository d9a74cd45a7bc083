/*
 * Plays the running board: control requests pick an operation by number, and bulk pipes carry FPGA
 * configuration data or pipe payload. Configuring starts with a header request, then takes exactly
 * the announced number of bytes on the configuration pipe, the last of which sets off unpacking
 * and loading of a design. Wire, trigger and pipe requests work only while a host interface is up.
 * A pipe transfer starts with a 32-byte command that fills m_pipe, and the bulk calls count it
 * down. Malformed requests stall, while bulk data that no command has prepared for times out.
 */
#include "sim/usb3/usb3firmware.h"

#include "sim/common/bytes.h"
#include "sim/usb3/configformat.h"
#include "sim/usb3/usb3wire.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zpSim
{

namespace
{

constexpr uint32_t kResetProfileMagic = 0xBE097C3D;
constexpr size_t kWordBlock = 128;
constexpr size_t kPipeCommandSize = 32;
constexpr uint32_t kDirectionRead = 0x0C;
constexpr uint32_t kDirectionWrite = 0x10;

constexpr uint8_t kStatusBusy = 0x01;
constexpr uint8_t kStatusDone = 0x10;

// Offset of the data length in the 4096-byte configuration header.
constexpr size_t kProfileLength = 8;

// Word i goes to bytes 4 * i onwards, lowest byte first, so word 3 fills bytes 12 to 15. The size
// of out is not checked here; ControlIn insists on kWordBlock bytes before it calls.
void PutWords(std::span<uint8_t> out, const std::array<uint32_t, LoopbackDesign::kWords>& words)
{
    for (size_t i = 0; i < words.size(); ++i)
        zpPutLE32(out.data() + 4 * i, words[i]);
}

// The minor number counts only when the majors are equal, so firmware 2.0 passes a test for 1.7.
bool FirmwareAtLeast(const Usb3BoardConfig& c, uint8_t major, uint8_t minor)
{
    return c.firmwareMajor > major || (c.firmwareMajor == major && c.firmwareMinor >= minor);
}

} // namespace

Usb3Firmware::Usb3Firmware(Usb3BoardConfig config) : m_config(std::move(config))
{
    // A configured ID longer than the field is cut to fit, and a shorter one leaves the rest of
    // the field untouched.
    std::memcpy(m_deviceId.data(), m_config.deviceId.data(),
                std::min(m_config.deviceId.size(), m_deviceId.size()));
    if (m_config.bootDesign)
        LoadDesign(*m_config.bootDesign);
}

// Builds a complete board from the other's configuration, then assigns the other's state over it.
// An assigned design can still hold the address of the other board's flash, so it is pointed at
// this object's own; otherwise two boards would share one flash.
Usb3Firmware::Usb3Firmware(const Usb3Firmware& other) : Usb3Firmware(other.m_config)
{
    *this = other;
    if (m_design)
        m_design->RebindFlash(&m_fpgaFlash);
}

// A region gets its storage on first use and starts out as 0xFF throughout. RegionIn gives the
// same bytes for a region still empty, so a reader cannot tell the two apart. An index out of
// range throws from at().
std::vector<uint8_t>& Usb3Firmware::Region(size_t region)
{
    std::vector<uint8_t>& bytes = m_regions.at(region);
    if (bytes.empty())
        bytes.assign(kRegionSize, 0xFF);
    return bytes;
}

TransferResult Usb3Firmware::Control(const zpPlatform::UsbSetupPacket& setup, std::span<uint8_t> data)
{
    return DispatchVendorRequest(*this, setup, data);
}

// Hands both outcome and count to ResultOf, because a write that times out may still have had its
// first bytes accepted.
TransferResult Usb3Firmware::BulkOut(uint8_t pipeId, std::span<const uint8_t> data)
{
    size_t transferred = 0;
    const UsbOutcome outcome = BulkOut(pipeId, data, transferred);
    return ResultOf(outcome, transferred);
}

TransferResult Usb3Firmware::BulkIn(uint8_t pipeId, std::span<uint8_t> buffer)
{
    size_t transferred = 0;
    const UsbOutcome outcome = BulkIn(pipeId, buffer, transferred);
    return ResultOf(outcome, transferred);
}

// The largest block size a pipe command may name at the configured link speed. A speed code other
// than full or high gets the 16384 limit.
size_t Usb3Firmware::PacketSize() const
{
    switch (m_config.speedCode)
    {
    case kSpeedFull:
        return 64;
    case kSpeedHigh:
        return 1024;
    default:
        return 16384;
    }
}

UsbOutcome Usb3Firmware::ControlOut(uint8_t request, uint16_t value, uint16_t index,
                                    std::span<const uint8_t> data)
{
    switch (request)
    {
    case Usb3Wire::REQ_INTERFACE: // reset: forget any pipe transfer in progress (newer firmware only)
        if (!FirmwareAtLeast(m_config, 1, 7) || value != 0 || index != 0 || !data.empty())
            return UsbOutcome::Stall;
        m_pipe = PipeCommand{};
        m_abortable.reset();
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_DEVICE_ID:
        if (value != 0 || index != 0 || data.size() != m_deviceId.size())
            return UsbOutcome::Stall;
        std::copy(data.begin(), data.end(), m_deviceId.begin());
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_RESET_PROFILE: // reset profile of a configuration method
        if (value != 0 || (index != 2 && index != 3) || data.size() != kResetProfileSize ||
            zpGetLE32(data.data()) != kResetProfileMagic)
            return UsbOutcome::Stall;
        // Methods 2 and 3 use slots 0 and 1; the index test above keeps the subtraction in range.
        std::copy(data.begin(), data.end(), m_resetProfiles[index - 2].begin());
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_FIRMWARE_CONFIG:
        return FirmwareConfigOut(value, index, data);
    case Usb3Wire::REQ_FLASH_ERASE:
    case Usb3Wire::REQ_FLASH_WRITE:
        return SystemFlashOut(request, value, index, data);
    case Usb3Wire::REQ_BOOT_FLASH_ERASE:
    case Usb3Wire::REQ_BOOT_FLASH_WRITE:
        return BootFlashOut(request, value, index, data);
    case Usb3Wire::REQ_SETTINGS:
        return SettingsOut(value, index, data);
    case Usb3Wire::REQ_REGION:
        return RegionOut(value, index, data);
    case Usb3Wire::REQ_CONFIGURE:
        if (index != 0)
            return UsbOutcome::Stall;
        return ConfigRequest(value, data);
    case Usb3Wire::REQ_WIRE_INS:
        // The host interface test also guards the use of m_design below.
        if (value != 0 || index != 0 || data.size() != kWordBlock || !HostInterfaceUp())
            return UsbOutcome::Stall;
        {
            std::array<uint32_t, LoopbackDesign::kWords> words{};
            for (size_t i = 0; i < words.size(); ++i)
                words[i] = zpGetLE32(data.data() + 4 * i);
            m_design->SetWireIns(words);
        }
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_TRIGGER_IN: // trigger-in: value = bit, index = endpoint
        // ActivateTrigger stands last because it acts on the design; a request with data, or one
        // without a host interface, has stalled before it gets there.
        if (!data.empty() || !HostInterfaceUp() || !m_design->ActivateTrigger(index, value))
            return UsbOutcome::Stall;
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_PIPE_COMMAND:
        return PipeCommandRequest(value, data);
    case Usb3Wire::REQ_PIPE_ABORT: // abort the pipe transfer of a direction: index 1 read, 0 write
        if (value != 0 || index > 1 || !data.empty())
            return UsbOutcome::Stall;
        // An abort that names the other direction than the unfinished transfer's is refused.
        if (m_abortable && *m_abortable != (index == 1))
            return UsbOutcome::Stall;
        // An empty m_abortable also leads here, so an abort with no transfer under way succeeds.
        m_abortable.reset();
        m_pipe = PipeCommand{};
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_WRITE_REGISTERS: // register writes
    case Usb3Wire::REQ_READ_REGISTERS:  // register reads, first half
        return m_registers.Out(request, value, index, data, RegisterDesign());
    default:
        return UsbOutcome::Stall;
    }
}

// Gives the register code null while no host interface is up. The pointer leads into m_design and
// is good only until the design is reset or replaced.
LoopbackDesign* Usb3Firmware::RegisterDesign()
{
    return HostInterfaceUp() ? &*m_design : nullptr;
}

UsbOutcome Usb3Firmware::ControlIn(uint8_t request, uint16_t value, uint16_t index, std::span<uint8_t> buffer,
                                   size_t& transferred)
{
    // Set before the first check so that a stalled request reports no bytes.
    transferred = 0;
    switch (request)
    {
    case Usb3Wire::REQ_INTERFACE: // host-interface information: 64 bytes from firmware 1.5 on, else 1
    {
        const size_t size = FirmwareAtLeast(m_config, 1, 5) ? 64 : 1;
        if (value != 0 || index != 0 || buffer.size() != size)
            return UsbOutcome::Stall;
        // Clears the reply first, so the bytes not filled in below read as zero.
        std::fill(buffer.begin(), buffer.end(), 0);
        buffer[0] = m_config.speedCode;
        if (size == 64)
        {
            buffer[1] = m_config.capabilities;
            buffer[2] = m_config.infoByte2;
            buffer[8] = m_config.infoByte8;
            buffer[9] = m_config.infoByte9;
            buffer[10] = m_config.infoByte10;
        }
        transferred = size;
        return UsbOutcome::Ok;
    }
    case Usb3Wire::REQ_DEVICE_ID:
        if (value != 0 || index != 0 || buffer.size() != m_deviceId.size())
            return UsbOutcome::Stall;
        std::copy(m_deviceId.begin(), m_deviceId.end(), buffer.begin());
        transferred = buffer.size();
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_RESET_PROFILE:
        if (value != 0 || (index != 2 && index != 3) || buffer.size() != kResetProfileSize)
            return UsbOutcome::Stall;
        std::copy(m_resetProfiles[index - 2].begin(), m_resetProfiles[index - 2].end(), buffer.begin());
        transferred = buffer.size();
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_FIRMWARE_CONFIG:
        return FirmwareConfigIn(value, index, buffer, transferred);
    case Usb3Wire::REQ_FLASH_ERASE:
    case Usb3Wire::REQ_FLASH_READ:
        return SystemFlashIn(request, value, index, buffer, transferred);
    case Usb3Wire::REQ_BOOT_FLASH_ERASE:
    case Usb3Wire::REQ_BOOT_FLASH_READ:
        return BootFlashIn(request, value, index, buffer, transferred);
    case Usb3Wire::REQ_SENSORS:
        return SensorsIn(value, index, buffer, transferred);
    case Usb3Wire::REQ_SETTINGS:
        return SettingsIn(value, index, buffer, transferred);
    case Usb3Wire::REQ_REGION:
        return RegionIn(value, index, buffer, transferred);
    case Usb3Wire::REQ_CONFIGURE: // configuration status: byte 1
        if (value != 0 || index != 0 || buffer.size() != 2)
            return UsbOutcome::Stall;
        buffer[0] = 0;
        buffer[1] = ConfigStatus();
        transferred = 2;
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_HOST_INTERFACE: // signature; a design without one leaves the reply blank
        if (value != 0 || index != 0 || buffer.size() != 64)
            return UsbOutcome::Stall;
        std::fill(buffer.begin(), buffer.end(), 0);
        if (HostInterfaceUp())
        {
            zpPutLE32(buffer.data(), m_config.hostInterfaceMarker);
            zpPutLE32(buffer.data() + 4, m_config.hostInterfaceId);
            buffer[8] = m_design->Design().hostInterfaceVersion;
        }
        transferred = 64;
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_WIRE_INS:     // wire-ins read back (value 1)
    case Usb3Wire::REQ_WIRE_OUTS:    // wire-outs
    case Usb3Wire::REQ_TRIGGER_OUTS: // trigger-outs
    {
        const uint16_t expected = request == Usb3Wire::REQ_WIRE_INS ? 1 : 0;
        if (value != expected || index != 0 || buffer.size() != kWordBlock || !HostInterfaceUp())
            return UsbOutcome::Stall;
        if (request == Usb3Wire::REQ_WIRE_INS)
            PutWords(buffer, m_design->WireIns());
        else if (request == Usb3Wire::REQ_WIRE_OUTS)
            PutWords(buffer, m_design->WireOuts());
        else
            PutWords(buffer, m_design->TakeTriggerOuts());
        transferred = kWordBlock;
        return UsbOutcome::Ok;
    }
    case Usb3Wire::REQ_PIPE_STATUS: // pipe completion: byte 8 = 3 once a write's data all arrived
        if (value != 0 || index != 0 || buffer.size() != kPipeCommandSize)
            return UsbOutcome::Stall;
        std::fill(buffer.begin(), buffer.end(), 0);
        // BulkOut sets written when the announced count has arrived; until then, or while StayBusy
        // holds completion back, the reply is all zeros, as it is for a read. Reporting completion
        // ends the abortable state but keeps m_pipe, so a repeated poll gives 3 again.
        if (m_pipe.active && !m_pipe.read && m_pipe.written && !m_holdCompletion)
        {
            buffer[8] = 3;
            m_abortable.reset();
        }
        transferred = buffer.size();
        return UsbOutcome::Ok;
    case Usb3Wire::REQ_READ_REGISTERS: // register reads, second half
        return m_registers.In(value, index, buffer, transferred, RegisterDesign());
    default:
        return UsbOutcome::Stall;
    }
}

UsbOutcome Usb3Firmware::BulkOut(uint8_t pipe, std::span<const uint8_t> data, size_t& transferred)
{
    transferred = 0;
    if (pipe == Usb3Wire::PIPE_CONFIG)
    {
        // Configuration data only flows after a header announced it, and never beyond its length.
        if (!m_configuring)
            return UsbOutcome::Timeout;
        // The cap keeps m_configWire from outgrowing m_configExpected, so the subtraction cannot
        // wrap. With 1000 bytes announced, 900 stored and 300 offered, 100 are taken and the call
        // times out, although the configuration is then complete.
        const size_t take = std::min(data.size(), m_configExpected - m_configWire.size());
        m_configWire.insert(m_configWire.end(), data.begin(),
                            data.begin() + static_cast<std::ptrdiff_t>(take));
        transferred = take;
        // The last byte runs the whole configuration inside this call, so its result can be polled
        // as soon as the call returns.
        if (m_configWire.size() == m_configExpected)
            FinishConfiguration();
        return take == data.size() ? UsbOutcome::Ok : UsbOutcome::Timeout;
    }
    if (pipe == Usb3Wire::PIPE_DATA_OUT)
    {
        if (!m_pipe.active || m_pipe.read || !HostInterfaceUp())
            return UsbOutcome::Timeout;
        // With 4096 bytes announced, a write of 3000 leaves 1096; a following write of 2000
        // delivers just those, marks the command as written and returns a timeout for the surplus.
        const size_t take = std::min(data.size(), m_pipe.remaining);
        m_design->WritePipe(m_pipe.endpoint, data.data(), take);
        m_pipe.remaining -= take;
        m_pipe.written = m_pipe.remaining == 0;
        transferred = take;
        return take == data.size() ? UsbOutcome::Ok : UsbOutcome::Timeout;
    }
    return UsbOutcome::Stall;
}

UsbOutcome Usb3Firmware::BulkIn(uint8_t pipe, std::span<uint8_t> buffer, size_t& transferred)
{
    transferred = 0;
    if (pipe != Usb3Wire::PIPE_DATA_IN)
        return UsbOutcome::Stall;
    if (!m_pipe.active || !m_pipe.read || m_pipe.remaining == 0 || !HostInterfaceUp())
        return UsbOutcome::Timeout;
    // A buffer larger than the remainder gets a short read that still succeeds, whereas surplus
    // data in BulkOut ends in a timeout.
    const size_t give = std::min(buffer.size(), m_pipe.remaining);
    m_design->ReadPipe(m_pipe.endpoint, buffer.data(), give);
    m_pipe.remaining -= give;
    transferred = give;
    // A read has no completion to poll for, so its last byte closes the command; further reads
    // time out until a new command arrives.
    if (m_pipe.remaining == 0)
    {
        m_pipe = PipeCommand{};
        m_abortable.reset();
    }
    return UsbOutcome::Ok;
}

// The equality pairs the input pipe with a read and any other pipe with a write, so the second
// test is needed to stop a reset of the configuration pipe from ending a write. m_abortable is
// kept: a later abort must still name that transfer's direction.
void Usb3Firmware::ResetPipe(uint8_t pipe)
{
    // A reset of the pipe a transfer runs on ends that transfer on the board's side too.
    if (m_pipe.active && (pipe == Usb3Wire::PIPE_DATA_IN) == m_pipe.read &&
        (pipe == Usb3Wire::PIPE_DATA_OUT || pipe == Usb3Wire::PIPE_DATA_IN))
        m_pipe = PipeCommand{};
}

UsbOutcome Usb3Firmware::ConfigRequest(uint16_t value, std::span<const uint8_t> data)
{
    if (value == 1)
    {
        // The size is tested first, since the magic and the length are read straight from the
        // data.
        if (data.size() != kResetProfileSize || zpGetLE32(data.data()) != kResetProfileMagic ||
            m_config.configFormat == kConfigFormatNone)
            return UsbOutcome::Stall;
        // The header is kept until the data is complete, when FinishConfiguration applies it as
        // the reset profile of the new design.
        std::copy(data.begin(), data.end(), m_header.begin());
        // The old design goes as soon as a new configuration is announced, so a configuration that
        // later fails leaves the board with none.
        m_design.reset();
        m_pipe = PipeCommand{};
        m_abortable.reset();
        m_configWire.clear();
        m_configExpected = zpGetLE32(data.data() + kProfileLength);
        // A length of zero expects no data: the status goes to 0 at once and the FPGA stays
        // unconfigured.
        m_configuring = m_configExpected != 0;
        m_status = m_configuring ? kStatusBusy : 0;
        return UsbOutcome::Ok;
    }
    if (value == 3 && data.empty())
    {
        // Reload from the board's own boot source; a configuration under way is abandoned.
        m_configuring = false;
        // Assigning a new vector gives up the storage as well, where clear() would keep its
        // capacity.
        m_configWire = std::vector<uint8_t>();
        m_pipe = PipeCommand{};
        m_abortable.reset();
        m_design.reset();
        // Must precede LoadDesign, which raises the status to done; without a boot design it
        // remains 0.
        m_status = 0;
        if (m_config.bootDesign)
            LoadDesign(*m_config.bootDesign);
        return UsbOutcome::Ok;
    }
    return UsbOutcome::Stall;
}

// State is reset up front, so each early return means the same thing: no design and status 0. Only
// LoadDesign reports done. Data that unpacks but does not parse as a bitstream stays in
// m_lastConfigData.
void Usb3Firmware::FinishConfiguration()
{
    m_configuring = false;
    m_status = 0;
    m_lastConfigData.clear();
    // The wire copy is several times the bitstream; it is let go once the data is taken apart.
    const std::vector<uint8_t> wire = std::exchange(m_configWire, {});
    // A block of zeros announced as such clears the FPGA: it stays unconfigured.
    if (AllZero(wire.data(), wire.size()))
        return;
    auto data = UnpackConfigData(m_config.configFormat, wire);
    if (!data)
        return;
    m_lastConfigData = std::move(*data);
    auto design = ParseSimBitstream(m_lastConfigData, !ConfigFormatSkipsHeader(m_config.configFormat));
    if (!design)
        return;
    LoadDesign(*design);
    // Comes after loading because the profile acts on the design just created.
    ApplyResetProfile(m_header, *m_design);
}

// Replaces the current design and hands the new one a pointer to m_fpgaFlash. That flash is a
// member of the board, so the pointer outlasts the design that holds it.
void Usb3Firmware::LoadDesign(const SimDesign& design)
{
    m_design.emplace(design, &m_fpgaFlash);
    m_status = kStatusDone;
}

// Accepts a command only if its redundant fields agree. The direction word must match value, and
// bytes 18 and 19 must repeat the block size in four-byte units: a block of 1024 needs 256 there.
// Bytes 15 to 17 and 20 to 31 must be zero.
UsbOutcome Usb3Firmware::PipeCommandRequest(uint16_t value, std::span<const uint8_t> data)
{
    if (value > 1 || data.size() != kPipeCommandSize || !HostInterfaceUp())
        return UsbOutcome::Stall;
    const uint8_t* p = data.data();
    const uint32_t count = zpGetLE32(p);
    const uint16_t blockSize = zpGetLE16(p + 4);
    const uint32_t direction = zpGetLE32(p + 6);
    const uint8_t endpoint = p[14];
    const bool read = value == 1;
    const bool fieldsOk = direction == (read ? kDirectionRead : kDirectionWrite) && zpGetLE32(p + 10) == 1 &&
                          AllZero(p + 15, 3) && zpGetLE16(p + 18) == blockSize / 4 && AllZero(p + 20, 12);
    // Reads and writes have separate ranges of 32 endpoints, so an endpoint of the wrong direction
    // is refused.
    const bool endpointOk =
        read ? (endpoint >= 0xA0 && endpoint <= 0xBF) : (endpoint >= 0x80 && endpoint <= 0x9F);
    // The zero test on blockSize comes first because count is divided by it further on. A count of
    // 1536 in blocks of 512 passes; a block of 1000 fails, not being a multiple of 16, and one of
    // 1024 fails at full speed, where the limit is 64.
    const bool sizesOk = blockSize != 0 && blockSize % 16 == 0 && blockSize <= PacketSize() && count != 0 &&
                         count % blockSize == 0 && count <= kMaxPipeCommandBytes;
    if (!fieldsOk || !endpointOk || !sizesOk)
        return UsbOutcome::Stall;
    // Overwrites any unfinished command without complaint. The whole count is still outstanding,
    // and m_abortable notes the direction an abort has to name.
    m_pipe = PipeCommand{true, read, endpoint, count, false};
    m_abortable = read;
    return UsbOutcome::Ok;
}

// Makes every wait on the board run on: both flashes, the configuration status and the completion
// of pipe writes. Data is still accepted meanwhile; only the reports of being finished are
// withheld.
void Usb3Firmware::StayBusy()
{
    m_systemFlash.StayBusy();
    m_bootFlash.StayBusy();
    m_forcedStatus = kStatusBusy;
    m_holdCompletion = true;
}

// A forced status hides the real one, which m_status goes on tracking underneath.
uint8_t Usb3Firmware::ConfigStatus() const
{
    if (m_forcedStatus)
        return *m_forcedStatus;
    return m_status;
}

} // namespace zpSim
