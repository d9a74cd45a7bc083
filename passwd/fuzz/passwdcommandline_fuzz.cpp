// troip-passwd's command line: the input is split at NUL bytes into the words after the program's
// name. Any words are parsed or refused with a usage error, never a crash; a command line that is
// accepted names a file and a user.
#include "tool.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> words{"troip-passwd"};
    std::string word;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
        {
            words.push_back(word);
            word.clear();
        }
        else
            word += static_cast<char>(data[i]);
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);

    TroipPasswd::Options options;
    std::ostringstream out, err;
    const std::optional<int> exitCode = TroipPasswd::ParseToolCommandLine(
        static_cast<int>(words.size()), argv.data(), options, out, err);
    if (exitCode)
    {
        if (*exitCode == TroipPasswd::kExitUsage && err.str().empty())
            std::abort();
        return 0;
    }
    if (options.passwordFile.empty() || options.userName.empty())
        std::abort();
    return 0;
}
