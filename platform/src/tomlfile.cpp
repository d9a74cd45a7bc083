#include "platform/tomlfile.h"

#include "platform/readfile.h"
#include "platform/utf8.h"

#include <sstream>
#include <unordered_map>
#include <vector>

namespace zpPlatform
{

TomlFileError::TomlFileError(const std::string& path, const std::string& reason)
    : std::runtime_error(path + ": " + reason), m_path(path), m_reason(reason)
{
}

namespace
{

std::string ReadWholeFile(const std::string& path, size_t sizeLimit)
{
    try
    {
        return ReadRegularFile(path, sizeLimit);
    }
    catch (const FileReadError& e)
    {
        throw TomlFileError(path, e.Reason());
    }
}

// Where the scan of the nesting is: in plain TOML, or inside one of the four kinds of string or
// a comment, which hide brackets from the parser.
enum class Scan
{
    Plain,
    Comment,
    BasicString,
    LiteralString,
    MultilineBasic,
    MultilineLiteral,
};

// The run of `quote` characters at `at`.
size_t RunOf(const std::string& text, size_t at, char quote)
{
    size_t end = at;
    while (end < text.size() && text[end] == quote)
        ++end;
    return end - at;
}

// The parser copies the text's name into every piece of the text it takes apart. A name longer
// than a string holds in place, as a path nearly always is, costs an allocation per copy, which
// took a third of the time of reading a file in the sanitizer build. So the parser is given this
// one byte for the name: no UTF-8 text holds it, and the text is UTF-8, so each such byte in a
// message of the parser stands for the name.
constexpr char kNameStandIn = '\xFF';

// The parser's message as it would read had it been given the name.
std::string WithName(const std::string& message, const std::string& name)
{
    std::string named;
    size_t from = 0;
    for (size_t at; (at = message.find(kNameStandIn, from)) != std::string::npos; from = at + 1)
        named.append(message, from, at - from).append(name);
    return named.append(message, from);
}

template <typename Comment, template <typename...> class Table, template <typename...> class Array>
toml::basic_value<Comment, Table, Array> Parse(const std::string& text, const std::string& name)
{
    if (const auto bad = FirstInvalidUtf8(text))
        throw TomlFileError(name, "the text is not valid UTF-8 (byte " + std::to_string(*bad + 1) + ")");
    if (const size_t line = LineNestedDeeperThan(text, kMaxTomlNesting))
        throw TomlFileError(name, "arrays and tables are nested deeper than " +
                                      std::to_string(kMaxTomlNesting) + " levels at line " +
                                      std::to_string(line));
    std::istringstream stream(text);
    try
    {
        return toml::parse<Comment, Table, Array>(stream, std::string(1, kNameStandIn));
    }
    catch (const std::exception& e)
    {
        throw TomlFileError(name, WithName(e.what(), name));
    }
}

} // namespace

size_t LineNestedDeeperThan(const std::string& text, size_t limit)
{
    // A string ends where the parser ends it or earlier (a one-line string at the line's end),
    // never later, so no bracket the parser would take is skipped here.
    Scan scan = Scan::Plain;
    // The levels each open bracket added: one, and one for each dot of the key it is the value of.
    std::vector<size_t> opened;
    size_t depth = 0;
    // The dots since the last comma, bracket or line end: those of a dotted key or table name
    // (a.b.c = 1 nests three tables), or of a number, which has one at most.
    size_t dots = 0;
    size_t line = 1;
    for (size_t at = 0; at < text.size(); ++at)
    {
        const char c = text[at];
        if (c == '\n')
        {
            ++line;
            dots = 0;
            if (scan == Scan::Comment || scan == Scan::BasicString || scan == Scan::LiteralString)
                scan = Scan::Plain;
            continue;
        }
        switch (scan)
        {
        case Scan::Plain:
            if (c == '[' || c == '{')
            {
                opened.push_back(1 + dots);
                depth += opened.back();
                dots = 0;
                if (depth > limit)
                    return line;
            }
            else if (c == ']' || c == '}')
            {
                if (!opened.empty())
                {
                    depth -= opened.back();
                    opened.pop_back();
                }
                dots = 0;
            }
            else if (c == '.')
            {
                if (depth + ++dots > limit)
                    return line;
            }
            else if (c == ',')
                dots = 0;
            else if (c == '#')
                scan = Scan::Comment;
            else if (c == '"' || c == '\'')
            {
                const bool multiline = RunOf(text, at, c) >= 3;
                scan = c == '"' ? (multiline ? Scan::MultilineBasic : Scan::BasicString)
                                : (multiline ? Scan::MultilineLiteral : Scan::LiteralString);
                if (multiline)
                    at += 2;
            }
            break;
        case Scan::Comment:
            break;
        case Scan::BasicString:
            if (c == '\\' && at + 1 < text.size() && text[at + 1] != '\n')
                ++at;
            else if (c == '"')
                scan = Scan::Plain;
            break;
        case Scan::LiteralString:
            if (c == '\'')
                scan = Scan::Plain;
            break;
        case Scan::MultilineBasic:
        case Scan::MultilineLiteral:
        {
            const char quote = scan == Scan::MultilineBasic ? '"' : '\'';
            if (scan == Scan::MultilineBasic && c == '\\' && at + 1 < text.size() && text[at + 1] != '\n')
                ++at;
            else if (c == quote)
            {
                // Up to two quotes before the closing three belong to the string.
                const size_t run = RunOf(text, at, quote);
                if (run >= 3)
                    scan = Scan::Plain;
                at += run - 1;
            }
            break;
        }
        }
    }
    return 0;
}

toml::value ReadTomlFile(const std::string& path, size_t sizeLimit)
{
    return ParseTomlText(ReadWholeFile(path, sizeLimit), path);
}

toml::value ParseTomlText(const std::string& text, const std::string& name)
{
    return Parse<toml::value::comment_type, std::unordered_map, std::vector>(text, name);
}

OrderedTomlValue ReadOrderedTomlFile(const std::string& path, size_t sizeLimit)
{
    return ParseOrderedTomlText(ReadWholeFile(path, sizeLimit), path);
}

OrderedTomlValue ParseOrderedTomlText(const std::string& text, const std::string& name)
{
    return Parse<toml::discard_comments, std::map, std::vector>(text, name);
}

} // namespace zpPlatform
