#include "zpLuaZephlon.h"

#include "zpBuffer.h"
#include "zpCTavrel.h"
#include "zpTavrelTypes.h"

#include "platform/clock.h"

#include <lua.hpp>

namespace zpZephlon
{

using namespace zpLua;

// The buffer class's methods and its constructor belong to the class itself; what the engine needs
// already is that a buffer handed to a script as its own object is released when collected.
extern const ClassDef kBufferClass;
const ClassDef kBufferClass{"Buffer", &kBufferType, {}, [](void* p) { delete static_cast<zpBuffer*>(p); }};

TypeDecl kPLL22150ProgramInfoType{"_p_a_11__unsigned_char", "zpTPLL22150ProgramInfo *|unsigned char (*)[11]"};
TypeDecl kPLL22393ProgramInfoType{"_p_a_40__unsigned_char", "unsigned char (*)[40]|zpTPLL22393ProgramInfo *"};
TypeDecl kCharPointerType{"_p_char", "char *"};
TypeDecl kBufferType{"_p_zpBuffer", "zpBuffer *", &kBufferClass};
TypeDecl kTavrelType{"_p_zpCTavrel", "zpCTavrel *"};
TypeDecl kPLL22150Type{"_p_zpCPLL22150", "zpCPLL22150 *"};
TypeDecl kPLL22393Type{"_p_zpCPLL22393", "zpCPLL22393 *"};
TypeDecl kDeviceInfoType{"_p_zpTDeviceInfo", "zpTDeviceInfo *"};
TypeDecl kDeviceMatchInfoType{"_p_zpTDeviceMatchInfo", "zpTDeviceMatchInfo *"};
TypeDecl kDeviceSensorType{"_p_zpTDeviceSensor", "zpTDeviceSensor *"};
TypeDecl kFPGAResetProfileType{"_p_zpTFPGAResetProfile", "zpTFPGAResetProfile *"};
TypeDecl kFlashLayoutType{"_p_zpTFlashLayout", "zpTFlashLayout *"};
TypeDecl kRegisterEntryType{"_p_zpTRegisterEntry", "zpTRegisterEntry *"};
TypeDecl kTriggerEntryType{"_p_zpTTriggerEntry", "zpTTriggerEntry *"};
TypeDecl kStringType{"_p_std__string", "std::string *"};
TypeDecl kBytePointerType{"_p_unsigned_char", "unsigned char *|UINT8 *"};
TypeDecl kWordPointerType{"_p_unsigned_int", "UINT32 *|unsigned int *"};

namespace
{

constexpr int32_t kApiMajor = 5;
constexpr int32_t kApiMinor = 3;
constexpr int32_t kApiMicro = 6;

const Operation kSleep{"zpSleep",
                       "Sleep",
                       {{Kind::Unsigned, "unsigned long"}},
                       1,
                       1,
                       [](Args& a)
                       {
                           // Through the platform clock, so tests of scripts that wait take no time.
                           zpPlatform::SleepMilliseconds(a.UInt32(1));
                       }};

#define C(name) IntConst(#name, static_cast<int64_t>(name))
#define N(text, value) IntConst(text, static_cast<int64_t>(value))

const std::vector<Constant> kConstants{
    C(ZP_MAX_DEVICEID_LENGTH),
    C(ZP_MAX_SERIALNUMBER_LENGTH),
    C(ZP_MAX_PRODUCT_NAME_LENGTH),
    C(ZP_MAX_DEVICE_SENSOR_NAME_LENGTH),
    C(ZP_MAX_DEVICE_SENSOR_DESCRIPTION_LENGTH),
    C(ZP_USBSPEED_UNKNOWN),
    C(ZP_USBSPEED_FULL),
    C(ZP_USBSPEED_HIGH),
    C(ZP_USBSPEED_SUPER),
    C(zpUSBSPEED_UNKNOWN),
    C(zpUSBSPEED_FULL),
    C(zpUSBSPEED_HIGH),
    C(zpUSBSPEED_SUPER),
    C(ZP_INTERFACE_UNKNOWN),
    C(ZP_INTERFACE_USB2),
    C(ZP_INTERFACE_PCIE),
    C(ZP_INTERFACE_USB3),
    C(zpDEVICEINTERFACE_UNKNOWN),
    C(zpDEVICEINTERFACE_USB2),
    C(zpDEVICEINTERFACE_PCIE),
    C(zpDEVICEINTERFACE_USB3),
    C(zpDEVICESENSOR_INVALID),
    C(zpDEVICESENSOR_BOOL),
    C(zpDEVICESENSOR_INTEGER),
    C(zpDEVICESENSOR_FLOAT),
    C(zpDEVICESENSOR_VOLTAGE),
    C(zpDEVICESENSOR_CURRENT),
    C(zpDEVICESENSOR_TEMPERATURE),
    C(zpDEVICESENSOR_FAN_RPM),
    N("ZP_PRODUCT_UNKNOWN", ZP_PRODUCT_UNKNOWN),
    N("ZP_PRODUCT_QB1100V1", ZP_PRODUCT_QB1100V1),
    N("ZP_PRODUCT_QB1100V2", ZP_PRODUCT_QB1100V2),
    N("ZP_PRODUCT_QB1200", ZP_PRODUCT_QB1200),
    N("ZP_PRODUCT_QB1300", ZP_PRODUCT_QB1300),
    N("ZP_PRODUCT_QB1100CL", ZP_PRODUCT_QB1100CL),
    N("ZP_PRODUCT_QB1400", ZP_PRODUCT_QB1400),
    N("ZP_PRODUCT_QB1500", ZP_PRODUCT_QB1500),
    N("ZP_PRODUCT_QB1600", ZP_PRODUCT_QB1600),
    N("ZP_PRODUCT_QB1100RB", ZP_PRODUCT_QB1100RB),
    N("ZP_PRODUCT_QB2100", ZP_PRODUCT_QB2100),
    N("ZP_PRODUCT_QB3100LX45", ZP_PRODUCT_QB3100LX45),
    N("ZP_PRODUCT_QB3200", ZP_PRODUCT_QB3200),
    N("ZP_PRODUCT_QB3300LX45", ZP_PRODUCT_QB3300LX45),
    N("ZP_PRODUCT_QB3300LX150", ZP_PRODUCT_QB3300LX150),
    N("ZP_PRODUCT_QB3100LX150", ZP_PRODUCT_QB3100LX150),
    N("ZP_PRODUCT_QB3400LX9", ZP_PRODUCT_QB3400LX9),
    N("ZP_PRODUCT_QB3400LX16", ZP_PRODUCT_QB3400LX16),
    N("ZP_PRODUCT_QB3400LX25", ZP_PRODUCT_QB3400LX25),
    N("ZP_PRODUCT_QB2100LX110", ZP_PRODUCT_QB2100LX110),
    N("ZP_PRODUCT_QM4100", ZP_PRODUCT_QM4100),
    N("ZP_PRODUCT_QB3500LX45", ZP_PRODUCT_QB3500LX45),
    N("ZP_PRODUCT_QB3500LX150", ZP_PRODUCT_QB3500LX150),
    N("ZP_PRODUCT_QB3100V2LX45", ZP_PRODUCT_QB3100V2LX45),
    N("ZP_PRODUCT_QB3100V2LX150", ZP_PRODUCT_QB3100V2LX150),
    N("ZP_PRODUCT_QB3600LX9", ZP_PRODUCT_QB3600LX9),
    N("ZP_PRODUCT_QB3500MTLX45T", ZP_PRODUCT_QB3500MTLX45T),
    N("ZP_PRODUCT_QB3700LX130T", ZP_PRODUCT_QB3700LX130T),
    N("ZP_PRODUCT_QB4100K70T", ZP_PRODUCT_QB4100K70T),
    N("ZP_PRODUCT_QB4100K160T", ZP_PRODUCT_QB4100K160T),
    N("ZP_PRODUCT_QB4100K410T", ZP_PRODUCT_QB4100K410T),
    N("ZP_PRODUCT_QB3500MTLX150T", ZP_PRODUCT_QB3500MTLX150T),
    N("ZP_PRODUCT_QM5100A2", ZP_PRODUCT_QM5100A2),
    N("ZP_PRODUCT_QM5100A7", ZP_PRODUCT_QM5100A7),
    N("ZP_PRODUCT_QB4200A15", ZP_PRODUCT_QB4200A15),
    N("ZP_PRODUCT_QB4200A35", ZP_PRODUCT_QB4200A35),
    N("ZP_PRODUCT_QB4300K160T", ZP_PRODUCT_QB4300K160T),
    N("ZP_PRODUCT_QB4300K410T", ZP_PRODUCT_QB4300K410T),
    N("ZP_PRODUCT_QM5200A4", ZP_PRODUCT_QM5200A4),
    N("ZP_PRODUCT_QM5200A7", ZP_PRODUCT_QM5200A7),
    N("ZP_PRODUCT_QM5300A5", ZP_PRODUCT_QM5300A5),
    N("ZP_PRODUCT_QB4400A50", ZP_PRODUCT_QB4400A50),
    N("ZP_PRODUCT_QB4400A200", ZP_PRODUCT_QB4400A200),
    N("ZP_PRODUCT_QB4500A75", ZP_PRODUCT_QB4500A75),
    N("ZP_PRODUCT_QB4500A200", ZP_PRODUCT_QB4500A200),
    N("ZP_PRODUCT_QB4600A75T", ZP_PRODUCT_QB4600A75T),
    N("ZP_PRODUCT_QB4600A200T", ZP_PRODUCT_QB4600A200T),
    N("ZP_PRODUCT_QB4700", ZP_PRODUCT_QB4700),
    N("ZP_PRODUCT_TRXBARE", ZP_PRODUCT_TRXBARE),
    N("ZP_PRODUCT_QB5100KU060", ZP_PRODUCT_QB5100KU060),
    N("ZP_PRODUCT_QB5100KU085", ZP_PRODUCT_QB5100KU085),
    N("ZP_PRODUCT_QB5100KU115", ZP_PRODUCT_QB5100KU115),
    N("ZP_PRODUCT_QB5100SECONDARY", ZP_PRODUCT_QB5100SECONDARY),
    N("ZP_PRODUCT_QB4500MTA75", ZP_PRODUCT_QB4500MTA75),
    N("ZP_PRODUCT_QB4500MTA200", ZP_PRODUCT_QB4500MTA200),
    N("ZP_PRODUCT_QB1700", ZP_PRODUCT_QB1700),
    N("ZP_PRODUCT_QB5200AU25P", ZP_PRODUCT_QB5200AU25P),
    N("ZP_PRODUCT_QB5300AU25P", ZP_PRODUCT_QB5300AU25P),
    N("ZP_PRODUCT_TRX6100", ZP_PRODUCT_TRX6100),
    N("ZP_PRODUCT_QB5400KU11P", ZP_PRODUCT_QB5400KU11P),
    N("ZP_PRODUCT_QB5500AU15P", ZP_PRODUCT_QB5500AU15P),
    N("ZP_PRODUCT_OEM_START", ZP_PRODUCT_OEM_START),
    N("zpPRODUCT_UNKNOWN", ZP_PRODUCT_UNKNOWN),
    N("zpPRODUCT_QB1100V1", ZP_PRODUCT_QB1100V1),
    N("zpPRODUCT_QB1100V2", ZP_PRODUCT_QB1100V2),
    N("zpPRODUCT_QB1200", ZP_PRODUCT_QB1200),
    N("zpPRODUCT_QB1300", ZP_PRODUCT_QB1300),
    N("zpPRODUCT_QB1100CL", ZP_PRODUCT_QB1100CL),
    N("zpPRODUCT_QB1400", ZP_PRODUCT_QB1400),
    N("zpPRODUCT_QB1500", ZP_PRODUCT_QB1500),
    N("zpPRODUCT_QB1600", ZP_PRODUCT_QB1600),
    N("zpPRODUCT_QB1100RB", ZP_PRODUCT_QB1100RB),
    N("zpPRODUCT_QB2100", ZP_PRODUCT_QB2100),
    N("zpPRODUCT_QB3100LX45", ZP_PRODUCT_QB3100LX45),
    N("zpPRODUCT_QB3200", ZP_PRODUCT_QB3200),
    N("zpPRODUCT_QB3300LX45", ZP_PRODUCT_QB3300LX45),
    N("zpPRODUCT_QB3300LX150", ZP_PRODUCT_QB3300LX150),
    N("zpPRODUCT_QB3100LX150", ZP_PRODUCT_QB3100LX150),
    N("zpPRODUCT_QB3400LX9", ZP_PRODUCT_QB3400LX9),
    N("zpPRODUCT_QB3400LX16", ZP_PRODUCT_QB3400LX16),
    N("zpPRODUCT_QB3400LX25", ZP_PRODUCT_QB3400LX25),
    N("zpPRODUCT_QB2100LX110", ZP_PRODUCT_QB2100LX110),
    N("zpPRODUCT_QM4100", ZP_PRODUCT_QM4100),
    N("zpPRODUCT_QB3500LX45", ZP_PRODUCT_QB3500LX45),
    N("zpPRODUCT_QB3500LX150", ZP_PRODUCT_QB3500LX150),
    N("zpPRODUCT_QB3100V2LX45", ZP_PRODUCT_QB3100V2LX45),
    N("zpPRODUCT_QB3100V2LX150", ZP_PRODUCT_QB3100V2LX150),
    N("zpPRODUCT_QB3600LX9", ZP_PRODUCT_QB3600LX9),
    N("zpPRODUCT_QB3500MTLX45T", ZP_PRODUCT_QB3500MTLX45T),
    N("zpPRODUCT_QB3700LX130T", ZP_PRODUCT_QB3700LX130T),
    N("zpPRODUCT_QB4100K70T", ZP_PRODUCT_QB4100K70T),
    N("zpPRODUCT_QB4100K160T", ZP_PRODUCT_QB4100K160T),
    N("zpPRODUCT_QB4100K410T", ZP_PRODUCT_QB4100K410T),
    N("zpPRODUCT_QB3500MTLX150T", ZP_PRODUCT_QB3500MTLX150T),
    N("zpPRODUCT_QM5100A2", ZP_PRODUCT_QM5100A2),
    N("zpPRODUCT_QM5100A7", ZP_PRODUCT_QM5100A7),
    N("zpPRODUCT_QB4200A15", ZP_PRODUCT_QB4200A15),
    N("zpPRODUCT_QB4200A35", ZP_PRODUCT_QB4200A35),
    N("zpPRODUCT_QB4300K160T", ZP_PRODUCT_QB4300K160T),
    N("zpPRODUCT_QB4300K410T", ZP_PRODUCT_QB4300K410T),
    N("zpPRODUCT_QM5200A4", ZP_PRODUCT_QM5200A4),
    N("zpPRODUCT_QM5200A7", ZP_PRODUCT_QM5200A7),
    N("zpPRODUCT_QM5300A5", ZP_PRODUCT_QM5300A5),
    N("zpPRODUCT_QB4400A50", ZP_PRODUCT_QB4400A50),
    N("zpPRODUCT_QB4400A200", ZP_PRODUCT_QB4400A200),
    N("zpPRODUCT_QB4500A75", ZP_PRODUCT_QB4500A75),
    N("zpPRODUCT_QB4500A200", ZP_PRODUCT_QB4500A200),
    N("zpPRODUCT_QB4600A75T", ZP_PRODUCT_QB4600A75T),
    N("zpPRODUCT_QB4600A200T", ZP_PRODUCT_QB4600A200T),
    N("zpPRODUCT_QB4700", ZP_PRODUCT_QB4700),
    N("zpPRODUCT_TRXBARE", ZP_PRODUCT_TRXBARE),
    N("zpPRODUCT_QB5100KU060", ZP_PRODUCT_QB5100KU060),
    N("zpPRODUCT_QB5100KU085", ZP_PRODUCT_QB5100KU085),
    N("zpPRODUCT_QB5100KU115", ZP_PRODUCT_QB5100KU115),
    N("zpPRODUCT_QB5100SECONDARY", ZP_PRODUCT_QB5100SECONDARY),
    N("zpPRODUCT_QB4500MTA75", ZP_PRODUCT_QB4500MTA75),
    N("zpPRODUCT_QB4500MTA200", ZP_PRODUCT_QB4500MTA200),
    N("zpPRODUCT_QB1700", ZP_PRODUCT_QB1700),
    N("zpPRODUCT_QB5200AU25P", ZP_PRODUCT_QB5200AU25P),
    N("zpPRODUCT_QB5300AU25P", ZP_PRODUCT_QB5300AU25P),
    N("zpPRODUCT_TRX6100", ZP_PRODUCT_TRX6100),
    N("zpPRODUCT_QB5400KU11P", ZP_PRODUCT_QB5400KU11P),
    N("zpPRODUCT_QB5500AU15P", ZP_PRODUCT_QB5500AU15P),
    N("zpPRODUCT_OEM_START", ZP_PRODUCT_OEM_START),
    N("zpDEVICEBOM_QB4100_A01", 0),
    N("zpDEVICEBOM_QB4100_F01", 1),
    N("zpDEVICEBOM_QB4300_A01", 0),
    N("zpDEVICEBOM_QB4300_E01", 1),
    N("zpDEVICEBOM_QB4300_F01_ZAA", 2),
    N("zpDEVICEBOM_QB5200_B01", 0),
    N("zpDEVICEBOM_QB5200_C01", 1),
    N("zpDEVICEBOM_QB1700_A01", 0),
    N("zpDEVICEBOM_QB1700_B01", 1),
    C(ZP_FPGACONFIGURATIONMETHOD_NVRAM),
    C(ZP_FPGACONFIGURATIONMETHOD_JTAG),
    C(zpFPGACONFIGURATIONMETHOD_NVRAM),
    C(zpFPGACONFIGURATIONMETHOD_JTAG),
    C(zpFPGAVENDOR_UNKNOWN),
    C(zpFPGAVENDOR_XILINX),
    C(zpFPGAVENDOR_INTEL),
    C(zpFPGARESETPROFILE_MAGIC),
    C(PLL22150_PROGRAM_LENGTH),
    N("PLL22150_ClkSrc_Ref", 0),
    N("PLL22150_ClkSrc_Div1ByN", 1),
    N("PLL22150_ClkSrc_Div1By2", 2),
    N("PLL22150_ClkSrc_Div1By3", 3),
    N("PLL22150_ClkSrc_Div2ByN", 4),
    N("PLL22150_ClkSrc_Div2By2", 5),
    N("PLL22150_ClkSrc_Div2By4", 6),
    N("PLL22150_DivSrc_Ref", 0),
    N("PLL22150_DivSrc_VCO", 1),
    C(PLL22393_PROGRAM_LENGTH),
    N("PLL22393_ClkSrc_Ref", 0),
    N("PLL22393_ClkSrc_PLL0_0", 2),
    N("PLL22393_ClkSrc_PLL0_180", 3),
    N("PLL22393_ClkSrc_PLL1_0", 4),
    N("PLL22393_ClkSrc_PLL1_180", 5),
    N("PLL22393_ClkSrc_PLL2_0", 6),
    N("PLL22393_ClkSrc_PLL2_180", 7),
    N("Tavrel_brdUnknown", zpCTavrel::brdUnknown),
    N("Tavrel_brdQB1100v1", zpCTavrel::brdQB1100v1),
    N("Tavrel_brdQB1100v2", zpCTavrel::brdQB1100v2),
    N("Tavrel_brdQB1200", zpCTavrel::brdQB1200),
    N("Tavrel_brdQB1300", zpCTavrel::brdQB1300),
    N("Tavrel_brdQB1100CL", zpCTavrel::brdQB1100CL),
    N("Tavrel_brdQB1400", zpCTavrel::brdQB1400),
    N("Tavrel_brdQB1500", zpCTavrel::brdQB1500),
    N("Tavrel_brdQB1600", zpCTavrel::brdQB1600),
    N("Tavrel_brdQB1100RB", zpCTavrel::brdQB1100RB),
    N("Tavrel_brdQB2100", zpCTavrel::brdQB2100),
    N("Tavrel_brdQB3100LX45", zpCTavrel::brdQB3100LX45),
    N("Tavrel_brdQB3200", zpCTavrel::brdQB3200),
    N("Tavrel_brdQB3300LX45", zpCTavrel::brdQB3300LX45),
    N("Tavrel_brdQB3300LX150", zpCTavrel::brdQB3300LX150),
    N("Tavrel_brdQB3100LX150", zpCTavrel::brdQB3100LX150),
    N("Tavrel_brdQB3400LX9", zpCTavrel::brdQB3400LX9),
    N("Tavrel_brdQB3400LX16", zpCTavrel::brdQB3400LX16),
    N("Tavrel_brdQB3400LX25", zpCTavrel::brdQB3400LX25),
    N("Tavrel_brdQB2100LX110", zpCTavrel::brdQB2100LX110),
    N("Tavrel_brdQM4100", zpCTavrel::brdQM4100),
    N("Tavrel_brdQB3500LX45", zpCTavrel::brdQB3500LX45),
    N("Tavrel_brdQB3500LX150", zpCTavrel::brdQB3500LX150),
    N("Tavrel_brdQB3100v2LX45", zpCTavrel::brdQB3100v2LX45),
    N("Tavrel_brdQB3100v2LX150", zpCTavrel::brdQB3100v2LX150),
    N("Tavrel_brdQB3600LX9", zpCTavrel::brdQB3600LX9),
    N("Tavrel_brdQB3500MTLX45T", zpCTavrel::brdQB3500MTLX45T),
    N("Tavrel_brdQB3700LX130T", zpCTavrel::brdQB3700LX130T),
    N("Tavrel_brdQB4100K70T", zpCTavrel::brdQB4100K70T),
    N("Tavrel_brdQB4100K160T", zpCTavrel::brdQB4100K160T),
    N("Tavrel_brdQB4100K410T", zpCTavrel::brdQB4100K410T),
    N("Tavrel_brdQB3500MTLX150T", zpCTavrel::brdQB3500MTLX150T),
    N("Tavrel_brdQM5100A2", zpCTavrel::brdQM5100A2),
    N("Tavrel_brdQM5100A7", zpCTavrel::brdQM5100A7),
    N("Tavrel_brdQB4200A15", zpCTavrel::brdQB4200A15),
    N("Tavrel_brdQB4200A35", zpCTavrel::brdQB4200A35),
    N("Tavrel_brdQB4300K160T", zpCTavrel::brdQB4300K160T),
    N("Tavrel_brdQB4300K410T", zpCTavrel::brdQB4300K410T),
    N("Tavrel_brdQM5200A4", zpCTavrel::brdQM5200A4),
    N("Tavrel_brdQM5200A7", zpCTavrel::brdQM5200A7),
    N("Tavrel_brdQM5300A5", zpCTavrel::brdQM5300A5),
    N("Tavrel_brdQB4400A50", zpCTavrel::brdQB4400A50),
    N("Tavrel_brdQB4400A200", zpCTavrel::brdQB4400A200),
    N("Tavrel_brdQB4500A75", zpCTavrel::brdQB4500A75),
    N("Tavrel_brdQB4500A200", zpCTavrel::brdQB4500A200),
    N("Tavrel_brdQB4600A75T", zpCTavrel::brdQB4600A75T),
    N("Tavrel_brdQB4600A200T", zpCTavrel::brdQB4600A200T),
    N("Tavrel_brdQB4700", zpCTavrel::brdQB4700),
    N("Tavrel_brdTRXBARE", zpCTavrel::brdTRXBARE),
    N("Tavrel_brdQB5100KU060", zpCTavrel::brdQB5100KU060),
    N("Tavrel_brdQB5100KU085", zpCTavrel::brdQB5100KU085),
    N("Tavrel_brdQB5100KU115", zpCTavrel::brdQB5100KU115),
    N("Tavrel_brdQB5100SECONDARY", zpCTavrel::brdQB5100SECONDARY),
    N("Tavrel_brdQB4500MTA75", zpCTavrel::brdQB4500MTA75),
    N("Tavrel_brdQB4500MTA200", zpCTavrel::brdQB4500MTA200),
    N("Tavrel_brdQB1700", zpCTavrel::brdQB1700),
    N("Tavrel_brdQB5200AU25P", zpCTavrel::brdQB5200AU25P),
    N("Tavrel_brdQB5300AU25P", zpCTavrel::brdQB5300AU25P),
    N("Tavrel_brdTRX6100", zpCTavrel::brdTRX6100),
    N("Tavrel_brdQB5400KU11P", zpCTavrel::brdQB5400KU11P),
    N("Tavrel_brdQB5500AU15P", zpCTavrel::brdQB5500AU15P),
    N("Tavrel_NoError", zpCTavrel::NoError),
    N("Tavrel_Failed", zpCTavrel::Failed),
    N("Tavrel_Timeout", zpCTavrel::Timeout),
    N("Tavrel_DoneNotHigh", zpCTavrel::DoneNotHigh),
    N("Tavrel_TransferError", zpCTavrel::TransferError),
    N("Tavrel_CommunicationError", zpCTavrel::CommunicationError),
    N("Tavrel_InvalidBitstream", zpCTavrel::InvalidBitstream),
    N("Tavrel_FileError", zpCTavrel::FileError),
    N("Tavrel_DeviceNotOpen", zpCTavrel::DeviceNotOpen),
    N("Tavrel_InvalidEndpoint", zpCTavrel::InvalidEndpoint),
    N("Tavrel_InvalidBlockSize", zpCTavrel::InvalidBlockSize),
    N("Tavrel_I2CRestrictedAddress", zpCTavrel::I2CRestrictedAddress),
    N("Tavrel_I2CBitError", zpCTavrel::I2CBitError),
    N("Tavrel_I2CNack", zpCTavrel::I2CNack),
    N("Tavrel_I2CUnknownStatus", zpCTavrel::I2CUnknownStatus),
    N("Tavrel_UnsupportedFeature", zpCTavrel::UnsupportedFeature),
    N("Tavrel_FIFOUnderflow", zpCTavrel::FIFOUnderflow),
    N("Tavrel_FIFOOverflow", zpCTavrel::FIFOOverflow),
    N("Tavrel_DataAlignmentError", zpCTavrel::DataAlignmentError),
    N("Tavrel_InvalidResetProfile", zpCTavrel::InvalidResetProfile),
    N("Tavrel_InvalidParameter", zpCTavrel::InvalidParameter),
};

#undef C
#undef N

} // namespace

const Operation kGetAPIVersionMajor{
    "zpCTavrel::zpCTavrel_GetAPIVersionMajor", "Tavrel_GetAPIVersionMajor", {}, 0, 0,
    [](Args& a) { a.PushNumber(kApiMajor); }};
const Operation kGetAPIVersionMinor{
    "zpCTavrel::zpCTavrel_GetAPIVersionMinor", "Tavrel_GetAPIVersionMinor", {}, 0, 0,
    [](Args& a) { a.PushNumber(kApiMinor); }};
const Operation kGetAPIVersionMicro{
    "zpCTavrel::zpCTavrel_GetAPIVersionMicro", "Tavrel_GetAPIVersionMicro", {}, 0, 0,
    [](Args& a) { a.PushNumber(kApiMicro); }};
const Operation kGetAPIVersionString{
    "zpCTavrel::zpCTavrel_GetAPIVersionString", "Tavrel_GetAPIVersionString", {}, 0, 0,
    [](Args& a) { a.PushText("5.3.6"); }};
const Operation kCheckAPIVersion{"zpCTavrel::zpCTavrel_CheckAPIVersion",
                                 "Tavrel_CheckAPIVersion",
                                 {{Kind::Number, "int"}, {Kind::Number, "int"}, {Kind::Number, "int"}},
                                 3,
                                 3,
                                 [](Args& a)
                                 {
                                     const int32_t major = a.Int32(1);
                                     const int32_t minor = a.Int32(2);
                                     const int32_t micro = a.Int32(3);
                                     a.PushBoolean(
                                         major < kApiMajor || (major == kApiMajor && minor < kApiMinor) ||
                                         (major == kApiMajor && minor == kApiMinor && micro <= kApiMicro));
                                 }};
const Operation kGetErrorString{
    "zpCTavrel::GetErrorString", "Tavrel_GetErrorString", {{Kind::Number, "int"}}, 1, 1, [](Args& a) {
        a.PushText(zpCTavrel::GetErrorString(a.Int32(1)));
    }};
const Operation kFindUSBDeviceModel{
    "zpCTavrel::FindUSBDeviceModel",
    "Tavrel_FindUSBDeviceModel",
    {{Kind::Unsigned, "UINT32"}, {Kind::Unsigned, "UINT32"}},
    2,
    2,
    [](Args& a) { a.PushNumber(zpCTavrel::FindUSBDeviceModel(a.UInt32(1), a.UInt32(2))); }};
const Operation kGetBoardModelString{"zpCTavrel::GetBoardModelString",
                                     "Tavrel_GetBoardModelString",
                                     {{Kind::Number, "zpCTavrel::BoardModel"}},
                                     1,
                                     1,
                                     [](Args& a) { a.PushText(zpCTavrel::GetBoardModelString(a.Int32(1))); }};

namespace
{

TypeModule kTypes{"Zephlon",
                  {&kPLL22150ProgramInfoType, &kPLL22393ProgramInfoType, &kCharPointerType, &kBufferType,
                   &kTavrelType, &kPLL22150Type, &kPLL22393Type, &kDeviceInfoType, &kDeviceMatchInfoType,
                   &kDeviceSensorType, &kFPGAResetProfileType, &kFlashLayoutType, &kRegisterEntryType,
                   &kTriggerEntryType, &kStringType, &kBytePointerType, &kWordPointerType},
                  {}};

const ModuleDef& Module()
{
    static const ModuleDef module{
        &kTypes,
        {"Zephlon",
         kConstants,
         {Fn("Sleep", kSleep), Fn("Tavrel_GetAPIVersionMajor", kGetAPIVersionMajor),
          Fn("Tavrel_GetAPIVersionMinor", kGetAPIVersionMinor),
          Fn("Tavrel_GetAPIVersionMicro", kGetAPIVersionMicro),
          Fn("Tavrel_GetAPIVersionString", kGetAPIVersionString),
          Fn("Tavrel_CheckAPIVersion", kCheckAPIVersion), Fn("Tavrel_GetErrorString", kGetErrorString),
          Fn("Tavrel_FindUSBDeviceModel", kFindUSBDeviceModel),
          Fn("Tavrel_GetBoardModelString", kGetBoardModelString)},
         {},
         {&kBufferClass}},
        kPrelude};
    return module;
}

} // namespace

} // namespace zpZephlon

int luaopen_Zephlon(lua_State* L)
{
    return zpLua::OpenModule(L, zpZephlon::Module());
}
