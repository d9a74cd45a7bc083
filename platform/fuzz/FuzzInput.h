#pragma once
// For fuzz targets whose parser reads a file: the input written to a file of this process.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace zpFuzz
{

inline const std::string& InputPath(const char* suffix)
{
    static const std::string path = [&]
    {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/tavrel-fuzz-" + std::to_string(getpid()) + suffix;
    }();
    return path;
}

// Writes the input to the file and returns its path.
inline const std::string& WriteInput(const uint8_t* data, size_t size, const char* suffix)
{
    const std::string& path = InputPath(suffix);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

} // namespace zpFuzz
