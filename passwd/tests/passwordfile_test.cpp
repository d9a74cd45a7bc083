/*
 * Tests the handling of the password file from a single line up to whole streams and edits of the
 * list of lines. Lines are classified by ParseEntryLine, read and written through string streams
 * or a buffer made to fail, and edited in memory. Errors are expected as runtime errors and
 * compared by their message.
 */
#include "passwordfile.h"

#include <gtest/gtest.h>

#include <functional>

#include <optional>
#include <sstream>
#include <streambuf>

namespace TroipPasswd
{
namespace
{

// An empty result means that nothing was thrown; an exception of another kind passes through and
// fails the test.
std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "";
}

TEST(ParseEntryLine, ClassifiesEachKindOfLine)
{
    struct Case
    {
        std::string line;
        std::optional<std::string> user; // none: not an entry
        // When set, the line must throw, and the user is not looked at.
        bool wrongFormat = false;
    };
    // Blanks before '#' still make a remark, but blanks before a name belong to the name. The name
    // ends at the first colon, so "a::" has the hash ":". A trailing carriage return does not
    // count as a hash, which is why "abc:\r" is refused just like "abc:".
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {" \t ", std::nullopt},
        {"\r", std::nullopt},
        {"# a remark", std::nullopt},
        {"\t# indented", std::nullopt},
        {"#alice:hash", std::nullopt},
        {"alice:hash", "alice"},
        {"alice:hash\r", "alice"},
        {"a::", "a"},
        {"  bob:xyz", "  bob"},
        {"Alice:x", "Alice"},
        {":abc", std::nullopt, true},
        {"abc:", std::nullopt, true},
        {"abc:\r", std::nullopt, true},
        {"abc", std::nullopt, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // No case expects this name, so a match proves that ParseEntryLine wrote the user.
        std::string user = "untouched";
        if (c.wrongFormat)
        {
            EXPECT_EQ(ErrorOf([&] { ParseEntryLine(c.line, &user); }), "Wrong file format");
            continue;
        }
        EXPECT_EQ(ParseEntryLine(c.line, &user), c.user.has_value());
        if (c.user)
        {
            EXPECT_EQ(user, *c.user);
        }
    }
}

TEST(ReadPasswordFile, LineEndsAreNotLines)
{
    // A final newline ends its line without starting another, so only a second one gives an empty
    // line. Carriage returns stay in the lines; it is ParseEntryLine that copes with them.
    const std::vector<std::pair<std::string, PasswordLines>> cases = {
        {"", {}},
        {"\n", {""}},
        {"a:1", {"a:1"}},
        {"a:1\n", {"a:1"}},
        {"a:1\n\n", {"a:1", ""}},
        {"a:1\r\n# x\r\n", {"a:1\r", "# x\r"}},
    };
    for (const auto& [content, lines] : cases)
    {
        SCOPED_TRACE(content);
        std::istringstream in(content);
        EXPECT_EQ(ReadPasswordFile(in), lines);
    }
}

// A stream buffer that fails: reading reports a hard error, writing stops after `room` bytes,
// and flushing fails when asked to.
class FailingBuffer : public std::streambuf
{
public:
    explicit FailingBuffer(std::size_t room, bool syncFails = false) : m_room(room), m_syncFails(syncFails) {}

protected:
    // An input stream catches what its buffer throws and sets badbit, which tells a hard error
    // from an ordinary end of file.
    int_type underflow() override { throw std::ios_base::failure("device gone"); }
    // No put area is ever set, so each byte written arrives here and counts against the room.
    // not_eof keeps a successful write from looking like the failure value.
    int_type overflow(int_type c) override
    {
        if (m_room == 0)
            return traits_type::eof();
        --m_room;
        return traits_type::not_eof(c);
    }
    int sync() override { return m_syncFails ? -1 : 0; }

private:
    std::size_t m_room;
    bool m_syncFails;
};

TEST(PasswordFileStreams, FailuresAreReported)
{
    FailingBuffer unreadable(0);
    std::istream in(&unreadable);
    EXPECT_EQ(ErrorOf([&] { ReadPasswordFile(in); }), "I/O error reading the password file");

    // There is room for "alice"; the write fails at the colon.
    FailingBuffer full(5);
    std::ostream shortOut(&full);
    EXPECT_EQ(ErrorOf([&] { WritePasswordFile({"alice:hash"}, shortOut); }),
              "I/O error writing the password file");

    // The room is ample, so every write succeeds and the error shows only in the flush.
    FailingBuffer unflushable(1000, true);
    std::ostream flushOut(&unflushable);
    EXPECT_EQ(ErrorOf([&] { WritePasswordFile({"alice:hash"}, flushOut); }),
              "I/O error flushing the password file");
}

TEST(EntryLines, AFailedHashMakesNoLine)
{
    EXPECT_EQ(EntryLineFromHash("alice", "$2b$12$x"), "alice:$2b$12$x");
    // An empty hash is how HashPassword reports failure. Joined to the name it would make
    // "alice:", a line that ParseEntryLine refuses as wrong format.
    EXPECT_EQ(ErrorOf([] { EntryLineFromHash("alice", ""); }), "Failed to hash the password");
    // Beyond what bcrypt reads, a hash would accept every password with the same first bytes.
    EXPECT_EQ(HashPassword(std::string(kMaxPasswordBytes + 1, 'p')), "");
    EXPECT_EQ(ErrorOf([] { MakeEntryLine("alice", std::string(kMaxPasswordBytes + 1, 'p')); }),
              "Failed to hash the password");
}

TEST(EntryLines, EditsTouchOnlyTheFirstEntryOfThatExactName)
{
    // "  bob:xyz" belongs to the user "  bob", and the last line is a remark, so only "bob:old"
    // matches. The later calls find nothing and must leave the list as it is.
    PasswordLines lines = {"# head", "  bob:xyz", "bob:old", "#bob:commented"};
    EXPECT_TRUE(RemoveEntry(lines, "bob"));
    EXPECT_EQ(lines, (PasswordLines{"# head", "  bob:xyz", "#bob:commented"}));
    EXPECT_FALSE(RemoveEntry(lines, "bob"));
    EXPECT_FALSE(RemoveEntry(lines, "BOB"));
    EXPECT_EQ(lines, (PasswordLines{"# head", "  bob:xyz", "#bob:commented"}));
}

} // namespace
} // namespace TroipPasswd
