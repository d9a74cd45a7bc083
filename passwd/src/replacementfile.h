#pragma once

#include <functional>
#include <string>
#include <sys/stat.h>

namespace TroipPasswd
{

// The file a path names, through any symbolic links (the path itself when it names nothing).
std::string ResolvedPath(const std::string& path);

// Whether the path names a regular file (after following links). Only such a file is read,
// locked beside or replaced: putting a new file in the place of a device or a FIFO would destroy
// the node, and reading a FIFO would wait for ever.
bool IsRegularFile(const std::string& path);

// The steps of a replacement, in their order.
enum class ReplacementStep
{
    CreateTemporary,
    Write,
    Sync,
    Close,
    Rename,
};

// For tests: called before each step of every replacement; a false answer makes the step fail as
// if the system had refused it. The hook may also act at that moment, as another process would.
// An empty hook restores the normal behaviour.
using ReplacementStepHook = std::function<bool(ReplacementStep)>;
void SetReplacementStepHook(ReplacementStepHook hook);

// The new content of a file, written beside it under a temporary name and renamed over it only
// once it is complete and on disk, so a failure part-way (a full disk, a crash) never leaves the
// file shortened. Until Commit succeeds the original is untouched, and a replacement that is given
// up removes its temporary file.
class ReplacementFile
{
public:
    ReplacementFile() = default;
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file "<target>.troip-passwd-new.XXXXXX" beside `target` (beside the
    // file a symbolic link points to) with the target's owner, group, permission bits, access
    // control list and other extended attributes. False, with nothing left behind, when the new
    // file cannot carry all of them (a caller who may write the file but not give a file to its
    // owner or group, a folder closed to the caller), when the caller cannot see every attribute
    // (trusted ones are listed only with CAP_SYS_ADMIN in the initial user namespace, never inside
    // a namespace of the caller's own), when the new file cannot take the target's inode flags
    // (no-dump and the like), when the target has other names (hard links that a rename would part
    // from it), and when the target is not a regular file.
    bool Open(const std::string& target);
    // The same for a file that does not exist yet: the new file gets the permissions any new file
    // of the user gets, and Commit puts it in place only while no file has the name.
    bool OpenNew(const std::string& target);
    bool Write(const std::string& bytes);
    bool Sync();
    bool Close();
    // Puts the new content in the target's place; for a new file, fails when the name is taken.
    bool Commit();

    // Removes the temporary files that replacements of `target` left behind when they were killed
    // before their rename. Only while holding the lock of the existing target, which every
    // replacement of it is made under: then no live replacement owns one of them (a creation
    // that still runs has lost already, to the run that made the target).
    static void RemoveLeftovers(const std::string& target);

private:
    void Discard();

    std::string m_target;
    bool CreateTemporary();

    std::string m_temporary;
    int m_fd = -1;
    bool m_new = false;
    bool m_committed = false;
};

} // namespace TroipPasswd
