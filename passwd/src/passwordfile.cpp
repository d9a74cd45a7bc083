/*
 * Turns a password file into a list of lines, edits one user's entry in that list and writes the
 * list out again. ParseEntryLine decides what counts as an entry, and reading, updating and
 * removing all go through it, so they agree on where a name ends. A new entry passes from
 * HashPassword through EntryLineFromHash into the list. CheckUserName is not called from here:
 * callers run it before adding an entry. Failures travel as std::runtime_error, except in hashing,
 * where an empty string stands for failure until EntryLineFromHash turns it into an exception.
 */
#include "passwordfile.h"

#include <crypt.h>
#include <errno.h>
#include <sys/random.h>

#include <array>
#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string.h>

namespace TroipPasswd
{

namespace
{

constexpr const char* kHashPrefix = "$2b$";
// The base-2 logarithm of bcrypt's rounds: 12 gives 4096, and each step up doubles the time a hash
// takes.
constexpr unsigned long kHashCost = 12;
constexpr std::size_t kSaltBytes = 16;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A file edited on Windows ends its lines with CR LF. The CR is kept in the line so the file is
// written back unchanged, but it is part of the line end, not of the line's content.
std::string WithoutCarriageReturn(const std::string& line)
{
    if (!line.empty() && line.back() == '\r')
        return line.substr(0, line.size() - 1);
    return line;
}

bool IsControlCharacter(unsigned char c)
{
    // The parameter is unsigned so that UTF-8 bytes from 0x80 up pass; as negative chars they
    // would compare below 0x20.
    return c < 0x20 || c == 0x7f;
}

// The name as it can be shown on a terminal: control characters as escapes.
std::string Printable(const std::string& text)
{
    std::string shown;
    for (unsigned char c : text)
    {
        if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\t')
            shown += "\\t";
        else if (IsControlCharacter(c))
        {
            // Room for the backslash, the x, two hex digits and the closing NUL: byte 0x1b becomes
            // \x1b.
            char escape[5];
            snprintf(escape, sizeof escape, "\\x%02x", c);
            shown += escape;
        }
        else
            shown += static_cast<char>(c);
    }
    return shown;
}

bool FillRandom(unsigned char* bytes, std::size_t count)
{
    std::size_t filled = 0;
    while (filled < count)
    {
        // getrandom may give fewer bytes than asked for or be interrupted by a signal, so the loop
        // asks for the rest until the buffer is full.
        const ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

// Wipes the salt and the hashing work area, which holds a copy of the password.
struct HashingScratch
{
    std::array<unsigned char, kSaltBytes> salt{};
    std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
    // make_unique zeroes the area, as crypt_rn expects before its first use, and keeps this large
    // structure off the stack.
    std::unique_ptr<crypt_data> data = std::make_unique<crypt_data>();

    ~HashingScratch()
    {
        // Unlike memset, explicit_bzero is not optimised away when the memory is about to be
        // released.
        explicit_bzero(salt.data(), salt.size());
        explicit_bzero(setting.data(), setting.size());
        explicit_bzero(data.get(), sizeof(crypt_data));
    }
};

} // namespace

PasswordLines ReadPasswordFile(std::istream& in)
{
    PasswordLines lines;
    std::set<std::string> seenUsers;
    std::string line;
    while (std::getline(in, line))
    {
        try
        {
            std::string userName;
            // The name is inserted only when the line is an entry, so comments and blank lines
            // never count as duplicates.
            if (ParseEntryLine(line, &userName) && !seenUsers.insert(userName).second)
                throw std::runtime_error("Duplicate username \"" + userName + "\"");
        }
        catch (const std::exception& e)
        {
            throw std::runtime_error("Error reading password file: " + std::string(e.what()) + " at line " +
                                     std::to_string(lines.size() + 1) + ".");
        }
        lines.push_back(line);
    }
    // Reaching the end of the file also stops getline, but sets only the eof and fail bits; bad
    // means that reading itself broke, and the lines so far may be incomplete.
    if (in.bad())
        throw std::runtime_error("I/O error reading the password file");
    return lines;
}

void WritePasswordFile(const PasswordLines& lines, std::ostream& out)
{
    for (const std::string& line : lines)
    {
        // A last line that was read without a line feed gains one here, so an entry added after it
        // starts on its own line.
        out << line << '\n';
        if (!out)
            throw std::runtime_error("I/O error writing the password file");
    }
    out.flush();
    // Buffered output may be refused only when it is flushed, after each write above seemed to
    // succeed.
    if (!out)
        throw std::runtime_error("I/O error flushing the password file");
}

bool ParseEntryLine(const std::string& line, std::string* userName)
{
    const std::string content = WithoutCarriageReturn(line);
    std::size_t first = 0;
    while (first < content.size() && IsBlank(content[first]))
        ++first;
    if (first == content.size() || content[first] == '#')
        return false;

    // The first colon ends the name, and blanks before the name stay part of it. "bob", ":x" and
    // "bob:" are all refused; so is "bob:" followed by a CR, since the CR was taken off first.
    const std::size_t colon = content.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == content.size())
        throw std::runtime_error("Wrong file format");
    // Names already in the file are taken as they are: refusing an odd one here would make the
    // whole file uneditable.
    if (userName)
        *userName = content.substr(0, colon);
    return true;
}

std::string CheckUserName(const std::string& name)
{
    if (name.find(':') != std::string::npos)
        throw std::runtime_error("Username \"" + Printable(name) + "\" is invalid: can't contain colons.");
    for (unsigned char c : name)
    {
        if (IsControlCharacter(c))
        {
            throw std::runtime_error("Username \"" + Printable(name) +
                                     "\" is invalid: can't contain control characters.");
        }
    }
    // Such an entry would be read back as a comment: the user could never sign in.
    const std::size_t first = name.find_first_not_of(" ");
    // Skipping spaces is enough because the loop above has already refused tabs; "  #bob" is
    // caught just like "#bob".
    if (first != std::string::npos && name[first] == '#')
        throw std::runtime_error("Username \"" + name + "\" is invalid: can't start with \"#\".");
    return name;
}

std::string HashPassword(const std::string& password)
{
    if (password.size() > kMaxPasswordBytes)
        return {};
    HashingScratch scratch;
    if (!FillRandom(scratch.salt.data(), scratch.salt.size()))
        return {};
    if (!crypt_gensalt_rn(kHashPrefix, kHashCost, reinterpret_cast<const char*>(scratch.salt.data()),
                          static_cast<int>(scratch.salt.size()), scratch.setting.data(),
                          static_cast<int>(scratch.setting.size())))
        return {};
    const char* hash = crypt_rn(password.c_str(), scratch.setting.data(), scratch.data.get(),
                                static_cast<int>(sizeof(crypt_data)));
    // The crypt library can also report failure as a string that begins with "*", which must not
    // be stored as a hash.
    if (!hash || hash[0] == '*')
        return {};
    // The pointer leads into scratch, but the returned string is built before scratch is destroyed
    // and wiped.
    return hash;
}

std::string EntryLineFromHash(const std::string& userName, const std::string& hash)
{
    if (hash.empty())
        throw std::runtime_error("Failed to hash the password");
    return userName + ":" + hash;
}

std::string MakeEntryLine(const std::string& userName, const std::string& password)
{
    return EntryLineFromHash(userName, HashPassword(password));
}

bool AddOrUpdateEntry(PasswordLines& lines, const std::string& userName, const std::string& password)
{
    // Hashing comes before the lines are touched, so when it throws the list is unchanged.
    std::string entry = MakeEntryLine(userName, password);
    for (std::string& line : lines)
    {
        std::string lineUser;
        if (ParseEntryLine(line, &lineUser) && lineUser == userName)
        {
            // Stopping at the first match is enough for lines from ReadPasswordFile, which refuses
            // duplicates; it also means the moved-from entry is not used again.
            line = std::move(entry);
            return true;
        }
    }
    lines.push_back(std::move(entry));
    return false;
}

bool RemoveEntry(PasswordLines& lines, const std::string& userName)
{
    for (auto it = lines.begin(); it != lines.end(); ++it)
    {
        std::string lineUser;
        if (ParseEntryLine(*it, &lineUser) && lineUser == userName)
        {
            // Erasing invalidates the iterator, so the loop must end here.
            lines.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace TroipPasswd
