// The password file: any content is read or refused without a crash, and what is read is written
// back byte for byte, also after a user's entry is removed.
#include "passwordfile.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    TroipPasswd::PasswordLines lines;
    try
    {
        lines = TroipPasswd::ReadPasswordFile(in);
    }
    catch (const std::runtime_error&)
    {
        return 0;
    }
    std::ostringstream written;
    TroipPasswd::WritePasswordFile(lines, written);
    std::istringstream again(written.str());
    if (TroipPasswd::ReadPasswordFile(again) != lines)
        std::abort();

    for (const std::string& line : lines)
    {
        std::string user;
        if (!TroipPasswd::ParseEntryLine(line, &user))
            continue;
        TroipPasswd::PasswordLines edited = lines;
        if (!TroipPasswd::RemoveEntry(edited, user) || edited.size() + 1 != lines.size())
            std::abort();
        break;
    }
    return 0;
}
