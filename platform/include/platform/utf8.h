#pragma once
// Checks that bytes are well-formed UTF-8: no stray continuation bytes, no sequence cut short,
// no overlong form, no surrogate and nothing above U+10FFFF.

#include <cstddef>
#include <optional>
#include <string_view>

namespace zpPlatform
{

// The offset of the first byte that does not start a well-formed sequence, or nullopt when the
// whole text is well-formed.
std::optional<size_t> FirstInvalidUtf8(std::string_view text);

inline bool IsValidUtf8(std::string_view text)
{
    return !FirstInvalidUtf8(text);
}

} // namespace zpPlatform
