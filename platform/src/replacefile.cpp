#include "platform/replacefile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

namespace zpPlatform
{

namespace
{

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
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const std::string candidate = target + "." + RandomSuffix();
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
    // is the user's, as any file the user writes would be.
    bool TakeOver(const struct stat& original)
    {
        if (fchown(m_fd, original.st_uid, original.st_gid) != 0 && errno != EPERM)
            return false;
        return fchmod(m_fd, original.st_mode & 07777) == 0;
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

struct FolderCloser
{
    void operator()(DIR* folder) const { closedir(folder); }
};

struct Leftover
{
    std::string path;
    struct timespec modified;
};

// Temporary files a replacement of `name` leaves when it is killed: ours are the name, a dot
// and the suffix; the toolkit's own save names them after the name without its extension.
std::vector<Leftover> LeftoversOf(const std::string& folder, const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::vector<Leftover> found;
    std::unique_ptr<DIR, FolderCloser> directory(opendir(folder.c_str()));
    if (!directory)
        return found;
    while (const dirent* entry = readdir(directory.get()))
    {
        const std::string candidate = entry->d_name;
        const bool ours = candidate.starts_with(name + ".") && HasSuffixFrom(candidate, name.size() + 1);
        const bool toolkits = candidate.starts_with(stem) && HasSuffixFrom(candidate, stem.size());
        struct stat status;
        const std::string path = folder + "/" + candidate;
        if ((ours || toolkits) && lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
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

    TemporaryFile temporary;
    if (!temporary.Create(target, newFileMode))
        return Failed(error, "creating the temporary file");
    if (exists && !temporary.TakeOver(original))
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

bool RecoverReplacedFile(const std::string& path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 || errno != ENOENT)
        return false;
    const auto [folder, name] = SplitFolder(path);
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
