#pragma once
// Debugger output: a line sink for diagnostics that are not meant for the user.
// Standard error by default; tests replace it to read what was written.

#include <functional>
#include <string_view>

namespace zpPlatform
{

using DebugSink = std::function<void(std::string_view text)>;

void OutputDebugText(std::string_view text);
// Installs a sink; an empty function restores standard error. Returns the previous sink.
DebugSink SetDebugSink(DebugSink sink);

} // namespace zpPlatform
