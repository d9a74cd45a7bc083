#pragma once

#include <functional>
#include <string>

namespace TroipPasswd
{

// An exclusive advisory lock on "<file>.lock" beside a file (beside the file a symbolic link points
// to), held until the object goes. Runs that change the file hold it from before they read the file
// until its replacement is in place, so each run sees the changes of the runs before it. The lock
// is not on the file itself: the file is replaced, not rewritten, and its readers need not know
// about the lock. The lock file stays; removing it would let two runs lock different files.
class FileLock
{
public:
    // How long a run waits in silence for another run's lock before it says that it waits.
    static constexpr int kQuietWaitMilliseconds = 1000;

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits until no other run holds the lock of `file`, then holds it; `waiting` is called once
    // when the wait has lasted kQuietWaitMilliseconds. A lock file made here belongs to the
    // file's owner and group and opens to whoever may change the file, so that a run by root does
    // not shut out the owner's next run. False when the lock file can be neither opened nor
    // created, or is not a regular file.
    bool Acquire(const std::string& file, const std::function<void()>& waiting = {});

private:
    bool Wait(const std::function<void()>& waiting);

    int m_fd = -1;
};

} // namespace TroipPasswd
