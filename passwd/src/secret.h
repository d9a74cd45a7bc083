#pragma once

#include <string.h>
#include <string>

namespace TroipPasswd
{

// Overwrites the bytes of a text that held a password before letting it go, so the password does
// not linger in memory that is freed or reused later.
inline void WipeText(std::string& text)
{
    explicit_bzero(text.data(), text.size());
    text.clear();
}

// Wipes a text when the scope ends, whichever way it ends.
class WipeOnExit
{
public:
    explicit WipeOnExit(std::string& text) : m_text(text) {}
    ~WipeOnExit() { WipeText(m_text); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& m_text;
};

} // namespace TroipPasswd
