#pragma once
// The one way the program reads a TOML file (simulated boards, custom devices, firmware
// descriptions). The text is checked to be UTF-8 before the parser sees it: the parser of this
// platform's toml11 reads past the end of its buffer on a literal string holding invalid UTF-8.

#include <toml.hpp>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace zpPlatform
{

class TomlFileError : public std::runtime_error
{
public:
    TomlFileError(const std::string& path, const std::string& reason);
    const std::string& Path() const { return m_path; }
    // What is wrong, without the file's name.
    const std::string& Reason() const { return m_reason; }

private:
    std::string m_path;
    std::string m_reason;
};

// Reads and parses the file; throws TomlFileError when it cannot be read, is not UTF-8 text or
// is not TOML. The values keep their line and column, but their locations do not name the file
// (they name a stand-in): a reader that reports a problem with a value names the file itself.
toml::value ReadTomlFile(const std::string& path);

// Parses text that came from `name` (a file name or another description of where it came from),
// with the same checks and errors.
toml::value ParseTomlText(const std::string& text, const std::string& name);

// A parsed file whose tables keep their keys in byte order, so that a reader walking a table
// meets the keys in the same order on every run and build (the default tables are hashed).
using OrderedTomlValue = toml::basic_value<toml::discard_comments, std::map, std::vector>;

// As ReadTomlFile and ParseTomlText, with byte-ordered tables.
OrderedTomlValue ReadOrderedTomlFile(const std::string& path);
OrderedTomlValue ParseOrderedTomlText(const std::string& text, const std::string& name);

} // namespace zpPlatform
