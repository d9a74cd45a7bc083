#pragma once
// The one way the program reads a TOML file (simulated boards, custom devices, firmware
// descriptions). The text is checked to be UTF-8 before the parser sees it: the parser of this
// platform's toml11 reads past the end of its buffer on a literal string holding invalid UTF-8.
// Its nesting is checked too: the parser recurses once per level of arrays, inline tables and
// dotted keys, and a few thousand levels, a file of some kilobytes, overflow the stack.

#include <toml.hpp>

#include <cstddef>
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

// Arrays, inline tables and dotted keys nested deeper than this are refused before the parser
// sees them (LineNestedDeeperThan). No file of this program comes near it; the parser's stack at
// this depth is a few hundred kilobytes at most, which every thread of the program has.
constexpr size_t kMaxTomlNesting = 100;

// Reads and parses the file, a regular file of at most `sizeLimit` bytes (platform/readfile.h);
// throws TomlFileError when it cannot be read, is not UTF-8 text, nests too deep or is not TOML.
// The values keep their line and column, but their locations do not name the file (they name a
// stand-in): a reader that reports a problem with a value names the file itself.
toml::value ReadTomlFile(const std::string& path, size_t sizeLimit);

// Parses text that came from `name` (a file name or another description of where it came from),
// with the same checks and errors.
toml::value ParseTomlText(const std::string& text, const std::string& name);

// The 1-based line at which the text's arrays, inline tables and tables first nest deeper than
// `limit`, or 0 when they never do. Each dot of a dotted key or table name nests one table more;
// brackets and dots inside strings and comments do not count. The text need not be valid TOML.
size_t LineNestedDeeperThan(const std::string& text, size_t limit);

// A parsed file whose tables keep their keys in byte order, so that a reader walking a table
// meets the keys in the same order on every run and build (the default tables are hashed).
using OrderedTomlValue = toml::basic_value<toml::discard_comments, std::map, std::vector>;

// As ReadTomlFile and ParseTomlText, with byte-ordered tables.
OrderedTomlValue ReadOrderedTomlFile(const std::string& path, size_t sizeLimit);
OrderedTomlValue ParseOrderedTomlText(const std::string& text, const std::string& name);

} // namespace zpPlatform
