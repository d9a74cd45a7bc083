#include "replacementfile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

namespace TroipPasswd
{

namespace
{

// The file a path names, through any symbolic links, so the link itself stays a link.
std::string ResolvedPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
    return resolved ? std::string(resolved.get()) : path;
}

std::string DirectoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the rename itself durable; the content is already safe, so a failure here is not reported.
void SyncDirectory(const std::string& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

} // namespace

ReplacementFile::~ReplacementFile()
{
    Discard();
}

bool ReplacementFile::Open(const std::string& target)
{
    m_target = ResolvedPath(target);
    struct stat original;
    if (stat(m_target.c_str(), &original) != 0)
        return false;

    std::string pattern = m_target + ".XXXXXX";
    m_fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0)
        return false;
    m_temporary = pattern;

    // Only a privileged user may hand a file to another owner; without that right the new file is
    // the caller's, as any file the caller writes would be.
    if (fchown(m_fd, original.st_uid, original.st_gid) != 0 && errno != EPERM)
    {
        Discard();
        return false;
    }
    if (fchmod(m_fd, original.st_mode & 07777) != 0)
    {
        Discard();
        return false;
    }
    return true;
}

bool ReplacementFile::Write(const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size())
    {
        const ssize_t count = write(m_fd, bytes.data() + written, bytes.size() - written);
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

bool ReplacementFile::Sync()
{
    return fsync(m_fd) == 0;
}

bool ReplacementFile::Close()
{
    const int fd = m_fd;
    m_fd = -1;
    return close(fd) == 0;
}

bool ReplacementFile::Commit()
{
    if (m_fd >= 0 || rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return false;
    m_committed = true;
    SyncDirectory(DirectoryOf(m_target));
    return true;
}

void ReplacementFile::Discard()
{
    if (m_fd >= 0)
    {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty() && !m_committed)
        unlink(m_temporary.c_str());
    m_temporary.clear();
}

} // namespace TroipPasswd
