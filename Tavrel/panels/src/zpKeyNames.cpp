/*
 * Maps KEY_ names to key codes through a table built once, and moves the desktop's separate keypad
 * operator codes into the range that the table uses. A code from the desktop has to pass through
 * NormaliseKeyCode before it can match a keypad operator found by FindKeyCode.
 */
#include "zpKeyNames.h"

#include <algorithm>

namespace
{
std::vector<std::pair<std::string, int>> MakeTable()
{
    std::vector<std::pair<std::string, int>> table;
    // Letters and digits stand for their own character codes: KEY_A is 65 and KEY_0 is 48.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        table.emplace_back(std::string("KEY_") + letter, letter);
    for (char digit = '0'; digit <= '9'; ++digit)
        table.emplace_back(std::string("KEY_") + digit, digit);
    // KEY_F1 is 340 and KEY_F24 is 363, just below KEY_NUMLOCK at 364.
    for (int f = 1; f <= 24; ++f)
        table.emplace_back("KEY_F" + std::to_string(f), 339 + f);
    const std::pair<const char*, int> named[] = {
        {"KEY_BACK", 8},    {"KEY_TAB", 9},       {"KEY_RETURN", 13},  {"KEY_ESCAPE", 27}, {"KEY_SPACE", 32},
        {"KEY_SHIFT", 306}, {"KEY_CONTROL", 308}, {"KEY_UP", 315},     {"KEY_DOWN", 317},  {"KEY_LEFT", 314},
        {"KEY_RIGHT", 316}, {"KEY_INSERT", 322},  {"KEY_DELETE", 127}, {"KEY_END", 312},   {"KEY_HOME", 313},
        {"KEY_PGUP", 366},  {"KEY_PGDOWN", 367},
    };
    for (const auto& [name, code] : named)
        table.emplace_back(name, code);
    for (int n = 0; n <= 9; ++n)
        table.emplace_back("KEY_NUMPAD" + std::to_string(n), 324 + n);
    // The operators continue after KEY_NUMPAD9 at 333; 336 has no name here.
    const std::pair<const char*, int> keypad[] = {
        {"KEY_NUMLOCK", 364},   {"KEY_NUMPADDIV", 339}, {"KEY_NUMPADMULT", 334},
        {"KEY_NUMPADADD", 335}, {"KEY_NUMPADSUB", 337}, {"KEY_NUMPADDECIMAL", 338},
    };
    for (const auto& [name, code] : keypad)
        table.emplace_back(name, code);
    return table;
}

// The desktop's keypad operator codes, from multiply (387) to divide (392).
constexpr int DESKTOP_KEYPAD_FIRST = 387;
constexpr int DESKTOP_KEYPAD_LAST = 392;
// Multiply (334) to divide (339), in the same order.
constexpr int TABLE_KEYPAD_FIRST = 334;
} // namespace

const std::vector<std::pair<std::string, int>>& GetKeyNameTable()
{
    static const std::vector<std::pair<std::string, int>> table = MakeTable();
    return table;
}

int FindKeyCode(const std::string& name)
{
    // The match is exact, including case; -1 cannot be mistaken for a key because every code in
    // the table is positive.
    const auto& table = GetKeyNameTable();
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.first == name; });
    return found == table.end() ? -1 : found->second;
}

int NormaliseKeyCode(int keyCode)
{
    // For example, 390 becomes 390 - 387 + 334 = 337, which is KEY_NUMPADSUB.
    if (keyCode >= DESKTOP_KEYPAD_FIRST && keyCode <= DESKTOP_KEYPAD_LAST)
        return keyCode - DESKTOP_KEYPAD_FIRST + TABLE_KEYPAD_FIRST;
    return keyCode;
}
