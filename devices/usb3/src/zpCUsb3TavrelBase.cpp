/*
 * Holds the connection, the device record and the cached host-interface state, with the requests
 * that derived kinds build on. Opening runs through DescribeConnection, which refills the record
 * and reads the firmware version, and then Handshake, which picks its requests by that version and
 * learns the bus speed. PacketSize turns that speed into the unit by which pipe transfers are
 * split. Requests such as SetDeviceID start with IsOpen, which also drops the cached state once
 * the connection is gone. The helpers that move configuration data and registers make no such
 * check and leave it to their callers.
 */
#include "zpCUsb3TavrelBase.h"

#include "WinUsbConnection.h"
#include "zpCUsb3DeviceSettingsImpl.h"
#include "zpProductTables.h"
#include "zpResetProfile.h"
#include "zpUsb3ConfigData.h"
#include "zpUsb3Wire.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

using namespace zpUsb3;

namespace
{

// Index of the reset-profile requests: one stored profile per configuration method.
uint16_t ResetProfileIndex(int32_t method)
{
    switch (method)
    {
    case ZP_FPGACONFIGURATIONMETHOD_NVRAM:
        return 2;
    case ZP_FPGACONFIGURATIONMETHOD_JTAG:
        return 3;
    // An unknown method is not refused here: the request still goes out, with index 0xFFFF, and
    // the result of that transfer decides what the caller gets.
    default:
        return 0xFFFF;
    }
}

constexpr size_t kDeviceIdBytes = 32;
constexpr size_t kConfigChunk = 32768;

// Compares the minor version only within the same major version: 0.9 is older than 1.7.
bool FirmwareAtLeast(int32_t major, int32_t minor, int32_t wantMajor, int32_t wantMinor)
{
    // An unreadable version is stored as -1 and -1, which fails this test for 1.5 and 1.7, so such
    // a board is handled like the oldest firmware.
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

} // namespace

zpCUsb3TavrelBase::zpCUsb3TavrelBase(int32_t deviceInterface)
    : m_connection(std::make_unique<WinUsbConnection>())
{
    m_deviceInfo.deviceInterface = deviceInterface;
    ResetHostInterfaceState();
}

zpCUsb3TavrelBase::~zpCUsb3TavrelBase()
{
    m_connection->Close();
}

// The cleared flag makes the next check ask the FPGA, and versions of -1 make a check fail until a
// valid reply fills them in. To be called whenever the running design may have changed.
void zpCUsb3TavrelBase::ResetHostInterfaceState()
{
    m_hostInterfaceQueried = false;
    m_deviceInfo.isTavrelEnabled = false;
    m_deviceInfo.hostInterfaceMajorVersion = -1;
    m_deviceInfo.hostInterfaceMinorVersion = -1;
}

int32_t zpCUsb3TavrelBase::GetDeviceCount()
{
    ClearEnumeration();
    for (const zpTUsbBoardFound& board : EnumerateUsbProducts(m_probeTable))
        AddEnumeratedDevice(board.product, board.serial);
    return GetEnumeratedCount();
}

std::unique_ptr<zpCDeviceSettingsImpl> zpCUsb3TavrelBase::GetDeviceSettings()
{
    return std::make_unique<zpCUsb3DeviceSettingsImpl>(*this);
}

int32_t zpCUsb3TavrelBase::GetFPGAResetProfile(int32_t method, zpTFPGAResetProfile& profile)
{
    if (!IsOpen())
        return DeviceNotOpen;
    zpTResetProfileBytes buffer{};
    if (m_connection->ControlIn(REQ_RESET_PROFILE, 0, ResetProfileIndex(method),
                                static_cast<uint16_t>(buffer.size()), buffer.data()) != USB_OK)
        return Failed;
    profile = zpDecodeResetProfile(buffer);
    return NoError;
}

std::string zpCUsb3TavrelBase::GetSerialNumber()
{
    return m_connection->GetSerialNumber();
}

// More than a getter: finding the connection closed also forgets the host-interface state, so that
// answers from the lost session are not used after a reopen.
bool zpCUsb3TavrelBase::IsOpen()
{
    if (m_connection->IsOpen())
        return true;
    ResetHostInterfaceState();
    return false;
}

int32_t zpCUsb3TavrelBase::LoadDefaultPLLConfiguration()
{
    // The two QB3500 boards start their clock with its defaults on their own, so the request
    // succeeds there without traffic; no other USB 3.0 board has defaults to load.
    if (m_deviceInfo.productID == ZP_PRODUCT_QB3500LX45 || m_deviceInfo.productID == ZP_PRODUCT_QB3500LX150)
        return NoError;
    return UnsupportedFeature;
}

int32_t zpCUsb3TavrelBase::ValidateResetProfile(const zpTFPGAResetProfile& profile)
{
    return zpIsValidResetProfile(profile) ? NoError : InvalidResetProfile;
}

int32_t zpCUsb3TavrelBase::SetFPGAResetProfile(int32_t method, const zpTFPGAResetProfile& profile)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (const int32_t valid = ValidateResetProfile(profile); valid != NoError)
        return valid;
    zpTResetProfileBytes buffer = zpEncodeResetProfile(profile);
    zpPutLE32(buffer.data(), zpFPGARESETPROFILE_MAGIC);
    if (m_connection->ControlOut(REQ_RESET_PROFILE, 0, ResetProfileIndex(method),
                                 static_cast<uint16_t>(buffer.size()), buffer.data()) != USB_OK)
        return Failed;
    return NoError;
}

int32_t zpCUsb3TavrelBase::SetDeviceID(const std::string& deviceID)
{
    if (!IsOpen())
        return DeviceNotOpen;
    // The cached record changes only once the board took the new ID.
    char stored[sizeof(m_deviceInfo.deviceID)] = {};
    // The full 32 bytes are sent, so a shorter ID is padded with zeros and replaces the old one
    // completely: "abc" goes out as 3 characters and 29 zeros. A 40-character ID is cut to its
    // first 32.
    std::memcpy(stored, deviceID.data(), std::min(deviceID.size(), kDeviceIdBytes));
    if (m_connection->ControlOut(REQ_DEVICE_ID, 0, 0, kDeviceIdBytes, reinterpret_cast<const uint8_t*>(stored)) !=
        USB_OK)
        return Failed;
    std::memcpy(m_deviceInfo.deviceID, stored, sizeof(stored));
    return NoError;
}

int32_t zpCUsb3TavrelBase::SetTimeout(uint32_t milliseconds)
{
    const int32_t result = zpCvTavrel::SetTimeout(milliseconds);
    // The connection holds a signed time-out and keeps its old one when given a negative value: a
    // time-out beyond its range is capped, so that a longer wait asked for is the longest it can
    // hold, not whatever shorter wait was set before.
    if (result == NoError)
        m_connection->SetPipeTimeout(static_cast<int32_t>(std::min<uint32_t>(milliseconds, INT32_MAX)));
    return result;
}

void zpCUsb3TavrelBase::DescribeConnection(const zpTProductEntry& row)
{
    // Set once by the constructor, so it has to be carried over the InitDeviceInfo call, which
    // starts the record afresh.
    const int32_t deviceInterface = m_deviceInfo.deviceInterface;
    InitDeviceInfo(m_deviceInfo);
    ResetHostInterfaceState();
    m_deviceInfo.productID = row.match.productID;
    m_deviceInfo.deviceInterface = deviceInterface;
    m_usbIdentifiers = {Connection().GetVendorId(), Connection().GetProductId(), 0, 0};

    uint8_t bcdMajor = 0;
    uint8_t bcdMinor = 0;
    const bool known = Connection().GetFirmwareVersion(bcdMajor, bcdMinor) == USB_OK;
    m_deviceInfo.deviceMajorVersion = known ? bcdMajor : -1;
    m_deviceInfo.deviceMinorVersion = known ? bcdMinor : -1;
    zpCopyText(m_deviceInfo.serialNumber, Connection().GetSerialNumber().substr(0, 10));
    m_deviceInfo.isPLL22150Supported = false;
    m_deviceInfo.isPLL22393Supported = false;
}

// Needs the version that DescribeConnection stored. From 1.7 on, one request puts the interface in
// order; older firmware gets its three pipes reset one by one. From 1.5 on, the reply is a full
// information block; before that only the speed byte is asked for, and the rest of info stays
// zero. A speed code above 2 fails the handshake.
int32_t zpCUsb3TavrelBase::Handshake(std::array<uint8_t, HOST_INFO_SIZE>& info, bool& longInfo)
{
    const int32_t major = m_deviceInfo.deviceMajorVersion;
    const int32_t minor = m_deviceInfo.deviceMinorVersion;
    if (FirmwareAtLeast(major, minor, 1, 7))
    {
        if (Connection().ControlOut(REQ_INTERFACE, 0, 0, 0, nullptr) != USB_OK)
            return Failed;
    }
    else
    {
        Connection().ResetPipe(PIPE_CONFIG);
        Connection().ResetPipe(PIPE_DATA_OUT);
        Connection().ResetPipe(PIPE_DATA_IN);
    }

    info.fill(0);
    longInfo = FirmwareAtLeast(major, minor, 1, 5);
    if (Connection().ControlIn(REQ_INTERFACE, 0, 0, longInfo ? HOST_INFO_SIZE : 1, info.data()) != USB_OK)
        return Failed;
    switch (info[0])
    {
    case 0:
        m_deviceInfo.usbSpeed = ZP_USBSPEED_FULL;
        break;
    case 1:
        m_deviceInfo.usbSpeed = ZP_USBSPEED_HIGH;
        break;
    case 2:
        m_deviceInfo.usbSpeed = ZP_USBSPEED_SUPER;
        break;
    default:
        return Failed;
    }

    if (Connection().ControlIn(REQ_DEVICE_ID, 0, 0, 32, reinterpret_cast<uint8_t*>(m_deviceInfo.deviceID)) !=
        USB_OK)
        return Failed;
    m_deviceInfo.deviceID[32] = 0;

    m_deviceInfo.wireWidth = 32;
    m_deviceInfo.triggerWidth = 32;
    m_deviceInfo.pipeWidth = 32;
    m_deviceInfo.registerAddressWidth = 32;
    m_deviceInfo.registerDataWidth = 32;
    return NoError;
}

// The largest block a block pipe accepts, and the block size byte pipes are cut by. On a
// high-speed bus a byte transfer of 2560 bytes goes out as one command of 2048 in blocks of 1024,
// then one of 512, provided MAX_COMMAND_BYTES is at least 2048.
uint32_t zpCUsb3TavrelBase::PacketSize() const
{
    switch (m_deviceInfo.usbSpeed)
    {
    case ZP_USBSPEED_FULL:
        return 64;
    case ZP_USBSPEED_HIGH:
        return 1024;
    case ZP_USBSPEED_SUPER:
        return 16384;
    default:
        return 0; // not known: a board opened without the handshake
    }
}

// Cuts the input into pieces of 32768 bytes before expansion: 70,000 bytes go as 32768, 32768 and
// 4464. A failed write ends the loop without a report, so the caller has to read the configuration
// status to learn the outcome. Progress counts input bytes, not expanded ones, and is called only
// after a piece was written.
void zpCUsb3TavrelBase::SendConfigurationData(uint32_t format, const uint8_t* data, uint64_t length,
                                              ProgressCallback progress, void* context)
{
    const size_t factor = zpUsb3::ExpansionFactor(format);
    // Sized for a full piece once per download; a shorter last piece uses just the front of it.
    if (factor > 1)
        m_expansion.resize(kConfigChunk * factor);
    uint64_t sent = 0;
    while (sent < length)
    {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kConfigChunk, length - sent));
        const uint8_t* in = data + sent;
        const uint8_t* out = in;
        if (factor > 1)
        {
            zpUsb3::Expand(format, in, chunk, m_expansion.data());
            out = m_expansion.data();
        }
        uint32_t moved = static_cast<uint32_t>(chunk * factor);
        if (Connection().WritePipe(PIPE_CONFIG, out, moved) != USB_OK)
            break;
        sent += chunk;
        if (progress)
            progress(static_cast<int32_t>(length), static_cast<int32_t>(sent), context);
    }
}

// Each batch is two requests: the addresses go out, then the values come back in the same order
// into the same buffer, entry 2 at offset 8 both times. The block has a fixed size, so n tells the
// board how many slots count. After a failure, entries of earlier batches already hold new data.
bool zpCUsb3TavrelBase::TransferRegisterReads(std::vector<zpTRegisterEntry>& entries)
{
    std::array<uint8_t, REGISTER_BLOCK_SIZE> buffer{};
    for (size_t first = 0; first < entries.size(); first += REGISTER_READ_BATCH)
    {
        const size_t n = std::min(REGISTER_READ_BATCH, entries.size() - first);
        for (size_t i = 0; i < n; ++i)
            zpPutLE32(buffer.data() + 4 * i, entries[first + i].address);
        if (Connection().ControlOut(REQ_READ_REGISTERS, 0, static_cast<uint16_t>(n), buffer.size(),
                                    buffer.data()) != USB_OK ||
            Connection().ControlIn(REQ_READ_REGISTERS, 1, static_cast<uint16_t>(n), buffer.size(),
                                   buffer.data()) != USB_OK)
            return false;
        for (size_t i = 0; i < n; ++i)
            entries[first + i].data = zpGetLE32(buffer.data() + 4 * i);
    }
    return true;
}

// Address and value travel as 8-byte pairs, entry 2 at offsets 16 and 20. A short last batch still
// carries old pairs behind its own, which is why n must be exact. Batches sent before a failure
// are not undone.
bool zpCUsb3TavrelBase::TransferRegisterWrites(const std::vector<zpTRegisterEntry>& entries)
{
    std::array<uint8_t, REGISTER_BLOCK_SIZE> buffer{};
    for (size_t first = 0; first < entries.size(); first += REGISTER_WRITE_BATCH)
    {
        const size_t n = std::min(REGISTER_WRITE_BATCH, entries.size() - first);
        for (size_t i = 0; i < n; ++i)
        {
            zpPutLE32(buffer.data() + 8 * i, entries[first + i].address);
            zpPutLE32(buffer.data() + 8 * i + 4, entries[first + i].data);
        }
        if (Connection().ControlOut(REQ_WRITE_REGISTERS, 0, static_cast<uint16_t>(n), buffer.size(),
                                    buffer.data()) != USB_OK)
            return false;
    }
    return true;
}
