#include "inplacerewrite.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace TroipPasswd
{

namespace
{

bool WriteAt(int fd, const char* bytes, std::size_t size, off_t offset)
{
    std::size_t written = 0;
    while (written < size)
    {
        const ssize_t count =
            pwrite(fd, bytes + written, size - written, offset + static_cast<off_t>(written));
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

[[noreturn]] void FailToWrite()
{
    throw std::runtime_error("I/O error writing the password file");
}

void Flush(int fd)
{
    if (fsync(fd) != 0)
        throw std::runtime_error("I/O error flushing the password file");
}

} // namespace

void RewriteInPlace(int fd, const std::string& content)
{
    struct stat status;
    if (fstat(fd, &status) != 0)
        FailToWrite();
    const auto oldSize = static_cast<std::size_t>(status.st_size);
    if (content.size() > oldSize)
    {
        // The room is filled with line ends, so that a run killed meanwhile leaves the old lines
        // followed by blank ones, which read as the old file. A refusal cuts the file back.
        const std::string room(content.size() - oldSize, '\n');
        if (!WriteAt(fd, room.data(), room.size(), status.st_size))
        {
            if (ftruncate(fd, status.st_size) != 0)
            {
                // What stays is blank lines after the old ones.
            }
            FailToWrite();
        }
    }
    if (!WriteAt(fd, content.data(), content.size(), 0) ||
        ftruncate(fd, static_cast<off_t>(content.size())) != 0)
        FailToWrite();
    Flush(fd);
}

void AppendInPlace(int fd, const std::string& tail)
{
    std::size_t written = 0;
    while (written < tail.size())
    {
        const ssize_t count = write(fd, tail.data() + written, tail.size() - written);
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            FailToWrite();
        }
        written += static_cast<std::size_t>(count);
    }
    Flush(fd);
}

} // namespace TroipPasswd
