#include "zpFileBytes.h"

#include <fstream>
#include <limits>

std::optional<std::vector<uint8_t>> zpReadWholeFile(const std::string& fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
    {
        return std::nullopt;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    if (length < 1 || length > std::numeric_limits<int32_t>::max())
    {
        return std::nullopt;
    }
    file.seekg(0, std::ios::beg);
    std::vector<uint8_t> data(static_cast<size_t>(length));
    file.read(reinterpret_cast<char*>(data.data()), length);
    if (file.gcount() != length)
    {
        return std::nullopt;
    }
    return data;
}
