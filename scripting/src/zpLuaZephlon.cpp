/*
 * Defines what a Lua script sees when it opens the module "Zephlon": type declarations,
 * module-level functions and integer constants. luaopen_Zephlon is the way in; it passes the table
 * built by Module() to zpLua::OpenModule. Each Operation joins its names and argument list to a
 * lambda, which reads arguments from Args by index, counted from 1, and pushes its result there.
 * Module() gathers these operations, the constants from ModuleConstants() and the class
 * definitions into one description. That description is built once, at the first call, and every
 * later call gets the same object.
 */
#include "zpLuaZephlon.h"

#include "zpBuffer.h"
#include "zpCTavrel.h"
#include "zpTavrelTypes.h"

#include "platform/clock.h"
#include "platform/version.h"

#include <lua.hpp>

namespace zpZephlon
{

using namespace zpLua;

// The first string is the type's name in SWIG's mangled form, where _p_ means pointer and _a_11_
// means array of 11. The second holds the C++ spelling, with '|' between spellings that name the
// same type. Here a pointer to the struct and a pointer to its 11 raw bytes count as one type, so
// a value declared either way fits.
TypeDecl kPLL22150ProgramInfoType{"_p_a_11__unsigned_char", "zpTPLL22150ProgramInfo *|unsigned char (*)[11]"};
TypeDecl kPLL22393ProgramInfoType{"_p_a_40__unsigned_char", "unsigned char (*)[40]|zpTPLL22393ProgramInfo *"};
TypeDecl kCharPointerType{"_p_char", "char *"};
// The third argument ties the pointer type to its Lua class; declarations without one, such as
// char *, have no class attached. Only the address of the class is stored here, so it does not
// matter whether that class object has been initialised yet when this line runs.
TypeDecl kBufferType{"_p_zpBuffer", "zpBuffer *", &kBufferClass};
// The second string is visible to scripts: swig_type of a device object yields "zpCTavrel *", and
// a test compares against that exact text, space included.
TypeDecl kTavrelType{"_p_zpCTavrel", "zpCTavrel *", &kTavrelClass};
TypeDecl kPLL22150Type{"_p_zpCPLL22150", "zpCPLL22150 *", &kPLL22150Class};
TypeDecl kPLL22393Type{"_p_zpCPLL22393", "zpCPLL22393 *", &kPLL22393Class};
TypeDecl kDeviceInfoType{"_p_zpTDeviceInfo", "zpTDeviceInfo *", &kDeviceInfoClass};
TypeDecl kDeviceMatchInfoType{"_p_zpTDeviceMatchInfo", "zpTDeviceMatchInfo *", &kDeviceMatchInfoClass};
TypeDecl kDeviceSensorType{"_p_zpTDeviceSensor", "zpTDeviceSensor *", &kDeviceSensorClass};
TypeDecl kFPGAResetProfileType{"_p_zpTFPGAResetProfile", "zpTFPGAResetProfile *", &kFPGAResetProfileClass};
TypeDecl kFlashLayoutType{"_p_zpTFlashLayout", "zpTFlashLayout *", &kFlashLayoutClass};
TypeDecl kRegisterEntryType{"_p_zpTRegisterEntry", "zpTRegisterEntry *", &kRegisterEntryClass};
TypeDecl kTriggerEntryType{"_p_zpTTriggerEntry", "zpTTriggerEntry *", &kTriggerEntryClass};
TypeDecl kStringType{"_p_std__string", "std::string *", &kStringClass};
// UINT8 and unsigned char are the same type to the C++ compiler, so both spellings share one
// declaration, as UINT32 and unsigned int do below.
TypeDecl kBytePointerType{"_p_unsigned_char", "unsigned char *|UINT8 *"};
TypeDecl kWordPointerType{"_p_unsigned_int", "UINT32 *|unsigned int *"};

namespace
{

// These three feed both the getters and Tavrel_CheckAPIVersion, so the numbers a script reads and
// the numbers it is checked against cannot drift apart.
constexpr int32_t kApiMajor = zpPlatform::kProgramVersionMajor;
constexpr int32_t kApiMinor = zpPlatform::kProgramVersionMinor;
constexpr int32_t kApiMicro = zpPlatform::kProgramVersionPatch;

// The second string is the name under which Module() registers the operation, and the two keep in
// step throughout this table. The two numbers after the argument list equal its length in each
// operation of this file. The lambda pushes nothing, so this is the one operation here without a
// result. The argument is declared unsigned long but read as 32 bits.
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

// The # operator takes the argument as written, without expanding it, so the Lua name is the
// identifier itself even when that identifier is a macro; the cast then uses its value.
// C(ZP_INTERFACE_USB2) gives IntConst("ZP_INTERFACE_USB2", ...). The cast brings enumerators and
// plain integers to the one type IntConst is given.
#define C(name) IntConst(#name, static_cast<int64_t>(name))
// For entries whose Lua name is given apart from the C++ expression: zpPRODUCT_QB1200 takes its
// value from ZP_PRODUCT_QB1200, and the zpDEVICEBOM entries take theirs from literals.
#define N(text, value) IntConst(text, static_cast<int64_t>(value))

// Product codes appear twice, once with the prefix ZP_PRODUCT_ and once with zpPRODUCT_. Both rows
// read the same ZP_PRODUCT_ identifier, so the two spellings always agree, but a new product needs
// a row in each block. The zpDEVICEBOM values start again at 0 for each board: QB4300 has 0, 1 and
// 2, while QB5200 has 0 and 1. Such a number therefore means something only together with its
// board.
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
    C(PLL22393_PROGRAM_LENGTH),
};

#undef C
#undef N

} // namespace

// Needs no device object, like the other Tavrel_ functions here: each works from constants or from
// a static member of zpCTavrel, so a script can call it before it has created a device.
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
    "zpCTavrel::zpCTavrel_GetAPIVersionString", "Tavrel_GetAPIVersionString", {}, 0, 0, [](Args& a) {
        // Comes from a constant of its own rather than being put together from the three numbers
        // above, so a script that wants to compare versions should use the numbers or
        // Tavrel_CheckAPIVersion.
        a.PushText(zpPlatform::kProgramVersion);
    }};
// Answers whether this program is at least as new as the version the script asks for. All three
// parts are required, and the result is a boolean, so a script has to test it; an older program
// raises no error here.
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
                                     // Compares part by part: a later part counts only when the
                                     // earlier ones are equal, and an exact match passes because
                                     // the last test is <=. Were the program at 5.2.3, a request
                                     // for 5.1.9 would pass on the minor number although 9 is
                                     // above 3, 4.9.9 would pass on the major number, and 5.2.4
                                     // would fail on the micro number.
                                     a.PushBoolean(
                                         major < kApiMajor || (major == kApiMajor && minor < kApiMinor) ||
                                         (major == kApiMajor && minor == kApiMinor && micro <= kApiMicro));
                                 }};
const Operation kGetErrorString{
    "zpCTavrel::GetErrorString", "Tavrel_GetErrorString", {{Kind::Number, "int"}}, 1, 1, [](Args& a) {
        // The code goes through as a signed 32-bit number without a range check here, so what an
        // unknown code yields is decided by GetErrorString.
        a.PushText(zpCTavrel::GetErrorString(a.Int32(1)));
    }};
// The two numbers are passed on in the order the script gives them. The result is pushed as a
// plain number, which is also the form Tavrel_GetBoardModelString takes its argument in.
const Operation kFindUSBDeviceModel{
    "zpCTavrel::FindUSBDeviceModel",
    "Tavrel_FindUSBDeviceModel",
    {{Kind::Unsigned, "UINT32"}, {Kind::Unsigned, "UINT32"}},
    2,
    2,
    [](Args& a) { a.PushNumber(zpCTavrel::FindUSBDeviceModel(a.UInt32(1), a.UInt32(2))); }};
// The argument is declared with the enum's type name but read as an ordinary integer, so a script
// passes one of the product constants, or any other number; no check against the known products is
// made here.
const Operation kGetBoardModelString{"zpCTavrel::GetBoardModelString",
                                     "Tavrel_GetBoardModelString",
                                     {{Kind::Number, "zpCTavrel::BoardModel"}},
                                     1,
                                     1,
                                     [](Args& a) { a.PushText(zpCTavrel::GetBoardModelString(a.Int32(1))); }};

namespace
{

// Lists each type declared at the top, in the same order; a new TypeDecl has to be added here as
// well to become part of the module. There is one such table for the whole program and it is not
// const, so engines that open the module, even on different threads, are all handed the same
// object.
TypeModule kTypes{"Zephlon",
                  {&kPLL22150ProgramInfoType, &kPLL22393ProgramInfoType, &kCharPointerType, &kBufferType,
                   &kTavrelType, &kPLL22150Type, &kPLL22393Type, &kDeviceInfoType, &kDeviceMatchInfoType,
                   &kDeviceSensorType, &kFPGAResetProfileType, &kFlashLayoutType, &kRegisterEntryType,
                   &kTriggerEntryType, &kStringType, &kBytePointerType, &kWordPointerType},
                  {}};

// The module table repeats the constants of the device and clock-chip classes under the class
// name as a prefix.
std::vector<Constant> ModuleConstants()
{
    // Works on a copy, as the shared table is const and holds just the constants that belong to no
    // class.
    std::vector<Constant> constants = kConstants;
    // Other classes in the module get no prefixed copies from this loop; a class has to be named
    // here for that.
    for (const ClassDef* cls : {&kPLL22150Class, &kPLL22393Class, &kTavrelClass})
    {
        // A class named X would have its constant Y repeated as X_Y. The result is kept in a
        // variable because insert needs both iterators from the same vector; two separate calls
        // would give iterators into two different ones.
        const std::vector<Constant> prefixed =
            PrefixedConstants(std::string(cls->name) + "_", cls->statics.constants);
        // Appending keeps the module's own constants first, followed by those of each class in the
        // order of the loop.
        constants.insert(constants.end(), prefixed.begin(), prefixed.end());
    }
    return constants;
}

// Returns a reference to an object that lives until the program ends, so a caller may keep it.
const ModuleDef& Module()
{
    // Being local, the object is built at the first call instead of during program start.
    // ModuleConstants() reads class tables defined outside this file, and the order in which C++
    // initialises globals of different files is not fixed, so a global here might copy tables that
    // are still empty. The language also makes threads that arrive together wait for a single
    // construction. Inside, the type table comes first, then the module's name, constants,
    // functions and classes, then the prelude. Every class attached to a type declaration above is
    // in the class list too.
    static const ModuleDef module{
        &kTypes,
        {"Zephlon",
         ModuleConstants(),
         {Fn("Sleep", kSleep), Fn("Tavrel_GetAPIVersionMajor", kGetAPIVersionMajor),
          Fn("Tavrel_GetAPIVersionMinor", kGetAPIVersionMinor),
          Fn("Tavrel_GetAPIVersionMicro", kGetAPIVersionMicro),
          Fn("Tavrel_GetAPIVersionString", kGetAPIVersionString),
          Fn("Tavrel_CheckAPIVersion", kCheckAPIVersion), Fn("Tavrel_GetErrorString", kGetErrorString),
          Fn("Tavrel_FindUSBDeviceModel", kFindUSBDeviceModel),
          Fn("Tavrel_GetBoardModelString", kGetBoardModelString)},
         {},
         {&kStringClass, &kDeviceSensorClass, &kRegisterEntryClass, &kTriggerEntryClass,
          &kFPGAResetProfileClass, &kFlashLayoutClass, &kDeviceMatchInfoClass, &kDeviceInfoClass,
          &kBufferClass, &kPLL22150Class, &kPLL22393Class, &kTavrelClass}},
        kPrelude};
    return module;
}

} // namespace

} // namespace zpZephlon

// The name is fixed by Lua: require "Zephlon" looks for a function called luaopen_ plus the module
// name, so renaming one means renaming the other. It stands outside the namespaces to keep that
// plain name. As with any Lua C function, the returned number says how many values were left on
// the stack as results.
int luaopen_Zephlon(lua_State* L)
{
    return zpLua::OpenModule(L, zpZephlon::Module());
}
