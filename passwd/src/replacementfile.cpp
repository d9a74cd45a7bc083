#include "replacementfile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace TroipPasswd
{

namespace
{

std::mutex g_hookMutex;
ReplacementStepHook g_hook;

// False when a test has the step fail; errno then reads as an input/output error.
bool StepAllowed(ReplacementStep step)
{
    ReplacementStepHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    if (!hook || hook(step))
        return true;
    errno = EIO;
    return false;
}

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

// The access control list lives in this attribute; the mode bits alone would lose its entries.
constexpr char kAccessControlList[] = "system.posix_acl_access";

// The names of the file's extended attributes, each ended by a NUL; empty when it has none or
// its file system keeps none.
std::optional<std::vector<char>> AttributeNames(const std::string& path)
{
    for (;;)
    {
        const ssize_t size = listxattr(path.c_str(), nullptr, 0);
        if (size < 0)
        {
            if (errno == ENOTSUP)
                return std::vector<char>{};
            return std::nullopt;
        }
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t got = listxattr(path.c_str(), names.data(), names.size());
        if (got >= 0)
        {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) // grown since it was measured: measured again
            return std::nullopt;
    }
}

std::optional<std::vector<char>> AttributeValue(const std::string& path, const char* name)
{
    for (;;)
    {
        const ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t got = getxattr(path.c_str(), name, value.data(), value.size());
        if (got >= 0)
        {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
}

// Gives the new file the extended attributes of the original: the access control list that lets
// the server read the file, security labels, and whatever else the user keeps there. False when
// one of them cannot be set: the new file would not be the original's equal.
bool CopyAttributes(const std::string& original, int to)
{
    const std::optional<std::vector<char>> names = AttributeNames(original);
    if (!names)
        return false;
    bool hasAccessList = false;
    for (std::size_t at = 0; at < names->size();)
    {
        const std::string name(names->data() + at);
        at += name.size() + 1;
        hasAccessList = hasAccessList || name == kAccessControlList;
        const std::optional<std::vector<char>> value = AttributeValue(original, name.c_str());
        if (!value)
        {
            if (errno == ENODATA) // removed since it was listed
                continue;
            return false;
        }
        if (fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0)
            return false;
    }
    // A list the folder's default list gave the new file is none of the original's.
    if (!hasAccessList && fremovexattr(to, kAccessControlList) != 0 && errno != ENODATA && errno != ENOTSUP)
        return false;
    return true;
}

// The number the kernel gives the initial user namespace's entry in /proc.
constexpr ino_t kInitialUserNamespace = 0xEFFFFFFDu;

// Whether the caller's capabilities count for every file: not inside a user namespace of its own
// (a rootless container), whatever they are there. Unknown counts as no.
bool InInitialUserNamespace()
{
    struct stat entry = {};
    return stat("/proc/self/ns/user", &entry) == 0 && entry.st_ino == kInitialUserNamespace;
}

// Attributes in the trusted namespace are listed only to a caller with this capability in the
// initial user namespace; to any other caller a file that has them looks like one that has none,
// and a copy would lose them.
bool SeesEveryAttribute()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capget, &header, data) == 0 && (data[0].effective & (1u << CAP_SYS_ADMIN)) != 0 &&
           InInitialUserNamespace();
}

// The inode flags of the file open at `fd`: none on a file system that keeps none.
std::optional<int> InodeFlags(int fd)
{
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        return flags;
    if (errno == ENOTTY || errno == ENOTSUP || errno == EINVAL || errno == ENOSYS)
        return 0;
    return std::nullopt;
}

// Gives the new file the inode flags of the original (no-dump, no-access-time, compression and
// the like), which only a file system's own calls read and set. False unless the new file has
// exactly the original's flags. A file that is immutable or only appended to is never replaced:
// the new file could not be written, and must not be renamed over it.
bool CopyInodeFlags(const std::string& original, int to)
{
    const int from = open(original.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (from < 0)
        return false;
    const std::optional<int> wanted = InodeFlags(from);
    close(from);
    if (!wanted || (*wanted & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0)
        return false;
    std::optional<int> made = InodeFlags(to);
    if (made && *made != *wanted)
    {
        int flags = *wanted;
        if (ioctl(to, FS_IOC_SETFLAGS, &flags) != 0)
            return false;
        made = InodeFlags(to);
    }
    return made == wanted;
}

mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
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

void SetReplacementStepHook(ReplacementStepHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

// The file itself, so that a symbolic link to it stays a link.
std::string ResolvedPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
    return resolved ? std::string(resolved.get()) : path;
}

bool IsRegularFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

ReplacementFile::~ReplacementFile()
{
    Discard();
}

bool ReplacementFile::CreateTemporary()
{
    if (!StepAllowed(ReplacementStep::CreateTemporary))
        return false;
    std::string pattern = m_target + kTemporaryInfix + kTemporaryPattern;
    m_fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0)
        return false;
    m_temporary = pattern;
    return true;
}

bool ReplacementFile::Open(const std::string& target)
{
    m_target = ResolvedPath(target);
    struct stat original;
    // Attributes the caller cannot see would be lost too.
    if (stat(m_target.c_str(), &original) != 0 || !S_ISREG(original.st_mode) || original.st_nlink != 1 ||
        !SeesEveryAttribute() || !CreateTemporary())
        return false;

    // Only a privileged user may hand a file to another owner, and an owner only to a group of
    // the owner's own: a new file that stays the caller's would take the file away from its
    // group and from the server that reads it through that group. The mode comes last: a change
    // of owner clears the set-id bits, and it sets the access list's mask to the original's.
    struct stat made;
    // Inode flags the new file cannot take would be lost.
    if (fchown(m_fd, original.st_uid, original.st_gid) != 0 || !CopyAttributes(m_target, m_fd) ||
        fchmod(m_fd, original.st_mode & 07777) != 0 || !CopyInodeFlags(m_target, m_fd) ||
        fstat(m_fd, &made) != 0 || made.st_uid != original.st_uid || made.st_gid != original.st_gid ||
        (made.st_mode & 07777) != (original.st_mode & 07777))
    {
        Discard();
        return false;
    }
    return true;
}

bool ReplacementFile::OpenNew(const std::string& target)
{
    m_target = ResolvedPath(target);
    m_new = true;
    if (!CreateTemporary())
        return false;
    // mkostemp makes the file for its owner only.
    if (fchmod(m_fd, 0666 & ~CurrentUmask()) != 0)
    {
        Discard();
        return false;
    }
    return true;
}

bool ReplacementFile::Write(const std::string& bytes)
{
    if (!StepAllowed(ReplacementStep::Write))
        return false;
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
    return StepAllowed(ReplacementStep::Sync) && fsync(m_fd) == 0;
}

bool ReplacementFile::Close()
{
    if (!StepAllowed(ReplacementStep::Close))
        return false;
    const int fd = m_fd;
    m_fd = -1;
    return close(fd) == 0;
}

bool ReplacementFile::Commit()
{
    if (m_fd >= 0 || !StepAllowed(ReplacementStep::Rename))
        return false;
    if (!m_new)
    {
        if (rename(m_temporary.c_str(), m_target.c_str()) != 0)
            return false;
    }
    else if (renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE) != 0)
    {
        // A file system that cannot rename without replacing can still link without replacing.
        if ((errno != EINVAL && errno != ENOSYS) || link(m_temporary.c_str(), m_target.c_str()) != 0)
            return false;
        unlink(m_temporary.c_str());
    }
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
