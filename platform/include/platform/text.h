#pragma once
// Comparisons of plain ASCII texts such as device paths, which the systems treat as the same in
// either case.

#include <string_view>

namespace zpPlatform
{

// The same length and the same letters, upper and lower case taken alike (ASCII only).
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

} // namespace zpPlatform
