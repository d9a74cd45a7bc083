#pragma once

#include "options.h"

#include <iosfwd>
#include <optional>

namespace TroipPasswd
{

// Exit codes of the tool.
constexpr int kExitSuccess = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFileProblem = 2;

// Reads the command line into `options`. Gives the exit code when the run ends there (help shown
// on `out`, or a usage problem reported on `err`), nullopt when the password file is to be edited.
std::optional<int> ParseToolCommandLine(int argc, const char* const argv[], Options& options,
                                        std::ostream& out, std::ostream& err);

// One run of troip-passwd: reports go to `out`, problems to `err`; gives the exit code.
int RunTool(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

} // namespace TroipPasswd
