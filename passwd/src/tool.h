#pragma once

#include <iosfwd>

namespace TroipPasswd
{

// Exit codes of the tool.
constexpr int kExitSuccess = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFileProblem = 2;

// One run of troip-passwd: reports go to `out`, problems to `err`; gives the exit code.
int RunTool(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

} // namespace TroipPasswd
