/*
 * Turns a file read into an optional result: a FileReadError becomes nullopt plus a reason, an
 * empty file counts as a failure, and other exceptions pass through to the caller.
 */
#include "zpFileBytes.h"

#include "platform/readfile.h"

std::optional<std::vector<uint8_t>> zpReadWholeFile(const std::string& fileName, std::string* problem)
{
    try
    {
        std::vector<uint8_t> bytes = zpPlatform::ReadRegularFileBytes(fileName, ZP_DEVICE_FILE_LIMIT);
        if (bytes.empty())
            throw zpPlatform::FileReadError(fileName, "File is empty");
        return bytes;
    }
    catch (const zpPlatform::FileReadError& e)
    {
        if (problem)
            *problem = e.Reason();
        return std::nullopt;
    }
}
