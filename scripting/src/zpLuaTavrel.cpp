// The device class `Tavrel` of the device module: each method forwards to one operation of the
// device object. Pipe methods hand the buffer's own storage to the device, without a copy.

#include "zpLuaZephlon.h"

#include "zpBuffer.h"
#include "zpCPLL22150.h"
#include "zpCPLL22393.h"
#include "zpCTavrel.h"

#include <limits>

namespace zpZephlon
{

using namespace zpLua;

namespace
{

// The qualified and the script-level name of a method.
#define TAVREL_NAMES(method) "zpCTavrel::" #method, "Tavrel_" #method

// Each Param pairs a kind of value with its C++ type text and, for objects, the declaration of the
// bound type. An Operation lists them in argument order, the device first.
const Param kSelf{Kind::Self, "zpCTavrel *", &kTavrelType};
// Names the same bound type as kSelf and differs only in the type text.
const Param kConstSelf{Kind::Self, "zpCTavrel const *", &kTavrelType};
// Arguments declared with this are read by Int32 in the bodies below, those declared kUnsignedInt
// or kWord by UInt32. Changing a parameter means changing its reader too.
const Param kInt{Kind::Number, "int"};
const Param kUnsignedInt{Kind::Unsigned, "unsigned int"};
const Param kWord{Kind::Unsigned, "UINT32"};
// Read with Unsigned as a 64-bit value rather than with UInt32, so the pipe helpers see an
// oversized length before it is narrowed.
const Param kLength{Kind::Unsigned, "size_t"};
// The pipe helpers dereference the buffer without a null test of their own and so depend on
// Kind::Reference here.
const Param kReadBuffer{Kind::Reference, "zpBuffer &", &kBufferType};
const Param kWriteBuffer{Kind::Reference, "zpBuffer const &", &kBufferType};
// A Fill parameter is an object the call writes its answer into, a Source parameter one it reads
// from. Both name the same bound type, so one script object can be filled and then handed back.
const Param k150Fill{Kind::Reference, "zpCPLL22150 &", &kPLL22150Type};
const Param k150Source{Kind::Reference, "zpCPLL22150 const &", &kPLL22150Type};
const Param k393Fill{Kind::Reference, "zpCPLL22393 &", &kPLL22393Type};
const Param k393Source{Kind::Reference, "zpCPLL22393 const &", &kPLL22393Type};

// The device is argument 1 of every operation below except the constructor, so the arguments of
// the C++ method start at index 2.
zpCTavrel* Device(const Args& a)
{
    return a.Get<zpCTavrel>(1);
}

// Pipe transfers. The lengths the binding refuses itself (a buffer too short, a length beyond the
// device's 32-bit count) answer InvalidParameter without a device call and leave the device's last
// error as it was.
template <class Read> void ReadIntoBuffer(Args& a, int lengthArg, Read read)
{
    // The buffer has to follow the length directly: arguments 3 and 4 in the plain pipe calls, 4
    // and 5 in the block ones.
    const uint64_t length = a.Unsigned(lengthArg);
    zpBuffer& buffer = *a.Get<zpBuffer>(lengthArg + 1);
    // The range test comes first, so EnsureBufferSize is not asked for a length the device could
    // not take. 2147483647 passes it, 2147483648 does not.
    if (length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ||
        !EnsureBufferSize(buffer, length))
    {
        a.PushNumber(zpCTavrel::InvalidParameter);
        return;
    }
    // The address is taken after EnsureBufferSize has finished with the buffer, and the range test
    // above makes the narrowing exact.
    a.PushNumber(read(static_cast<int32_t>(length), buffer.GetData()));
}

// Counterpart of ReadIntoBuffer for data going to the device. The buffer is const here: it is
// measured, not resized.
template <class Write> void WriteFromBuffer(Args& a, int lengthArg, Write write)
{
    const uint64_t length = a.Unsigned(lengthArg);
    const zpBuffer& buffer = *a.Get<zpBuffer>(lengthArg + 1);
    // For a buffer of 1024 bytes a length of 4096 is refused, while 512 goes on and covers the
    // first 512 bytes. A length of 0 passes both tests and still reaches the device.
    if (length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) || buffer.GetSize() < length)
    {
        a.PushNumber(zpCTavrel::InvalidParameter);
        return;
    }
    // The script receives one number either way, the device's own answer here or InvalidParameter
    // above.
    a.PushNumber(write(static_cast<int32_t>(length), buffer.GetData()));
}

// --- Errors and information -----------------------------------------------------------------------

const Operation kNew{
    TAVREL_NAMES(zpCTavrel), {}, 0, 0, [](Args& a) { a.PushObject(new zpCTavrel(), kTavrelType, true); }};
// The two counts after the parameter list equal its length, the device included. List, counts and
// the indexes used in the body have to change together.
const Operation kGetLastErrorMessage{TAVREL_NAMES(GetLastErrorMessage), {kConstSelf}, 1, 1, [](Args& a) {
                                         a.PushCText(Device(a)->GetLastErrorMessage());
                                     }};
// The info argument is a Kind::Pointer and is handed on as it is, not dereferenced as the clock
// chip and buffer arguments are. The device fills the script's own object, and the pushed number
// is the call's result.
const Operation kGetDeviceInfo{TAVREL_NAMES(GetDeviceInfo),
                               {kSelf, {Kind::Pointer, "zpTDeviceInfo *", &kDeviceInfoType}},
                               2,
                               2,
                               [](Args& a)
                               { a.PushNumber(Device(a)->GetDeviceInfo(a.Get<zpTDeviceInfo>(2))); }};
const Operation kGetBoardModel{
    TAVREL_NAMES(GetBoardModel), {kSelf}, 1, 1, [](Args& a) { a.PushNumber(Device(a)->GetBoardModel()); }};

// --- Clock chips ----------------------------------------------------------------------------------

const Operation kGetEepromPLL22150Configuration{
    TAVREL_NAMES(GetEepromPLL22150Configuration), {kSelf, k150Fill}, 2, 2, [](Args& a) {
        // The chip object is passed by reference, so the script finds the settings in the object
        // it supplied and receives only the result code as a return value.
        a.PushNumber(Device(a)->GetEepromPLL22150Configuration(*a.Get<zpCPLL22150>(2)));
    }};
// The two chip types are unrelated template arguments to Get, so the Param and the type in the
// body have to name the same chip.
const Operation kGetEepromPLL22393Configuration{
    TAVREL_NAMES(GetEepromPLL22393Configuration), {kSelf, k393Fill}, 2, 2, [](Args& a) {
        a.PushNumber(Device(a)->GetEepromPLL22393Configuration(*a.Get<zpCPLL22393>(2)));
    }};
const Operation kGetPLL22150Configuration{
    TAVREL_NAMES(GetPLL22150Configuration), {kSelf, k150Fill}, 2, 2, [](Args& a) {
        a.PushNumber(Device(a)->GetPLL22150Configuration(*a.Get<zpCPLL22150>(2)));
    }};
const Operation kGetPLL22393Configuration{
    TAVREL_NAMES(GetPLL22393Configuration), {kSelf, k393Fill}, 2, 2, [](Args& a) {
        a.PushNumber(Device(a)->GetPLL22393Configuration(*a.Get<zpCPLL22393>(2)));
    }};
// Takes no chip object: the device is the sole argument.
const Operation kLoadDefaultPLLConfiguration{
    TAVREL_NAMES(LoadDefaultPLLConfiguration), {kSelf}, 1, 1, [](Args& a) {
        a.PushNumber(Device(a)->LoadDefaultPLLConfiguration());
    }};
// The direction is reversed from here on: the script prepares the chip object and the device reads
// it.
const Operation kSetPLL22150Configuration{
    TAVREL_NAMES(SetPLL22150Configuration), {kSelf, k150Source}, 2, 2, [](Args& a) {
        a.PushNumber(Device(a)->SetPLL22150Configuration(*a.Get<zpCPLL22150>(2)));
    }};
const Operation kSetPLL22393Configuration{
    TAVREL_NAMES(SetPLL22393Configuration), {kSelf, k393Source}, 2, 2, [](Args& a) {
        a.PushNumber(Device(a)->SetPLL22393Configuration(*a.Get<zpCPLL22393>(2)));
    }};
const Operation kSetEepromPLL22150Configuration{
    TAVREL_NAMES(SetEepromPLL22150Configuration), {kSelf, k150Source}, 2, 2, [](Args& a) {
        a.PushNumber(Device(a)->SetEepromPLL22150Configuration(*a.Get<zpCPLL22150>(2)));
    }};
const Operation kSetEepromPLL22393Configuration{
    TAVREL_NAMES(SetEepromPLL22393Configuration), {kSelf, k393Source}, 2, 2, [](Args& a) {
        a.PushNumber(Device(a)->SetEepromPLL22393Configuration(*a.Get<zpCPLL22393>(2)));
    }};

// --- Triggers -------------------------------------------------------------------------------------

const Operation kActivateTriggerIn{TAVREL_NAMES(ActivateTriggerIn), {kSelf, kInt, kInt}, 3, 3, [](Args& a) {
                                       a.PushNumber(Device(a)->ActivateTriggerIn(a.Int32(2), a.Int32(3)));
                                   }};
// The one operation here that answers with a Lua boolean, so a script can test it directly. As a
// number, even 0 would count as true in Lua.
const Operation kIsTriggered{TAVREL_NAMES(IsTriggered), {kSelf, kInt, kWord}, 3, 3, [](Args& a) {
                                 a.PushBoolean(Device(a)->IsTriggered(a.Int32(2), a.UInt32(3)));
                             }};
// Declared with kConstSelf, so its signature text shows a const device, while Device still fetches
// the same pointer.
const Operation kGetTriggerOutVector{
    TAVREL_NAMES(GetTriggerOutVector), {kConstSelf, kInt}, 2, 2, [](Args& a) {
        a.PushNumber(Device(a)->GetTriggerOutVector(a.Int32(2)));
    }};
const Operation kUpdateTriggerOuts{TAVREL_NAMES(UpdateTriggerOuts), {kSelf}, 1, 1, [](Args& a) {
                                       a.PushNumber(Device(a)->UpdateTriggerOuts());
                                   }};

// --- Wires ----------------------------------------------------------------------------------------

const Operation kSetWireInValueMasked{
    TAVREL_NAMES(SetWireInValue), {kSelf, kInt, kUnsignedInt, kUnsignedInt}, 4, 4, [](Args& a) {
        // Argument 4 exists only in this form. The shorter operation below calls the C++ method
        // without it.
        a.PushNumber(Device(a)->SetWireInValue(a.Int32(2), a.UInt32(3), a.UInt32(4)));
    }};
const Operation kSetWireInValueWhole{
    TAVREL_NAMES(SetWireInValue), {kSelf, kInt, kUnsignedInt}, 3, 3, [](Args& a) {
        a.PushNumber(Device(a)->SetWireInValue(a.Int32(2), a.UInt32(3)));
    }};
// Only this overload is entered in the class table, as both operations share one script name.
// Their counts, 4 and 3 with the device, cannot both fit a call: device:SetWireInValue(0, 255) has
// three arguments and takes the second. The signature texts stand in the same order as the
// operations and leave the device out.
const Overload kSetWireInValue{"Tavrel_SetWireInValue",
                               {&kSetWireInValueMasked, &kSetWireInValueWhole},
                               {"zpCTavrel::SetWireInValue(int,unsigned int,unsigned int)",
                                "zpCTavrel::SetWireInValue(int,unsigned int)"}};
const Operation kUpdateWireIns{
    TAVREL_NAMES(UpdateWireIns), {kSelf}, 1, 1, [](Args& a) { a.PushNumber(Device(a)->UpdateWireIns()); }};
// The value of the C++ call is the whole answer; unlike ReadRegister, no separate code is pushed
// beside it.
const Operation kGetWireOutValue{TAVREL_NAMES(GetWireOutValue), {kSelf, kInt}, 2, 2, [](Args& a) {
                                     a.PushNumber(Device(a)->GetWireOutValue(a.Int32(2)));
                                 }};
const Operation kUpdateWireOuts{
    TAVREL_NAMES(UpdateWireOuts), {kSelf}, 1, 1, [](Args& a) { a.PushNumber(Device(a)->UpdateWireOuts()); }};

// --- Registers ------------------------------------------------------------------------------------

const Operation kReadRegister{TAVREL_NAMES(ReadRegister),
                              {kSelf, kWord},
                              2,
                              2,
                              [](Args& a)
                              {
                                  // Set before the call: a failed read hands the script 0, never stale
                                  // memory.
                                  uint32_t value = 0;
                                  const int32_t code = Device(a)->ReadRegister(a.UInt32(2), &value);
                                  // The order of the pushes is the order of the results in the
                                  // script: local code, value = device:ReadRegister(address).
                                  a.PushNumber(code);
                                  // Pushed even when the read failed, so the script gets two
                                  // results in every case and should look at the code first.
                                  a.PushNumber(value);
                              }};
// Arguments 2 and 3 go to the device in the order the script gives them, and the single result is
// the code.
const Operation kWriteRegister{TAVREL_NAMES(WriteRegister), {kSelf, kWord, kWord}, 3, 3, [](Args& a) {
                                   a.PushNumber(Device(a)->WriteRegister(a.UInt32(2), a.UInt32(3)));
                               }};

// --- Device object --------------------------------------------------------------------------------

const Operation kClose{TAVREL_NAMES(Close), {kSelf}, 1, 1, [](Args& a) { Device(a)->Close(); }};

// --- Pipes ----------------------------------------------------------------------------------------

const Operation kReadFromPipeOut{TAVREL_NAMES(ReadFromPipeOut),
                                 {kSelf, kInt, kLength, kReadBuffer},
                                 4,
                                 4,
                                 [](Args& a)
                                 {
                                     // The length is argument 3 and the buffer therefore 4. The
                                     // lambda may capture by reference because the helper calls it
                                     // before returning, and it is not called at all when the
                                     // helper refuses the length.
                                     ReadIntoBuffer(
                                         a, 3,
                                         [&](int32_t length, uint8_t* data)
                                         { return Device(a)->ReadFromPipeOut(a.Int32(2), length, data); });
                                 }};
// Mirrors ReadFromPipeOut, with a const buffer: here the script's data must already be in it, at
// least as many bytes as the length says.
const Operation kWriteToPipeIn{TAVREL_NAMES(WriteToPipeIn),
                               {kSelf, kInt, kLength, kWriteBuffer},
                               4,
                               4,
                               [](Args& a)
                               {
                                   WriteFromBuffer(
                                       a, 3,
                                       [&](int32_t length, const uint8_t* data)
                                       { return Device(a)->WriteToPipeIn(a.Int32(2), length, data); });
                               }};
// The second int moves the length to argument 4 and the buffer to 5, which is why the helper is
// told where the length stands.
const Operation kReadFromBlockPipeOut{
    TAVREL_NAMES(ReadFromBlockPipeOut),
    {kSelf, kInt, kInt, kLength, kReadBuffer},
    5,
    5,
    [](Args& a)
    {
        // The helper checks length and buffer only. Arguments 2 and 3 go to the device unchecked
        // by it, and the device's answer tells whether they were accepted.
        ReadIntoBuffer(a, 4,
                       [&](int32_t length, uint8_t* data)
                       { return Device(a)->ReadFromBlockPipeOut(a.Int32(2), a.Int32(3), length, data); });
    }};
const Operation kWriteToBlockPipeIn{
    TAVREL_NAMES(WriteToBlockPipeIn),
    {kSelf, kInt, kInt, kLength, kWriteBuffer},
    5,
    5,
    [](Args& a)
    {
        // Argument 4 is the length, so the helper takes the buffer from 5, as in the block read
        // above.
        WriteFromBuffer(a, 4,
                        [&](int32_t length, const uint8_t* data)
                        { return Device(a)->WriteToBlockPipeIn(a.Int32(2), a.Int32(3), length, data); });
    }};

#undef TAVREL_NAMES

// Builds the script name and the value from one identifier, so the two cannot drift apart. A name
// that zpCTavrel does not have fails to compile.
#define K(name) IntConst(#name, zpCTavrel::name)

// Board models, then error codes; the module table repeats each as `Tavrel_<name>`.
const std::vector<Constant> kConstants{
    K(brdUnknown),
    K(brdQB1100v1),
    K(brdQB1100v2),
    K(brdQB1200),
    K(brdQB1300),
    K(brdQB1100CL),
    K(brdQB1400),
    K(brdQB1500),
    K(brdQB1600),
    K(brdQB1100RB),
    K(brdQB2100),
    K(brdQB3100LX45),
    K(brdQB3200),
    K(brdQB3300LX45),
    K(brdQB3300LX150),
    K(brdQB3100LX150),
    K(brdQB3400LX9),
    K(brdQB3400LX16),
    K(brdQB3400LX25),
    K(brdQB2100LX110),
    K(brdQM4100),
    K(brdQB3500LX45),
    K(brdQB3500LX150),
    K(brdQB3100v2LX45),
    K(brdQB3100v2LX150),
    K(brdQB3600LX9),
    K(brdQB3500MTLX45T),
    K(brdQB3700LX130T),
    K(brdQB4100K70T),
    K(brdQB4100K160T),
    K(brdQB4100K410T),
    K(brdQB3500MTLX150T),
    K(brdQM5100A2),
    K(brdQM5100A7),
    K(brdQB4200A15),
    K(brdQB4200A35),
    K(brdQB4300K160T),
    K(brdQB4300K410T),
    K(brdQM5200A4),
    K(brdQM5200A7),
    K(brdQM5300A5),
    K(brdQB4400A50),
    K(brdQB4400A200),
    K(brdQB4500A75),
    K(brdQB4500A200),
    K(brdQB4600A75T),
    K(brdQB4600A200T),
    K(brdQB4700),
    K(brdTRXBARE),
    K(brdQB5100KU060),
    K(brdQB5100KU085),
    K(brdQB5100KU115),
    K(brdQB5100SECONDARY),
    K(brdQB4500MTA75),
    K(brdQB4500MTA200),
    K(brdQB1700),
    K(brdQB5200AU25P),
    K(brdQB5300AU25P),
    K(brdTRX6100),
    K(brdQB5400KU11P),
    K(brdQB5500AU15P),
    K(NoError),
    K(Failed),
    K(Timeout),
    K(DoneNotHigh),
    K(TransferError),
    K(CommunicationError),
    K(InvalidBitstream),
    K(FileError),
    K(DeviceNotOpen),
    K(InvalidEndpoint),
    K(InvalidBlockSize),
    K(I2CRestrictedAddress),
    K(I2CBitError),
    K(I2CNack),
    K(I2CUnknownStatus),
    K(UnsupportedFeature),
    K(FIFOUnderflow),
    K(FIFOOverflow),
    K(DataAlignmentError),
    K(InvalidResetProfile),
    K(InvalidParameter),
};

#undef K

} // namespace

// Ties the operations to the script class. PushObjectRaw looks up the metatable under the class
// name given here, so the name has to match the one used when the class table is built. The
// deleter undoes the new in kNew, which pushes its device as owned. A new method needs both an
// Operation above and an Fn entry here, whose name drops the "Tavrel_" prefix. Objects of one file
// are initialised from top to bottom, so the operations and kConstants have to stay above this
// table.
const ClassDef kTavrelClass{
    "Tavrel",
    &kTavrelType,
    Fn("Tavrel", kNew),
    [](void* device) { delete static_cast<zpCTavrel*>(device); },
    {Fn("GetLastErrorMessage", kGetLastErrorMessage),
     Fn("GetDeviceInfo", kGetDeviceInfo),
     Fn("GetBoardModel", kGetBoardModel),
     Fn("GetEepromPLL22150Configuration", kGetEepromPLL22150Configuration),
     Fn("GetEepromPLL22393Configuration", kGetEepromPLL22393Configuration),
     Fn("GetPLL22150Configuration", kGetPLL22150Configuration),
     Fn("GetPLL22393Configuration", kGetPLL22393Configuration),
     Fn("LoadDefaultPLLConfiguration", kLoadDefaultPLLConfiguration),
     Fn("SetPLL22150Configuration", kSetPLL22150Configuration),
     Fn("SetPLL22393Configuration", kSetPLL22393Configuration),
     Fn("SetEepromPLL22150Configuration", kSetEepromPLL22150Configuration),
     Fn("SetEepromPLL22393Configuration", kSetEepromPLL22393Configuration),
     Fn("ActivateTriggerIn", kActivateTriggerIn),
     Fn("IsTriggered", kIsTriggered),
     Fn("GetTriggerOutVector", kGetTriggerOutVector),
     Fn("UpdateTriggerOuts", kUpdateTriggerOuts),
     Fn("SetWireInValue", kSetWireInValue),
     Fn("UpdateWireIns", kUpdateWireIns),
     Fn("GetWireOutValue", kGetWireOutValue),
     Fn("UpdateWireOuts", kUpdateWireOuts),
     Fn("ReadRegister", kReadRegister),
     Fn("WriteRegister", kWriteRegister),
     Fn("Close", kClose),
     Fn("ReadFromPipeOut", kReadFromPipeOut),
     Fn("WriteToPipeIn", kWriteToPipeIn),
     Fn("ReadFromBlockPipeOut", kReadFromBlockPipeOut),
     Fn("WriteToBlockPipeIn", kWriteToBlockPipeIn)},
    {},
    {},
    {},
    {nullptr,
     kConstants,
     {Fn("GetAPIVersionMajor", kGetAPIVersionMajor), Fn("GetAPIVersionMinor", kGetAPIVersionMinor),
      Fn("GetAPIVersionMicro", kGetAPIVersionMicro), Fn("GetAPIVersionString", kGetAPIVersionString),
      Fn("CheckAPIVersion", kCheckAPIVersion), Fn("GetErrorString", kGetErrorString),
      Fn("FindUSBDeviceModel", kFindUSBDeviceModel), Fn("GetBoardModelString", kGetBoardModelString)}}};

} // namespace zpZephlon
