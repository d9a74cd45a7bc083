#pragma once
// The one way the program rewrites a file that holds the user's data (the configuration and the
// copies it keeps of it). At every moment, also after a crash or a power loss, the file's name
// holds either the old content whole or the new content whole.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace zpPlatform
{

// The steps of a replacement, in their order.
enum class ReplacementStep
{
    CreateTemporary,
    Write,
    SyncFile,
    CloseFile,
    Rename,
    SyncFolder,
};

// Puts `bytes` in the place of the file at `path`: written to a temporary file beside it, synced,
// renamed over the old file (which is never removed first), then the folder is synced. A replaced
// file keeps its permission bits, its access control list and other extended attributes and,
// where the user may set them, its owner and group; a new file gets `newFileMode`. A symbolic
// link stays a link and the file it points to is replaced. Only a regular file is replaced, and
// only one the user may write (for root: one with a write bit set): anything else is left alone.
// The temporary file is hidden and named "." + name + ".tavrel-save." and six letters or digits,
// a name no file of the user's has. On failure the old file is untouched, nothing is left behind,
// and `error` (when given) says which step failed and why. A failed sync of the folder is not a
// failure: the content is in place by then.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                 mode_t newFileMode = 0600);

// What became of a file that must not take the place of anything.
enum class NewFileOutcome
{
    Made,      // it is in place
    NameTaken, // something (a file, a folder, a link) has the name; it is left as it is
    Failed,    // the system refused a step; nothing is left behind
};

// Puts `bytes` in a new file at `path` (a new file gets `newFileMode`), written and synced as
// ReplaceFile writes them, and linked into place only where nothing has the name yet: a copy the
// user keeps is never overwritten, not even one made read-only.
NewFileOutcome WriteNewFile(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                            mode_t newFileMode = 0600);

// Renames `from` to `to` only where nothing has the name `to` yet.
NewFileOutcome RenameToNewName(const std::string& from, const std::string& to);

// Why ReplaceFile leaves an existing file alone.
enum class ReplacementRefusal
{
    None,            // it replaces the file, or makes it when missing
    NotARegularFile, // a device, a FIFO, a folder (after following links)
    ReadOnly,        // the user took away the write permission
};
ReplacementRefusal RefusalToReplace(const std::string& path);

// For a file that is missing after a crash: a first save that was killed after it wrote its
// temporary file and before the rename leaves only the temporary file, which holds the whole new
// content. The newest non-empty one is put in the file's place and the other temporary files of
// the file are removed. Only files named as the temporary files of ReplaceFile are looked at;
// nothing else in the folder is touched. When the file exists, the temporary files a killed save
// left beside it are removed and the file stays as it is. True when a file was put in place.
bool RecoverReplacedFile(const std::string& path);

// For tests: called before each step of every replacement with the step; a false answer makes
// the step fail as if the system had refused it. An empty hook restores the normal behaviour.
using ReplacementStepHook = std::function<bool(ReplacementStep)>;
void SetReplacementStepHook(ReplacementStepHook hook);

} // namespace zpPlatform
