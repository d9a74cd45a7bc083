/*
 * Packs an object's address and type name into a zpBuffer and reads them back: the tag "zpop" with
 * its zero byte, the total size at offset 5, the address at 13, then the name without a
 * terminator.
 */
#include "zpObjectPointerArgument.h"

#include "platform/byteorder.h"

#include <cstdint>
#include <cstring>

zpBuffer MakeObjectPointerArgument(const void* object, const std::string& typeName)
{
    const uint64_t total = ZP_OBJECT_POINTER_HEADER + typeName.size();
    zpBuffer buffer(total);
    uint8_t* bytes = buffer.GetData();
    std::memcpy(bytes, "zpop", 5); // with its zero byte
    zpPutLE64(bytes + 5, total);
    // Only the address travels, so the object must still exist, in this same process, when the
    // buffer is read.
    zpPutLE64(bytes + 13, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)));
    std::memcpy(bytes + ZP_OBJECT_POINTER_HEADER, typeName.data(), typeName.size());
    return buffer;
}

std::pair<void*, std::string> ReadObjectPointerArgument(const zpBuffer& buffer)
{
    const uint8_t* bytes = buffer.GetData();
    const uint64_t size = buffer.GetSize();
    // The size is tested before the tag so that a short buffer is not read past its end. A buffer
    // with an empty type name is refused too, its size being exactly the header's.
    if (!bytes || size <= ZP_OBJECT_POINTER_HEADER || std::memcmp(bytes, "zpop", 5) != 0 ||
        zpGetLE64(bytes + 5) != size)
        return {nullptr, std::string()};
    const auto address = static_cast<uintptr_t>(zpGetLE64(bytes + 13));
    return {reinterpret_cast<void*>(address),
            std::string(reinterpret_cast<const char*>(bytes) + ZP_OBJECT_POINTER_HEADER,
                        size - ZP_OBJECT_POINTER_HEADER)};
}
