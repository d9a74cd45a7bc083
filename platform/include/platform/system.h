#pragma once
// Small facts of the process: environment variables and thread identity.

#include <cstdint>
#include <optional>
#include <string>

namespace zpPlatform
{

std::optional<std::string> GetEnvironmentVariable(const char* name);
// A number identifying the calling thread, stable for its life and unique among living threads.
uint32_t CurrentThreadId();

} // namespace zpPlatform
