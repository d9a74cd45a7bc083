#pragma once

// A small declarative command-line parser: the program declares its options and positional
// arguments, each bound to one member of its options record; parsing splits the words into tokens,
// hands values to the bound members and reports every usage error at once.

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Clara
{

// "y", "1", "true", "yes", "on" and their negations, in any case; anything else throws.
bool ParseBoolean(const std::string& text);

enum class TokenKind
{
    Argument = 0,
    ShortOption = 1,
    LongOption = 2,
};

struct CommandToken
{
    TokenKind kind = TokenKind::Argument;
    std::string text; // without the leading dashes of an option
};

// The program's own name: the first command-line word after its last "/" or "\".
std::string ProgramNameFromPath(const std::string& word);

// Turns the words after the program name into tokens. A word "--" ends the command line.
std::vector<CommandToken> TokenizeWords(const std::vector<std::string>& words);

// Lays a text out as lines of at most `width` characters, each starting with `indent` blanks.
std::vector<std::string> LayoutColumn(const std::string& text, std::size_t width, std::size_t indent);

// Overwrite the words and tokens before they are freed: one of them may have been a password.
void WipeWords(std::vector<std::string>& words);
void WipeTokens(std::vector<CommandToken>& tokens);

namespace Detail
{

// Stores what the command line gave for one declared item into the options record.
template <typename ConfigT> class IArgFunction
{
public:
    virtual ~IArgFunction() = default;
    virtual void AssignValue(ConfigT& config, const std::string& value) const = 0;
    virtual void AssignFlag(ConfigT& config) const = 0;
    virtual bool TakesArgument() const = 0;
    virtual std::unique_ptr<IArgFunction> Copy() const = 0;
};

template <typename ConfigT> class NullBinder final : public IArgFunction<ConfigT>
{
public:
    void AssignValue(ConfigT&, const std::string&) const override {}
    void AssignFlag(ConfigT&) const override {}
    bool TakesArgument() const override { return true; }
    std::unique_ptr<IArgFunction<ConfigT>> Copy() const override { return std::make_unique<NullBinder>(); }
};

// Writes one boolean or text member of the options record.
template <typename ConfigT, typename MemberT> class BoundDataMember final : public IArgFunction<ConfigT>
{
    static_assert(std::is_same_v<MemberT, bool> || std::is_same_v<MemberT, std::string>,
                  "options are bound to boolean or text members");

public:
    explicit BoundDataMember(MemberT ConfigT::*member) : m_member(member) {}

    void AssignValue(ConfigT& config, const std::string& value) const override
    {
        if constexpr (std::is_same_v<MemberT, bool>)
            config.*m_member = ParseBoolean(value);
        else
            config.*m_member = value;
    }

    void AssignFlag(ConfigT& config) const override
    {
        if constexpr (std::is_same_v<MemberT, bool>)
            config.*m_member = true;
        else
            throw std::runtime_error("Invalid conversion");
    }

    bool TakesArgument() const override { return !std::is_same_v<MemberT, bool>; }

    std::unique_ptr<IArgFunction<ConfigT>> Copy() const override
    {
        return std::make_unique<BoundDataMember>(m_member);
    }

private:
    MemberT ConfigT::*m_member;
};

} // namespace Detail

// The names and value hint of one option, apart from where its value goes.
class OptionNames
{
public:
    // "-x" adds a short name, "--name" sets the long name; an empty name is ignored.
    void AddName(const std::string& name);
    bool Matches(const CommandToken& token) const;
    // The option as the help shows it, e.g. "-q, --quiet" or "-f, --file <path>".
    std::string HelpLabel() const;

    const std::vector<std::string>& ShortNames() const { return m_shortNames; }
    const std::string& LongName() const { return m_longName; }

    std::string hint; // empty for a flag; else the name of the value the option needs
    std::string description;

private:
    std::vector<std::string> m_shortNames;
    std::string m_longName;
};

template <typename ConfigT> class OptionSpec : public OptionNames
{
public:
    OptionSpec& Name(const std::string& name)
    {
        AddName(name);
        return *this;
    }

    OptionSpec& Describe(const std::string& text)
    {
        description = text;
        return *this;
    }

    OptionSpec& Hint(const std::string& text)
    {
        hint = text;
        return *this;
    }

    template <typename MemberT> OptionSpec& Bind(MemberT ConfigT::*member)
    {
        binder = std::make_unique<Detail::BoundDataMember<ConfigT, MemberT>>(member);
        return *this;
    }

    std::unique_ptr<Detail::IArgFunction<ConfigT>> binder;
};

template <typename ConfigT> class PositionalSpec
{
public:
    explicit PositionalSpec(int at) : position(at) {}

    PositionalSpec& Describe(const std::string& text)
    {
        description = text;
        return *this;
    }

    PositionalSpec& Hint(const std::string& text)
    {
        hint = text;
        return *this;
    }

    template <typename MemberT> PositionalSpec& Bind(MemberT ConfigT::*member)
    {
        binder = std::make_unique<Detail::BoundDataMember<ConfigT, MemberT>>(member);
        return *this;
    }

    std::unique_ptr<Detail::IArgFunction<ConfigT>> binder = std::make_unique<Detail::NullBinder<ConfigT>>();
    std::string description;
    std::string hint;
    int position;
};

// One row of the help's option table.
struct HelpRow
{
    std::string label;
    std::string description;
};

// The help text from the program name, the hints of the positional arguments in order and the
// option rows.
std::string ComposeHelpText(const std::string& programName, const std::vector<std::string>& positionalHints,
                            const std::vector<HelpRow>& optionRows);

// The usage errors found while parsing, reported together once every token has been seen.
class UsageErrors
{
public:
    void Record(const std::string& message) { m_messages.push_back(message); }
    bool Empty() const { return m_messages.empty(); }
    void ThrowIfAny() const;

private:
    std::vector<std::string> m_messages;
};

template <typename ConfigT> class CommandLineParser
{
public:
    template <typename MemberT> void BindProcessName(MemberT ConfigT::*member)
    {
        m_processName = std::make_unique<Detail::BoundDataMember<ConfigT, MemberT>>(member);
    }

    OptionSpec<ConfigT>& AddOption(const std::string& firstName)
    {
        m_options.emplace_back();
        m_options.back().AddName(firstName);
        return m_options.back();
    }

    PositionalSpec<ConfigT>& AddPositional(int position)
    {
        if (position > m_highestPosition)
            m_highestPosition = position;
        auto [it, added] = m_positionals.try_emplace(position, position);
        if (!added)
            it->second = PositionalSpec<ConfigT>(position);
        return it->second;
    }

    void SetUnknownOptionsAreErrors(bool on) { m_unknownOptionsAreErrors = on; }

    // Fills `config` from the command line and gives the tokens nothing took. Usage errors throw
    // std::runtime_error, declaration errors std::logic_error.
    std::vector<CommandToken> Parse(int argc, const char* const argv[], ConfigT& config) const
    {
        if (argc > 0)
            m_processName->AssignValue(config, ProgramNameFromPath(argv[0]));

        std::vector<std::string> words;
        for (int i = 1; i < argc; ++i)
            words.emplace_back(argv[i]);
        std::vector<CommandToken> tokens = TokenizeWords(words);
        WipeWords(words);
        TokenWiper wipeTokens{tokens};

        CheckDeclaration();
        std::vector<CommandToken> kept = ApplyOptions(tokens, config);
        TokenWiper wipeKept{kept};
        return ApplyPositionals(kept, config);
    }

    std::string HelpText(const std::string& programName) const
    {
        CheckDeclaration();
        std::vector<std::string> hints;
        for (int position = 1; position <= m_highestPosition; ++position)
        {
            auto it = m_positionals.find(position);
            if (it == m_positionals.end())
                throw std::logic_error("non consecutive positional arguments with no floating args");
            hints.push_back(it->second.hint);
        }
        std::vector<HelpRow> rows;
        for (const auto& option : m_options)
            rows.push_back({option.HelpLabel(), option.description});
        return ComposeHelpText(programName, hints, rows);
    }

private:
    struct TokenWiper
    {
        std::vector<CommandToken>& tokens;
        ~TokenWiper() { WipeTokens(tokens); }
    };

    void CheckDeclaration() const
    {
        for (const auto& option : m_options)
        {
            if (!option.binder)
                throw std::logic_error("option not bound");
        }
        if (m_options.empty() && m_positionals.empty())
            throw std::logic_error("No options or arguments specified");
    }

    const OptionSpec<ConfigT>* FindOption(const CommandToken& token) const
    {
        for (const auto& option : m_options)
        {
            if (option.Matches(token))
                return &option;
        }
        return nullptr;
    }

    std::vector<CommandToken> ApplyOptions(const std::vector<CommandToken>& tokens, ConfigT& config) const
    {
        std::vector<CommandToken> kept;
        UsageErrors errors;
        for (std::size_t i = 0; i < tokens.size(); ++i)
        {
            const CommandToken& token = tokens[i];
            if (token.kind == TokenKind::Argument)
            {
                kept.push_back(token);
                continue;
            }
            const OptionSpec<ConfigT>* option = FindOption(token);
            if (!option)
            {
                if (!m_unknownOptionsAreErrors)
                    kept.push_back(token);
                else if (errors.Empty())
                    errors.Record("unrecognised option: " + token.text);
                continue;
            }
            try
            {
                if (option->hint.empty())
                    option->binder->AssignFlag(config);
                else if (i + 1 == tokens.size() || tokens[i + 1].kind != TokenKind::Argument)
                    errors.Record("Expected argument to option: " + token.text);
                else
                    option->binder->AssignValue(config, tokens[++i].text);
            }
            catch (const std::exception& e)
            {
                errors.Record(std::string(e.what()) + "\n- while parsing: (" + option->HelpLabel() + ")");
            }
        }
        errors.ThrowIfAny();
        return kept;
    }

    std::vector<CommandToken> ApplyPositionals(const std::vector<CommandToken>& kept, ConfigT& config) const
    {
        std::vector<CommandToken> unused;
        int position = 1;
        for (const CommandToken& token : kept)
        {
            // An option nobody declared is no value: it is handed back, not taken as an argument.
            auto it = m_positionals.find(position);
            if (token.kind == TokenKind::Argument && it != m_positionals.end())
                it->second.binder->AssignValue(config, token.text);
            else
                unused.push_back(token);
            if (token.kind == TokenKind::Argument)
                ++position;
        }
        return unused;
    }

    std::unique_ptr<Detail::IArgFunction<ConfigT>> m_processName =
        std::make_unique<Detail::NullBinder<ConfigT>>();
    std::deque<OptionSpec<ConfigT>> m_options; // a deque keeps handed-out references valid
    std::map<int, PositionalSpec<ConfigT>> m_positionals;
    int m_highestPosition = 0;
    bool m_unknownOptionsAreErrors = false;
};

} // namespace Clara
