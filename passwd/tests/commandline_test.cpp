/*
 * Tests the command line code from the bottom up: splitting words into tokens, the layout and
 * boolean helpers, then a parser bound to the members of a plain struct. Token lists are compared
 * as text through Describe, and failures by the message that ErrorOf catches. Mistakes in
 * declaring options are expected as logic errors, mistakes of the user as runtime errors. The
 * fixture declares one set of options and positionals, and its tests parse different words against
 * it.
 */
#include "commandline.h"

#include <gtest/gtest.h>

#include <functional>

namespace Clara
{
namespace
{

struct Config
{
    std::string program;
    std::string file;
    std::string name;
    std::string first;
    std::string second;
    bool verbose = false;
    bool force = false;
};

// Gives the message of an exception of type Error, or an empty string when the action ends
// normally. An exception of an unrelated type is not caught and fails the test, so the template
// argument checks the kind of error as well as its text.
template <typename Error> std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const Error& e)
    {
        return e.what();
    }
    return "";
}

// Writes each token as the number of its kind, a colon, its text and a blank, so a list that is
// not empty ends in a blank. The numbers are the enumerator values: in the cases below 0 goes with
// plain words and values, 1 with short options and 2 with long ones, and reordering the enum would
// break them.
std::string Describe(const std::vector<CommandToken>& tokens)
{
    std::string text;
    for (const CommandToken& token : tokens)
        text += std::to_string(static_cast<int>(token.kind)) + ":" + token.text + " ";
    return text;
}

TEST(TokenizeWords, SplitsGroupsAttachedValuesAndStopsAtDoubleDash)
{
    // A value split off after '=' is read as a word of its own, so "-f=-q" yields two options. An
    // empty value yields no token, which means that after "--name=" the next token is the
    // following word. Words without a leading dash stay whole, as "a=b" does, and what follows
    // "--" is dropped, not returned.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"file", "-c", "--quiet"}, "0:file 1:c 2:quiet "},
        {{"-cq"}, "1:c 1:q "},
        {{"-cqD"}, "1:c 1:q 1:D "},
        {{"--quiet=no"}, "2:quiet 0:no "},
        {{"--name:value", "-f=x"}, "2:name 0:value 1:f 0:x "},
        {{"-f=-q"}, "1:f 1:q "},
        {{"--a b"}, "2:a 0:b "},
        {{"a=b"}, "0:a=b "},
        {{"", "file"}, "0: 0:file "},
        {{"--name=", "file"}, "2:name 0:file "},
        {{"one", "--", "-c", "two"}, "0:one "},
        {{"-"}, "1: "},
    };
    for (const auto& [words, tokens] : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(words));
        EXPECT_EQ(Describe(TokenizeWords(words)), tokens);
    }
}

TEST(LayoutColumn, WrapsAtBreakCharactersAndLineEnds)
{
    struct Case
    {
        std::string text;
        std::size_t width;
        std::size_t indent;
        std::vector<std::string> lines;
    };
    // The indent counts towards the width: with width 6 and indent 2 there is room for 4
    // characters, so a word too long for it is cut into 3 letters and a hyphen. A blank at the
    // break is dropped, while '-' and '(' move to the start of the next line.
    const std::vector<Case> cases = {
        {"", 10, 0, {}},
        {"short", 10, 2, {"  short"}},
        {"exactly 10", 10, 0, {"exactly 10"}},
        {"one two three", 10, 0, {"one two", "three"}},
        // The first character after the room is a place to break too.
        {"abcdefghij klm", 10, 0, {"abcdefghij", "klm"}},
        {"one\ntwo", 20, 1, {" one", " two"}},
        {"one\n", 20, 0, {"one"}},
        {"aaaa-bbbb-cccc", 10, 0, {"aaaa-bbbb", "-cccc"}},
        {"call(arguments)", 10, 0, {"call", "(argument-", "s)"}},
        {"abcdefghijklmnop", 10, 0, {"abcdefghi-", "jklmnop"}},
        {"abcdefghijkl", 6, 2, {"  abc-", "  def-", "  ghi-", "  jkl"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LayoutColumn(c.text, c.width, c.indent), c.lines);
    }
}

TEST(LayoutColumn, StopsAfterAThousandLines)
{
    // This text would need 5001 lines; 1000 are kept and the notice is added as one more.
    const auto lines = LayoutColumn(std::string(5000, '\n') + "x", 10, 0);
    ASSERT_EQ(lines.size(), 1001u);
    EXPECT_EQ(lines.back(), "... message truncated due to excessive size");
}

TEST(ParseBoolean, KnowsTheUsualWordsInAnyCase)
{
    for (const char* yes : {"y", "1", "true", "YES", "On"})
        EXPECT_TRUE(ParseBoolean(yes)) << yes;
    for (const char* no : {"n", "0", "False", "no", "OFF"})
        EXPECT_FALSE(ParseBoolean(no)) << no;
    // The message quotes the word as it was typed, although upper and lower case are treated alike
    // in the comparison.
    EXPECT_EQ(ErrorOf<std::runtime_error>([] { ParseBoolean("Maybe"); }),
              "Expected a boolean value but did not recognise:\n  'Maybe'");
}

TEST(Declaration, MistakesAreLogicErrors)
{
    // These two mistakes are found while declaring, before there is anything to parse.
    EXPECT_EQ(ErrorOf<std::logic_error>([] { CommandLineParser<Config>().AddOption("--one").Name("--two"); }),
              "Only one long opt may be specified. 'one' already specified, now attempting to add '--two'");
    EXPECT_EQ(ErrorOf<std::logic_error>([] { CommandLineParser<Config>().AddOption("verbose"); }),
              "option must begin with - or --. Option was: 'verbose'");

    const char* argv[] = {"prog"};
    EXPECT_EQ(ErrorOf<std::logic_error>(
                  [&]
                  {
                      Config config;
                      CommandLineParser<Config>().Parse(1, argv, config);
                  }),
              "No options or arguments specified");
    // The option does not occur in argv, so a missing Bind is reported even when nobody uses the
    // option.
    EXPECT_EQ(ErrorOf<std::logic_error>(
                  [&]
                  {
                      Config config;
                      CommandLineParser<Config> parser;
                      parser.AddOption("-v");
                      parser.Parse(1, argv, config);
                  }),
              "option not bound");
    // Positions 1 and 3 leave a gap at 2 that no unnumbered argument fills.
    EXPECT_EQ(ErrorOf<std::logic_error>(
                  []
                  {
                      CommandLineParser<Config> parser;
                      parser.AddPositional(1).Hint("a").Bind(&Config::first);
                      parser.AddPositional(3).Hint("c").Bind(&Config::second);
                      parser.HelpText("prog");
                  }),
              "non consecutive positional arguments with no floating args");
}

class ParserTest : public ::testing::Test
{
protected:
    // Mixes short-only, long-only and paired names. An option with a hint takes a value; one
    // without is a flag.
    ParserTest()
    {
        m_parser.BindProcessName(&Config::program);
        m_parser.AddOption("-v").Name("--verbose").Describe("Talk more").Bind(&Config::verbose);
        m_parser.AddOption("-f").Name("--file").Hint("path").Describe("The file").Bind(&Config::file);
        m_parser.AddOption("--force").Hint("yes/no").Bind(&Config::force);
        // Without a hint this is a flag, but a flag cannot be stored in a string member. The
        // declaration is accepted and the conversion fails only when -n is parsed.
        m_parser.AddOption("-n").Describe("A text member used as a flag").Bind(&Config::name);
        m_parser.AddPositional(1).Hint("first").Bind(&Config::first);
        m_parser.AddPositional(2).Hint("second").Bind(&Config::second);
    }

    // Puts a program path in front, because the parser takes the first word as the process name.
    // The result holds the tokens that no option or positional used; m_config keeps its values
    // from one call to the next within a test.
    std::vector<CommandToken> Parse(std::vector<const char*> words)
    {
        words.insert(words.begin(), "/usr/bin/prog");
        return m_parser.Parse(static_cast<int>(words.size()), words.data(), m_config);
    }

    std::string UsageError(std::vector<const char*> words)
    {
        return ErrorOf<std::runtime_error>([&] { Parse(words); });
    }

    CommandLineParser<Config> m_parser;
    Config m_config;
};

TEST_F(ParserTest, ValuesGoToTheirMembers)
{
    // "--file" takes "data.txt" as its value, so "two" is the second positional. No third one is
    // declared, so "three" comes back unused.
    const auto unused = Parse({"one", "-v", "--file", "data.txt", "two", "three", "--force=off"});
    EXPECT_EQ(m_config.program, "prog");
    EXPECT_EQ(m_config.first, "one");
    EXPECT_EQ(m_config.second, "two");
    EXPECT_EQ(m_config.file, "data.txt");
    EXPECT_TRUE(m_config.verbose);
    EXPECT_FALSE(m_config.force);
    EXPECT_EQ(Describe(unused), "0:three ");
}

TEST_F(ParserTest, UnknownOptionsAreLeftOverUnlessTheyAreErrors)
{
    // An unknown option does not swallow the word after it: "one" still becomes the first
    // positional.
    EXPECT_EQ(Describe(Parse({"-x", "one"})), "1:x ");
    EXPECT_EQ(m_config.first, "one");

    m_parser.SetUnknownOptionsAreErrors(true);
    // Only the first unknown option is named, although "--why" is unknown too.
    EXPECT_EQ(UsageError({"-x", "--why", "one"}), "unrecognised option: x");
}

TEST_F(ParserTest, UsageErrorsAreCollectedIntoOne)
{
    EXPECT_EQ(UsageError({"-f"}), "Expected argument to option: f");
    // A token that is itself an option is not accepted as a value.
    EXPECT_EQ(UsageError({"--file", "-v"}), "Expected argument to option: file");
    EXPECT_EQ(UsageError({"-n"}), "Invalid conversion\n- while parsing: (-n)");
    // The messages follow the order of the words, one after another, although -f is declared
    // before --force.
    EXPECT_EQ(
        UsageError({"--force", "perhaps", "-f"}),
        "Expected a boolean value but did not recognise:\n  'perhaps'\n- while parsing: (--force <yes/no>)\n"
        "Expected argument to option: f");
}

TEST_F(ParserTest, HelpListsArgumentsAndOptionsInColumns)
{
    m_parser.AddOption("-l")
        .Name("--long")
        .Describe("A description long enough that it has to be wrapped onto a second line of the help "
                  "text, at a blank")
        .Bind(&Config::verbose);
    // Descriptions start at column 21: 2 blanks, the 17 characters of the longest entry "-f,
    // --file <path>", and 2 more blanks. Wrapped lines are indented to the same column, and an
    // option without a description ends right after its hint.
    EXPECT_EQ(m_parser.HelpText("prog"),
              "usage:\n"
              "  prog <first> <second> [options]\n"
              "\n"
              "where options are: \n"
              "  -v, --verbose      Talk more\n"
              "  -f, --file <path>  The file\n"
              "  --force <yes/no>\n"
              "  -n                 A text member used as a flag\n"
              "  -l, --long         A description long enough that it has to be wrapped onto a\n"
              "                     second line of the help text, at a blank\n"
              "\n");
}

} // namespace
} // namespace Clara
