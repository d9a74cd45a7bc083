// Opening, the host-interface check and FPGA configuration of the USB 3.0 kind.
#include "zpCUsb3Tavrel.h"

#include "WinUsbConnection.h"
#include "platform/clock.h"
#include "zpCustomDevices.h"
#include "zpDeviceKinds.h"
#include "zpProductTables.h"
#include "zpResetProfile.h"
#include "zpUsb3ConfigData.h"
#include "zpUsb3Products.h"
#include "zpUsb3Wire.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace zpUsb3;

namespace
{

constexpr int kConfigStatusPolls = 10;
constexpr int kReloadStatusPolls = 100;
constexpr size_t kClearLength = 1024;

} // namespace

zpCUsb3Tavrel::zpCUsb3Tavrel() : zpCUsb3TavrelBase(ZP_INTERFACE_USB3)
{
    // Both OpenBySerial and the base class's GetDeviceCount walk this table, so it must be filled
    // before either is called.
    m_probeTable = zpBuildProbeTable(zpUsb3ProductRows(), zpEProbeBus::Usb);
}

zpCUsb3Tavrel::~zpCUsb3Tavrel() = default;

// Tries the serial against the USB IDs of one row after another and stops at the first that opens.
// The row matters beyond the match: InformationStep takes the product from it, so the table's
// order decides when two rows share the same IDs.
int32_t zpCUsb3Tavrel::OpenBySerial(const std::string& serial)
{
    for (const zpTProductEntry& row : m_probeTable)
    {
        if (row.kind == ZP_PRODUCT_ENTRY_LOOKUP_ONLY)
            continue;
        Connection().Open(serial, static_cast<uint16_t>(row.match.usbVID),
                          static_cast<uint16_t>(row.match.usbPID));
        if (Connection().IsOpen())
            return InformationStep(row);
    }
    return Failed;
}

// The order of the steps counts. DescribeConnection starts the device record afresh, so
// hasResetProfiles can only be set after it; it also stores the firmware version by which
// Handshake picks its requests. The product table comes last and has the final say over the
// sensors flag.
int32_t zpCUsb3Tavrel::InformationStep(const zpTProductEntry& row)
{
    if (!IsOpen())
        return DeviceNotOpen;

    DescribeConnection(row);
    m_deviceInfo.hasResetProfiles = true;

    const int32_t base = row.match.productBaseID;
    m_baseProduct = base;
    if (zpIsUsb3ControllerProduct(base))
        return NoError;

    std::array<uint8_t, HOST_INFO_SIZE> info{};
    bool longInfo = false;
    if (const int32_t handshake = Handshake(info, longInfo); handshake != NoError)
        return handshake;
    m_usbInfo = {};
    if (longInfo)
    {
        // With info[1] = 0x0D (binary 001101), capability0, deviceSettingsSupported and
        // extendedInfoPresent become 1 and the other flags 0. Firmware older than 1.5 is asked for
        // a single byte, so these fields stay at their defaults for it.
        const uint8_t caps = info[1];
        m_usbInfo.capability0 = caps & 0x01;
        m_usbInfo.sensorsPresent = (caps >> 1) & 0x01;
        m_usbInfo.deviceSettingsSupported = (caps >> 2) & 0x01;
        m_usbInfo.extendedInfoPresent = (caps >> 3) & 0x01;
        m_usbInfo.firmwareRegionsSupported = (caps >> 4) & 0x01;
        m_usbInfo.capability5 = (caps >> 5) & 0x01;
        m_usbInfo.infoByte2 = info[2];
        if (m_usbInfo.extendedInfoPresent)
        {
            m_usbInfo.infoByte9 = info[9];
            m_usbInfo.infoByte8 = info[8];
            m_usbInfo.infoBit = info[10] & 0x01;
        }
    }
    m_deviceInfo.configuresFromSystemFlash = true;

    const zpTUsb3ProductProperties* properties = zpFindUsb3ProductProperties(base);
    if (!properties)
        return Failed;
    zpApplyUsb3ProductProperties(*properties, m_deviceInfo);
    m_usbInfo.configFormat = properties->configFormat;
    m_usbInfo.hostInterfaceId = properties->hostInterfaceId;
    // The value Device leaves the bit as the board reported it; the others override it, On with 1
    // and the rest with 0.
    if (properties->capability != zpEUsb3Capability::Device)
        m_usbInfo.sensorsPresent = properties->capability == zpEUsb3Capability::On ? 1 : 0;

    m_usbIdentifiers.settingsFlag = m_usbInfo.deviceSettingsSupported;
    m_usbIdentifiers.capabilityFlag = m_usbInfo.sensorsPresent;
    return NoError;
}

int32_t zpCUsb3Tavrel::GetUsbInfo(zpTUsb3Info& info)
{
    if (!IsOpen())
        return DeviceNotOpen;
    info = m_usbInfo;
    return NoError;
}

// Asks the FPGA at most once per reset of the state. The queried flag is set before the request
// goes out, so a failed or mismatching reply is remembered too: later calls find both versions
// still at -1 and return false without traffic until ResetHostInterfaceState is called.
bool zpCUsb3Tavrel::CheckHostInterface()
{
    if (!IsOpen())
        return false; // IsOpen has reset the state
    if (!HostInterfaceQueried())
    {
        SetHostInterfaceQueried();
        std::array<uint8_t, HOST_INTERFACE_REPLY_SIZE> reply{};
        if (Connection().ControlIn(REQ_HOST_INTERFACE, 0, 0, reply.size(), reply.data()) != USB_OK)
            return false;
        if (zpGetLE32(reply.data()) != ZP_USB3_HOST_INTERFACE_MARKER ||
            zpGetLE32(reply.data() + 4) != m_usbInfo.hostInterfaceId)
            return false;
        m_deviceInfo.isTavrelEnabled = true;
        // One byte carries both numbers: 0x12 gives major 1 and minor 2.
        m_deviceInfo.hostInterfaceMajorVersion = reply[8] >> 4;
        m_deviceInfo.hostInterfaceMinorVersion = reply[8] & 0x0F;
    }
    return m_deviceInfo.hostInterfaceMajorVersion != -1 && m_deviceInfo.hostInterfaceMinorVersion != -1;
}

bool zpCUsb3Tavrel::IsTavrelEnabled()
{
    ResetHostInterfaceState();
    return CheckHostInterface();
}

int32_t zpCUsb3Tavrel::ConfigureFPGA(const uint8_t* data, uint32_t length, ProgressCallback progress,
                                     void* context)
{
    return Configure(data, length, nullptr, progress, context);
}

int32_t zpCUsb3Tavrel::ConfigureFPGAWithResetProfile(const uint8_t* data, uint32_t length,
                                                     const zpTFPGAResetProfile& profile,
                                                     ProgressCallback progress, void* context)
{
    return Configure(data, length, &profile, progress, context);
}

// Builds the header, announces the length, streams the data and judges the outcome by the status.
// Profile, format, bitstream and length are checked before the first request, so a refusal on
// those grounds leaves the running design and the cached host-interface state alone.
int32_t zpCUsb3Tavrel::Configure(const uint8_t* data, uint32_t length, const zpTFPGAResetProfile* profile,
                                 ProgressCallback progress, void* context)
{
    if (!IsOpen())
        return DeviceNotOpen;
    std::array<uint8_t, CONFIG_HEADER_SIZE> header{};
    if (profile)
    {
        if (const int32_t valid = ValidateResetProfile(*profile); valid != NoError)
            return valid;
        header = zpEncodeResetProfile(*profile);
    }
    // Must follow the encoding, which replaces the whole header. Without a profile the header
    // holds zeros apart from this word and the length.
    zpPutLE32(header.data(), zpFPGARESETPROFILE_MAGIC);

    const uint32_t format = m_usbInfo.configFormat;
    if (format == 0)
        return UnsupportedFeature;

    uint32_t start = 0;
    if (format & zpUsb3::CONFIG_FORMAT_SKIPS_HEADER)
    {
        const auto sync = zpUsb3::FindSyncWord(data, length);
        if (!sync)
            return InvalidBitstream;
        start = *sync;
    }
    const size_t factor = zpUsb3::ExpansionFactor(format);
    if (factor == 0)
        return Failed;

    const uint64_t dataLength = length - start;
    // The board is told the length after expansion, which can outgrow the 32-bit field:
    // 3,000,000,000 bytes at a factor of 2 make 6,000,000,000, above the limit of 4,294,967,295.
    // The product is therefore formed in 64 bits.
    const uint64_t wireLength = dataLength * factor;
    if (wireLength > UINT32_MAX)
        return InvalidBitstream; // the header cannot announce it
    zpPutLE32(header.data() + 8, static_cast<uint32_t>(wireLength));

    ResetHostInterfaceState();
    // A board that missed the header never starts configuring, and the design it runs may keep
    // reporting done: the status poll could not tell, so the configuration ends here.
    if (SendConfigurationHeader(header.data()) != USB_OK)
        return Failed;

    SendConfigurationData(format, data + start, dataLength, progress, context);

    uint8_t status = 0;
    if (PollConfigurationStatus(kConfigStatusPolls, status) != NoError)
        return DeviceNotOpen;
    if (status & CONFIG_STATUS_DONE)
        return NoError;
    return status == CONFIG_STATUS_BUSY ? Timeout : DoneNotHigh;
}

// Sends 1024 zero bytes in place of a bitstream, with no profile in the header. The status is read
// the other way round from Configure: here the done bit is the failure. As the poll ends early
// only on that bit or a closed connection, a successful clear waits through all ten rounds.
int32_t zpCUsb3Tavrel::ClearFPGAConfiguration()
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (m_usbInfo.configFormat == 0)
        return UnsupportedFeature;
    std::array<uint8_t, CONFIG_HEADER_SIZE> header{};
    zpPutLE32(header.data(), zpFPGARESETPROFILE_MAGIC);
    zpPutLE32(header.data() + 8, kClearLength);
    ResetHostInterfaceState();
    SendConfigurationHeader(header.data());

    std::vector<uint8_t> zeros(kClearLength, 0);
    uint32_t moved = kClearLength;
    if (Connection().WritePipe(PIPE_CONFIG, zeros.data(), moved) != USB_OK)
        return Failed;

    // A design coming up means the FPGA was not cleared.
    uint8_t status = 0;
    if (PollConfigurationStatus(kConfigStatusPolls, status) != NoError)
        return DeviceNotOpen;
    if (status & CONFIG_STATUS_DONE)
        return Failed;
    return status == CONFIG_STATUS_BUSY ? Timeout : NoError;
}

int32_t zpCUsb3Tavrel::ReloadFPGAConfiguration()
{
    if (!IsOpen())
        return DeviceNotOpen;
    uint8_t status = 0;
    ReadConfigurationStatus(status);
    ResetHostInterfaceState();
    Connection().ControlOut(REQ_CONFIGURE, 3, 0, 0, nullptr);
    // A failed read leaves status at 0 and the polling goes on; only a closed connection ends it
    // early. Running out of rounds is an error here, unlike in PollConfigurationStatus.
    for (int i = 0; i < kReloadStatusPolls; ++i)
    {
        const int32_t read = ReadConfigurationStatus(status);
        zpPlatform::SleepMilliseconds(CONFIG_STATUS_POLL_MS);
        if (read == DeviceNotOpen)
            return DeviceNotOpen;
        if (status & CONFIG_STATUS_DONE)
        {
            ResetHostInterfaceState();
            return NoError;
        }
    }
    return Timeout;
}

int32_t zpCUsb3Tavrel::SendConfigurationHeader(const uint8_t* header)
{
    return Connection().ControlOut(REQ_CONFIGURE, 1, 0, CONFIG_HEADER_SIZE, header);
}

// NoError does not mean configured: it is also returned when the rounds run out. Callers must test
// status, which holds the last reading.
int32_t zpCUsb3Tavrel::PollConfigurationStatus(int rounds, uint8_t& status)
{
    for (int i = 0; i < rounds; ++i)
    {
        zpPlatform::SleepMilliseconds(CONFIG_STATUS_POLL_MS);
        if (ReadConfigurationStatus(status) == DeviceNotOpen)
            return DeviceNotOpen;
        if (status & CONFIG_STATUS_DONE)
            return NoError;
    }
    return NoError;
}

// Writes status on every path, so a caller that ignores the result still does not act on an older
// reading.
int32_t zpCUsb3Tavrel::ReadConfigurationStatus(uint8_t& status)
{
    std::array<uint8_t, 2> reply{};
    const int32_t result = Connection().ControlIn(REQ_CONFIGURE, 0, 0, reply.size(), reply.data());
    if (result == USB_NOT_OPEN)
    {
        status = 0;
        return DeviceNotOpen;
    }
    // A failed read counts as a status without the done bit.
    status = result == USB_OK ? reply[1] : 0;
    return result == USB_OK ? NoError : Failed;
}

void zpInstallUsb3Kind()
{
    // The kind is registered as two functions without captured state: one makes a device, the
    // other copies the product rows into a vector of its own.
    zpTDeviceKind kind;
    kind.create = [] { return std::unique_ptr<zpCTavrelImpl>(std::make_unique<zpCUsb3Tavrel>()); };
    kind.products = []
    {
        const std::span<const zpTProductEntry> rows = zpUsb3ProductRows();
        return std::vector<zpTProductEntry>(rows.begin(), rows.end());
    };
    zpSetDeviceKind(zpEDeviceKindSlot::Usb3, std::move(kind));
}
