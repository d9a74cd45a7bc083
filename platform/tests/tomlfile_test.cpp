/*
 * Checks the stages a TOML file passes before its values are used: reading within a size limit,
 * the UTF-8 check, the nesting check and the parser. The UTF-8 and nesting checks are also tested
 * directly on strings, with the offset or line they report. The file tests write a text to one
 * path per test, read it back and expect each refusal as a TomlFileError that carries the path and
 * the reason.
 */
#include "platform/tomlfile.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

using namespace zpPlatform;

namespace
{

// Larger than the largest text written here, the dotted key of about 200,000 bytes, so the nesting
// tests are not refused for size instead.
constexpr size_t kLimit = 1024 * 1024;

struct Utf8Case
{
    const char* what;
    std::string text;
    // The offset of the byte that starts the bad sequence, not of the byte that spoils it; nothing
    // when the whole text is well formed.
    std::optional<size_t> firstInvalid;
};

} // namespace

TEST(Utf8Check, FindsTheFirstByteThatStartsNoWellFormedSequence)
{
    // In "a='\xCF'" the lead byte at offset 3 is followed by a quote instead of a continuation
    // byte, so 3 is reported. In "\xE2\x82\x41" the third byte is wrong, yet the answer is 0,
    // where the sequence starts.
    const Utf8Case cases[] = {
        {"empty", "", std::nullopt},
        {"ASCII", "abc = 1\n", std::nullopt},
        {"two, three and four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", std::nullopt},
        {"highest code point", "\xF4\x8F\xBF\xBF", std::nullopt},
        {"lead byte at the end", "a='\xCF", 3},
        {"cut short by a quote", "a='\xCF'", 3},
        {"stray continuation byte", "ab\x80", 2},
        {"overlong two-byte form", "\xC0\xAF", 0},
        {"overlong three-byte form", "x\xE0\x80\xAF", 1},
        {"overlong four-byte form", "\xF0\x80\x80\xAF", 0},
        {"surrogate", "\xED\xA0\x80", 0},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"lead byte F5", "\xF5\x80\x80\x80", 0},
        {"bad third byte", "\xE2\x82\x41", 0},
        {"UTF-16 byte-order mark",
         "\xFF\xFE"
         "a\0",
         0},
    };
    for (const Utf8Case& c : cases)
        EXPECT_EQ(FirstInvalidUtf8(c.text), c.firstInvalid) << c.what;
}

class TomlFileTest : public testing::Test
{
protected:
    // Returns the path so that a call can stand as an argument. Every call in a test writes the
    // same file, replacing what was there.
    std::string Write(const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Removing a file that was never written fails without harm.
    void TearDown() override { std::remove(path.c_str()); }

    std::string path = testing::TempDir() + "tomlfile-" +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + ".toml";
};

TEST_F(TomlFileTest, ReadsUtf8TomlWithOrWithoutByteOrderMark)
{
    EXPECT_EQ(toml::find<std::string>(ReadTomlFile(Write("a = 'caf\xC3\xA9'\n"), kLimit), "a"),
              "caf\xC3\xA9");
    // The literal is split because b is a hexadecimal digit and would otherwise be taken into the
    // \xBF escape.
    EXPECT_EQ(toml::find<int>(ReadTomlFile(Write("\xEF\xBB\xBF"
                                                 "b = 2\n"),
                                           kLimit),
                              "b"),
              2);
}

TEST_F(TomlFileTest, InvalidUtf8IsRefusedBeforeTheParserSeesIt)
{
    // Literal strings with a bad sequence made the parser read past its buffer.
    for (const std::string text : {"a='\xCF'", "a='''\xCF'''", "a=\"\xCF\"", "# \xFF\na=1"})
    {
        try
        {
            // Caught by hand rather than with EXPECT_THROW, so that the path and the reason can be
            // looked at.
            ReadTomlFile(Write(text), kLimit);
            ADD_FAILURE() << "accepted: " << text;
        }
        catch (const TomlFileError& e)
        {
            EXPECT_EQ(e.Path(), path);
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            EXPECT_NE(e.Reason().find("not valid UTF-8"), std::string::npos) << e.Reason();
        }
    }
}

TEST_F(TomlFileTest, MissingFileAndSyntaxErrorsNameTheFile)
{
    // The missing file has to come first, because the file stays once it has been written.
    for (const bool exists : {false, true})
    {
        if (exists)
            Write("a = = 1\n");
        try
        {
            ReadTomlFile(path, kLimit);
            ADD_FAILURE() << "no error, exists=" << exists;
        }
        catch (const TomlFileError& e)
        {
            EXPECT_EQ(e.Path(), path);
            // rfind from position 0 can match only at the start, so this checks that the message
            // begins with the path.
            EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
        }
    }
}

TEST_F(TomlFileTest, SyntaxErrorsReadAsTheParserWordsThemForTheFile)
{
    // One place, two places in the same file, a key quoted in the message, a bad escape.
    const char* const texts[] = {"a = = 1\n", "[t]\nx = 1\n[t]\n", "\"k\\u00e9\" = 1\n\"k\\u00e9\" = 2\n",
                                 "a = \"\\uD800\"\n"};
    for (const std::string text : texts)
    {
        // The expected text comes from the parser itself, given the same content and the same path
        // as its source name, so the test holds whatever wording the parser uses.
        std::string expected;
        try
        {
            std::istringstream stream(text);
            toml::parse(stream, path);
            ADD_FAILURE() << "the parser took: " << text;
        }
        catch (const std::exception& e)
        {
            expected = e.what();
        }
        try
        {
            ReadTomlFile(Write(text), kLimit);
            ADD_FAILURE() << "accepted: " << text;
        }
        catch (const TomlFileError& e)
        {
            EXPECT_EQ(e.Reason(), expected) << text;
            // Guards against both sides agreeing on a message that names some other source.
            EXPECT_NE(e.Reason().find(" --> " + path + "\n"), std::string::npos) << e.Reason();
        }
    }
}

TEST_F(TomlFileTest, OrderedReadingYieldsTheKeysOfEveryTableInByteOrder)
{
    const OrderedTomlValue file =
        ReadOrderedTomlFile(Write("zeta = 1\nAlpha = 2\nbeta = 3\n[[t]]\nz = 1\na = 2\nM = 3\n"), kLimit);
    // Byte order puts capitals before small letters, so Alpha comes before beta and M before a,
    // whatever the order in the file. The table inside the array is checked too, as its keys must
    // be sorted in their own right.
    std::string keys;
    for (const auto& [key, value] : file.as_table())
        keys += key + ",";
    for (const auto& [key, value] : file.at("t").as_array().at(0).as_table())
        keys += key + ",";
    EXPECT_EQ(keys, "Alpha,beta,t,zeta,M,a,z,");
    // The same checks as the unordered reading.
    EXPECT_THROW(ReadOrderedTomlFile(Write("a='\xCF'"), kLimit), TomlFileError);
    // Text that does not come from a file goes through the same error type, with the second
    // argument as its name.
    EXPECT_THROW(ParseOrderedTomlText("a = = 1", "text"), TomlFileError);
}

namespace
{

struct NestingCase
{
    const char* what;
    std::string text;
    size_t line; // where the nesting first goes past the limit of 3; 0 for never
};

// Zero times gives an empty string.
std::string Repeat(const std::string& piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(TomlNesting, BracketsAndDottedKeysCountButNotWhatStringsAndCommentsHold)
{
    // Open brackets and braces and the dots of a key add up. With the limit of 3, a.b.c.d has
    // three dots and passes, while [a.b.c.d] adds a bracket and makes four. Surplus closing
    // brackets must not take the depth below zero: five of them followed by four opening ones
    // would otherwise seem to stay within the limit. The cases with strings put a deep line after
    // them, so a string taken to end too late would hide it.
    const NestingCase cases[] = {
        {"three levels", "a = [[[1]]]\n", 0},
        {"four levels", "a = [[[[1]]]]\n", 1},
        {"levels that close are not counted again", "a = [[[1]], [[2]]]\nb = [[[3]]]\n", 0},
        {"inline tables", "a = {b = {c = {d = {e = 1}}}}\n", 1},
        {"on the line it happens", "a = 1\n\nb = [\n[\n[\n[1]]]]\n", 6},
        {"dotted key", "a.b.c.d = 1\na.b.c.d.e = 1\n", 2},
        {"dotted key within brackets", "a = [{b.c = 1}]\n", 0},
        {"dotted key opening a table", "a.b.c = {d = 1}\na.b.c.d = {e = 1}\n", 2},
        {"dotted table name", "[a.b.c.d]\n", 1},
        {"array of tables", "[[a.b]]\n", 0},
        {"numbers have their dot", "a = [[1.5, 2.5, 3.5, 4.5, 5.5]]\n", 0},
        {"basic string", "a = \"[[[[{{\"\n", 0},
        {"escaped quote", "a = \"\\\"[[[[\"\n", 0},
        {"escaped backslash ends the string", "a = \"\\\\\" [[[[\n", 1},
        {"literal string", "a = '[[[[\\'\n", 0},
        {"literal string ends at the quote", "a = '\\' [[[[\n", 1},
        {"quoted key", "\"a.b.c.d\" = 1\n'[[[[' = 2\n", 0},
        {"comment", "a = 1 # [[[[ ....\n", 0},
        {"a comment ends at the line", "# [\na = [[[[1]]]]\n", 2},
        {"multi-line basic string", "a = \"\"\"\n[[[[\n\"\"\"\n", 0},
        {"quotes within a multi-line string", "a = \"\"\"x\"\"[[[[\"\"\"\"\nb = [[[[1]]]]\n", 2},
        {"multi-line literal string", "a = '''\n[[[[\n'''''\n", 0},
        {"empty basic string", "a = \"\" [[[[\n", 1},
        {"a one-line string ends at the line", "a = \"[[\nb = [[[[1]]]]\n", 2},
        {"more closing than opening", "]]]]]\na = [[[[1]]]]\n", 2},
        // Each kind of string ends where TOML ends it, escapes and all, and the deep line after it
        // is counted.
        {"basic string with an escaped quote", "a = \"x\\\"y\"\nb = [[[[1]]]]\n", 2},
        {"literal string ends at a quote after a backslash", "a = 'x\\'\nb = [[[[1]]]]\n", 2},
        {"multi-line basic string with escaped quotes", "a = \"\"\"\\\"\"\" x\"\"\"\nb = [[[[1]]]]\n", 2},
        {"multi-line basic string ends after an escaped backslash", "a = \"\"\"x\\\\\"\"\"\nb = [[[[1]]]]\n",
         2},
        {"multi-line basic string with a line-ending backslash", "a = \"\"\"x \\\n y\"\"\"\nb = [[[[1]]]]\n",
         3},
        {"multi-line basic string with an escape on a later line",
         "a = \"\"\"\n\\\"\"\"[[[[\n\"\"\"\nb = [[[[1]]]]\n", 4},
        {"multi-line literal string ends at quotes after a backslash", "a = '''x\\'''\nb = [[[[1]]]]\n", 2},
        {"multi-line literal string with quotes", "a = '''x''y'''\nb = [[[[1]]]]\n", 2},
    };
    for (const NestingCase& c : cases)
        EXPECT_EQ(LineNestedDeeperThan(c.text, 3), c.line) << c.what;
}

TEST_F(TomlFileTest, AFileNestedDeeperThanTheLimitIsRefusedBeforeTheParserRecursesIntoIt)
{
    // Ten thousand levels took the parser's recursion past the end of the stack.
    const size_t deep = 10000;
    const std::string texts[] = {"a = " + Repeat("[", deep) + Repeat("]", deep) + "\n",
                                 "a = " + Repeat("{b = ", deep) + "1" + Repeat("}", deep) + "\n",
                                 Repeat("a.", 100000) + "a = 1\n"};
    for (const std::string& text : texts)
    {
        try
        {
            ReadTomlFile(Write(text), kLimit);
            ADD_FAILURE() << "accepted: " << text.substr(0, 20);
        }
        catch (const TomlFileError& e)
        {
            EXPECT_EQ(e.Path(), path);
            // The 100 is spelled out in the expected text and has to follow kMaxTomlNesting if
            // that changes.
            EXPECT_EQ(e.Reason(), "arrays and tables are nested deeper than 100 levels at line 1");
        }
    }
    // After each kind of string, a deep line is still refused before the parser reaches it.
    const std::string deepLine = "b = " + Repeat("[", deep) + Repeat("]", deep) + "\n";
    // Each of these strings holds an escaped quote or a backslash before its closing quote. A
    // check that missed the end of the string would take the deep line for its content and let it
    // through.
    for (const std::string strings :
         {"a = \"\\\"[\"\n", "a = '\\'\n", "a = \"\"\"\\\"\"\" x\"\"\"\n", "a = '''\\'''\n"})
    {
        try
        {
            ReadTomlFile(Write(strings + deepLine), kLimit);
            ADD_FAILURE() << "accepted: " << strings;
        }
        catch (const TomlFileError& e)
        {
            EXPECT_EQ(e.Reason(), "arrays and tables are nested deeper than 100 levels at line 2") << strings;
        }
    }
    // At the limit the file is parsed.
    const toml::value parsed =
        ReadTomlFile(Write("a = " + Repeat("[", kMaxTomlNesting) + Repeat("]", kMaxTomlNesting)), kLimit);
    // The limit itself is allowed; only a level beyond it is refused.
    EXPECT_TRUE(parsed.at("a").is_array());
}

TEST_F(TomlFileTest, AFileThatIsNotARegularFileOrTooLargeIsRefusedWithTheReason)
{
    Write("a = 1\n");
    // The text is 6 bytes long with its line end, so a limit of 6 takes it and 5 refuses it.
    EXPECT_EQ(toml::find<int>(ReadTomlFile(path, 6), "a"), 1);
    try
    {
        ReadTomlFile(path, 5);
        ADD_FAILURE() << "a file over the limit was read";
    }
    catch (const TomlFileError& e)
    {
        EXPECT_EQ(e.Reason(), "File is larger than 5 bytes");
    }
    try
    {
        // The device never comes to an end, so it must be refused by its type and not by reading
        // up to the limit; the reason shows which of the two happened.
        ReadTomlFile("/dev/zero", kLimit);
        ADD_FAILURE() << "a device was read";
    }
    catch (const TomlFileError& e)
    {
        EXPECT_EQ(e.Reason(), "Not a regular file");
    }
}
