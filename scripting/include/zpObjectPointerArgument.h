#pragma once
// A host object handed to a script function as a tagged buffer: the engine of the device window
// turns it into the object of the named script type, not owned by the script. The buffer never
// leaves the process.
//
// Layout: "zpop" and a zero byte, the total size (unsigned 64-bit, little-endian), the pointer
// (64 bits), then the type name without a terminator.

#include "zpBuffer.h"

#include <string>
#include <utility>

constexpr size_t ZP_OBJECT_POINTER_HEADER = 21;

zpBuffer MakeObjectPointerArgument(const void* object, const std::string& typeName);

// The object and type name a tagged buffer carries; {null, ""} for any other buffer (no storage,
// no type name, another tag, or a stored size that is not the buffer's own).
std::pair<void*, std::string> ReadObjectPointerArgument(const zpBuffer& buffer);
