#pragma once

#include <string>

namespace TroipPasswd
{

// What one run of the tool was asked to do, as the command line said it.
struct Options
{
    std::string processName;
    std::string passwordFile;
    std::string userName;
    std::string password;
    bool create = false;
    bool remove = false;
    bool quiet = false;
    bool help = false;
};

} // namespace TroipPasswd
