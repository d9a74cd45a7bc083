/*
 * Takes the lock in two phases: LockFile polls without blocking for about a second, then calls
 * `waiting` and blocks. StillNames lets a caller check afterwards that the path was not given
 * another file meanwhile.
 */
#include "filelock.h"

#include <errno.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

namespace TroipPasswd
{

namespace
{

constexpr int kPollMilliseconds = 10;

void Pause(int milliseconds)
{
    // The nanosecond field must stay below one second, so `milliseconds` must be under 1000.
    const timespec pause{0, milliseconds * 1000000L};
    nanosleep(&pause, nullptr);
}

} // namespace

bool LockFile(int fd, const std::function<void()>& waiting)
{
    for (int waited = 0;; waited += kPollMilliseconds)
    {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (waited >= kQuietLockWaitMilliseconds)
            break;
        Pause(kPollMilliseconds);
    }
    if (waiting)
        waiting();
    while (flock(fd, LOCK_EX) != 0)
    {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool StillNames(const char* path, int fd)
{
    // Device and inode together identify a file.
    struct stat opened;
    struct stat named;
    return fstat(fd, &opened) == 0 && stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

} // namespace TroipPasswd
