#include "platform/system.h"

#include <atomic>
#include <cstdlib>

namespace zpPlatform
{

std::optional<std::string> GetEnvironmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

uint32_t CurrentThreadId()
{
    // Numbered in order of first use: small, stable, and never 0.
    static std::atomic<uint32_t> next{1};
    thread_local uint32_t id = next.fetch_add(1);
    return id;
}

} // namespace zpPlatform
