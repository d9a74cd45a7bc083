// Opening, the information step, the host-interface check, the board EEPROM, the clock chip
// and I2C of the USB 2.0 kind.
#include "zpCUsbTavrel.h"

#include "WinUsbConnection.h"
#include "zpCPLL22150.h"
#include "zpCPLL22393.h"
#include "zpCustomDevices.h"
#include "zpDeviceKinds.h"
#include "zpProductTables.h"
#include "zpUsb2Wire.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace zpUsb2;

namespace
{

// Opens a USB 2.0 board and serves its identity, EEPROM, clock chip and I2C bus, all over the one
// m_connection. OpenBySerial finds the table row that fits the board and hands it to
// InformationStep, which fills m_deviceInfo and m_productInfo. Later calls take their EEPROM
// addresses, chip support and signature from these records, so a successful open has to come
// first. The host-interface answer is cached in two flags that are set together and lowered before
// each new check.
constexpr size_t kDeviceIdBytes = 32;
constexpr uint16_t kDeviceIdReadBytes = 33; // the field and its terminator
constexpr size_t kSerialLength = 10;
constexpr double kClockReference = 48.0; // MHz, the controller's clock feeds both chips

// I2C.
constexpr int32_t kI2CEepromAddress = 0x51;
constexpr int32_t kI2CClockChipAddress = 0x69;
constexpr int32_t kI2CLastAddress = 0x7F;
constexpr uint16_t kI2CStatusAfterWrite = 1;
constexpr uint16_t kI2CStatusAfterRead = 2;
constexpr uint8_t kI2COk = 8;
constexpr uint8_t kI2CNack = 7;
constexpr uint8_t kI2CBitError = 6;

} // namespace

zpCUsbTavrel::zpCUsbTavrel() : m_connection(std::make_unique<WinUsbConnection>())
{
    m_deviceInfo.deviceInterface = ZP_INTERFACE_USB2;
    m_probeTable = zpBuildProbeTable(zpUsb2ProductRows(), zpEProbeBus::Usb);
}

zpCUsbTavrel::~zpCUsbTavrel()
{
    m_connection->Close();
}

bool zpCUsbTavrel::IsOpen()
{
    return m_connection->IsOpen();
}

int32_t zpCUsbTavrel::GetDeviceCount()
{
    // Emptied first, so that counting again does not add the same boards to those of the previous
    // call.
    ClearEnumeration();
    for (const zpTUsbBoardFound& board : EnumerateUsbProducts(m_probeTable))
        AddEnumeratedDevice(board.product, board.serial);
    return GetEnumeratedCount();
}

int32_t zpCUsbTavrel::OpenBySerial(const std::string& serial)
{
    for (const zpTProductEntry& row : m_probeTable)
    {
        // Lookup-only rows are never used to open a board. The others are tried in table order
        // with their own vendor and product identifiers.
        if (row.kind == ZP_PRODUCT_ENTRY_LOOKUP_ONLY)
            continue;
        m_connection->Open(serial, static_cast<uint16_t>(row.match.usbVID),
                           static_cast<uint16_t>(row.match.usbPID));
        // The first row that opens the connection settles the product. The result of its
        // information step is returned as it is, and no further row is tried.
        if (m_connection->IsOpen())
            return InformationStep(row);
    }
    return Failed;
}

int32_t zpCUsbTavrel::InformationStep(const zpTProductEntry& row)
{
    if (!IsOpen())
        return DeviceNotOpen;

    InitDeviceInfo(m_deviceInfo);
    // The product record and the capability flags are reset before anything is read, so an early
    // return cannot leave values of a previously opened board behind.
    m_productInfo = {};
    m_hostInterfaceMatched = false;
    m_blockTransferCapable = false;
    m_deviceInfo.productID = row.match.productID;
    m_deviceInfo.deviceInterface = ZP_INTERFACE_USB2;
    m_deviceInfo.fpgaVendor = zpFPGAVENDOR_XILINX;
    m_usbIdentifiers = {m_connection->GetVendorId(), m_connection->GetProductId(), 0, 0};
    // The record keeps at most 10 characters of the serial number, while GetSerialNumber returns
    // the connection's string uncut.
    zpCopyText(m_deviceInfo.serialNumber, m_connection->GetSerialNumber().substr(0, kSerialLength));

    uint8_t bcdMajor = 0;
    uint8_t bcdMinor = 0;
    const bool known = m_connection->GetFirmwareVersion(bcdMajor, bcdMinor) == USB_OK;
    // An unreadable version does not stop the opening. It becomes -1, which a version byte (0 to
    // 255) can never be, and is passed in that form to the feature decisions below.
    const int32_t major = known ? bcdMajor : -1;
    const int32_t minor = known ? bcdMinor : -1;
    m_deviceInfo.deviceMajorVersion = major;
    m_deviceInfo.deviceMinorVersion = minor;

    const int32_t base = row.match.productBaseID;
    // A bare board ends here with success and an empty product record. Its signature length of 0
    // makes CheckHostInterface answer false without asking the board.
    if (base == ZP_PRODUCT_BARE_FX2)
        return NoError;

    const zpTUsb2ProductProperties* properties = zpFindUsb2ProductProperties(base);
    if (!properties)
        return Failed;
    m_deviceInfo.wireWidth = properties->width;
    m_deviceInfo.triggerWidth = properties->width;
    m_deviceInfo.pipeWidth = properties->width;
    m_deviceInfo.isPLL22150Supported = properties->clockChip == zpEUsb2ClockChip::PLL22150;
    m_deviceInfo.isPLL22393Supported = properties->clockChip == zpEUsb2ClockChip::PLL22393;
    m_deviceInfo.flashSystem = {};
    m_deviceInfo.flashFPGA = properties->flashFPGA;
    m_productInfo.pllEepromAddress = properties->pllEepromAddress;
    m_productInfo.deviceIdEepromAddress = ZP_USB2_DEVICE_ID_EEPROM_ADDRESS;
    m_productInfo.signatureLength = properties->signatureLength;
    m_productInfo.signature = properties->signature;
    m_productInfo.directConfigurationData = properties->directConfigurationData;
    // Decided once per opening from model and firmware together, so the transfer code can test a
    // flag instead of comparing versions.
    m_productInfo.hasEndpointRequests = zpUsb2HasEndpointRequests(*properties, major, minor);
    m_blockTransferCapable = zpUsb2HasBlockTransfers(*properties, major);

    m_deviceInfo.usbSpeed = ZP_USBSPEED_UNKNOWN;
    if (m_blockTransferCapable)
    {
        // Block sizes follow the packet size of the link, so an unknown speed cannot be used.
        uint8_t speed = 0;
        if (m_connection->ControlIn(REQ_SPEED, 0, 0, 1, &speed) != USB_OK)
            return Failed;
        // Zero means full speed; any other value is taken as high speed. Boards without block
        // transfers are not asked and keep the unknown speed.
        m_deviceInfo.usbSpeed = speed == 0 ? ZP_USBSPEED_FULL : ZP_USBSPEED_HIGH;
    }

    if (m_connection->ReadEeprom(static_cast<uint16_t>(m_productInfo.deviceIdEepromAddress),
                                 kDeviceIdReadBytes,
                                 reinterpret_cast<uint8_t*>(m_deviceInfo.deviceID)) != USB_OK)
        return Failed;
    // The 33rd byte also came from the EEPROM and need not be zero. Overwriting it keeps an ID
    // that fills all 32 bytes terminated.
    m_deviceInfo.deviceID[kDeviceIdReadBytes - 1] = 0;
    return NoError;
}

int32_t zpCUsbTavrel::GetProductInfo(zpTUsb2ProductInfo& info)
{
    if (!IsOpen())
        return DeviceNotOpen;
    info = m_productInfo;
    return NoError;
}

std::string zpCUsbTavrel::GetSerialNumber()
{
    return m_connection->GetSerialNumber();
}

int32_t zpCUsbTavrel::SetTimeout(uint32_t milliseconds)
{
    // The base class gets the value uncapped and its result is what the caller sees. Only the
    // connection gets the cap: 3000000000 ms arrives there as 2147483647.
    const int32_t result = zpCvTavrel::SetTimeout(milliseconds);
    // Capped as the USB 3.0 boards' (zpCUsb3TavrelBase::SetTimeout): the connection ignores a
    // negative time-out.
    m_connection->SetPipeTimeout(static_cast<int32_t>(std::min<uint32_t>(milliseconds, INT32_MAX)));
    return result;
}

void zpCUsbTavrel::SetAsynchronousTransfers(bool enable)
{
    m_connection->SetAsynchronous(enable ? 1 : 0);
}

bool zpCUsbTavrel::GetAsynchronousTransfers() const
{
    return m_connection->IsAsynchronous() != 0;
}

// ---- host interface ----

bool zpCUsbTavrel::IsTavrelEnabled()
{
    uint8_t status = 0;
    // Bit 0 is set in the configured status (1) and clear in the cleared status (2), so a cleared
    // FPGA is answered here without a signature request. A failed request also counts as not
    // enabled.
    if (m_connection->ControlIn(REQ_CONFIGURE, 0, 0, 1, &status) != USB_OK || (status & 0x01) == 0)
    {
        // An unconfigured FPGA holds no host interface: the cached answer follows.
        m_hostInterfaceMatched = false;
        m_deviceInfo.isTavrelEnabled = false;
        return false;
    }
    return CheckHostInterface();
}

bool zpCUsbTavrel::CheckHostInterface()
{
    // Both flags are lowered before the first test, so every early return leaves them false rather
    // than at an older answer.
    m_hostInterfaceMatched = false;
    m_deviceInfo.isTavrelEnabled = false;
    const uint32_t length = m_productInfo.signatureLength;
    // A length of 0 means that the product has no signature to compare. Without this test the code
    // below would still compare reply[0], which no request had filled.
    if (!IsOpen() || length == 0)
        return false;
    std::array<uint8_t, 2> reply{};
    bool matched = m_connection->ControlIn(REQ_HOST_INTERFACE, 0, 0, static_cast<uint16_t>(length),
                                           reply.data()) == USB_OK;
    // The low byte comes first: a two-byte signature of 0x1234 matches the reply 34 12. With a
    // length of 1 the second byte is not compared.
    matched = matched && reply[0] == (m_productInfo.signature & 0xFF);
    matched = matched && (length < 2 || reply[1] == ((m_productInfo.signature >> 8) & 0xFF));
    m_hostInterfaceMatched = matched;
    m_deviceInfo.isTavrelEnabled = matched;
    return matched;
}

int32_t zpCUsbTavrel::CheckConnection()
{
    if (!IsOpen())
        return DeviceNotOpen;
    SendStream({{OP_COMMAND, CMD_CHECK_CONNECTION}});
    return NoError;
}

// ---- EEPROM ----

int32_t zpCUsbTavrel::SetDeviceID(const std::string& deviceID)
{
    if (!IsOpen())
        return DeviceNotOpen;
    // The cached record changes only once the board took the new ID.
    char stored[sizeof(m_deviceInfo.deviceID)] = {};
    // At most 32 bytes are taken and the rest of the buffer stays zero. The ID "Lab" is therefore
    // written as 3 letters and 29 zeros, which also wipes the tail of a longer earlier ID.
    std::memcpy(stored, deviceID.data(), std::min(deviceID.size(), kDeviceIdBytes));
    if (m_connection->WriteEeprom(static_cast<uint16_t>(m_productInfo.deviceIdEepromAddress), kDeviceIdBytes,
                                  reinterpret_cast<const uint8_t*>(stored)) != USB_OK)
        return Failed;
    std::memcpy(m_deviceInfo.deviceID, stored, sizeof(stored));
    return NoError;
}

// ---- clock chips ----

namespace
{

// What sets the two chip models apart: their image, whether the board has the chip, and the
// reference the board feeds it.
struct Chip22150
{
    using Model = zpCPLL22150;
    using Image = zpTPLL22150ProgramInfo;
    // InformationStep sets this flag and its 22393 counterpart from a single clockChip value, so
    // at most one of them is true for an opened board.
    static bool Supported(const zpTDeviceInfo& info) { return info.isPLL22150Supported; }
    static void SetReference(Model& pll) { pll.SetReference(kClockReference, true); }
};

struct Chip22393
{
    using Model = zpCPLL22393;
    using Image = zpTPLL22393ProgramInfo;
    static bool Supported(const zpTDeviceInfo& info) { return info.isPLL22393Supported; }
    static void SetReference(Model& pll) { pll.SetReference(kClockReference); }
};

} // namespace

// One routine serves both models and both sources: Chip supplies the image type, whose size is the
// transfer length, and eeprom chooses between the stored image and the chip itself. The caller's
// model changes only after a complete read.
template <typename Chip> int32_t zpCUsbTavrel::ReadClockChip(bool eeprom, typename Chip::Model& pll)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (!Chip::Supported(m_deviceInfo))
        return UnsupportedFeature;
    typename Chip::Image image{};
    const uint16_t length = static_cast<uint16_t>(image.size());
    const int32_t read = eeprom
                             ? m_connection->ReadEeprom(static_cast<uint16_t>(m_productInfo.pllEepromAddress),
                                                        length, image.data())
                             : m_connection->ControlIn(REQ_CLOCK_CHIP, 0, 0, length, image.data());
    // A failed read leaves the model alone: a blank image, once programmed, would switch every
    // output off.
    if (read != USB_OK)
        return Failed;
    pll.InitFromProgrammingInfo(image);
    // The 48 MHz reference is a property of the board, so it is set here and callers need not
    // supply it with the model.
    Chip::SetReference(pll);
    return NoError;
}

// With eeprom true only the stored image changes and nothing is sent to the chip. With false the
// image goes to the chip and the EEPROM keeps its old one. LoadDefaultPLLConfiguration is the step
// that carries the stored image over to the chip.
template <typename Chip> int32_t zpCUsbTavrel::WriteClockChip(bool eeprom, const typename Chip::Model& pll)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (!Chip::Supported(m_deviceInfo))
        return UnsupportedFeature;
    typename Chip::Image image{};
    pll.GetProgrammingInfo(image);
    const uint16_t length = static_cast<uint16_t>(image.size());
    const int32_t written =
        eeprom ? m_connection->WriteEeprom(static_cast<uint16_t>(m_productInfo.pllEepromAddress), length,
                                           image.data())
               : m_connection->ControlOut(REQ_CLOCK_CHIP, 0, 0, length, image.data());
    return written == USB_OK ? NoError : Failed;
}

int32_t zpCUsbTavrel::GetEepromPLL22150Configuration(zpCPLL22150& pll)
{
    return ReadClockChip<Chip22150>(true, pll);
}

int32_t zpCUsbTavrel::GetEepromPLL22393Configuration(zpCPLL22393& pll)
{
    return ReadClockChip<Chip22393>(true, pll);
}

int32_t zpCUsbTavrel::GetPLL22150Configuration(zpCPLL22150& pll)
{
    return ReadClockChip<Chip22150>(false, pll);
}

int32_t zpCUsbTavrel::GetPLL22393Configuration(zpCPLL22393& pll)
{
    return ReadClockChip<Chip22393>(false, pll);
}

int32_t zpCUsbTavrel::SetPLL22150Configuration(const zpCPLL22150& pll)
{
    return WriteClockChip<Chip22150>(false, pll);
}

int32_t zpCUsbTavrel::SetPLL22393Configuration(const zpCPLL22393& pll)
{
    return WriteClockChip<Chip22393>(false, pll);
}

int32_t zpCUsbTavrel::SetEepromPLL22150Configuration(const zpCPLL22150& pll)
{
    return WriteClockChip<Chip22150>(true, pll);
}

int32_t zpCUsbTavrel::SetEepromPLL22393Configuration(const zpCPLL22393& pll)
{
    return WriteClockChip<Chip22393>(true, pll);
}

// Copies the stored image to the chip by way of a temporary model. A failed EEPROM read is
// returned before anything is written, so the chip keeps its present settings. A board with
// neither chip gets UnsupportedFeature.
int32_t zpCUsbTavrel::LoadDefaultPLLConfiguration()
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (m_deviceInfo.isPLL22150Supported)
    {
        zpCPLL22150 pll;
        const int32_t result = GetEepromPLL22150Configuration(pll);
        return result == NoError ? SetPLL22150Configuration(pll) : result;
    }
    if (m_deviceInfo.isPLL22393Supported)
    {
        zpCPLL22393 pll;
        const int32_t result = GetEepromPLL22393Configuration(pll);
        return result == NoError ? SetPLL22393Configuration(pll) : result;
    }
    return UnsupportedFeature;
}

// ---- I2C ----

int32_t zpCUsbTavrel::ReadI2C(int32_t address, int32_t length, uint8_t* data)
{
    return I2CTransfer(true, address, length, data);
}

int32_t zpCUsbTavrel::WriteI2C(int32_t address, int32_t length, const uint8_t* data)
{
    // The write path only reads the buffer.
    return I2CTransfer(false, address, length, const_cast<uint8_t*>(data));
}

// Runs in two phases: the data request, then a one-byte status request that tells how the bus
// transfer ended. NoError needs both phases to succeed and the status to be 8.
int32_t zpCUsbTavrel::I2CTransfer(bool read, int32_t address, int32_t length, uint8_t* data)
{
    if (!IsOpen())
        return DeviceNotOpen;
    // The board's own EEPROM and clock chip sit on the same bus and are not for scripts.
    if (address < 0 || address > kI2CLastAddress || address == kI2CEepromAddress ||
        address == kI2CClockChipAddress)
        return I2CRestrictedAddress;
    // A length the setup packet cannot carry would be cut short on the wire, and past the buffer.
    if (length < 0 || length > 0xFFFF || (length > 0 && data == nullptr))
        return InvalidParameter;
    // The address travels unshifted in the setup value, so device 0x48 is sent as 0x48. The range
    // checks above make both narrowing casts lossless, and a length of 0 is allowed even with a
    // null buffer.
    const uint16_t value = static_cast<uint16_t>(address);
    const uint16_t count = static_cast<uint16_t>(length);
    const int32_t phase = read ? m_connection->ControlIn(REQ_I2C, value, 0, count, data)
                               : m_connection->ControlOut(REQ_I2C, value, 0, count, data);
    if (phase != USB_OK)
        return CommunicationError;
    uint8_t status = 0;
    // The index tells the controller which kind of transfer is meant: 2 after a read, 1 after a
    // write. The address is not repeated.
    if (m_connection->ControlIn(REQ_I2C, 0, read ? kI2CStatusAfterRead : kI2CStatusAfterWrite, 1, &status) !=
        USB_OK)
        return CommunicationError;
    // On a read the buffer was already handed to the data phase before this verdict, so its
    // contents count only when the result is NoError.
    switch (status)
    {
    case kI2COk:
        return NoError;
    case kI2CNack:
        return I2CNack;
    case kI2CBitError:
        return I2CBitError;
    default:
        return I2CUnknownStatus;
    }
}

void zpInstallUsb2Kind()
{
    zpTDeviceKind kind;
    // Each call makes a separate object with its own connection and probe table, so device objects
    // share no USB state.
    kind.create = [] { return std::unique_ptr<zpCTavrelImpl>(std::make_unique<zpCUsbTavrel>()); };
    kind.products = []
    {
        const std::span<const zpTProductEntry> rows = zpUsb2ProductRows();
        // The rows are copied into a vector on each call, so the receiver owns its list and may
        // change it without touching the product table.
        return std::vector<zpTProductEntry>(rows.begin(), rows.end());
    };
    zpSetDeviceKind(zpEDeviceKindSlot::Usb2, std::move(kind));
}
