/*
 * Turns the driver's register accesses, configuration data and DMA requests into state changes of
 * one simulated board. ReadMemory and WriteMemory route by window number: window 4 reaches the
 * bridge and its I2C engine, window 0 the host interface, which exists only while a design with
 * one is loaded. Configure replaces that design and, on success, LoadDesign resets the
 * host-interface state. A DMA transfer needs a fixed order: write 1 and then 2 to a channel's
 * control register, call StartDma, then write 4 to end it. An EEPROM read likewise needs a write
 * transfer that sets the address before the read transfer.
 */
#include "sim/pcie/pcieboard.h"

#include "platform/pcie.h"

#include <algorithm>

namespace zpSim
{

namespace
{

constexpr uint32_t kHostInterfaceWindow = 0;
constexpr uint32_t kBridgeWindow = 4;

// Host-interface registers (window 0).
constexpr uint32_t kDmaAbort = 0x30;
constexpr uint32_t kIdentification = 0x80;
constexpr uint32_t kCommand = 0x88;
constexpr uint32_t kEndpointAddress = 0x90;
constexpr uint32_t kEndpointData = 0x98;
constexpr uint32_t kTestOutput = 0xB0;
constexpr uint32_t kWordsMovedIn = 0xC0;
constexpr uint32_t kWordsMovedOut = 0xC4;
constexpr uint32_t kStatusIn = 0xC8;
constexpr uint32_t kStatusOut = 0xCC;
constexpr uint32_t kDmaControlIn = 0xD0;
constexpr uint32_t kDmaControlOut = 0xD4;
constexpr uint32_t kCommandUpdateWires = 2;
constexpr uint32_t kCommandCaptureTriggers = 4;
constexpr uint32_t kAbortRequest = 2;
constexpr uint32_t kDmaMode = 64;
// The value the design drives on the test lines after it comes up.
constexpr uint32_t kTestOutputAtStart = 6;

// Bridge registers (window 4).
constexpr uint32_t kDeviceIdRegister = 0x002;
constexpr uint32_t kBridgeControl = 0x804;
constexpr uint32_t kLinkRegister = 0x814;
constexpr uint32_t kLinkTrain = 0x4000;
constexpr uint32_t kGpioDirection = 0xA00;
constexpr uint32_t kGpioMask = 0xA04;
constexpr uint32_t kGpioInput = 0xA10;
constexpr uint32_t kI2CControl = 0x900;
constexpr uint32_t kI2CBusy = 0x904;
constexpr uint32_t kI2CCommand = 0x908;
constexpr uint32_t kI2CData = 0x90C;
constexpr uint32_t kI2CStatus = 0x910;
constexpr uint32_t kI2CReadCount = 0x914;
constexpr uint32_t kI2CBusyBit = 0x100;
constexpr uint32_t kI2CDone = 0x01;
constexpr uint32_t kI2CNack = 0x04;
constexpr uint32_t kI2CReadMode = 0x01;
constexpr uint32_t kI2CControlLow = 0x4E;
constexpr size_t kI2CQueue = 8;

constexpr uint32_t kStatusAlignment = 0x1;

// Spans 0x900 to 0x914, so one test in ReadBridge and WriteBridge gates every I2C register behind
// the enable bit. Offsets inside the span that name no register still fall through to the refusal
// at the end of their switch.
bool IsI2CRegister(uint32_t offset)
{
    return offset >= kI2CControl && offset <= kI2CReadCount;
}

} // namespace

// Longer texts are cut and shorter ones leave zero bytes behind them, with no terminator added for
// a full field. The device ID field is 32 bytes from 0xE0, so it ends exactly at the last byte of
// the 256-byte image.
PcieEeprom MakePcieEeprom(const std::string& serial, const std::string& deviceId)
{
    PcieEeprom eeprom{};
    std::copy_n(serial.begin(), std::min(serial.size(), kPcieSerialLength),
                eeprom.begin() + kPcieSerialOffset);
    std::copy_n(deviceId.begin(), std::min(deviceId.size(), kPcieDeviceIdLength),
                eeprom.begin() + kPcieDeviceIdOffset);
    return eeprom;
}

PcieBoard::PcieBoard(PcieBoardConfig config) : m_config(std::move(config))
{
    if (m_config.bootDesign)
        LoadDesign(*m_config.bootDesign);
}

// Used at power-on and after a successful configuration. Only host-interface state is reset: the
// selected endpoint, the bridge and I2C registers, the EEPROM and the DMA transfer count carry
// over.
void PcieBoard::LoadDesign(const SimDesign& design)
{
    m_design.emplace(design);
    // An update command sends all staged words at once, so they start from the design's own
    // values. Otherwise the first update would overwrite wire-ins the caller never wrote.
    m_stagedWireIns = m_design->WireIns();
    m_wireOuts = m_design->WireOuts();
    m_triggerOuts = {};
    m_testOutput = kTestOutputAtStart;
    m_channels = {Channel::Idle, Channel::Idle};
    m_lastArmed = -1;
    m_wordsMoved = {};
    m_status = {};
    m_dmaPending = false;
}

bool PcieBoard::ReadMemory(uint32_t window, uint32_t offset, uint32_t width, uint32_t& value)
{
    if (window == kBridgeWindow)
        return ReadBridge(offset, width, value);
    // Checked before looking at the design, so a wrong width or an unaligned offset is refused
    // even when the FPGA is unconfigured.
    if (window != kHostInterfaceWindow || width != zpPlatform::PCIE_WIDTH_32 || offset % 4 != 0)
        return false;
    if (!HostInterfaceUp())
    {
        // Nothing answers in the window of an FPGA without the host interface.
        value = 0xFFFFFFFF;
        return true;
    }
    return ReadHostInterface(offset, value);
}

bool PcieBoard::WriteMemory(uint32_t window, uint32_t offset, uint32_t value)
{
    if (window == kBridgeWindow)
        return WriteBridge(offset, value);
    if (window != kHostInterfaceWindow || offset % 4 != 0)
        return false;
    if (!HostInterfaceUp())
        return true; // the write goes nowhere
    return WriteHostInterface(offset, value);
}

bool PcieBoard::ReadHostInterface(uint32_t offset, uint32_t& value)
{
    switch (offset)
    {
    case kDmaAbort:
        value = m_dmaPending ? 1 : 0;
        return true;
    case kIdentification:
        value = m_config.hostInterfaceId;
        return true;
    // The value depends on the endpoint selected earlier through 0x90. Endpoint 0x21, for example,
    // reads m_wireOuts[1] and 0x62 reads m_triggerOuts[2]; both are snapshots taken by the last
    // command, not live design outputs.
    case kEndpointData:
        if (m_endpoint >= 0x20 && m_endpoint <= 0x3F)
            value = m_wireOuts[m_endpoint - 0x20];
        else if (m_endpoint >= 0x60 && m_endpoint <= 0x7F)
            value = m_triggerOuts[m_endpoint - 0x60];
        else
            return false; // wire-ins and trigger-ins are not read back
        return true;
    case kTestOutput:
        value = m_testOutput;
        return true;
    case kWordsMovedIn:
    case kWordsMovedOut:
        value = m_wordsMoved[offset == kWordsMovedIn ? kIn : kOut];
        return true;
    case kStatusIn:
    case kStatusOut:
        value = m_status[offset == kStatusIn ? kIn : kOut];
        return true;
    }
    return false;
}

bool PcieBoard::WriteHostInterface(uint32_t offset, uint32_t value)
{
    switch (offset)
    {
    case kDmaAbort:
        if (value != kAbortRequest)
            return false;
        // Only a pending transfer sends its channel back to Idle. An abort with nothing pending is
        // accepted and leaves the channels as they are.
        if (m_dmaPending && m_lastArmed >= 0)
            m_channels[m_lastArmed] = Channel::Idle;
        m_dmaPending = false;
        return true;
    case kCommand:
        if (value == kCommandUpdateWires)
        {
            // Writes to endpoint data only stage wire-ins; this command is what hands them to the
            // design. The outputs are sampled afterwards, so they already reflect the new inputs.
            m_design->SetWireIns(m_stagedWireIns);
            m_wireOuts = m_design->WireOuts();
            return true;
        }
        if (value == kCommandCaptureTriggers)
        {
            m_triggerOuts = m_design->TakeTriggerOuts();
            return true;
        }
        return false;
    case kEndpointAddress:
        if (value > 0x7F)
            return false;
        m_endpoint = value;
        return true;
    case kEndpointData:
        if (m_endpoint <= 0x1F)
        {
            m_stagedWireIns[m_endpoint] = value;
            return true;
        }
        if (m_endpoint >= 0x40 && m_endpoint <= 0x5F)
        {
            // Unlike wires, triggers act at once and need no command. A value of 5 activates bits
            // 0 and 2 of the selected endpoint, one call for each.
            for (uint32_t bit = 0; bit < 32; ++bit)
                if (value & (1u << bit))
                    m_design->ActivateTrigger(m_endpoint, bit);
            return true;
        }
        return false; // outputs cannot be written
    case kTestOutput:
        if (value > 0xF)
            return false;
        m_testOutput = value;
        return true;
    case kDmaControlIn:
    case kDmaControlOut:
        return WriteDmaControl(offset == kDmaControlIn ? kIn : kOut, value);
    }
    return false;
}

// Steps one channel's state machine. A reset (1) is accepted from any state, arming (2) only right
// after a reset, and ending (4) only when armed or started. Arming also selects the channel, and
// so the direction, that StartDma will use.
bool PcieBoard::WriteDmaControl(int channel, uint32_t value)
{
    // A transfer that never finished must be aborted before the engine takes another step.
    if (m_dmaPending)
        return false;
    Channel& state = m_channels[channel];
    switch (value)
    {
    case 1:
        state = Channel::Reset;
        return true;
    case 2:
        if (state != Channel::Reset)
            return false;
        state = Channel::Armed;
        m_lastArmed = channel;
        return true;
    case 4:
        if (state != Channel::Armed && state != Channel::Started)
            return false;
        state = Channel::Idle;
        return true;
    }
    return false;
}

// Returns no value when the request is refused. Otherwise the result carries the completion time,
// which is itself empty for a transfer that never finishes. The channel moves to Started, so it
// must be reset and armed again before another transfer.
std::optional<DmaCompletion> PcieBoard::StartDma(std::span<uint8_t> buffer, uint32_t mode)
{
    if (mode != kDmaMode || !HostInterfaceUp() || m_dmaPending || m_lastArmed < 0 ||
        m_channels[m_lastArmed] != Channel::Armed)
        return std::nullopt;
    const int channel = m_lastArmed;
    m_channels[channel] = Channel::Started;
    ++m_dmaTransfers;
    m_wordsMoved[channel] = 0;
    m_status[channel] = 0;
    // A transfer that never completes moves no data and reports zero words. It returns before the
    // forced status and word count are used, so those wait for a later transfer.
    if (!m_config.dmaCompletionMs)
    {
        m_dmaPending = true;
        return DmaCompletion{std::nullopt};
    }

    // A 64-byte buffer gives 8 words; a 60-byte one gives the alignment status and 0 words. The
    // word count is settled before any forced status is applied, so forcing a status alone does
    // not change how much moves.
    uint32_t status = buffer.size() % 8 ? kStatusAlignment : 0;
    uint32_t words = status ? 0 : static_cast<uint32_t>(buffer.size() / 8);
    if (m_forcedStatus)
        status = *m_forcedStatus;
    if (m_forcedWords)
        words = *m_forcedWords;
    m_forcedStatus.reset();
    // The counter drops only while a forced word count is set. With two transfers requested, it
    // goes from 2 to 1 after the first and clears the override after the second.
    if (m_forcedWords && --m_forcedWordsLeft <= 0)
        m_forcedWords.reset();

    // The cap keeps a forced count from running past the caller's buffer. Forcing 100 words on a
    // 64-byte buffer moves 64 bytes, while the register still reports 100.
    const size_t bytes = std::min<size_t>(static_cast<size_t>(words) * 8, buffer.size());
    if (channel == kIn)
        m_design->WritePipe(0x80, buffer.data(), bytes);
    else
        m_design->ReadPipe(0xA0, buffer.data(), bytes);
    m_wordsMoved[channel] = words;
    m_status[channel] = status;
    return DmaCompletion{m_config.dmaCompletionMs};
}

void PcieBoard::StayBusy()
{
    m_i2cHung = true;
    m_configureStuck = true;
    m_config.dmaCompletionMs.reset();
}

// Data starts a configuration and an empty span polls it; 0 means still running. With
// configurePolls at 2, the starting call and the first poll return 0, and the second poll brings
// the counter to 0 and returns the outcome.
std::optional<uint64_t> PcieBoard::Configure(std::span<const uint8_t> data)
{
    if (!data.empty())
    {
        // The running design goes as soon as data arrives, before the data are known to parse. A
        // failed configuration therefore leaves the board unconfigured rather than on its old
        // design.
        m_design.reset();
        m_configuring = true;
        m_pendingDesign = ParseSimBitstream(data, true);
        m_pollsLeft = m_config.configurePolls;
        if (m_pollsLeft > 0 || m_configureStuck)
            return 0;
    }
    else if (!m_configuring)
    {
        // A poll after the end repeats the outcome; before any configuration there is none.
        return m_lastConfigureStatus ? std::optional<uint64_t>(m_lastConfigureStatus) : std::nullopt;
    }
    else if (m_configureStuck || --m_pollsLeft > 0)
        return 0;
    // Reached at once when no polls are asked for, or on the last poll. A stuck configuration
    // never gets here, and its check comes before the decrement, so a poll counter of 0 is not
    // wrapped around.
    m_configuring = false;
    m_lastConfigureStatus =
        m_pendingDesign ? zpPlatform::PCIE_CONFIGURE_COMPLETE : zpPlatform::PCIE_CONFIGURE_FAILED;
    if (m_pendingDesign)
        LoadDesign(*m_pendingDesign);
    return m_lastConfigureStatus;
}

bool PcieBoard::ReadBridge(uint32_t offset, uint32_t width, uint32_t& value)
{
    // The one bridge register read as 16 bits, so it is handled before the 32-bit width check that
    // covers the others.
    if (offset == kDeviceIdRegister)
    {
        if (width != zpPlatform::PCIE_WIDTH_16)
            return false;
        value = m_config.deviceId;
        return true;
    }
    if (width != zpPlatform::PCIE_WIDTH_32 || (IsI2CRegister(offset) && !I2CEnabled()))
        return false;
    switch (offset)
    {
    case kBridgeControl:
        value = m_bridgeControl;
        return true;
    case kLinkRegister:
        value = m_linkRegister;
        return true;
    case kGpioInput:
        // The test lines reach the bridge only with the design running and the lines set as inputs.
        value = HostInterfaceUp() && m_gpioA00 == 0 && m_gpioA04 == 15 ? m_testOutput & 0xF : 0;
        return true;
    case kI2CControl:
        value = m_i2cControl;
        return true;
    case kI2CBusy:
        // Transfers finish within the write that starts them, so the busy bit shows only on a hung
        // engine. The status then reads 0, neither done nor refused.
        value = m_i2cHung ? kI2CBusyBit : 0;
        return true;
    case kI2CStatus:
        value = m_i2cHung ? 0 : m_i2cStatus;
        return true;
    case kI2CData:
        if (m_i2cIn.empty())
            return false;
        value = m_i2cIn.front();
        m_i2cIn.pop_front();
        return true;
    }
    return false;
}

bool PcieBoard::WriteBridge(uint32_t offset, uint32_t value)
{
    if (IsI2CRegister(offset) && !I2CEnabled())
        return false;
    switch (offset)
    {
    case kBridgeControl:
        m_bridgeControl = value;
        return true;
    case kLinkRegister:
        if (value != kLinkTrain)
            return false;
        m_linkRegister = m_linkStuck ? kLinkTrain : 0;
        return true;
    case kGpioDirection:
        m_gpioA00 = value;
        return true;
    case kGpioMask:
        m_gpioA04 = value;
        return true;
    case kI2CControl:
        // The mask leaves out bit 0, which selects read mode, so the low byte may be 0x4E for a
        // write or 0x4F for a read. The byte above it is free and holds the prescaler.
        if ((value & 0xFE) != kI2CControlLow || value > 0xFFFF)
            return false;
        m_i2cControl = value;
        // Changing direction drops queued bytes and the old status but keeps the EEPROM pointer.
        // That lets a write transfer set the address and a following read transfer start from it.
        m_i2cOut.clear();
        m_i2cIn.clear();
        m_i2cStatus = 0;
        return true;
    case kI2CCommand:
        return StartI2CTransfer(value);
    case kI2CData:
        if (value > 0xFF || (m_i2cControl & kI2CReadMode) || m_i2cOut.size() >= kI2CQueue)
            return false;
        m_i2cOut.push_back(static_cast<uint8_t>(value));
        return true;
    case kI2CReadCount:
        if (value < 1 || value > kI2CQueue)
            return false;
        m_i2cReadCount = value;
        return true;
    }
    return false;
}

bool PcieBoard::StartI2CTransfer(uint32_t address)
{
    if (address > 0x7F)
        return false;
    const bool read = (m_i2cControl & kI2CReadMode) != 0;
    if (read ? m_i2cReadCount == 0 : m_i2cOut.empty())
        return false; // nothing to read, or no register offset to send
    // A hung engine accepts the command but leaves its queue untouched, and no result ever
    // appears.
    if (m_i2cHung)
        return true;
    m_i2cStatus = 0;
    if (address != kPcieEepromAddress)
    {
        m_i2cOut.clear();
        m_i2cStatus = kI2CNack;
        return true;
    }
    if (read)
    {
        // The pointer is 8 bits wide and the EEPROM has 256 bytes, so reading past 0xFF continues
        // at 0x00 and the index stays in range.
        for (uint32_t i = 0; i < m_i2cReadCount; ++i)
            m_i2cIn.push_back(m_config.eeprom[m_eepromPointer++]);
    }
    else
    {
        // The first byte sets the EEPROM's address; the rest are written in its 8-byte page,
        // wrapping at the page end as the chip does.
        uint8_t at = m_i2cOut[0];
        // Bits 3 to 7 of the address stay fixed and only the low three count up. Three data bytes
        // sent to 0xC6 land at 0xC6, 0xC7 and 0xC0, and the pointer ends at 0xC1. With the address
        // byte alone, nothing is written and only the pointer moves.
        for (size_t i = 1; i < m_i2cOut.size(); ++i)
        {
            m_config.eeprom[at] = m_i2cOut[i];
            at = static_cast<uint8_t>((at & 0xF8) | ((at + 1) & 0x07));
        }
        m_eepromPointer = at;
        m_i2cOut.clear();
    }
    m_i2cStatus = kI2CDone;
    return true;
}

} // namespace zpSim
