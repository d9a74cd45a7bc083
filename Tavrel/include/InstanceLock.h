#pragma once
// The single-instance rule holds for a running instance only. The toolkit's checker takes a lock
// file that an instance killed without warning leaves behind, and then judges it by the process
// number written in it, which another process may have by now (after a restart almost surely):
// the next start would end without a word. A lock file that no running process holds locked is
// removed before the checker looks.

#include <memory>

#include <wx/string.h>

class wxSingleInstanceChecker;

// The path of the lock file the toolkit's checker uses for `name` in `folder` (its own default
// folder when empty).
wxString InstanceLockPath(const wxString& name, const wxString& folder);

// Removes the lock file when no running process holds its lock; true when it was removed.
bool RemoveStaleInstanceLock(const wxString& path);

// Takes the lock `name` in `folder` (the toolkit's own default folder when empty) without a word:
// the checker holding it, or null and the toolkit's texts of why in `problem`. A lock that cannot
// be written is the settings folder's problem, which the caller says once in its own words.
std::unique_ptr<wxSingleInstanceChecker> TakeInstanceLock(const wxString& name, const wxString& folder,
                                                          wxString& problem);

// Says once, as an error, why no lock could be taken beside the settings in `lockFolder`: that
// the folder cannot be written when so, else the toolkit's `problem`.
void ReportInstanceLockProblem(const wxString& lockFolder, const wxString& problem);
