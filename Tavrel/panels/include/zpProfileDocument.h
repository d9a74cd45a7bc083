#pragma once
// Reads a panel file into the toolkit's XML document in one pass over its bytes.
//
// The toolkit's own reader hands the XML parser the file a kilobyte at a time, and the parser
// scans a token that spans several pieces again from its start with every piece, so a long
// attribute value, comment or tag costs the square of its length; the reader also joins the
// pieces of a text by copying what it has each time. And the toolkit builds, processes and tears
// its node tree down by recursion, one call per nesting level, so a deep enough file ends the
// program. This reader gives the parser the whole file at once, builds the same tree in time
// linear in the file's size, and refuses a file nested deeper than any panel file is before the
// tree gets that deep.

#include <cstddef>
#include <string>

class wxString;
class wxXmlDocument;

// Element nesting deeper than this is refused: a panel file needs five levels or so.
constexpr int ZP_PROFILE_MAX_DEPTH = 256;
// A label, tool tip, title, combo box item or trigger message of more characters is refused: the
// toolkit takes time that grows faster than the length of a text to lay it out (a second for some
// 30,000 characters, minutes for a few hundred thousand), and a shown text of a real panel is a
// line or a few.
constexpr size_t ZP_PROFILE_MAX_SHOWN_TEXT = 4096;
// A larger file is refused before it is read: panel files are a few hundred kilobytes at most,
// scripts included.
constexpr size_t ZP_PROFILE_MAX_FILE_SIZE = 16 * 1024 * 1024;

// Builds the document of the bytes as the toolkit's reader does: elements with their attributes
// in order, texts (a text that starts with white-space-only pieces loses them, and a text of
// white space alone is dropped), character data sections, comments and processing instructions,
// each with its line number; references to entities of the document's own type declaration are
// dropped. False, after logging why, for bytes that are not well-formed XML, that nest deeper
// than ZP_PROFILE_MAX_DEPTH, that hold a shown text longer than ZP_PROFILE_MAX_SHOWN_TEXT or that
// are more than ZP_PROFILE_MAX_FILE_SIZE; the document is then left as it was.
bool ParseProfileDocument(const std::string& bytes, wxXmlDocument& document);

// Reads the file and parses it. False for a file that cannot be read, is not a regular file or is
// larger than ZP_PROFILE_MAX_FILE_SIZE, with `fileProblem` set to the file's name and why ("name:
// reason"); false, after logging why, for one that ParseProfileDocument refuses.
bool LoadProfileDocument(const wxString& fileName, wxXmlDocument& document, wxString& fileProblem);
