#include "platform/replacefile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace zpPlatform
{

namespace
{

// A temporary file is hidden, and its name carries a marker of the program's own, so that no file
// of the user's ever has such a name: "." + name + marker + suffix.
constexpr char kTemporaryMarker[] = ".tavrel-save.";
constexpr std::size_t kSuffixLength = 6;
constexpr char kSuffixCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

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

// The file a path names, through any symbolic links, so the link itself stays a link. A path
// that names nothing yet is taken as it is.
std::string ResolvedPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
    return resolved ? std::string(resolved.get()) : path;
}

std::pair<std::string, std::string> SplitFolder(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

void SyncFolder(const std::string& folder)
{
    if (!StepAllowed(ReplacementStep::SyncFolder))
        return;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

std::string RandomSuffix()
{
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kSuffixCharacters - 2);
    std::string suffix(kSuffixLength, ' ');
    for (char& c : suffix)
        c = kSuffixCharacters[pick(generator)];
    return suffix;
}

// Whether the name ends, from `from` on, in exactly a suffix of ours.
bool HasSuffixFrom(const std::string& name, std::size_t from)
{
    if (name.size() != from + kSuffixLength)
        return false;
    const std::string_view characters(kSuffixCharacters, sizeof kSuffixCharacters - 1);
    for (std::size_t i = from; i < name.size(); ++i)
        if (characters.find(name[i]) == std::string_view::npos)
            return false;
    return true;
}

std::string TemporaryPrefix(const std::string& name)
{
    return "." + name + kTemporaryMarker;
}

bool IsTemporaryName(const std::string& candidate, const std::string& name)
{
    const std::string prefix = TemporaryPrefix(name);
    return candidate.starts_with(prefix) && HasSuffixFrom(candidate, prefix.size());
}

// The access control list lives in this attribute; the mode bits alone would lose its entries.
constexpr char kAccessControlList[] = "system.posix_acl_access";

// Reads a list or a value of extended attributes through `get` (which measures with a null
// buffer), again while it grows between the measuring and the reading.
template <typename Get> std::optional<std::vector<char>> ReadAttributeBytes(Get get)
{
    for (;;)
    {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::vector<char> bytes(static_cast<std::size_t>(size));
        const ssize_t got = get(bytes.data(), bytes.size());
        if (got >= 0)
        {
            bytes.resize(static_cast<std::size_t>(got));
            return bytes;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
}

// Security labels and trusted data are the system's to set: a new file gets its own, and one the
// user may not copy is none of the user's data.
bool IsSystemOwned(const std::string& name)
{
    return name.starts_with("security.") || name.starts_with("trusted.");
}

// Gives the new file the extended attributes of the original: its access control list and
// whatever else the user keeps there.
bool CopyAttributes(const std::string& original, int to)
{
    std::optional<std::vector<char>> names = ReadAttributeBytes(
        [&](char* buffer, std::size_t size) { return listxattr(original.c_str(), buffer, size); });
    if (!names && errno != ENOTSUP)
        return false;
    bool hasAccessList = false;
    for (std::size_t at = 0; names && at < names->size();)
    {
        const std::string name(names->data() + at);
        at += name.size() + 1;
        hasAccessList = hasAccessList || name == kAccessControlList;
        const std::optional<std::vector<char>> value =
            ReadAttributeBytes([&](char* buffer, std::size_t size)
                               { return getxattr(original.c_str(), name.c_str(), buffer, size); });
        if (!value)
        {
            if (errno == ENODATA) // removed since it was listed
                continue;
            return false;
        }
        if (fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0 && !IsSystemOwned(name))
            return false;
    }
    // A list the folder's default list gave the new file is none of the original's.
    return hasAccessList || fremovexattr(to, kAccessControlList) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// Whether the user left the file open to writing. Root may write any file, so for root a file
// counts as read-only when none of its write bits is set: that is how a user marks it so.
bool MayWrite(const std::string& path, const struct stat& status)
{
    if (geteuid() == 0)
        return (status.st_mode & 0222) != 0;
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
}

ReplacementRefusal Refusal(const std::string& path, const struct stat& status)
{
    // A new file in the place of a device or a FIFO would destroy the node.
    if (!S_ISREG(status.st_mode))
        return ReplacementRefusal::NotARegularFile;
    // Renaming over the file would need only the folder's permission, not the file's.
    if (!MayWrite(path, status))
        return ReplacementRefusal::ReadOnly;
    return ReplacementRefusal::None;
}

// The temporary file of one replacement; removed unless it was renamed into place.
class TemporaryFile
{
public:
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            close(m_fd);
        if (!m_path.empty() && !m_renamed)
            unlink(m_path.c_str());
    }

    // Created exclusively, so the umask applies to `mode` as for any new file.
    bool Create(const std::string& target, mode_t mode)
    {
        if (!StepAllowed(ReplacementStep::CreateTemporary))
            return false;
        const auto [folder, name] = SplitFolder(target);
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const std::string candidate = folder + "/" + TemporaryPrefix(name) + RandomSuffix();
            m_fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (m_fd >= 0)
            {
                m_path = candidate;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    // Only a privileged user may hand a file to another owner; without that right the new file
    // is the user's, as any file the user writes would be. The mode comes last: a change of owner
    // clears the set-id bits, and the mode sets the access list's mask to the original's.
    bool TakeOver(const std::string& path, const struct stat& original)
    {
        if (fchown(m_fd, original.st_uid, original.st_gid) != 0 && errno != EPERM)
            return false;
        return CopyAttributes(path, m_fd) && fchmod(m_fd, original.st_mode & 07777) == 0;
    }

    bool Write(std::string_view bytes)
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

    bool Sync() { return StepAllowed(ReplacementStep::SyncFile) && fsync(m_fd) == 0; }

    bool Close()
    {
        if (!StepAllowed(ReplacementStep::CloseFile))
            return false;
        const int fd = std::exchange(m_fd, -1);
        return close(fd) == 0;
    }

    bool RenameTo(const std::string& target)
    {
        if (!StepAllowed(ReplacementStep::Rename) || rename(m_path.c_str(), target.c_str()) != 0)
            return false;
        m_renamed = true;
        return true;
    }

    // A hard link fails where anything has the name already, so nothing is ever replaced.
    bool LinkTo(const std::string& target)
    {
        return StepAllowed(ReplacementStep::Rename) && link(m_path.c_str(), target.c_str()) == 0;
    }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_renamed = false;
};

bool Failed(std::string* error, const char* step)
{
    if (error)
        *error = std::string(step) + ": " + std::strerror(errno);
    return false;
}

bool Refused(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

struct FolderCloser
{
    void operator()(DIR* folder) const { closedir(folder); }
};

struct Leftover
{
    std::string path;
    struct timespec modified;
};

// Temporary files a replacement of `name` leaves when it is killed; only names that carry the
// marker are ours, every other file of the folder is the user's.
std::vector<Leftover> LeftoversOf(const std::string& folder, const std::string& name)
{
    std::vector<Leftover> found;
    std::unique_ptr<DIR, FolderCloser> directory(opendir(folder.c_str()));
    if (!directory)
        return found;
    while (const dirent* entry = readdir(directory.get()))
    {
        const std::string candidate = entry->d_name;
        struct stat status;
        const std::string path = folder + "/" + candidate;
        if (IsTemporaryName(candidate, name) && lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            found.push_back({path, status.st_size > 0 ? status.st_mtim : timespec{-1, 0}});
    }
    return found;
}

bool Newer(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

} // namespace

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* error, mode_t newFileMode)
{
    const std::string target = ResolvedPath(path);
    struct stat original;
    const bool exists = stat(target.c_str(), &original) == 0;
    if (!exists && errno != ENOENT)
        return Failed(error, "inspecting the file");
    switch (exists ? Refusal(target, original) : ReplacementRefusal::None)
    {
    case ReplacementRefusal::None:
        break;
    case ReplacementRefusal::NotARegularFile:
        return Refused(error, "the file is not a regular file");
    case ReplacementRefusal::ReadOnly:
        return Refused(error, "the file is read-only");
    }

    TemporaryFile temporary;
    if (!temporary.Create(target, newFileMode))
        return Failed(error, "creating the temporary file");
    if (exists && !temporary.TakeOver(target, original))
        return Failed(error, "giving the temporary file the permissions of the file");
    if (!temporary.Write(bytes))
        return Failed(error, "writing the temporary file");
    if (!temporary.Sync())
        return Failed(error, "syncing the temporary file");
    if (!temporary.Close())
        return Failed(error, "closing the temporary file");
    if (!temporary.RenameTo(target))
        return Failed(error, "renaming the temporary file over the file");
    SyncFolder(SplitFolder(target).first);
    return true;
}

NewFileOutcome WriteNewFile(const std::string& path, std::string_view bytes, std::string* error,
                            mode_t newFileMode)
{
    const auto failed = [error](const char* step)
    {
        Failed(error, step);
        return NewFileOutcome::Failed;
    };
    TemporaryFile temporary;
    if (!temporary.Create(path, newFileMode))
        return failed("creating the temporary file");
    if (!temporary.Write(bytes))
        return failed("writing the temporary file");
    if (!temporary.Sync())
        return failed("syncing the temporary file");
    if (!temporary.Close())
        return failed("closing the temporary file");
    if (!temporary.LinkTo(path))
    {
        const bool taken = errno == EEXIST;
        failed("linking the temporary file to its name");
        return taken ? NewFileOutcome::NameTaken : NewFileOutcome::Failed;
    }
    SyncFolder(SplitFolder(path).first);
    return NewFileOutcome::Made;
}

NewFileOutcome RenameToNewName(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    {
        SyncFolder(SplitFolder(to).first);
        return NewFileOutcome::Made;
    }
    return errno == EEXIST ? NewFileOutcome::NameTaken : NewFileOutcome::Failed;
}

ReplacementRefusal RefusalToReplace(const std::string& path)
{
    const std::string target = ResolvedPath(path);
    struct stat status;
    return stat(target.c_str(), &status) == 0 ? Refusal(target, status) : ReplacementRefusal::None;
}

bool RecoverReplacedFile(const std::string& path)
{
    const auto [folder, name] = SplitFolder(path);
    struct stat status;
    if (lstat(path.c_str(), &status) == 0)
    {
        // The file is whole: a save killed before its rename left a temporary file that never
        // became the file, and one might be cut short, so it is dropped rather than recovered.
        for (const Leftover& leftover : LeftoversOf(folder, name))
            unlink(leftover.path.c_str());
        return false;
    }
    if (errno != ENOENT)
        return false;
    std::vector<Leftover> leftovers = LeftoversOf(folder, name);
    const Leftover* newest = nullptr;
    for (const Leftover& leftover : leftovers)
        if (leftover.modified.tv_sec >= 0 && (!newest || Newer(leftover.modified, newest->modified)))
            newest = &leftover;
    if (newest && rename(newest->path.c_str(), path.c_str()) != 0)
        return false;
    // The others are older saves, or empty ones killed before they wrote anything.
    for (const Leftover& leftover : leftovers)
        if (&leftover != newest)
            unlink(leftover.path.c_str());
    if (!newest)
        return false;
    SyncFolder(folder);
    return true;
}

void SetReplacementStepHook(ReplacementStepHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

} // namespace zpPlatform
