#include "platform/tomlfile.h"

#include "platform/utf8.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>

namespace zpPlatform
{

TomlFileError::TomlFileError(const std::string& path, const std::string& reason)
    : std::runtime_error(path + ": " + reason), m_path(path), m_reason(reason)
{
}

namespace
{

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw TomlFileError(path, "the file cannot be opened");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        throw TomlFileError(path, "the file cannot be read");
    return text;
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

toml::value ReadTomlFile(const std::string& path)
{
    return ParseTomlText(ReadWholeFile(path), path);
}

toml::value ParseTomlText(const std::string& text, const std::string& name)
{
    return Parse<toml::value::comment_type, std::unordered_map, std::vector>(text, name);
}

OrderedTomlValue ReadOrderedTomlFile(const std::string& path)
{
    return ParseOrderedTomlText(ReadWholeFile(path), path);
}

OrderedTomlValue ParseOrderedTomlText(const std::string& text, const std::string& name)
{
    return Parse<toml::discard_comments, std::map, std::vector>(text, name);
}

} // namespace zpPlatform
