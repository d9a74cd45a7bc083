#pragma once
// The key names of panel files (and of the scripts' key constants) with the toolkit key codes
// they stand for, and the codes this desktop sends for the keypad operators.

#include <string>
#include <utility>
#include <vector>

// KEY_A ... KEY_NUMPADDECIMAL with their codes, in table order.
const std::vector<std::pair<std::string, int>>& GetKeyNameTable();

// The code of a name, matched exactly (case included); -1 for a name not in the table.
int FindKeyCode(const std::string& name);

// This desktop reports the keypad operators with codes of their own (387 to 392); the table and
// the scripts know them by the codes 334 to 339. Other codes pass unchanged.
int NormaliseKeyCode(int keyCode);
