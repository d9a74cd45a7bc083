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

struct Utf8Case
{
    const char* what;
    std::string text;
    std::optional<size_t> firstInvalid;
};

} // namespace

TEST(Utf8Check, FindsTheFirstByteThatStartsNoWellFormedSequence)
{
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
    std::string Write(const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    void TearDown() override { std::remove(path.c_str()); }

    std::string path = testing::TempDir() + "tomlfile-" +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + ".toml";
};

TEST_F(TomlFileTest, ReadsUtf8TomlWithOrWithoutByteOrderMark)
{
    EXPECT_EQ(toml::find<std::string>(ReadTomlFile(Write("a = 'caf\xC3\xA9'\n")), "a"), "caf\xC3\xA9");
    EXPECT_EQ(toml::find<int>(ReadTomlFile(Write("\xEF\xBB\xBF"
                                                 "b = 2\n")),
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
            ReadTomlFile(Write(text));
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
    for (const bool exists : {false, true})
    {
        if (exists)
            Write("a = = 1\n");
        try
        {
            ReadTomlFile(path);
            ADD_FAILURE() << "no error, exists=" << exists;
        }
        catch (const TomlFileError& e)
        {
            EXPECT_EQ(e.Path(), path);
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
            ReadTomlFile(Write(text));
            ADD_FAILURE() << "accepted: " << text;
        }
        catch (const TomlFileError& e)
        {
            EXPECT_EQ(e.Reason(), expected) << text;
            EXPECT_NE(e.Reason().find(" --> " + path + "\n"), std::string::npos) << e.Reason();
        }
    }
}

TEST_F(TomlFileTest, OrderedReadingYieldsTheKeysOfEveryTableInByteOrder)
{
    const OrderedTomlValue file =
        ReadOrderedTomlFile(Write("zeta = 1\nAlpha = 2\nbeta = 3\n[[t]]\nz = 1\na = 2\nM = 3\n"));
    std::string keys;
    for (const auto& [key, value] : file.as_table())
        keys += key + ",";
    for (const auto& [key, value] : file.at("t").as_array().at(0).as_table())
        keys += key + ",";
    EXPECT_EQ(keys, "Alpha,beta,t,zeta,M,a,z,");
    // The same checks as the unordered reading.
    EXPECT_THROW(ReadOrderedTomlFile(Write("a='\xCF'")), TomlFileError);
    EXPECT_THROW(ParseOrderedTomlText("a = = 1", "text"), TomlFileError);
}
