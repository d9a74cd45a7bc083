// Opening, information, FPGA configuration and the host-interface test of the PCI Express kind.
#include "zpCPCITavrel.h"

#include "platform/clock.h"
#include "zpCustomDevices.h"
#include "zpDeviceKinds.h"
#include "zpProductTables.h"

#include <array>
#include <cstring>

namespace
{

// Host-interface registers (window 0).
constexpr uint32_t kIdentification = 0x80;
constexpr uint32_t kTestOutput = 0xB0;

// Bridge registers (window 4) of the host-interface test.
constexpr uint32_t kLinkRegister = 0x814;
constexpr uint32_t kLinkTrain = 0x4000;
constexpr uint32_t kGpioDirection = 0xA00;
constexpr uint32_t kGpioMask = 0xA04;
constexpr uint32_t kGpioInput = 0xA10;

constexpr uint32_t kConfigureSettleMs = 5;

bool IsPCIeBaseProduct(int32_t base)
{
    return base == ZP_PRODUCT_QB3100LX45 || base == ZP_PRODUCT_QB3100LX150 ||
           base == ZP_PRODUCT_QB3100V2LX45 || base == ZP_PRODUCT_QB3100V2LX150;
}

} // namespace

zpCPCITavrel::zpCPCITavrel()
{
    m_deviceInfo.deviceInterface = ZP_INTERFACE_PCIE;
    m_probeTable = zpBuildProbeTable(PCIeProducts(), zpEProbeBus::PciExpress);
}

zpCPCITavrel::~zpCPCITavrel() = default;

bool zpCPCITavrel::IsOpen()
{
    return zpPCIeIsAlive(m_connection);
}

int32_t zpCPCITavrel::OpenBySerial(const std::string& serial)
{
    zpPCIeOpenBySerial(m_connection, serial);
    // A board that cannot be identified stays closed, so that no kind reports it open: also one
    // that failed to answer once, which would otherwise count as open without its information.
    const int32_t result = IsOpen() ? InformationStep() : Failed;
    if (result != NoError)
        zpPCIeClose(m_connection);
    return result;
}

int32_t zpCPCITavrel::InformationStep()
{
    if (!IsOpen())
        return DeviceNotOpen;
    const uint32_t deviceID = zpPCIeGetDeviceID(m_connection);
    const zpTProductEntry* row = nullptr;
    for (const zpTProductEntry& candidate : m_probeTable)
    {
        if (candidate.kind != ZP_PRODUCT_ENTRY_LOOKUP_ONLY && candidate.match.pciDID == deviceID)
        {
            row = &candidate;
            break;
        }
    }
    if (!row)
        return Failed;

    InitDeviceInfo(m_deviceInfo);
    m_deviceInfo.productID = row->match.productID;
    m_deviceInfo.deviceInterface = ZP_INTERFACE_PCIE;
    m_deviceInfo.deviceMajorVersion = 1;
    zpCopyText(m_deviceInfo.serialNumber,
               zpPCIeGetSerialNumber(m_connection).substr(0, ZP_PCIE_SERIAL_LENGTH));
    if (!IsPCIeBaseProduct(row->match.productBaseID))
        return Failed;

    std::memset(m_deviceInfo.deviceID, 0, sizeof m_deviceInfo.deviceID);
    // A device ID read only in part stays empty rather than cut short.
    if (zpPCIeI2CRead(m_connection, reinterpret_cast<uint8_t*>(m_deviceInfo.deviceID), ZP_PCIE_EEPROM_ADDRESS,
                      ZP_PCIE_EEPROM_DEVICE_ID, ZP_PCIE_DEVICE_ID_LENGTH) != ZP_PCIE_DEVICE_ID_LENGTH)
        std::memset(m_deviceInfo.deviceID, 0, sizeof m_deviceInfo.deviceID);
    m_deviceInfo.deviceID[ZP_PCIE_DEVICE_ID_LENGTH] = 0;
    m_blockTransferCapable = true;
    m_deviceInfo.wireWidth = 32;
    m_deviceInfo.triggerWidth = 32;
    m_deviceInfo.pipeWidth = 64;
    m_deviceInfo.isPLL22150Supported = false;
    m_deviceInfo.isPLL22393Supported = false;
    return NoError;
}

int32_t zpCPCITavrel::GetDeviceCount()
{
    ClearEnumeration();
    zpTPCIeHandle listing;
    for (const zpTProductEntry& row : m_probeTable)
    {
        if (row.kind == ZP_PRODUCT_ENTRY_LOOKUP_ONLY)
            continue;
        for (const std::string& serial : zpPCIeListDevices(listing, row.match.pciDID))
        {
            if (!AddEnumeratedDevice(static_cast<uint32_t>(row.match.productID), serial))
                return GetEnumeratedCount();
        }
    }
    return GetEnumeratedCount();
}

int32_t zpCPCITavrel::ConfigureFPGA(const uint8_t* data, uint32_t length, ProgressCallback progress,
                                    void* context)
{
    if (!IsOpen())
        return DeviceNotOpen;
    const int32_t result = zpPCIeConfigureFPGA(m_connection, length, data);
    if (progress)
        progress(100, 100, context);
    zpPlatform::SleepMilliseconds(kConfigureSettleMs);
    return result == 0 ? NoError : Failed;
}

bool zpCPCITavrel::IsTavrelEnabled()
{
    if (!IsOpen())
        return false;
    WriteBridge(kLinkRegister, kLinkTrain);
    if (ReadBridge(kLinkRegister) != 0)
        return false;
    WriteBridge(kGpioDirection, 0);
    WriteBridge(kGpioMask, 15);
    if ((ReadBridge(kGpioInput) & 0xF) != 6)
        return false;
    uint32_t identification = 0;
    if (!ReadHost(kIdentification, identification) || identification != ZP_PCIE_HOST_INTERFACE_ID)
        return false;
    // The design loops the test output back to the bridge's input lines.
    for (const uint32_t pattern : {12u, 6u})
    {
        WriteHost(kTestOutput, pattern);
        if ((ReadBridge(kGpioInput) & 0xF) != pattern)
            return false;
    }
    return ReadBridge(kLinkRegister) == 0;
}

int32_t zpCPCITavrel::SetDeviceID(const std::string& deviceID)
{
    if (!IsOpen())
        return DeviceNotOpen;
    std::array<uint8_t, ZP_PCIE_DEVICE_ID_LENGTH> buffer{};
    std::memcpy(buffer.data(), deviceID.data(), std::min<size_t>(deviceID.size(), buffer.size()));
    const uint32_t written = zpPCIeI2CWrite(m_connection, buffer.data(), ZP_PCIE_EEPROM_ADDRESS,
                                            ZP_PCIE_EEPROM_DEVICE_ID, ZP_PCIE_DEVICE_ID_LENGTH);
    // A write the EEPROM did not take whole is a failure: reported as done, the caller would show
    // an identifier the board does not hold, or a part of one.
    return written == ZP_PCIE_DEVICE_ID_LENGTH ? NoError : Failed;
}

bool zpCPCITavrel::WriteHost(uint32_t offset, uint32_t value)
{
    return zpPCIeWriteMemory32(m_connection, ZP_PCIE_WINDOW_HOST, offset, value) == 0;
}

bool zpCPCITavrel::ReadHost(uint32_t offset, uint32_t& value)
{
    return zpPCIeReadMemory32(m_connection, ZP_PCIE_WINDOW_HOST, offset, value) == 0;
}

void zpCPCITavrel::WriteBridge(uint32_t offset, uint32_t value)
{
    zpPCIeWriteMemory32(m_connection, ZP_PCIE_WINDOW_BRIDGE, offset, value);
}

// A failed read gives all ones, which no step of the test accepts.
uint32_t zpCPCITavrel::ReadBridge(uint32_t offset)
{
    uint32_t value = 0;
    if (zpPCIeReadMemory32(m_connection, ZP_PCIE_WINDOW_BRIDGE, offset, value) != 0)
        return 0xFFFFFFFF;
    return value;
}

void zpInstallPCIeKind()
{
    zpTDeviceKind kind;
    kind.create = [] { return std::unique_ptr<zpCTavrelImpl>(std::make_unique<zpCPCITavrel>()); };
    kind.products = []
    {
        const std::span<const zpTProductEntry> rows = PCIeProducts();
        return std::vector<zpTProductEntry>(rows.begin(), rows.end());
    };
    zpSetDeviceKind(zpEDeviceKindSlot::PciExpress, std::move(kind));
}
