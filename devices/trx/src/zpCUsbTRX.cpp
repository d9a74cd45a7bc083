// Opening a TRX board, the link FPGA's configuration from the built-in image, the link checks
// that guard every transfer, and the user FPGA's configuration through the link.
#include "zpCUsbTRX.h"

#include "WinUsbConnection.h"
#include "platform/clock.h"
#include "zpCUsb3DeviceSettingsImpl.h"
#include "zpDeviceKinds.h"
#include "zpLog.h"
#include "zpProductTables.h"
#include "zpResetProfile.h"
#include "zpTrxLinkImage.h"
#include "zpTrxProducts.h"
#include "zpUsb3ConfigData.h"
#include "zpUsb3Products.h"
#include "zpUsb3Wire.h"

#include <algorithm>
#include <array>

using namespace zpUsb3;

namespace
{

constexpr uint32_t kVersionUnknown = 0xFFFFFFFF;
constexpr size_t kLinkStatusSize = 3;
constexpr int kLinkStatusPolls = 10;
constexpr uint32_t kUserDoneSettleMs = 10;

// Configuration requests (0xC0) of the TRX protocol.
constexpr uint16_t kConfigureHeader = 1; // the link FPGA's image header
constexpr uint16_t kConfigureUser = 4;   // index 0 prepare, 1 finish, 2 finish with a reset profile
constexpr uint16_t kUserPrepare = 0;
constexpr uint16_t kUserFinish = 1;
constexpr uint16_t kUserFinishWithProfile = 2;

// Link FPGA endpoints.
constexpr size_t kLinkModeWire = 0x00;
constexpr size_t kLinkSpeedWire = 0x01;
constexpr int32_t kLinkConfigTrigger = 0x53; // bit 0 start, bit 1 the data are complete
constexpr int32_t kLinkConfigPipe = 0x9F;
constexpr uint32_t kUserDoneBit = 0x01; // of wire-out 0x20 (the first wire-out word)
constexpr uint32_t kLinkUpBit = 0x02;
constexpr uint32_t kUserConfigBlock = 256;

// The mode code the link FPGA's wire-in 0x00 takes for each TRX_FPGA_CONFIG_MODE value.
constexpr std::array<uint32_t, 3> kModeCodes = {8, 4, 2};
constexpr uint32_t kModeCount = 3;
constexpr uint32_t kSpeedCount = 5;

} // namespace

zpCUsbTRX::zpCUsbTRX() : zpCUsb3TavrelBase(ZP_INTERFACE_USB3)
{
    m_probeTable = GetTRXProducts();
    m_trxInfo.linkInterfaceMajorVersion = kVersionUnknown;
    m_trxInfo.linkInterfaceMinorVersion = kVersionUnknown;
}

zpCUsbTRX::~zpCUsbTRX() = default;

int32_t zpCUsbTRX::OpenBySerial(const std::string& serial)
{
    const zpTProductEntry* opened = nullptr;
    for (const zpTProductEntry& row : m_probeTable)
    {
        if (row.kind == ZP_PRODUCT_ENTRY_LOOKUP_ONLY)
            continue;
        Connection().Open(serial, static_cast<uint16_t>(row.match.usbVID),
                          static_cast<uint16_t>(row.match.usbPID));
        if (Connection().IsOpen())
        {
            opened = &row;
            break;
        }
    }
    if (!opened)
        return Failed;
    if (const int32_t described = InformationStep(*opened); described != NoError)
        return described;
    if (zpIsUsb3ControllerProduct(opened->match.productBaseID))
        return NoError;

    ReadConfigurationSettings();
    // The device stays open whatever the link does; its user-FPGA transfers then answer -15, so
    // say why here.
    m_linkConfigurationResult = ConfigureLink();
    if (m_linkConfigurationResult != NoError)
    {
        const char* text = zpGetErrorMessage(m_linkConfigurationResult);
        LogMessage(ZP_LOG_WARNING, "TRX board %s: the link FPGA could not be configured: %s (%d)",
                   serial.c_str(), text ? text : "unknown error", m_linkConfigurationResult);
    }
    if (CheckLinkInterface())
        return NoError;
    if (m_linkConfigurationResult == NoError)
        LogMessage(ZP_LOG_WARNING, "TRX board %s: the link FPGA's host interface does not answer",
                   serial.c_str());
    return Failed;
}

int32_t zpCUsbTRX::InformationStep(const zpTProductEntry& row)
{
    if (!IsOpen())
        return DeviceNotOpen;
    DescribeConnection(row);
    LinkReset();
    m_deviceInfo.hasResetProfiles = true;
    const int32_t base = row.match.productBaseID;
    if (zpIsUsb3ControllerProduct(base))
        return NoError;

    std::array<uint8_t, HOST_INFO_SIZE> info{};
    bool longInfo = false;
    if (const int32_t handshake = Handshake(info, longInfo); handshake != NoError)
        return handshake;
    // The TRX controller always keeps named settings and never reports sensors; older firmware
    // says nothing about either.
    if (longInfo)
    {
        m_trxInfo.hasDeviceSettings = 1;
        m_trxInfo.hasSensors = 0;
    }
    if (base != ZP_PRODUCT_TRXBARE)
        return Failed;
    zpApplyTrxProductProperties(m_deviceInfo);
    m_trxInfo.configFormat = ZP_TRX_LINK_CONFIG_FORMAT;
    m_trxInfo.hostInterfaceId = ZP_TRX_LINK_HOST_INTERFACE_ID;
    m_usbIdentifiers.settingsFlag = m_trxInfo.hasDeviceSettings;
    m_usbIdentifiers.capabilityFlag = m_trxInfo.hasSensors;
    return NoError;
}

void zpCUsbTRX::ReadConfigurationSettings()
{
    // A setting that cannot be read, or holds a value the link FPGA cannot drive, counts as 0.
    zpCUsb3DeviceSettingsImpl settings(*this);
    uint32_t mode = 0;
    uint32_t speed = 0;
    if (settings.GetInt("TRX_FPGA_CONFIG_MODE", mode) != NoError)
        mode = 0;
    if (settings.GetInt("TRX_FPGA_CONFIG_SPEED", speed) != NoError)
        speed = 0;
    m_trxInfo.configMode = mode < kModeCount ? mode : 0;
    m_trxInfo.configSpeed = speed < kSpeedCount ? speed : 0;
}

int32_t zpCUsbTRX::GetTRXInfo(zpTTRXInfo& info)
{
    if (!IsOpen())
        return DeviceNotOpen;
    info = m_trxInfo;
    return NoError;
}

int32_t zpCUsbTRX::GetDeviceSensors(zpCDeviceSensors& sensors)
{
    // Sensors need hasSensors, which the information step never sets.
    if (!IsOpen())
        return DeviceNotOpen;
    return UnsupportedFeature;
}

// ---- the link state ----

void zpCUsbTRX::LinkReset()
{
    m_linkInterfaceQueried = false;
    m_trxInfo.linkInterfacePresent = 0;
    m_trxInfo.linkInterfaceMajorVersion = kVersionUnknown;
    m_trxInfo.linkInterfaceMinorVersion = kVersionUnknown;
    ResetHostInterfaceState();
}

int32_t zpCUsbTRX::TransferFailed()
{
    LinkReset();
    return Failed;
}

bool zpCUsbTRX::CheckLinkInterface()
{
    if (!IsOpen())
        return false; // IsOpen has reset the host-interface state
    if (!m_linkInterfaceQueried)
    {
        m_linkInterfaceQueried = true;
        // The link FPGA answers its host-interface request at index 0.
        std::array<uint8_t, HOST_INTERFACE_REPLY_SIZE> reply{};
        // A request that failed is a failed transfer like any other: the link state is reset so
        // that the next transfer asks again, rather than refusing every call until closed.
        if (Connection().ControlIn(REQ_HOST_INTERFACE, 0, 0, reply.size(), reply.data()) != USB_OK)
        {
            LinkReset();
            return false;
        }
        if (zpGetLE32(reply.data()) != ZP_USB3_HOST_INTERFACE_MARKER ||
            zpGetLE32(reply.data() + 4) != m_trxInfo.hostInterfaceId)
            return false;
        m_trxInfo.linkInterfacePresent = 1;
        m_trxInfo.linkInterfaceMajorVersion = reply[8] >> 4;
        m_trxInfo.linkInterfaceMinorVersion = reply[8] & 0x0F;
    }
    return m_trxInfo.linkInterfaceMajorVersion != kVersionUnknown &&
           m_trxInfo.linkInterfaceMinorVersion != kVersionUnknown;
}

int32_t zpCUsbTRX::ReadLinkWireOuts(zpTEndpointWords& wireOuts)
{
    std::array<uint8_t, WORD_BLOCK_SIZE> block{};
    if (Connection().ControlIn(REQ_WIRE_OUTS, 0, LinkSpace, block.size(), block.data()) != USB_OK)
        return Failed;
    GetWords(block.data(), wireOuts);
    return NoError;
}

bool zpCUsbTRX::CheckLink(uint16_t space)
{
    if (!IsOpen() || !CheckLinkInterface())
        return false;
    if (space == LinkSpace)
        return true;
    zpTEndpointWords linkOuts{};
    return ReadLinkWireOuts(linkOuts) == NoError && (linkOuts[0] & kLinkUpBit) != 0;
}

bool zpCUsbTRX::IsTavrelEnabled()
{
    LinkReset();
    if (!IsOpen() || !CheckLinkInterface())
        return false;
    zpTEndpointWords linkOuts{};
    return ReadLinkWireOuts(linkOuts) == NoError && (linkOuts[0] & kLinkUpBit) != 0;
}

int32_t zpCUsbTRX::CheckConnection()
{
    if (!Connection().IsOpen())
    {
        ResetHostInterfaceState();
        return DeviceNotOpen;
    }
    if (!CheckLink(UserSpace))
        return Failed;
    // An empty prepare and finish: the link FPGA must take both.
    if (Connection().ControlOut(REQ_CONFIGURE, kConfigureUser, kUserPrepare, 0, nullptr) != USB_OK ||
        Connection().ControlOut(REQ_CONFIGURE, kConfigureUser, kUserFinish, 0, nullptr) != USB_OK)
        return TransferFailed();
    return NoError;
}

// ---- the link FPGA's configuration ----

int32_t zpCUsbTRX::ConfigureLink()
{
    if (!IsOpen())
        return DeviceNotOpen;
    const std::span<const uint8_t> image = zpTrxLinkImage();
    const uint32_t format = m_trxInfo.configFormat;
    uint32_t start = 0;
    if (format & CONFIG_FORMAT_SKIPS_HEADER)
    {
        const auto sync = FindSyncWord(image.data(), static_cast<uint32_t>(image.size()));
        if (!sync)
            return InvalidBitstream;
        start = *sync;
    }
    const size_t factor = ExpansionFactor(format);
    if (factor == 0)
        return Failed;
    const uint64_t dataLength = image.size() - start;

    std::array<uint8_t, CONFIG_HEADER_SIZE> header{};
    zpPutLE32(header.data(), zpFPGARESETPROFILE_MAGIC);
    zpPutLE32(header.data() + 8, static_cast<uint32_t>(dataLength * factor));
    LinkReset();
    // Its outcome is not acted on: a link FPGA that missed the header never reports done.
    Connection().ControlOut(REQ_CONFIGURE, kConfigureHeader, LinkSpace, header.size(), header.data());
    SendConfigurationData(format, image.data() + start, dataLength, nullptr, nullptr);

    uint8_t status = 0;
    if (PollLinkConfiguration(status) != NoError)
        return DeviceNotOpen;
    if (status & CONFIG_STATUS_DONE)
    {
        ReadBackSpace(LinkSpace, m_linkShadowWireIns);
        return NoError;
    }
    return status == CONFIG_STATUS_BUSY ? Timeout : DoneNotHigh;
}

int32_t zpCUsbTRX::PollLinkConfiguration(uint8_t& status)
{
    status = 0;
    for (int i = 0; i < kLinkStatusPolls; ++i)
    {
        zpPlatform::SleepMilliseconds(CONFIG_STATUS_POLL_MS);
        std::array<uint8_t, kLinkStatusSize> reply{};
        const int32_t result = Connection().ControlIn(REQ_CONFIGURE, 0, 0, reply.size(), reply.data());
        if (result == USB_NOT_OPEN)
            return DeviceNotOpen;
        // A failed read counts as a status without the done bit.
        status = result == USB_OK ? reply[1] : 0;
        if (status & CONFIG_STATUS_DONE)
            return NoError;
    }
    return NoError;
}

// ---- the user FPGA's configuration ----

int32_t zpCUsbTRX::ConfigureFPGA(const uint8_t* data, uint32_t length, ProgressCallback progress,
                                 void* context)
{
    return ConfigureUser(data, length, nullptr);
}

int32_t zpCUsbTRX::ConfigureFPGAWithResetProfile(const uint8_t* data, uint32_t length,
                                                 const zpTFPGAResetProfile& profile,
                                                 ProgressCallback progress, void* context)
{
    return ConfigureUser(data, length, &profile);
}

int32_t zpCUsbTRX::ConfigureUser(const uint8_t* data, uint32_t length, const zpTFPGAResetProfile* profile)
{
    if (!IsOpen())
        return DeviceNotOpen;
    zpTResetProfileBytes profileBytes{};
    if (profile)
    {
        if (const int32_t valid = ValidateResetProfile(*profile); valid != NoError)
            return valid;
        profileBytes = zpEncodeResetProfile(*profile);
        zpPutLE32(profileBytes.data(), zpFPGARESETPROFILE_MAGIC);
    }
    if (!data && length != 0)
        return InvalidParameter;

    uint32_t start = 0;
    if (m_trxInfo.configFormat & CONFIG_FORMAT_SKIPS_HEADER)
    {
        const auto sync = FindSyncWord(data, length);
        if (!sync)
            return InvalidBitstream;
        start = *sync;
    }
    const uint32_t dataLength = length - start;
    // The pipe operations count in signed 32-bit lengths.
    if (dataLength > static_cast<uint32_t>(INT32_MAX) - kUserConfigBlock)
        return InvalidBitstream;

    if (Connection().ControlOut(REQ_CONFIGURE, kConfigureUser, kUserPrepare, 0, nullptr) != USB_OK)
        return TransferFailed();

    m_linkShadowWireIns[kLinkModeWire] =
        kModeCodes[m_trxInfo.configMode < kModeCount ? m_trxInfo.configMode : 0];
    m_linkShadowWireIns[kLinkSpeedWire] = m_trxInfo.configSpeed;
    if (const int32_t wires = WriteWireIns(LinkSpace, m_linkShadowWireIns); wires != NoError)
        return wires;
    if (const int32_t started = ActivateTriggerIn(LinkSpace, kLinkConfigTrigger, 0); started != NoError)
        return started;

    const uint32_t whole = dataLength / kUserConfigBlock * kUserConfigBlock;
    const int32_t blocks = WriteToBlockPipeIn(LinkSpace, kLinkConfigPipe, kUserConfigBlock,
                                              static_cast<int32_t>(whole), data + start);
    if (blocks < 0)
        return blocks;
    if (whole < dataLength)
    {
        std::array<uint8_t, kUserConfigBlock> tail{};
        std::copy(data + start + whole, data + length, tail.begin());
        const int32_t written = WriteToPipeIn(LinkSpace, kLinkConfigPipe, tail.size(), tail.data());
        if (written < 0)
            return written;
    }

    ActivateTriggerIn(LinkSpace, kLinkConfigTrigger, 1);
    zpPlatform::SleepMilliseconds(kUserDoneSettleMs);
    zpTEndpointWords linkOuts{};
    if (const int32_t read = ReadWords(REQ_WIRE_OUTS, 0, LinkSpace, linkOuts); read != NoError)
        return read;
    if ((linkOuts[0] & kUserDoneBit) == 0)
        return DoneNotHigh;

    // Its outcome is not used: the user FPGA is configured either way.
    if (profile)
        Connection().ControlOut(REQ_CONFIGURE, kConfigureUser, kUserFinishWithProfile, profileBytes.size(),
                                profileBytes.data());
    else
        Connection().ControlOut(REQ_CONFIGURE, kConfigureUser, kUserFinish, 0, nullptr);
    return NoError;
}

void zpInstallTrxKind()
{
    zpTDeviceKind kind;
    kind.create = [] { return std::unique_ptr<zpCTavrelImpl>(std::make_unique<zpCUsbTRX>()); };
    kind.products = [] { return GetTRXProducts(); };
    zpSetDeviceKind(zpEDeviceKindSlot::TRX, std::move(kind));
}
