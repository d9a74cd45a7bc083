/*
 * Turns command-line words into tokens, matches them to declared option names and lays out the
 * help text. TokenizeWords passes each non-empty word to SplitWord, which loops until nothing of
 * the word is left. The parser template in the header then finds an option through
 * OptionNames::Matches and gathers complaints in UsageErrors, so one exception can carry several.
 * ComposeHelpText uses LayoutColumn for both columns of its table. Bad input throws
 * std::runtime_error, a bad declaration std::logic_error.
 */
#include "commandline.h"

#include <algorithm>
#include <cctype>
#include <string.h>

namespace Clara
{

namespace
{

constexpr const char* kSeparators = " \t=:";
constexpr const char* kBreakCharacters = " [({.,/|\\-";
constexpr std::size_t kMaxColumnLines = 1000;

bool IsSeparator(char c)
{
    // strchr also finds the terminating NUL of the list, so a NUL character has to be ruled out
    // first.
    return c != '\0' && strchr(kSeparators, c) != nullptr;
}

CommandToken ClassifyWord(const std::string& word)
{
    // The longer prefix is tested first, because a word starting with "--" also starts with "-".
    if (word.rfind("--", 0) == 0)
        return {TokenKind::LongOption, word.substr(2)};
    if (word.rfind("-", 0) == 0)
        return {TokenKind::ShortOption, word.substr(1)};
    return {TokenKind::Argument, word};
}

// Splits one word into its tokens. A group of short options ("-cq") and an option with an attached
// value ("--name=value") each continue as a further word.
void SplitWord(std::string word, std::vector<CommandToken>& tokens)
{
    while (!word.empty())
    {
        CommandToken token = ClassifyWord(word);
        std::string next;
        // A second letter that is no separator means a group: "-cq" gives "c" now and "-q" for the
        // next round. In "-c=q" the second character is a separator, so the value is split off
        // below instead.
        if (token.kind == TokenKind::ShortOption && token.text.size() >= 2 && !IsSeparator(token.text[1]))
        {
            next = "-" + token.text.substr(1);
            token.text.resize(1);
        }
        if (token.kind != TokenKind::Argument)
        {
            // Only options are cut at a separator; an argument such as "a=b" or "C:" stays whole.
            // "--name=value" becomes the long option "name", and "value" goes through the loop as
            // the next word.
            const std::size_t separator = token.text.find_first_of(kSeparators);
            if (separator != std::string::npos)
            {
                // A one-letter token cut from a group leaves nothing after its separator, so this
                // never drops the rest of the group.
                std::string value = token.text.substr(separator + 1);
                token.text.resize(separator);
                if (!value.empty())
                    next = std::move(value);
            }
        }
        tokens.push_back(std::move(token));
        word = std::move(next);
    }
}

void Wipe(std::string& text)
{
    // The overwrite comes before clear(), which sets the size to zero and would leave nothing to
    // overwrite. Unlike memset, explicit_bzero is not optimised away.
    explicit_bzero(text.data(), text.size());
    text.clear();
}

} // namespace

bool ParseBoolean(const std::string& text)
{
    std::string lower = text;
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "y" || lower == "1" || lower == "true" || lower == "yes" || lower == "on")
        return true;
    if (lower == "n" || lower == "0" || lower == "false" || lower == "no" || lower == "off")
        return false;
    throw std::runtime_error("Expected a boolean value but did not recognise:\n  '" + text + "'");
}

std::string ProgramNameFromPath(const std::string& word)
{
    const std::size_t slash = word.find_last_of("/\\");
    return slash == std::string::npos ? word : word.substr(slash + 1);
}

std::vector<CommandToken> TokenizeWords(const std::vector<std::string>& words)
{
    std::vector<CommandToken> tokens;
    for (const std::string& word : words)
    {
        // The words after "--" yield no tokens, not even arguments.
        if (word == "--")
            break;
        // An empty word is an argument all the same: the ones after it keep their places, so
        // "file '' secret" gives an empty user name, not the user "secret" without a password.
        if (word.empty())
            tokens.push_back({TokenKind::Argument, word});
        else
            SplitWord(word, tokens);
    }
    return tokens;
}

std::vector<std::string> LayoutColumn(const std::string& text, std::size_t width, std::size_t indent)
{
    // Room for text on each line, never below 2: the forced cut below takes room - 1 characters,
    // and with a room of 1 the loop would not advance.
    const std::size_t room = width > indent + 1 ? width - indent : 2;
    const std::string blanks(indent, ' ');
    std::vector<std::string> lines;
    std::string rest = text;
    while (!rest.empty())
    {
        if (lines.size() >= kMaxColumnLines)
        {
            lines.push_back("... message truncated due to excessive size");
            break;
        }
        const std::size_t lineEnd = rest.find('\n');
        // A line of exactly `room` characters still fits, since its line end is not printed.
        if (lineEnd != std::string::npos && lineEnd <= room)
        {
            lines.push_back(blanks + rest.substr(0, lineEnd));
            rest.erase(0, lineEnd + 1);
            continue;
        }
        if (rest.size() <= room)
        {
            lines.push_back(blanks + rest);
            break;
        }
        // The search includes index `room`, one past the last column, as the break character
        // itself stays off this line. With room 7, "alpha beta" breaks at index 5 into "alpha" and
        // "beta". A break at index 0 is refused: it would give an empty line and, for anything but
        // a blank, remove nothing.
        const std::size_t breakAt = rest.find_last_of(kBreakCharacters, room);
        if (breakAt != std::string::npos && breakAt > 0)
        {
            lines.push_back(blanks + rest.substr(0, breakAt));
            // A blank is dropped at the break; other break characters open the next line.
            rest.erase(0, rest[breakAt] == ' ' ? breakAt + 1 : breakAt);
        }
        else
        {
            // No place to break: cut the word and mark the cut.
            lines.push_back(blanks + rest.substr(0, room - 1) + "-");
            rest.erase(0, room - 1);
        }
    }
    return lines;
}

void WipeWords(std::vector<std::string>& words)
{
    for (std::string& word : words)
        Wipe(word);
    words.clear();
}

void WipeTokens(std::vector<CommandToken>& tokens)
{
    for (CommandToken& token : tokens)
        Wipe(token.text);
    tokens.clear();
}

void OptionNames::AddName(const std::string& name)
{
    if (name.empty())
        return;
    // Names are stored without dashes, the form ClassifyWord gives tokens, so Matches can compare
    // them directly.
    if (name.rfind("--", 0) == 0)
    {
        if (!m_longName.empty())
        {
            throw std::logic_error("Only one long opt may be specified. '" + m_longName +
                                   "' already specified, now attempting to add '" + name + "'");
        }
        m_longName = name.substr(2);
    }
    else if (name.rfind("-", 0) == 0)
    {
        m_shortNames.push_back(name.substr(1));
    }
    else
    {
        throw std::logic_error("option must begin with - or --. Option was: '" + name + "'");
    }
}

bool OptionNames::Matches(const CommandToken& token) const
{
    if (token.kind == TokenKind::ShortOption)
        return std::find(m_shortNames.begin(), m_shortNames.end(), token.text) != m_shortNames.end();
    // The empty check matters for a word like "--=x", whose token has empty text and would
    // otherwise match every option lacking a long name.
    if (token.kind == TokenKind::LongOption)
        return !m_longName.empty() && token.text == m_longName;
    return false;
}

std::string OptionNames::HelpLabel() const
{
    std::string label;
    for (const std::string& name : m_shortNames)
    {
        if (!label.empty())
            label += ", ";
        label += "-" + name;
    }
    if (!m_longName.empty())
    {
        if (!m_shortNames.empty())
            label += ", ";
        label += "--" + m_longName;
    }
    if (!hint.empty())
        label += " <" + hint + ">";
    return label;
}

std::string ComposeHelpText(const std::string& programName, const std::vector<std::string>& positionalHints,
                            const std::vector<HelpRow>& optionRows)
{
    std::string text = "usage:\n  " + programName + " ";
    for (std::size_t i = 0; i < positionalHints.size(); ++i)
    {
        if (i > 0)
            text += " ";
        text += "<" + positionalHints[i] + ">";
    }
    if (!optionRows.empty())
    {
        text += " [options]\n\nwhere options are: \n";
        std::size_t widest = 0;
        for (const HelpRow& row : optionRows)
            widest = std::max(widest, row.label.size());
        // The sizes are unsigned, so the test keeps a very long label from wrapping the difference
        // round to a huge width. A widest label of 11 leaves 66.
        const std::size_t descriptionWidth = widest < 75 ? 77 - widest : 2;
        for (const HelpRow& row : optionRows)
        {
            // The width covers the indent of 2 plus the widest label, so labels are not wrapped
            // for length.
            const auto labelLines = LayoutColumn(row.label, widest + 2, 2);
            const auto descriptionLines = LayoutColumn(row.description, descriptionWidth, 0);
            const std::size_t count = std::max(labelLines.size(), descriptionLines.size());
            for (std::size_t i = 0; i < count; ++i)
            {
                std::string line = i < labelLines.size() ? labelLines[i] : std::string();
                if (i < descriptionLines.size() && !descriptionLines[i].empty())
                {
                    const std::size_t column = widest + 4;
                    line += std::string(column > line.size() ? column - line.size() : 1, ' ');
                    line += descriptionLines[i];
                }
                text += line + "\n";
            }
        }
    }
    text += "\n";
    return text;
}

void UsageErrors::ThrowIfAny() const
{
    if (m_messages.empty())
        return;
    std::string text;
    for (const std::string& message : m_messages)
    {
        if (!text.empty())
            text += "\n";
        text += message;
    }
    throw std::runtime_error(text);
}

} // namespace Clara
