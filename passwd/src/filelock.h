#pragma once

#include <functional>

namespace TroipPasswd
{

// Runs that change the password file hold an exclusive advisory lock on the file itself from
// before they read it until the new content is in place, so each run sees the changes of the runs
// before it. Whoever may open the file may take the lock, so the lock never refuses someone the
// file lets in, and the file's readers need not know about it. A run that replaced the file put a
// new one in the place of the locked one: a run that waited on the old one opens the file again.

// How long a run waits in silence for another run's lock before it says that it waits.
constexpr int kQuietLockWaitMilliseconds = 1000;

// Waits until no other run holds the lock of the file open at `fd`, then holds it until the
// descriptor closes; `waiting` is called once when the wait has lasted kQuietLockWaitMilliseconds.
// False when the system refuses the lock (out of lock records).
bool LockFile(int fd, const std::function<void()>& waiting = {});

// Whether `path` still names the file open at `fd`.
bool StillNames(const char* path, int fd);

} // namespace TroipPasswd
