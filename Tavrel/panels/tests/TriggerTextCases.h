#pragma once
// The messages of trigger entries as a panel file writes them and as the trigger log and the
// trigger message show them: read as the panel file's other texts are, with the backslash escapes
// and the mnemonic marker converted, and a "&" that stays as it stands.

#include <vector>

struct TriggerTextCase
{
    const char* written; // the text of the `message` element, XML-escaped
    const char* shown;
};

inline const std::vector<TriggerTextCase>& TriggerTextCases()
{
    static const std::vector<TriggerTextCase> cases = {
        {R"(Line1\nLine2)", "Line1\nLine2"}, {R"(Name\tValue)", "Name\tValue"},
        {"Red &amp; green", "Red & green"},  {R"(C:\\boards\\one)", R"(C:\boards\one)"},
        {R"(\q stays)", R"(\q stays)"},      {"one_a", "one&a"},
        {"snake__case", "snake_case"},
    };
    return cases;
}
