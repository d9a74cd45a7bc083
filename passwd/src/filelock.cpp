#include "filelock.h"

#include "replacementfile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TroipPasswd
{

FileLock::~FileLock()
{
    if (m_fd >= 0)
        close(m_fd); // releases the lock
}

bool FileLock::Acquire(const std::string& file)
{
    const std::string target = ResolvedPath(file);
    // Whoever may read the file may take its lock; a lock file that is a link is not followed.
    struct stat original;
    const bool exists = stat(target.c_str(), &original) == 0;
    const mode_t mode = exists ? (original.st_mode & 0666) : 0666;
    m_fd = open((target + ".lock").c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (m_fd < 0)
        return false;
    while (flock(m_fd, LOCK_EX) != 0)
    {
        if (errno != EINTR)
            return false;
    }
    return true;
}

} // namespace TroipPasswd
