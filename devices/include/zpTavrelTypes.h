#pragma once
// The plain records, enumerations and limits that the device layer exchanges with its callers,
// its device kinds and the script interface. Field order and widths are fixed: the records are
// handed field by field to scripts, and the reset profile is stored on the devices byte for byte
// (see zpResetProfile.h for its encoding). The static_asserts below pin every fixed layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Limits of the device layer.
constexpr int ZP_MAX_DEVICEID_LENGTH = 33;
constexpr int ZP_MAX_SERIALNUMBER_LENGTH = 11;
constexpr int ZP_MAX_PRODUCT_NAME_LENGTH = 128;
constexpr int ZP_MAX_DEVICE_SENSOR_NAME_LENGTH = 64;
constexpr int ZP_MAX_DEVICE_SENSOR_DESCRIPTION_LENGTH = 256;
constexpr uint32_t zpFPGARESETPROFILE_MAGIC = 0xBE097C3D;

constexpr int PLL22150_PROGRAM_LENGTH = 11;
constexpr int PLL22393_PROGRAM_LENGTH = 40;

enum zpEDeviceInterface : int32_t
{
    ZP_INTERFACE_UNKNOWN = 0,
    ZP_INTERFACE_USB2 = 1,
    ZP_INTERFACE_PCIE = 2,
    ZP_INTERFACE_USB3 = 3,
    zpDEVICEINTERFACE_UNKNOWN = ZP_INTERFACE_UNKNOWN,
    zpDEVICEINTERFACE_USB2 = ZP_INTERFACE_USB2,
    zpDEVICEINTERFACE_PCIE = ZP_INTERFACE_PCIE,
    zpDEVICEINTERFACE_USB3 = ZP_INTERFACE_USB3,
};

enum zpEUSBSpeed : int32_t
{
    ZP_USBSPEED_UNKNOWN = 0,
    ZP_USBSPEED_FULL = 1,
    ZP_USBSPEED_HIGH = 2,
    ZP_USBSPEED_SUPER = 3,
    zpUSBSPEED_UNKNOWN = ZP_USBSPEED_UNKNOWN,
    zpUSBSPEED_FULL = ZP_USBSPEED_FULL,
    zpUSBSPEED_HIGH = ZP_USBSPEED_HIGH,
    zpUSBSPEED_SUPER = ZP_USBSPEED_SUPER,
};

enum zpEDeviceSensorType : int32_t
{
    zpDEVICESENSOR_INVALID = 0,
    zpDEVICESENSOR_BOOL = 1,
    zpDEVICESENSOR_INTEGER = 2,
    zpDEVICESENSOR_FLOAT = 3,
    zpDEVICESENSOR_VOLTAGE = 4,
    zpDEVICESENSOR_CURRENT = 5,
    zpDEVICESENSOR_TEMPERATURE = 6,
    zpDEVICESENSOR_FAN_RPM = 7,
};

enum zpEFPGAVendor : int32_t
{
    zpFPGAVENDOR_UNKNOWN = 0,
    zpFPGAVENDOR_XILINX = 1,
    zpFPGAVENDOR_INTEL = 2,
};

// Each configuration method keeps its own stored reset profile.
enum zpEFPGAConfigurationMethod : int32_t
{
    ZP_FPGACONFIGURATIONMETHOD_NVRAM = 0,
    ZP_FPGACONFIGURATIONMETHOD_JTAG = 1,
    zpFPGACONFIGURATIONMETHOD_NVRAM = ZP_FPGACONFIGURATIONMETHOD_NVRAM,
    zpFPGACONFIGURATIONMETHOD_JTAG = ZP_FPGACONFIGURATIONMETHOD_JTAG,
};

// Board models. The values are fixed: they are stored in records, shown to scripts and used as
// keys of the product tables.
enum zpEProduct : int32_t
{
    ZP_PRODUCT_UNKNOWN = 0,
    ZP_PRODUCT_QB1100V1 = 1,
    ZP_PRODUCT_QB1100V2 = 2,
    ZP_PRODUCT_QB1200 = 3,
    ZP_PRODUCT_QB1300 = 4,
    ZP_PRODUCT_QB1100CL = 5,
    ZP_PRODUCT_QB1400 = 6,
    ZP_PRODUCT_QB1500 = 7,
    ZP_PRODUCT_QB1600 = 8,
    ZP_PRODUCT_QB1100RB = 9,
    ZP_PRODUCT_QB2100 = 10,
    ZP_PRODUCT_QB3100LX45 = 11,
    ZP_PRODUCT_QB3200 = 12,
    ZP_PRODUCT_QB3300LX45 = 13,
    ZP_PRODUCT_QB3300LX150 = 14,
    ZP_PRODUCT_QB3100LX150 = 15,
    ZP_PRODUCT_QB3400LX9 = 16,
    ZP_PRODUCT_QB3400LX16 = 17,
    ZP_PRODUCT_QB3400LX25 = 18,
    ZP_PRODUCT_QB2100LX110 = 19,
    ZP_PRODUCT_QM4100 = 20,
    ZP_PRODUCT_QB3500LX45 = 21,
    ZP_PRODUCT_QB3500LX150 = 22,
    ZP_PRODUCT_QB3100V2LX45 = 23,
    ZP_PRODUCT_QB3100V2LX150 = 24,
    ZP_PRODUCT_QB3600LX9 = 25,
    ZP_PRODUCT_QB3500MTLX45T = 26,
    ZP_PRODUCT_QB3700LX130T = 27,
    ZP_PRODUCT_QB4100K70T = 28,
    ZP_PRODUCT_QB4100K160T = 29,
    ZP_PRODUCT_QB4100K410T = 30,
    ZP_PRODUCT_QB3500MTLX150T = 31,
    ZP_PRODUCT_QM5100A2 = 32,
    ZP_PRODUCT_QM5100A7 = 33,
    ZP_PRODUCT_QB4200A15 = 34,
    ZP_PRODUCT_QB4200A35 = 35,
    ZP_PRODUCT_QB4300K160T = 36,
    ZP_PRODUCT_QB4300K410T = 37,
    ZP_PRODUCT_QM5200A4 = 38,
    ZP_PRODUCT_QM5200A7 = 39,
    ZP_PRODUCT_QM5300A5 = 40,
    ZP_PRODUCT_QB4400A50 = 41,
    ZP_PRODUCT_QB4400A200 = 42,
    ZP_PRODUCT_QB4500A75 = 43,
    ZP_PRODUCT_QB4500A200 = 44,
    ZP_PRODUCT_QB4600A75T = 45,
    ZP_PRODUCT_QB4600A200T = 46,
    ZP_PRODUCT_QB4700 = 47,
    ZP_PRODUCT_TRXBARE = 48,
    ZP_PRODUCT_QB5100KU060 = 49,
    ZP_PRODUCT_QB5100KU085 = 50,
    ZP_PRODUCT_QB5100KU115 = 51,
    ZP_PRODUCT_QB5100SECONDARY = 52,
    ZP_PRODUCT_QB4500MTA75 = 53,
    ZP_PRODUCT_QB4500MTA200 = 54,
    ZP_PRODUCT_QB1700 = 55,
    ZP_PRODUCT_QB5200AU25P = 56,
    ZP_PRODUCT_QB5300AU25P = 57,
    ZP_PRODUCT_TRX6100 = 58,
    ZP_PRODUCT_QB5400KU11P = 59,
    ZP_PRODUCT_QB5500AU15P = 60,
    ZP_PRODUCT_OEM_START = 11000,
};

struct zpTFlashLayout
{
    uint32_t sectorCount;
    uint32_t sectorSize; // bytes
    uint32_t pageSize;   // bytes
    uint32_t minUserSector;
    uint32_t maxUserSector;
};

struct zpTDeviceInfo
{
    char deviceID[ZP_MAX_DEVICEID_LENGTH];
    char serialNumber[ZP_MAX_SERIALNUMBER_LENGTH];
    char productName[ZP_MAX_PRODUCT_NAME_LENGTH];
    int32_t productID;       // zpEProduct
    int32_t deviceInterface; // zpEDeviceInterface
    int32_t usbSpeed;        // zpEUSBSpeed
    int32_t deviceMajorVersion;
    int32_t deviceMinorVersion;
    int32_t hostInterfaceMajorVersion;
    int32_t hostInterfaceMinorVersion;
    bool isPLL22150Supported;
    bool isPLL22393Supported;
    bool isTavrelEnabled;
    int32_t wireWidth;
    int32_t triggerWidth;
    int32_t pipeWidth;
    int32_t registerAddressWidth;
    int32_t registerDataWidth;
    zpTFlashLayout flashSystem;
    zpTFlashLayout flashFPGA;
    bool hasFMCEEPROM;
    bool hasResetProfiles;
    int32_t fpgaVendor; // zpEFPGAVendor
    int32_t interfaceCount;
    int32_t interfaceIndex;
    bool configuresFromSystemFlash;
    bool hasQuadConfigFlash;
};

struct zpTDeviceSensor
{
    int32_t id;
    int32_t type; // zpEDeviceSensorType
    char name[ZP_MAX_DEVICE_SENSOR_NAME_LENGTH];
    char description[ZP_MAX_DEVICE_SENSOR_DESCRIPTION_LENGTH];
    double min;
    double max;
    double step; // resolution of the value
    double value;
};

struct zpTRegisterEntry
{
    uint32_t address;
    uint32_t data;
};

struct zpTTriggerEntry
{
    uint32_t address; // a trigger-in endpoint, 0x40-0x5F
    uint32_t mask;    // bits to pulse
};

constexpr uint32_t ZP_RESETPROFILE_MAX_WAIT_US = 1000000;
constexpr uint32_t ZP_RESETPROFILE_MAX_REGISTER_ENTRIES = 256;
constexpr uint32_t ZP_RESETPROFILE_MAX_TRIGGER_ENTRIES = 32;
constexpr size_t ZP_RESETPROFILE_SIZE = 4096;

// The FPGA reset profile as the devices store it (4096 bytes, little-endian).
struct zpTFPGAResetProfile
{
    uint32_t magic; // zpFPGARESETPROFILE_MAGIC
    uint32_t configFileLocation;
    uint32_t configFileLength;
    uint32_t doneWaitUS;     // at most 1,000,000
    uint32_t resetWaitUS;    // at most 1,000,000
    uint32_t registerWaitUS; // at most 1,000,000
    uint32_t padBytes1[28];
    uint32_t wireInValues[32];
    uint32_t registerEntryCount; // at most 256
    zpTRegisterEntry registerEntries[ZP_RESETPROFILE_MAX_REGISTER_ENTRIES];
    uint32_t triggerEntryCount; // at most 32
    zpTTriggerEntry triggerEntries[ZP_RESETPROFILE_MAX_TRIGGER_ENTRIES];
    uint8_t padBytes2[1520];
};

// One device model as the product tables describe it for recognition.
struct zpTDeviceMatchInfo
{
    char productName[ZP_MAX_PRODUCT_NAME_LENGTH];
    int32_t productBaseID; // zpEProduct: the built-in model this one derives from
    int32_t productID;     // zpEProduct
    uint32_t usbVID;       // 0: not a USB model
    uint32_t usbPID;
    uint32_t pciDID; // 0: not a PCI Express model
};

// What a product-table row is for.
enum zpEProductEntryKind : uint32_t
{
    ZP_PRODUCT_ENTRY_LOOKUP_ONLY = 0, // bare controllers: named and identified, never enumerated
    ZP_PRODUCT_ENTRY_BUILT_IN = 1,
    ZP_PRODUCT_ENTRY_CUSTOM = 2,
};

// One row of a product table or of a kind's probe table.
struct zpTProductEntry
{
    zpTDeviceMatchInfo match;
    uint32_t kind; // zpEProductEntryKind
};

// The USB identity of an open USB device; all zero for the other kinds.
struct zpTUSBIdentifiers
{
    uint16_t vendorID;
    uint16_t productID;
    uint8_t settingsFlag;
    uint8_t capabilityFlag;
};

using zpTPLL22150ProgramInfo = std::array<uint8_t, PLL22150_PROGRAM_LENGTH>;
using zpTPLL22393ProgramInfo = std::array<uint8_t, PLL22393_PROGRAM_LENGTH>;

// The 32 words of one cached endpoint range (wire-ins, wire-outs or trigger-outs).
using zpTEndpointWords = std::array<uint32_t, 32>;

// The sensors of a device, in the order the device lists them.
class zpCDeviceSensors : public std::vector<zpTDeviceSensor>
{
public:
    // A copy of one sensor; an index outside the list gives an all-zero record.
    zpTDeviceSensor GetSensor(int32_t index) const;
};

// Copies text into a fixed, zero-terminated field, cutting it to capacity - 1 bytes.
void zpCopyText(char* field, size_t capacity, const std::string& text);
template <size_t N> void zpCopyText(char (&field)[N], const std::string& text)
{
    zpCopyText(field, N, text);
}
// The text of a fixed field, up to its terminator or its capacity.
std::string zpFieldText(const char* field, size_t capacity);
template <size_t N> std::string zpFieldText(const char (&field)[N])
{
    return zpFieldText(field, N);
}

// Layouts that the script interface and the devices rely on.
static_assert(sizeof(bool) == 1, "flags are one byte");
static_assert(sizeof(zpTFlashLayout) == 20);
static_assert(offsetof(zpTDeviceInfo, serialNumber) == 33);
static_assert(offsetof(zpTDeviceInfo, productName) == 44);
static_assert(offsetof(zpTDeviceInfo, productID) == 172);
static_assert(offsetof(zpTDeviceInfo, hostInterfaceMinorVersion) == 196);
static_assert(offsetof(zpTDeviceInfo, isPLL22150Supported) == 200);
static_assert(offsetof(zpTDeviceInfo, isTavrelEnabled) == 202);
static_assert(offsetof(zpTDeviceInfo, wireWidth) == 204);
static_assert(offsetof(zpTDeviceInfo, flashSystem) == 224);
static_assert(offsetof(zpTDeviceInfo, flashFPGA) == 244);
static_assert(offsetof(zpTDeviceInfo, hasFMCEEPROM) == 264);
static_assert(offsetof(zpTDeviceInfo, fpgaVendor) == 268);
static_assert(offsetof(zpTDeviceInfo, interfaceIndex) == 276);
static_assert(offsetof(zpTDeviceInfo, configuresFromSystemFlash) == 280);
static_assert(offsetof(zpTDeviceInfo, hasQuadConfigFlash) == 281);
static_assert(sizeof(zpTDeviceInfo) == 284);
static_assert(offsetof(zpTDeviceSensor, name) == 8);
static_assert(offsetof(zpTDeviceSensor, description) == 72);
static_assert(offsetof(zpTDeviceSensor, min) == 328);
static_assert(offsetof(zpTDeviceSensor, value) == 352);
static_assert(sizeof(zpTDeviceSensor) == 360);
static_assert(sizeof(zpTRegisterEntry) == 8);
static_assert(sizeof(zpTTriggerEntry) == 8);
static_assert(offsetof(zpTFPGAResetProfile, configFileLocation) == 4);
static_assert(offsetof(zpTFPGAResetProfile, configFileLength) == 8);
static_assert(offsetof(zpTFPGAResetProfile, doneWaitUS) == 12);
static_assert(offsetof(zpTFPGAResetProfile, resetWaitUS) == 16);
static_assert(offsetof(zpTFPGAResetProfile, registerWaitUS) == 20);
static_assert(offsetof(zpTFPGAResetProfile, padBytes1) == 24);
static_assert(offsetof(zpTFPGAResetProfile, wireInValues) == 136);
static_assert(offsetof(zpTFPGAResetProfile, registerEntryCount) == 264);
static_assert(offsetof(zpTFPGAResetProfile, registerEntries) == 268);
static_assert(offsetof(zpTFPGAResetProfile, triggerEntryCount) == 2316);
static_assert(offsetof(zpTFPGAResetProfile, triggerEntries) == 2320);
static_assert(offsetof(zpTFPGAResetProfile, padBytes2) == 2576);
static_assert(sizeof(zpTFPGAResetProfile) == ZP_RESETPROFILE_SIZE);
static_assert(offsetof(zpTDeviceMatchInfo, productBaseID) == 128);
static_assert(offsetof(zpTDeviceMatchInfo, pciDID) == 144);
static_assert(sizeof(zpTDeviceMatchInfo) == 148);
static_assert(sizeof(zpTProductEntry) == 152);
static_assert(offsetof(zpTUSBIdentifiers, settingsFlag) == 4);
static_assert(sizeof(zpTUSBIdentifiers) == 6);
