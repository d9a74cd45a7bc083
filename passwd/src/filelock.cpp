#include "filelock.h"

#include "replacementfile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace TroipPasswd
{

namespace
{

constexpr int kPollMilliseconds = 10;

// Read and write for each class of users that may write the file: they are the ones who change
// it, and taking the lock needs only to open it. Those who may only read the file never change
// it, so they get no hold on the lock that could stop the others.
mode_t LockMode(mode_t fileMode)
{
    mode_t mode = 0;
    for (const mode_t userClass : {mode_t(S_IRWXU), mode_t(S_IRWXG), mode_t(S_IRWXO)})
        if (fileMode & userClass & 0222)
            mode |= userClass & 0666;
    return mode;
}

mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

void Pause(int milliseconds)
{
    const timespec pause{0, milliseconds * 1000000L};
    nanosleep(&pause, nullptr);
}

} // namespace

FileLock::~FileLock()
{
    if (m_fd >= 0)
        close(m_fd); // releases the lock
}

bool FileLock::Acquire(const std::string& file, const std::function<void()>& waiting)
{
    const std::string target = ResolvedPath(file);
    const std::string path = target + ".lock";
    struct stat original;
    const bool exists = stat(target.c_str(), &original) == 0;
    // A lock file that is a link is not followed, and one that is a FIFO is not waited on.
    m_fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    const bool created = m_fd >= 0;
    if (!created && errno == EEXIST)
        m_fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat lock;
    if (m_fd < 0 || fstat(m_fd, &lock) != 0 || !S_ISREG(lock.st_mode))
        return false;

    if (exists)
    {
        // Only root may give the lock file away; it does, also for one an older run left as its
        // own. Without that right the lock file stays the caller's.
        if ((lock.st_uid != original.st_uid || lock.st_gid != original.st_gid) &&
            fchown(m_fd, original.st_uid, original.st_gid) != 0 && errno != EPERM)
            return false;
        if (created && fchmod(m_fd, LockMode(original.st_mode)) != 0)
            return false;
    }
    else if (created && fchmod(m_fd, LockMode(0666 & ~CurrentUmask())) != 0)
        return false;
    return Wait(waiting);
}

bool FileLock::Wait(const std::function<void()>& waiting)
{
    for (int waited = 0;; waited += kPollMilliseconds)
    {
        if (flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (waited >= kQuietWaitMilliseconds)
            break;
        Pause(kPollMilliseconds);
    }
    if (waiting)
        waiting();
    while (flock(m_fd, LOCK_EX) != 0)
    {
        if (errno != EINTR)
            return false;
    }
    return true;
}

} // namespace TroipPasswd
