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

template <typename Comment, template <typename...> class Table, template <typename...> class Array>
toml::basic_value<Comment, Table, Array> Parse(const std::string& text, const std::string& name)
{
    if (const auto bad = FirstInvalidUtf8(text))
        throw TomlFileError(name, "the text is not valid UTF-8 (byte " + std::to_string(*bad + 1) + ")");
    std::istringstream stream(text);
    try
    {
        return toml::parse<Comment, Table, Array>(stream, name);
    }
    catch (const std::exception& e)
    {
        throw TomlFileError(name, e.what());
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
