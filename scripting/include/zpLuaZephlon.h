#pragma once
// The device module `Zephlon`: its bound types, module functions, integer constants and prelude.
// The classes over the device records, buffers, clock chips and the device object register into
// the same module table.
//
// The module takes no device lock: its methods call the device object (zpCTavrel) as they are
// called, and rely on their callers to hold the device for the whole call into a script. The
// windows hold its holder's lock (zpCTavrelMT) around every script they run, as the profile
// session does for its init and trigger scripts and the panels for their components' callbacks;
// a caller without that lock must keep every other user of the device away until the script
// returns.

#include "zpLuaBinding.h"

#include <cstdint>
#include <string>

struct lua_State;
class zpBuffer;

namespace zpZephlon
{

// The module's bound types, by the display texts scripts see.
extern zpLua::TypeDecl kPLL22150ProgramInfoType; // "zpTPLL22150ProgramInfo *|unsigned char (*)[11]"
extern zpLua::TypeDecl kPLL22393ProgramInfoType; // "unsigned char (*)[40]|zpTPLL22393ProgramInfo *"
extern zpLua::TypeDecl kCharPointerType;         // "char *"
extern zpLua::TypeDecl kBufferType;              // "zpBuffer *"
extern zpLua::TypeDecl kTavrelType;              // "zpCTavrel *"
extern zpLua::TypeDecl kPLL22150Type;            // "zpCPLL22150 *"
extern zpLua::TypeDecl kPLL22393Type;            // "zpCPLL22393 *"
extern zpLua::TypeDecl kDeviceInfoType;          // "zpTDeviceInfo *"
extern zpLua::TypeDecl kDeviceMatchInfoType;     // "zpTDeviceMatchInfo *"
extern zpLua::TypeDecl kDeviceSensorType;        // "zpTDeviceSensor *"
extern zpLua::TypeDecl kFPGAResetProfileType;    // "zpTFPGAResetProfile *"
extern zpLua::TypeDecl kFlashLayoutType;         // "zpTFlashLayout *"
extern zpLua::TypeDecl kRegisterEntryType;       // "zpTRegisterEntry *"
extern zpLua::TypeDecl kTriggerEntryType;        // "zpTTriggerEntry *"
extern zpLua::TypeDecl kStringType;              // "std::string *"
extern zpLua::TypeDecl kBytePointerType;         // "unsigned char *|UINT8 *"
extern zpLua::TypeDecl kWordPointerType;         // "UINT32 *|unsigned int *"

// The module's classes, in the order the module table registers them.
extern const zpLua::ClassDef kStringClass;
extern const zpLua::ClassDef kDeviceSensorClass;
extern const zpLua::ClassDef kRegisterEntryClass;
extern const zpLua::ClassDef kTriggerEntryClass;
extern const zpLua::ClassDef kFPGAResetProfileClass;
extern const zpLua::ClassDef kFlashLayoutClass;
extern const zpLua::ClassDef kDeviceMatchInfoClass;
extern const zpLua::ClassDef kDeviceInfoClass;
extern const zpLua::ClassDef kBufferClass;
extern const zpLua::ClassDef kPLL22150Class;
extern const zpLua::ClassDef kPLL22393Class;
extern const zpLua::ClassDef kTavrelClass;

// The most one pipe transfer moves: its length reaches the device as a signed 32-bit count. It is
// also the largest buffer a script can make.
inline constexpr uint64_t kLongestPipeTransfer = 0x7FFFFFFF;

// New storage of `size` bytes for a script's buffer; a size that cannot be allocated throws
// std::runtime_error with the text scripts see.
zpBuffer NewBuffer(uint64_t size);
// Gives an empty buffer new storage of `size` bytes; false when the buffer already has storage
// that holds fewer bytes. Throws as `NewBuffer`.
bool EnsureBufferSize(zpBuffer& buffer, uint64_t size);

// The static functions of the device class, which the module table also holds under
// `Tavrel_<name>`.
extern const zpLua::Operation kGetAPIVersionMajor;
extern const zpLua::Operation kGetAPIVersionMinor;
extern const zpLua::Operation kGetAPIVersionMicro;
extern const zpLua::Operation kGetAPIVersionString;
extern const zpLua::Operation kCheckAPIVersion;
extern const zpLua::Operation kGetErrorString;
extern const zpLua::Operation kFindUSBDeviceModel;
extern const zpLua::Operation kGetBoardModelString;

// The prelude run after the module table is registered.
inline constexpr const char* kPrelude =
    "\n\tZephlon.GetBoardModelString = Zephlon.Tavrel_GetBoardModelString";

} // namespace zpZephlon

// Opens the module (called from Lua: it raises Lua errors). Leaves the global table and the module
// table on the stack.
int luaopen_Zephlon(lua_State* L);
