#include "platform/readfile.h"

#include "descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zpPlatform
{

FileReadError::FileReadError(const std::string& path, const std::string& reason)
    : std::runtime_error(path + ": " + reason), m_path(path), m_reason(reason)
{
}

namespace
{

[[noreturn]] void FailWithErrno(const std::string& path, int error)
{
    throw FileReadError(path, std::strerror(error));
}

std::string LimitText(size_t limit)
{
    constexpr size_t kMegabyte = 1024 * 1024;
    if (limit >= kMegabyte && limit % kMegabyte == 0)
        return std::to_string(limit / kMegabyte) + " MB";
    return std::to_string(limit) + " bytes";
}

// Open without blocking (a FIFO would wait for a writer), then refuse all but a regular file;
// returns the descriptor and the file's size.
Descriptor OpenChecked(const std::string& path, off_t& size)
{
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0)
        FailWithErrno(path, errno);
    struct stat status = {};
    if (::fstat(fd.Get(), &status) != 0)
        FailWithErrno(path, errno);
    if (S_ISDIR(status.st_mode))
        FailWithErrno(path, EISDIR);
    if (!S_ISREG(status.st_mode))
        throw FileReadError(path, "Not a regular file");
    size = status.st_size;
    return fd;
}

// Reads until `cap` bytes or the end. The buffer starts at the size fstat gave (and a byte more,
// to see the end) and grows only for a file that grows meanwhile.
template <typename Bytes>
Bytes ReadUpTo(const Descriptor& fd, const std::string& path, off_t size, size_t cap)
{
    Bytes bytes(std::min<unsigned long long>(static_cast<unsigned long long>(size) + 1, cap), '\0');
    size_t done = 0;
    while (done < cap)
    {
        if (done == bytes.size())
            bytes.resize(std::min<size_t>(cap, std::max<size_t>(bytes.size() * 2, 4096)));
        const ssize_t n = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            FailWithErrno(path, errno);
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

template <typename Bytes> Bytes ReadWhole(const std::string& path, size_t limit)
{
    off_t size = 0;
    const Descriptor fd = OpenChecked(path, size);
    if (static_cast<unsigned long long>(size) > limit)
        throw FileReadError(path, "File is larger than " + LimitText(limit));
    // One byte more than the limit tells a file that grew past it since fstat.
    Bytes bytes = ReadUpTo<Bytes>(fd, path, size, limit == SIZE_MAX ? limit : limit + 1);
    if (bytes.size() > limit)
        throw FileReadError(path, "File is larger than " + LimitText(limit));
    // A file that reads short (a pseudo-file that claims more, one cut while it was read) is not
    // the file its size says it is.
    if (bytes.size() != static_cast<unsigned long long>(size))
        throw FileReadError(path, "File changed while it was read");
    return bytes;
}

} // namespace

std::string ReadRegularFile(const std::string& path, size_t limit)
{
    return ReadWhole<std::string>(path, limit);
}

std::vector<uint8_t> ReadRegularFileBytes(const std::string& path, size_t limit)
{
    return ReadWhole<std::vector<uint8_t>>(path, limit);
}

std::string ReadRegularFileStart(const std::string& path, size_t count)
{
    off_t size = 0;
    const Descriptor fd = OpenChecked(path, size);
    return ReadUpTo<std::string>(fd, path, size, count);
}

int OpenRegularFile(const std::string& path)
{
    off_t size = 0;
    Descriptor fd = OpenChecked(path, size);
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        FailWithErrno(path, errno);
    return fd.Release();
}

} // namespace zpPlatform
