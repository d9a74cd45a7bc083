/*
 * Provides a folder whose files can carry the Linux append-only flag. The folder is tried as it is
 * first; if its file system does not keep the flag, a small tmpfs is mounted over it and tried
 * again. An empty string reports success, other text the reason for failure. Release has to run
 * before the folder is deleted, since flagged files cannot be removed.
 */
#include "AppendOnlyFolder.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <system_error>

namespace TroipPasswd::Testing
{

namespace
{

namespace fs = std::filesystem;

// Reads the flags before setting them, so that the file's other flags survive. Opening for reading
// is enough for the ioctl and also works on a file that is already append-only, which a plain open
// for writing would not.
bool ChangeFlags(const fs::path& file, bool appendOnly)
{
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool changed = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (changed)
    {
        flags = appendOnly ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        changed = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return changed;
}

// Whether a file made in the folder takes the flag; the probe is gone afterwards.
bool TakesTheFlag(const fs::path& folder)
{
    const fs::path probe = folder / "append-only-probe";
    std::ofstream{probe};
    const bool takes = ChangeFlags(probe, true);
    if (takes)
        ChangeFlags(probe, false);
    std::error_code ignored;
    fs::remove(probe, ignored);
    return takes;
}

std::string Reason(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

std::string MakeAppendOnlyCapable(const fs::path& folder)
{
    if (geteuid() != 0)
        return "only root sets the append-only flag";
    if (TakesTheFlag(folder))
        return {};
    // Mounts stay in the test's own namespace, and private to it, so the machine's are untouched.
    if (unshare(CLONE_NEWNS) != 0)
        return Reason("the file system of " + folder.string() +
                      " keeps no append-only flag, and no mount namespace could be made for a tmpfs");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
        return Reason("the file system of " + folder.string() +
                      " keeps no append-only flag, and no tmpfs could be mounted on it");
    if (!TakesTheFlag(folder))
    {
        Release(folder);
        return "neither the file system of " + folder.string() + " nor a tmpfs keeps the append-only flag";
    }
    return {};
}

// Clears the flags of the folder's direct entries while they can still be reached, then detaches
// the mount, even if it is in use.
void Release(const fs::path& folder)
{
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        ChangeFlags(entry.path(), false);
    // Not a mount point when the folder's own file system took the flag.
    umount2(folder.c_str(), MNT_DETACH);
}

bool SetAppendOnly(const fs::path& file, bool appendOnly)
{
    return ChangeFlags(file, appendOnly);
}

} // namespace TroipPasswd::Testing
