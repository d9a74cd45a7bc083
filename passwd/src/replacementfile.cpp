#include "replacementfile.h"

#include <dirent.h>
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

// Names the temporary file for what it is, so that one left by a killed run can be told from the
// user's own files, by the next run and by the user.
constexpr char kTemporaryInfix[] = ".troip-passwd-new.";
constexpr char kTemporaryPattern[] = "XXXXXX";

std::string DirectoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name the temporary file of a replacement of the file `base` can have: the infix, then the six
// letters and digits that mkostemp put in place of the pattern.
bool IsTemporaryName(const std::string& name, const std::string& base)
{
    const std::string prefix = base + kTemporaryInfix;
    const std::size_t suffix = sizeof kTemporaryPattern - 1;
    if (name.size() != prefix.size() + suffix || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
    {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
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

// The file itself, so that a symbolic link to it stays a link.
std::string ResolvedPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
    return resolved ? std::string(resolved.get()) : path;
}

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

    std::string pattern = m_target + kTemporaryInfix + kTemporaryPattern;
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

void ReplacementFile::RemoveLeftovers(const std::string& target)
{
    const std::string file = ResolvedPath(target);
    const std::string base = FileNameOf(file);
    const int directory = open(DirectoryOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return;
    DIR* entries = fdopendir(directory);
    if (!entries)
    {
        close(directory);
        return;
    }
    // What cannot be removed stays; it does the new replacement no harm.
    while (const dirent* entry = readdir(entries))
    {
        struct stat status;
        if (IsTemporaryName(entry->d_name, base) &&
            fstatat(directory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
            unlinkat(directory, entry->d_name, 0);
    }
    closedir(entries);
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
