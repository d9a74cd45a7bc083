#pragma once
// The one way the program reads a file the user names or keeps (bitstreams, firmware images,
// scripts, panel files, TOML files). A file that is not a regular file, a FIFO or a device among
// them, could block the reading thread for ever or never end, so it is refused before a byte is
// read; and each kind of file is read up to a limit of its own, so that a huge file fails at
// once instead of filling the memory.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zpPlatform
{

class FileReadError : public std::runtime_error
{
public:
    // The text is "path: reason".
    FileReadError(const std::string& path, const std::string& reason);
    const std::string& Path() const { return m_path; }
    // Why, without the file's name: the system's text for the error, or what is wrong with the file.
    const std::string& Reason() const { return m_reason; }

private:
    std::string m_path;
    std::string m_reason;
};

// The whole content of the regular file at `path` (a link is followed), of at most `limit` bytes.
// The file is opened without waiting for anything; throws FileReadError when it cannot be opened
// or read, is not a regular file, or is larger than the limit.
std::string ReadRegularFile(const std::string& path, size_t limit);
// The same as bytes.
std::vector<uint8_t> ReadRegularFileBytes(const std::string& path, size_t limit);

// The first `count` bytes of the regular file at `path`, fewer when it is shorter; the same checks
// and errors, but a longer file is not an error.
std::string ReadRegularFileStart(const std::string& path, size_t count);

// A file descriptor (close-on-exec, blocking again) open for reading on the regular file at
// `path`, for a reader that streams the file; throws FileReadError as ReadRegularFile does. The
// caller owns the descriptor.
int OpenRegularFile(const std::string& path);

} // namespace zpPlatform
