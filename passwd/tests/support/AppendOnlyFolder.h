#pragma once

// Files the append-only inode flag (chattr +a) can be set on, for tests run as root.

#include <filesystem>
#include <string>

namespace TroipPasswd::Testing
{

// Makes `folder` (an empty folder) one whose files take the append-only flag: as it is when its
// file system keeps the flag, else with a fresh tmpfs mounted on it, in a mount namespace the
// test process takes for its own so that nothing else sees it. Gives an empty text then, else why
// no such folder could be had. `Release` undoes it: whatever was mounted is unmounted with its
// files.
std::string MakeAppendOnlyCapable(const std::filesystem::path& folder);
void Release(const std::filesystem::path& folder);

// Sets or clears the flag of the file; false when the file system or the caller refuses.
bool SetAppendOnly(const std::filesystem::path& file, bool appendOnly);

} // namespace TroipPasswd::Testing
