#pragma once

#include <string>

namespace TroipPasswd
{

// Puts `content` into the file open for writing at `fd`, over what it held: the file stays the
// same file, with its owner, group, mode, access list, other attributes and other names, which a
// replacement by a new file cannot always carry. The room the new content needs beyond the old
// is taken first, so a full disk or a size limit leaves the old content as it was. Fails with
// std::runtime_error "I/O error writing the password file" or "I/O error flushing the password
// file".
void RewriteInPlace(int fd, const std::string& content);

// Adds `tail` after the end of the file open for appending at `fd` and flushes it. A refusal part
// of the way (a full disk) can leave part of it there: a file open only for appending cannot be
// cut back. Fails with the errors of RewriteInPlace.
void AppendInPlace(int fd, const std::string& tail);

} // namespace TroipPasswd
