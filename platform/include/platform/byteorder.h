#pragma once
// Little-endian fields in byte buffers, written and read one field at a time so that no
// structure padding or host byte order ever reaches a device.

#include <cstdint>

inline void zpPutLE16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

inline void zpPutLE32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}

inline void zpPutLE64(uint8_t* bytes, uint64_t value)
{
    zpPutLE32(bytes, static_cast<uint32_t>(value));
    zpPutLE32(bytes + 4, static_cast<uint32_t>(value >> 32));
}

inline uint16_t zpGetLE16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline uint32_t zpGetLE32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

inline uint64_t zpGetLE64(const uint8_t* bytes)
{
    return static_cast<uint64_t>(zpGetLE32(bytes)) | (static_cast<uint64_t>(zpGetLE32(bytes + 4)) << 32);
}
