#pragma once
// The single-instance rule holds for a running instance only. The toolkit's checker takes a lock
// file that an instance killed without warning leaves behind, and then judges it by the process
// number written in it, which another process may have by now (after a restart almost surely):
// the next start would end without a word. A lock file that no running process holds locked is
// removed before the checker looks.

#include <wx/string.h>

// The path of the lock file the toolkit's checker uses for `name` in `folder` (its own default
// folder when empty).
wxString InstanceLockPath(const wxString& name, const wxString& folder);

// Removes the lock file when no running process holds its lock; true when it was removed.
bool RemoveStaleInstanceLock(const wxString& path);
