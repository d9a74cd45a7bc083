/*
 * Plays the device side of a USB 2.0 board: Control routes vendor requests to Out or In by
 * direction, and the bulk calls carry configuration bytes or pipe data. REQ_CONFIGURE empties the
 * FPGA and lets BulkOut collect raw bytes, which are judged when the status polls reach
 * FinishConfiguration. An accepted design lives in m_design, and the command stream, endpoint
 * requests and pipes are refused unless it has a host interface. Pipe data need a step before
 * them: an announcement that fills m_read or m_write, or an endpoint selected by the stream.
 * EEPROM, clock chip and I2C requests work without a design.
 */
#include "sim/usb2/usb2firmware.h"
#include "sim/usb2/usb2wire.h"

#include "sim/common/bytes.h"

#include <algorithm>
#include <cstring>

namespace zpSim
{

namespace
{

// Request types of vendor requests to the device; bit 7 is the USB direction bit, set for device
// to host.
constexpr uint8_t kOut = 0x40;
constexpr uint8_t kIn = 0xC0;

// Stream opcodes and host-interface commands.
constexpr uint8_t kOpCommand = 0x00;
constexpr uint8_t kOpSelect = 0x02;
// Both write opcodes store to the selected endpoint, but kOpWriteNext then moves the selection up
// by one, so consecutive endpoints need a single select.
constexpr uint8_t kOpWrite = 0x03;
constexpr uint8_t kOpWriteNext = 0x04;
// Accepted by ParseStream and without effect in CommandStream.
constexpr uint32_t kCommandCheck = 1;
constexpr uint32_t kCommandUpdateWires = 2;
constexpr uint32_t kCommandUpdateTriggers = 4;
constexpr uint16_t kStreamReadValue = 4;

// The most configuration data a board takes before it gives up on the host.
constexpr size_t kMaxConfigWire = 64u << 20;

bool InRange(uint32_t value, uint32_t first, uint32_t last)
{
    return value >= first && value <= last;
}

TransferResult Result(bool ok, size_t length)
{
    return {ok ? TransferStatus::Ok : TransferStatus::Stall, static_cast<uint32_t>(length)};
}

} // namespace

Usb2Firmware::Usb2Firmware(Usb2BoardConfig config) : m_config(std::move(config))
{
    // At most 32 bytes of the identifier are stored. With the default addresses they fill 0x1FD0
    // to 0x1FEF and end right where the clock chip image begins.
    const uint16_t id = m_config.deviceIdEepromAddress;
    std::memcpy(m_eeprom.data() + id, m_config.deviceId.data(),
                std::min<size_t>(m_config.deviceId.size(), 32));
    if (m_config.pllImageLength != 0)
    {
        m_pllImage = m_config.pllImage;
        // Pads a short image with zeros or cuts a long one. The image must fit behind
        // pllEepromAddress: 11 bytes fit at the default 0x1FF0, while 40 bytes need an address of
        // 0x1FD8 or lower.
        m_pllImage.resize(m_config.pllImageLength);
        std::copy(m_pllImage.begin(), m_pllImage.end(), m_eeprom.begin() + m_config.pllEepromAddress);
    }
    // Creating the entry is what makes a device exist: I2CData treats an address found in
    // m_i2cMemory as one that acknowledges.
    for (uint8_t address : m_config.i2cDevices)
        m_i2cMemory[address] = {};
    if (m_config.bootDesign)
        LoadDesign(*m_config.bootDesign);
}

TransferResult Usb2Firmware::Control(const zpPlatform::UsbSetupPacket& setup, std::span<uint8_t> data)
{
    // Stall is the starting value, so a request type other than the two vendor ones is refused.
    Outcome outcome = Outcome::Stall;
    if (setup.requestType == kOut)
        outcome = Out(setup.request, setup.value, setup.index, data);
    else if (setup.requestType == kIn)
        outcome = In(setup.request, setup.value, setup.index, data);
    if (outcome == Outcome::Timeout)
        return {TransferStatus::Timeout, 0};
    // Handlers that answer Ok have used or filled the whole buffer, so its full size is reported
    // as the length.
    return Result(outcome == Outcome::Ok, outcome == Outcome::Ok ? data.size() : 0);
}

Usb2Firmware::Outcome Usb2Firmware::Out(uint8_t request, uint16_t value, uint16_t index,
                                        std::span<const uint8_t> data)
{
    switch (request)
    {
    case Usb2Wire::REQ_EEPROM: // EEPROM write at `value`
        // The sum is formed in size_t and cannot wrap at 16 bits. One byte at 0x1FFF is the last
        // write that fits; two bytes there stall.
        if (index != 0 || data.empty() || value + data.size() > kEepromSize)
            return Outcome::Stall;
        std::copy(data.begin(), data.end(), m_eeprom.begin() + value);
        return Outcome::Ok;
    case Usb2Wire::REQ_CLOCK_CHIP: // program the clock chip
        if (m_config.pllImageLength == 0 || value != 0 || index != 0 ||
            data.size() != m_config.pllImageLength)
            return Outcome::Stall;
        m_pllImage.assign(data.begin(), data.end());
        return Outcome::Ok;
    case Usb2Wire::REQ_CONFIGURE: // start a configuration: the FPGA is emptied and takes the data that follow
        if (value != 0 || index != 0 || !data.empty())
            return Outcome::Stall;
        // Open transfers are dropped with the design, since their endpoints belonged to it.
        // m_status keeps its old value but is not reported until the new data have been judged.
        m_design.reset();
        m_read = {};
        m_write = {};
        m_configuring = true;
        m_busyLeft = m_config.busyPolls;
        m_configWire.clear();
        return Outcome::Ok;
    case Usb2Wire::REQ_HOST_INTERFACE:
        if (value != 0 || index != 0)
            return Outcome::Stall;
        return CommandStream(data);
    case Usb2Wire::REQ_PIPE_OUT_LENGTH:
        return PipeOutAnnounce(value, index, data);
    case Usb2Wire::REQ_ENDPOINTS:
        return EndpointOut(value, index, data);
    case Usb2Wire::REQ_I2C:
        // I2CData serves both directions through one mutable span. Casting const away is sound
        // because with write set it only reads from the data.
        return I2CData(true, value, index, std::span(const_cast<uint8_t*>(data.data()), data.size()));
    case Usb2Wire::REQ_BLOCK_SETUP:
        return BlockSetup(value, index, data);
    default:
        return Outcome::Stall;
    }
}

Usb2Firmware::Outcome Usb2Firmware::In(uint8_t request, uint16_t value, uint16_t index,
                                       std::span<uint8_t> buffer)
{
    switch (request)
    {
    case Usb2Wire::REQ_EEPROM:
        if (index != 0 || buffer.empty() || value + buffer.size() > kEepromSize)
            return Outcome::Stall;
        std::copy_n(m_eeprom.begin() + value, buffer.size(), buffer.begin());
        return Outcome::Ok;
    case Usb2Wire::REQ_CLOCK_CHIP:
        if (m_config.pllImageLength == 0 || value != 0 || index != 0 ||
            buffer.size() != m_config.pllImageLength)
            return Outcome::Stall;
        std::copy(m_pllImage.begin(), m_pllImage.end(), buffer.begin());
        return Outcome::Ok;
    case Usb2Wire::REQ_CONFIGURE:
        if (value != 0 || index != 0 || buffer.size() != 1)
            return Outcome::Stall;
        buffer[0] = ConfigStatus();
        return Outcome::Ok;
    case Usb2Wire::REQ_HOST_INTERFACE:
        if (index != 0)
            return Outcome::Stall;
        if (value == kStreamReadValue)
            return StreamRead(buffer);
        // The signature goes out low byte first, so 0x1234 in two bytes is sent as 0x34, 0x12.
        // signatureLength must not exceed 4, as shifting a 32-bit value by 32 or more is
        // undefined.
        if (value != 0 || buffer.size() != m_config.signatureLength)
            return Outcome::Stall;
        // A design without the host interface leaves the port floating low.
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = HostInterfaceUp() ? static_cast<uint8_t>(m_config.signature >> (8 * i)) : 0;
        return Outcome::Ok;
    case Usb2Wire::REQ_ENDPOINTS:
        return EndpointIn(value, index, buffer);
    case Usb2Wire::REQ_I2C:
        // Index 1 or 2 with value 0 asks for the status of the last data phase. All other
        // combinations are data reads, and I2CData refuses those whose index is not 0.
        if (value == 0 && (index == 1 || index == 2))
            return I2CStatus(value, index, buffer);
        return I2CData(false, value, index, buffer);
    case Usb2Wire::REQ_BLOCK_COMPLETION:
        return CompletionPoll(buffer);
    case Usb2Wire::REQ_SPEED:
        if (!m_config.blockTransfers || value != 0 || index != 0 || buffer.size() != 1)
            return Outcome::Stall;
        buffer[0] = m_config.highSpeed ? 1 : 0;
        return Outcome::Ok;
    default:
        return Outcome::Stall;
    }
}

// ---- FPGA configuration ----

uint8_t Usb2Firmware::ConfigStatus()
{
    // A forced status wins and leaves the configuration where it is: no busy poll is counted and
    // the data are not judged.
    if (m_forcedStatus)
        return *m_forcedStatus;
    if (m_configuring)
    {
        // With busyPolls at 2, two reads answer busy and the third judges the data. The host must
        // send everything before that read, because afterwards BulkOut no longer collects.
        if (m_busyLeft > 0)
        {
            --m_busyLeft;
            return kUsb2StatusBusy;
        }
        FinishConfiguration();
    }
    return m_status;
}

void Usb2Firmware::FinishConfiguration()
{
    m_configuring = false;
    m_lastConfigData.clear();
    // A clear is 1024 raw zero bytes, compared before the doubling is undone. It leaves
    // m_lastConfigData empty, and the design was already dropped when the configuration started.
    if (m_configWire.size() == kClearLength && AllZero(m_configWire.data(), m_configWire.size()))
    {
        m_status = kUsb2StatusCleared;
        return;
    }
    // Set in advance so that each early return below leaves it in place; LoadDesign overwrites it
    // on success.
    m_status = kUsb2StatusFailed;
    std::vector<uint8_t> data;
    if (m_config.doubledConfiguration)
    {
        // Each byte came as b, 0: an odd length or a non-zero second byte is not a bitstream.
        if (m_configWire.size() % 2 != 0)
            return;
        data.reserve(m_configWire.size() / 2);
        // The wire bytes 0xAA, 0x00, 0x99, 0x00 become 0xAA, 0x99. The even length checked above
        // keeps i + 1 in range.
        for (size_t i = 0; i < m_configWire.size(); i += 2)
        {
            if (m_configWire[i + 1] != 0)
                return;
            data.push_back(m_configWire[i]);
        }
    }
    else
    {
        data = m_configWire;
    }
    // Kept before parsing, so the bytes can be looked at even when they turn out not to be a
    // design.
    m_lastConfigData = data;
    // The host starts at the sync word: a header in front of it is refused too.
    const std::optional<SimDesign> design = ParseSimBitstream(data, false);
    if (design)
        LoadDesign(*design);
}

void Usb2Firmware::LoadDesign(const SimDesign& design)
{
    m_design.emplace(design);
    // The pending wire-ins start from the design's own values, so a stream that writes one wire
    // and then updates does not disturb the others. Captures and the selection of the former
    // design are dropped.
    m_pendingWireIns = m_design->WireIns();
    m_capturedWireOuts.reset();
    m_capturedTriggerOuts.reset();
    m_selected = 0;
    m_status = kUsb2StatusConfigured;
}

// ---- the command stream of older firmware ----

bool Usb2Firmware::ParseStream(std::span<const uint8_t> data, std::vector<Item>& items) const
{
    // An item is an opcode and one operand of the board's width, low byte first: 3 bytes on a
    // 16-bit board, 2 on an 8-bit one.
    const size_t itemBytes = 1 + WordBytes();
    if (data.empty() || data.size() % itemBytes != 0)
        return false;
    // Follows the selection in a copy, because nothing is executed yet and a refused stream must
    // leave m_selected alone.
    uint32_t selected = m_selected;
    for (size_t at = 0; at < data.size(); at += itemBytes)
    {
        const uint8_t opcode = data[at];
        const uint32_t operand = WordBytes() == 1 ? data[at + 1] : zpGetLE16(data.data() + at + 1);
        switch (opcode)
        {
        case kOpCommand:
            if (operand != kCommandCheck && operand != kCommandUpdateWires &&
                operand != kCommandUpdateTriggers)
                return false;
            break;
        case kOpSelect:
            if (operand > 0xBF)
                return false;
            selected = operand;
            break;
        case kOpWrite:
        case kOpWriteNext:
            // Data only goes to wire-ins and trigger-ins.
            if (!InRange(selected, 0x00, 0x1F) && !InRange(selected, 0x40, 0x5F))
                return false;
            // Advancing from 0x1F gives 0x20, which is no longer writable, so one more write after
            // it refuses the stream.
            if (opcode == kOpWriteNext)
                ++selected;
            break;
        default:
            return false;
        }
        items.push_back({opcode, operand});
    }
    return true;
}

Usb2Firmware::Outcome Usb2Firmware::CommandStream(std::span<const uint8_t> data)
{
    std::vector<Item> items;
    // The whole stream is checked before its first item runs, so a bad item at the end leaves no
    // half-executed commands behind.
    if (!HostInterfaceUp() || !ParseStream(data, items))
        return Outcome::Stall;
    for (const Item& item : items)
    {
        switch (item.opcode)
        {
        case kOpCommand:
            if (item.operand == kCommandUpdateWires)
            {
                // Wire-ins take effect here and not when they were written. The wire-outs are
                // captured after that, so the snapshot is taken with the new inputs in place.
                m_design->SetWireIns(m_pendingWireIns);
                m_capturedWireOuts = m_design->WireOuts();
            }
            else if (item.operand == kCommandUpdateTriggers)
            {
                m_capturedTriggerOuts = m_design->TakeTriggerOuts();
            }
            break;
        case kOpSelect:
            m_selected = item.operand;
            break;
        default:
            // ParseStream let only the two write opcodes get this far, with a selection in 0x00 to
            // 0x1F or 0x40 to 0x5F. The index is therefore within the wire-ins, and the other
            // branch is a trigger-in.
            if (m_selected <= 0x1F)
                m_pendingWireIns[m_selected] = item.operand & WidthMask();
            else
                PulseTriggers(m_selected, item.operand);
            if (item.opcode == kOpWriteNext)
                ++m_selected;
            break;
        }
    }
    return Outcome::Ok;
}

Usb2Firmware::Outcome Usb2Firmware::StreamRead(std::span<uint8_t> buffer)
{
    if (!HostInterfaceUp() || buffer.size() != WordBlockBytes())
        return Outcome::Stall;
    // Only what an update command captured for the selected range can be read.
    auto& captured = m_selected == 0x20 ? m_capturedWireOuts : m_capturedTriggerOuts;
    // Only the selections 0x20 and 0x60 can be read, and each needs its own update command
    // beforehand.
    if ((m_selected != 0x20 && m_selected != 0x60) || !captured)
        return Outcome::Stall;
    PutWords(buffer, *captured);
    // A capture is good for one read; a second read stalls until another update command.
    captured.reset();
    return Outcome::Ok;
}

void Usb2Firmware::PutWords(std::span<uint8_t> out,
                            const std::array<uint32_t, LoopbackDesign::kWords>& words) const
{
    // On an 8-bit board a word loses all but its low byte, on a 16-bit board its upper half. The
    // callers have already matched the buffer with WordBlockBytes().
    for (size_t i = 0; i < words.size(); ++i)
    {
        if (WordBytes() == 1)
            out[i] = static_cast<uint8_t>(words[i]);
        else
            zpPutLE16(out.data() + 2 * i, static_cast<uint16_t>(words[i]));
    }
}

void Usb2Firmware::PulseTriggers(uint32_t endpoint, uint32_t mask)
{
    // Fires one trigger for each set bit, lowest first: a mask of 0x0005 activates bits 0 and 2.
    for (uint32_t bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit))
            m_design->ActivateTrigger(endpoint, bit);
}

// ---- endpoint requests of newer firmware ----

Usb2Firmware::Outcome Usb2Firmware::EndpointOut(uint16_t value, uint16_t index, std::span<const uint8_t> data)
{
    if (!m_config.endpointRequests || !HostInterfaceUp())
        return Outcome::Stall;
    if (value == 0 && index == 0 && data.size() == WordBlockBytes())
    {
        std::array<uint32_t, LoopbackDesign::kWords> words{};
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = WordBytes() == 1 ? data[i] : zpGetLE16(data.data() + 2 * i);
        m_design->SetWireIns(words);
        // Keeps the stream's copy in step. Otherwise a later update command would put back the
        // wire values from before this request.
        m_pendingWireIns = words;
        return Outcome::Ok;
    }
    if (InRange(value, 0x40, 0x5F) && index == 1 && data.size() == WordBytes())
    {
        // One request carries a mask for one trigger address, so several bits of it can fire
        // together.
        PulseTriggers(value, WordBytes() == 1 ? data[0] : zpGetLE16(data.data()));
        return Outcome::Ok;
    }
    return Outcome::Stall;
}

Usb2Firmware::Outcome Usb2Firmware::EndpointIn(uint16_t value, uint16_t index, std::span<uint8_t> buffer)
{
    // Unlike StreamRead, this reads the design directly and needs no update command before it.
    if (!m_config.endpointRequests || !HostInterfaceUp() || buffer.size() != WordBlockBytes())
        return Outcome::Stall;
    if (value == 0x20 && index == 0)
        PutWords(buffer, m_design->WireOuts());
    else if (value == 0x60 && index == 1)
        PutWords(buffer, m_design->TakeTriggerOuts());
    else
        return Outcome::Stall;
    return Outcome::Ok;
}

// ---- pipes ----

Usb2Firmware::Outcome Usb2Firmware::PipeOutAnnounce(uint16_t value, uint16_t index,
                                                    std::span<const uint8_t> data)
{
    if (!HostInterfaceUp() || !InRange(value, 0xA0, 0xBF) || index != 0 || data.size() != 4)
        return Outcome::Stall;
    // Firmware without endpoint requests reads the pipe the stream selected.
    if (!m_config.endpointRequests && m_selected != value)
        return Outcome::Stall;
    // The length must be whole words, so an odd one stalls on a 16-bit board.
    const uint32_t length = zpGetLE32(data.data());
    if (length == 0 || length > kMaxChunk || length % WordBytes() != 0)
        return Outcome::Stall;
    // Replaces a read that was still open; BulkIn then counts the length down.
    m_read = {true, static_cast<uint8_t>(value), length};
    return Outcome::Ok;
}

Usb2Firmware::Outcome Usb2Firmware::BlockSetup(uint16_t value, uint16_t index, std::span<const uint8_t> data)
{
    if (!m_config.blockTransfers || !HostInterfaceUp() || index != 0)
        return Outcome::Stall;
    // The value counts 16-bit units: 512 means blocks of 1024 bytes, the most at high speed.
    // Otherwise the limit is 64 bytes, a value of 32.
    const size_t block = 2u * value;
    if (block == 0 || block > PacketSize())
        return Outcome::Stall;
    // The data size tells the direction: six bytes announce a read with endpoint, mode and length,
    // two bytes a write with endpoint and mode.
    if (data.size() == 6)
    {
        // A power of two shares no bit with the number below it: 1024 & 1023 is 0 and asks for
        // mode 6, while 1022 & 1021 is not 0 and asks for mode 5.
        const bool powerOfTwo = (block & (block - 1)) == 0;
        const uint8_t mode = powerOfTwo ? 6 : 5;
        const uint32_t length = zpGetLE32(data.data() + 2);
        if (!InRange(data[0], 0xA0, 0xBF) || data[1] != mode || length == 0 || length % block != 0 ||
            length > kMaxChunk)
            return Outcome::Stall;
        m_read = {true, data[0], length};
        return Outcome::Ok;
    }
    if (data.size() == 2)
    {
        if (!InRange(data[0], 0x80, 0x9F) || data[1] != 4)
            return Outcome::Stall;
        // A write names no length. It stays active until a completion poll finds it done or a
        // reset or a new configuration drops it.
        m_write = {true, data[0], block, false, m_config.completionPolls};
        return Outcome::Ok;
    }
    return Outcome::Stall;
}

Usb2Firmware::Outcome Usb2Firmware::CompletionPoll(std::span<uint8_t> buffer)
{
    if (!m_config.blockTransfers || buffer.size() != 2)
        return Outcome::Stall;
    buffer[0] = 0;
    buffer[1] = 0;
    // Two zero bytes mean that nothing is pending, which is also the answer once a write has
    // completed.
    if (!m_write.active)
        return Outcome::Ok;
    if (!m_write.written || m_holdCompletion || m_write.pollsLeft > 0)
    {
        // Polls count down only after data have arrived. With completionPolls at 1, the first poll
        // after the data answers busy and the second reports completion and closes the write.
        if (m_write.written && m_write.pollsLeft > 0)
            --m_write.pollsLeft;
        buffer[0] = 1;
        return Outcome::Ok;
    }
    m_write = {};
    return Outcome::Ok;
}

TransferResult Usb2Firmware::BulkOut(uint8_t pipeId, std::span<const uint8_t> data)
{
    if (pipeId != Usb2Wire::PIPE_OUT)
        return {TransferStatus::Stall, 0};
    // A configuration comes first: until it is judged, all data on this pipe are bitstream,
    // whatever endpoint the stream selects.
    if (m_configuring)
    {
        // A transfer that would pass 64 MiB is refused whole, and what was collected before it
        // stays.
        if (m_configWire.size() + data.size() > kMaxConfigWire)
            return {TransferStatus::Stall, 0};
        m_configWire.insert(m_configWire.end(), data.begin(), data.end());
        return {TransferStatus::Ok, static_cast<uint32_t>(data.size())};
    }
    if (!HostInterfaceUp() || data.size() % WordBytes() != 0)
        return {TransferStatus::Stall, 0};
    if (m_write.active)
    {
        // The size is checked for each transfer, so a block write may come in several pieces if
        // every one is a multiple of the block size.
        if (data.size() % m_write.blockSize != 0)
            return {TransferStatus::Stall, 0};
        m_design->WritePipe(m_write.endpoint, data.data(), data.size());
        m_write.written = true;
        return {TransferStatus::Ok, static_cast<uint32_t>(data.size())};
    }
    // Without a block write the data go to the pipe-in the stream selected, with no length
    // announced and no completion to poll.
    if (InRange(m_selected, 0x80, 0x9F))
    {
        m_design->WritePipe(m_selected, data.data(), data.size());
        return {TransferStatus::Ok, static_cast<uint32_t>(data.size())};
    }
    // Nobody takes the data: the board never acknowledges it.
    return {TransferStatus::Timeout, 0};
}

TransferResult Usb2Firmware::BulkIn(uint8_t pipeId, std::span<uint8_t> buffer)
{
    if (pipeId != Usb2Wire::PIPE_IN)
        return {TransferStatus::Stall, 0};
    if (!m_read.active || !HostInterfaceUp())
        return {TransferStatus::Timeout, 0};
    // A buffer larger than the rest gets a short transfer that still counts as Ok: 100 bytes left
    // and room for 512 give 100.
    const size_t give = std::min(buffer.size(), m_read.remaining);
    m_design->ReadPipe(m_read.endpoint, buffer.data(), give);
    m_read.remaining -= give;
    // Once the announced length is used up, another read times out until a new announcement.
    if (m_read.remaining == 0)
        m_read = {};
    return {TransferStatus::Ok, static_cast<uint32_t>(give)};
}

void Usb2Firmware::PipeReset(uint8_t pipeId)
{
    // A reset of a pipe ends the transfer that ran on it.
    if (pipeId == Usb2Wire::PIPE_IN)
        m_read = {};
    else if (pipeId == Usb2Wire::PIPE_OUT)
        m_write = {};
}

void Usb2Firmware::StayBusy()
{
    // Forcing the status also stops a running configuration from being judged, and held completion
    // keeps a block write active. Other requests are answered as before.
    m_forcedStatus = kUsb2StatusBusy;
    m_holdCompletion = true;
}

// ---- I2C ----

Usb2Firmware::Outcome Usb2Firmware::I2CData(bool write, uint16_t value, uint16_t index,
                                            std::span<uint8_t> data)
{
    if (value > 0x7F || index != 0)
        return Outcome::Stall;
    const uint8_t address = static_cast<uint8_t>(value);
    // Recorded before the device is looked up, so the status can also be fetched after an address
    // that did not answer.
    m_i2cPhase = write ? 1 : 2;
    const auto device = m_i2cMemory.find(address);
    if (device == m_i2cMemory.end())
    {
        // Nobody acknowledges the address: the bus reads high, the status says NACK.
        if (!write)
            std::fill(data.begin(), data.end(), 0xFF);
        m_i2cStatus = kI2CNack;
        // The USB transfer itself succeeds; the missing device shows only in the status byte that
        // I2CStatus returns.
        return Outcome::Ok;
    }
    if (m_i2cBitErrors.count(address))
    {
        if (!write)
            std::fill(data.begin(), data.end(), 0xFF);
        m_i2cStatus = kI2CBitError;
        return Outcome::Ok;
    }
    // A small register file: a write's first byte sets the pointer, the rest are stored from it;
    // reads continue from the pointer.
    std::array<uint8_t, 256>& memory = device->second;
    // A reference, so the position lasts into the next transfer. The first access to a device
    // creates it at 0.
    uint8_t& pointer = m_i2cPointer[address];
    size_t at = 0;
    if (write && !data.empty())
        pointer = data[at++];
    // The 8-bit pointer wraps at the end of the 256-byte memory: a write of 0xFF, 1, 2 stores 1 at
    // 0xFF and 2 at 0x00.
    for (; at < data.size(); ++at, ++pointer)
    {
        if (write)
            memory[pointer] = data[at];
        else
            data[at] = memory[pointer];
    }
    m_i2cStatus = kI2COk;
    return Outcome::Ok;
}

Usb2Firmware::Outcome Usb2Firmware::I2CStatus(uint16_t value, uint16_t index, std::span<uint8_t> buffer)
{
    // The status belongs to the data phase just done, in its direction.
    if (buffer.size() != 1 || index != m_i2cPhase)
        return Outcome::Stall;
    buffer[0] = m_i2cStatus;
    // The status can be read once per data phase: 0 matches neither direction, so a repeated read
    // stalls.
    m_i2cPhase = 0;
    return Outcome::Ok;
}

} // namespace zpSim
