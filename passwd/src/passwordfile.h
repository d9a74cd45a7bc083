#pragma once

// The remote-device server's password file: lines of "name:bcrypt-hash" mixed with blank and
// comment lines. The file is held as its list of lines so everything but the edited entry is
// written back byte for byte.

#include <iosfwd>
#include <string>
#include <vector>

namespace TroipPasswd
{

using PasswordLines = std::vector<std::string>;

// Reads every line (without its line feed). Throws std::runtime_error naming the line of a format
// error or a duplicate user.
PasswordLines ReadPasswordFile(std::istream& in);

// Writes every line followed by a line feed; throws std::runtime_error when the stream fails.
void WritePasswordFile(const PasswordLines& lines, std::ostream& out);

// Whether the line is a user's entry; blank and comment lines are not. Stores the user name when
// asked. Throws std::runtime_error "Wrong file format" for any other line.
bool ParseEntryLine(const std::string& line, std::string* userName = nullptr);

// Gives the name back when it can be written into an entry line; throws std::runtime_error when it
// holds a colon or a control character (a line break would forge a second line), or when its
// entry would read back as a comment.
std::string CheckUserName(const std::string& name);

// bcrypt reads no more of a password than this: a longer one would let in every password that
// begins with the same bytes.
constexpr std::size_t kMaxPasswordBytes = 72;

// A bcrypt "$2b$" hash of cost 12 with a fresh random salt; empty when hashing failed or the
// password is longer than kMaxPasswordBytes.
std::string HashPassword(const std::string& password);

// "name:hash"; throws std::runtime_error when the password could not be hashed, so that no entry
// with an empty hash (which would make the file unreadable) is ever made.
std::string MakeEntryLine(const std::string& userName, const std::string& password);
std::string EntryLineFromHash(const std::string& userName, const std::string& hash);

// Replaces the user's entry in place (true) or appends a new one (false).
bool AddOrUpdateEntry(PasswordLines& lines, const std::string& userName, const std::string& password);

// Removes the user's entry; false when the user has none.
bool RemoveEntry(PasswordLines& lines, const std::string& userName);

} // namespace TroipPasswd
