/*
 * Turns the system's list of present board interfaces into serial numbers, and holds the open
 * handles of one chosen board for control and bulk traffic. Enumeration and Open share one
 * pattern: a path gets a TemporaryDevice, its descriptor and serial are compared, and Open moves
 * the handles of the first match into the connection. Requests and transfers first go through
 * IsOpen, which probes the device and closes the connection when the probe fails, so the handles
 * can vanish between two calls. Pipe transfers end in a common step that resets the pipe after a
 * failure.
 */
#include "WinUsbConnection.h"

#include "platform/lasterror.h"
#include "zpLog.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

using namespace zpPlatform;

namespace
{

constexpr uint8_t VendorOut = 0x40;
constexpr uint8_t VendorIn = 0xC0;
constexpr uint8_t EepromRequest = 0xB0;
constexpr size_t MaxPathSerialLength = 10;
constexpr uint32_t StringDescriptorBufferSize = 1024;

// A board opened for a look during a walk over the present interfaces; released on every path.
class TemporaryDevice
{
public:
    // A file that does not open leaves both handles empty, so IsUsable can test m_usb alone.
    explicit TemporaryDevice(const std::string& path)
    {
        m_file = OpenDeviceFile(path);
        if (m_file)
            m_usb = UsbInitialize(m_file);
    }
    ~TemporaryDevice()
    {
        if (m_usb)
            UsbFree(m_usb);
        if (m_file)
            CloseDeviceFile(m_file);
    }
    TemporaryDevice(const TemporaryDevice&) = delete;
    TemporaryDevice& operator=(const TemporaryDevice&) = delete;

    bool IsUsable() const { return static_cast<bool>(m_usb); }
    UsbDeviceHandle Usb() const { return m_usb; }
    // Hands both handles over; the object no longer releases them.
    void Release(DeviceFileHandle& file, UsbDeviceHandle& usb)
    {
        file = m_file;
        usb = m_usb;
        // Cleared so that the destructor finds nothing to free; otherwise the new owner would hold
        // dead handles.
        m_file = {};
        m_usb = {};
    }

private:
    DeviceFileHandle m_file;
    UsbDeviceHandle m_usb;
};

std::vector<std::string> PresentBoardInterfaces()
{
    std::vector<std::string> paths;
    // Whatever a failed enumeration left in the list is dropped, so callers see it as no boards
    // present.
    if (!EnumerateDeviceInterfaces(BOARD_USB_INTERFACE_CLASS, paths))
        paths.clear();
    return paths;
}

// Text that runs out before expected does counts as a mismatch, so callers may pass a position
// past the end.
bool StartsWithIgnoringCase(const std::string& text, size_t at, const char* expected)
{
    for (size_t i = 0; expected[i]; ++i)
    {
        if (at + i >= text.size() || std::tolower(static_cast<unsigned char>(text[at + i])) !=
                                         std::tolower(static_cast<unsigned char>(expected[i])))
            return false;
    }
    return true;
}

// Reads exactly four hex digits, most significant first, and writes value only when all four are
// valid: "2F1D" goes through 0x2, 0x2F and 0x2F1 to 0x2F1D.
bool ReadHex16(const std::string& text, size_t at, uint16_t& value)
{
    if (at + 4 > text.size())
        return false;
    uint16_t result = 0;
    for (size_t i = at; i < at + 4; ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isxdigit(c))
            return false;
        result =
            static_cast<uint16_t>(result << 4 | (std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10));
    }
    value = result;
    return true;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The serial the system's made-up instance texts get: a 32-bit hash in which only the letters
// a to f are folded to upper case, as the instance texts mix the case of their hex digits.
std::string GeneratedSerial(const std::string& instance)
{
    uint32_t hash = 5381;
    for (char c : instance)
    {
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
        // The byte is sign-extended whatever the platform's char is, so 0xC3 adds -61, that is
        // 0xFFFFFFC3, and the sum wraps modulo 2^32. Changing this would rename boards whose
        // instance holds such bytes.
        hash = hash * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
    }
    char serial[16];
    std::snprintf(serial, sizeof serial, "ZP%08x", hash);
    return serial;
}

uint16_t Little16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

} // namespace

std::string ParseUsbDevicePath(const std::string& devicePath, uint16_t* vendorId, uint16_t* productId,
                               bool* generated)
{
    uint16_t vid = 0;
    uint16_t pid = 0;
    // The form has fixed offsets: 12 characters of prefix, the vendor digits at 12, "&PID_" at 16,
    // the product digits at 21 and the '#' at 25. The first check that fails ends the chain, and
    // each check tolerates a path that is too short.
    if (!StartsWithIgnoringCase(devicePath, 0, "\\\\?\\USB#VID_") || !ReadHex16(devicePath, 12, vid) ||
        !StartsWithIgnoringCase(devicePath, 16, "&Pid_") || !ReadHex16(devicePath, 21, pid) ||
        !StartsWithIgnoringCase(devicePath, 25, "#"))
        return {};
    const size_t end = devicePath.find('#', 26);
    const std::string instance =
        devicePath.substr(26, end == std::string::npos ? std::string::npos : end - 26);
    if (end == std::string::npos || !StartsWithIgnoringCase(devicePath, end, "#{"))
        return {};

    // Written only after the whole form has been accepted, which is what leaves the caller's
    // values alone for a rejected path.
    if (vendorId)
        *vendorId = vid;
    if (productId)
        *productId = pid;
    // An empty instance also returns here, with the IDs set. The generated flag is not cleared on
    // this path, so callers set it to false beforehand.
    if (instance.size() <= MaxPathSerialLength)
        return instance;
    if (generated)
        *generated = true;
    return GeneratedSerial(instance);
}

bool ReadDeviceDescriptor(UsbDeviceHandle device, UsbDeviceDescriptor& descriptor)
{
    uint8_t bytes[18] = {};
    uint32_t transferred = 0;
    if (!UsbGetDescriptor(device, USB_DEVICE_DESCRIPTOR, 0, USB_LANGUAGE_ENGLISH_US, bytes, sizeof bytes,
                          transferred) ||
        transferred < sizeof bytes)
        return false;
    descriptor.idVendor = Little16(bytes + 8);
    descriptor.idProduct = Little16(bytes + 10);
    descriptor.bcdDevice = Little16(bytes + 12);
    descriptor.iSerialNumber = bytes[16];
    return true;
}

std::string ReadSerialNumberDescriptor(UsbDeviceHandle device, const UsbDeviceDescriptor& descriptor)
{
    // Index 0 is the language list, not a serial number: the device has none.
    if (descriptor.iSerialNumber == 0)
        return {};
    std::vector<uint8_t> buffer(StringDescriptorBufferSize);
    uint32_t transferred = 0;
    if (!UsbGetDescriptor(device, USB_STRING_DESCRIPTOR, descriptor.iSerialNumber, USB_LANGUAGE_ENGLISH_US,
                          buffer.data(), StringDescriptorBufferSize, transferred))
        return {};
    // The first byte is the descriptor's own length; taking the smaller of it and the received
    // count keeps the loop off bytes that never arrived. Text starts at offset 2 in two-byte
    // units, so 06 03 41 00 42 00 gives "AB".
    const size_t length = std::min<size_t>(buffer[0], transferred);
    std::string text;
    for (size_t i = 2; i < length; i += 2)
        text.push_back(static_cast<char>(buffer[i]));
    return text;
}

std::vector<std::string> EnumerateUsbSerials(uint16_t vendorId, uint16_t productId)
{
    std::vector<std::string> serials;
    for (const std::string& path : PresentBoardInterfaces())
    {
        TemporaryDevice device(path);
        UsbDeviceDescriptor descriptor;
        if (!device.IsUsable() || !ReadDeviceDescriptor(device.Usb(), descriptor) ||
            descriptor.idVendor != vendorId || descriptor.idProduct != productId)
            continue;
        bool generated = false;
        std::string serial = ParseUsbDevicePath(path, nullptr, nullptr, &generated);
        // A made-up serial is kept and the descriptor not consulted, since a hash would not match
        // it. Open finds the board by the same text, because it parses the path the same way.
        if (!generated)
        {
            const std::string fromDescriptor = ReadSerialNumberDescriptor(device.Usb(), descriptor);
            // A difference in case alone keeps the path's spelling and logs nothing; any other
            // difference lets the descriptor win.
            if (!EqualIgnoringCase(serial, fromDescriptor))
            {
                LogMessage(ZP_LOG_WARNING,
                           "Serial number in the device path (%s) doesn't match device serial number (%s)\n",
                           serial.c_str(), fromDescriptor.c_str());
                serial = fromDescriptor;
            }
        }
        serials.push_back(serial);
    }
    return serials;
}

std::vector<zpTUsbBoardFound> EnumerateUsbProducts(const std::vector<zpTProductEntry>& probeTable)
{
    std::vector<zpTUsbBoardFound> found;
    for (const zpTProductEntry& row : probeTable)
    {
        if (row.kind == ZP_PRODUCT_ENTRY_LOOKUP_ONLY)
            continue;
        // Each listed row walks the present boards anew, so two rows with equal IDs would both
        // report the same board.
        for (std::string& serial : EnumerateUsbSerials(static_cast<uint16_t>(row.match.usbVID),
                                                       static_cast<uint16_t>(row.match.usbPID)))
            found.push_back({static_cast<uint32_t>(row.match.productID), std::move(serial)});
    }
    return found;
}

WinUsbConnection::~WinUsbConnection()
{
    Close();
}

// Not a plain getter: the speed query serves as a sign of life and its value is dropped. After a
// failed query both handles are gone, so callers must not use a copy taken earlier.
bool WinUsbConnection::IsOpen()
{
    if (!m_usb || !m_file)
        return false;
    uint8_t speed = 0;
    if (UsbQueryDeviceSpeed(m_usb, speed))
        return true;
    Close();
    return false;
}

int32_t WinUsbConnection::Open(const std::string& serial, uint16_t vendorId, uint16_t productId)
{
    Close();
    for (const std::string& path : PresentBoardInterfaces())
    {
        TemporaryDevice device(path);
        if (!device.IsUsable())
            continue;
        // The descriptor is read only when the IDs or the serial need it.
        UsbDeviceDescriptor descriptor;
        // Empty means not read yet; a failed read is remembered as false, so the device is not
        // asked twice.
        std::optional<bool> haveDescriptor;
        auto described = [&]
        {
            if (!haveDescriptor)
                haveDescriptor = ReadDeviceDescriptor(device.Usb(), descriptor);
            return *haveDescriptor;
        };
        if (vendorId != 0 || productId != 0)
        {
            if (!described() || (vendorId != 0 && vendorId != descriptor.idVendor) ||
                (productId != 0 && productId != descriptor.idProduct))
                continue;
        }
        // The tests run from cheap to costly, and the string descriptor is fetched only when the
        // path did not match. Both comparisons heed case, and a made-up "ZP" serial matches
        // through the path.
        const bool taken = serial.empty() || ParseUsbDevicePath(path) == serial ||
                           (described() && ReadSerialNumberDescriptor(device.Usb(), descriptor) == serial);
        if (!taken)
            continue;
        // Has to happen before device goes out of scope, or its destructor would free the handles
        // just taken over.
        device.Release(m_file, m_usb);
        return WINUSB_SUCCESS;
    }
    return WINUSB_NOT_OPEN;
}

void WinUsbConnection::Close()
{
    if (m_usb)
        UsbFree(m_usb);
    if (m_file)
        CloseDeviceFile(m_file);
    m_usb = {};
    m_file = {};
}

int32_t WinUsbConnection::Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                  uint16_t length, uint8_t* in, const uint8_t* out)
{
    if (!IsOpen())
        return WINUSB_NOT_OPEN;
    uint32_t transferred = 0;
    const UsbSetupPacket setup{requestType, request, value, index, length};
    const bool ok = setup.IsIn() ? UsbControlTransfer(m_usb, setup, in, transferred)
                                 : UsbControlTransfer(m_usb, setup, out, transferred);
    if (!ok)
        return WINUSB_FAILED;
    // A data stage cut short left part of the buffer unsent or unfilled: the request failed.
    return transferred == length ? WINUSB_SUCCESS : WINUSB_FAILED;
}

int32_t WinUsbConnection::ControlOut(uint8_t request, uint16_t value, uint16_t index, uint16_t length,
                                     const uint8_t* data)
{
    return Control(VendorOut, request, value, index, length, nullptr, data);
}

int32_t WinUsbConnection::ControlIn(uint8_t request, uint16_t value, uint16_t index, uint16_t length,
                                    uint8_t* buffer)
{
    return Control(VendorIn, request, value, index, length, buffer, nullptr);
}

int32_t WinUsbConnection::ReadEeprom(uint16_t address, uint16_t length, uint8_t* buffer)
{
    return ControlIn(EepromRequest, address, 0, length, buffer);
}

int32_t WinUsbConnection::WriteEeprom(uint16_t address, uint16_t length, const uint8_t* data)
{
    return ControlOut(EepromRequest, address, 0, length, data);
}

int32_t WinUsbConnection::FinishPipeTransfer(bool ok, uint8_t pipeId)
{
    if (ok)
        return WINUSB_SUCCESS;
    // Read before the reset, whose own calls could overwrite the last error and turn a time-out
    // into a plain failure.
    const uint32_t error = GetLastError();
    UsbResetPipe(m_usb, pipeId);
    return error == ERROR_SEM_TIMEOUT ? WINUSB_PIPE_TIMEOUT : WINUSB_FAILED;
}

int32_t WinUsbConnection::ReadPipe(uint8_t pipeId, uint8_t* buffer, uint32_t& length)
{
    // The length is zeroed before the checks, so a refused call reports 0 bytes. After a time-out
    // it holds what did arrive.
    const uint32_t wanted = length;
    length = 0;
    if (!IsOpen())
        return WINUSB_NOT_OPEN;
    if (!(pipeId & 0x80))
        return WINUSB_FAILED;
    // Applied before each transfer, so a new time-out takes effect on the next one and also
    // survives closing and reopening.
    UsbSetPipeTimeout(m_usb, pipeId, m_pipeTimeoutMs);
    const bool ok = UsbReadPipe(m_usb, pipeId, buffer, wanted, length);
    return FinishPipeTransfer(ok, pipeId);
}

int32_t WinUsbConnection::WritePipe(uint8_t pipeId, const uint8_t* data, uint32_t& length)
{
    const uint32_t wanted = length;
    length = 0;
    if (!IsOpen())
        return WINUSB_NOT_OPEN;
    if (pipeId & 0x80)
        return WINUSB_FAILED;
    UsbSetPipeTimeout(m_usb, pipeId, m_pipeTimeoutMs);
    const bool ok = UsbWritePipe(m_usb, pipeId, data, wanted, length);
    return FinishPipeTransfer(ok, pipeId);
}

int32_t WinUsbConnection::ResetPipe(uint8_t pipeId)
{
    if (!IsOpen())
        return WINUSB_NOT_OPEN;
    UsbResetPipe(m_usb, pipeId);
    return WINUSB_SUCCESS;
}

void WinUsbConnection::SetPipeTimeout(int32_t milliseconds)
{
    if (milliseconds >= 0)
        m_pipeTimeoutMs = static_cast<uint32_t>(milliseconds);
}

uint16_t WinUsbConnection::GetVendorId()
{
    UsbDeviceDescriptor descriptor;
    return IsOpen() && ReadDeviceDescriptor(m_usb, descriptor) ? descriptor.idVendor : 0;
}

uint16_t WinUsbConnection::GetProductId()
{
    UsbDeviceDescriptor descriptor;
    return IsOpen() && ReadDeviceDescriptor(m_usb, descriptor) ? descriptor.idProduct : 0;
}

int32_t WinUsbConnection::GetFirmwareVersion(uint8_t& major, uint8_t& minor)
{
    if (!IsOpen())
        return WINUSB_NOT_OPEN;
    UsbDeviceDescriptor descriptor;
    if (!ReadDeviceDescriptor(m_usb, descriptor))
        return WINUSB_FAILED;
    // High byte major, low byte minor: 0x0305 gives 3 and 5. Both outputs stay unchanged on the
    // failures above.
    major = static_cast<uint8_t>(descriptor.bcdDevice >> 8);
    minor = static_cast<uint8_t>(descriptor.bcdDevice & 0xFF);
    return WINUSB_SUCCESS;
}

std::string WinUsbConnection::GetSerialNumber()
{
    UsbDeviceDescriptor descriptor;
    if (!IsOpen() || !ReadDeviceDescriptor(m_usb, descriptor))
        return {};
    return ReadSerialNumberDescriptor(m_usb, descriptor);
}
