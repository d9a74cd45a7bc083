#pragma once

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
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits until no other run holds the lock of `file`, then holds it. False when the lock file
    // can be neither opened nor created.
    bool Acquire(const std::string& file);

private:
    int m_fd = -1;
};

} // namespace TroipPasswd
