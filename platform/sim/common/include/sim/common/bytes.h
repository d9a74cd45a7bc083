#pragma once
// Byte helpers for the board's wire layouts. Every layout is read and written field by field
// (platform/byteorder.h) so that the byte order never depends on the host.

#include <cstddef>
#include <cstdint>

#include "platform/byteorder.h"

namespace zpSim
{

inline bool AllZero(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

} // namespace zpSim
