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
    zpPutLE64(bytes + 13, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)));
    std::memcpy(bytes + ZP_OBJECT_POINTER_HEADER, typeName.data(), typeName.size());
    return buffer;
}
