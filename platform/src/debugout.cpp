/*
 * Sends debug text to an installed sink or else to stderr, with one mutex guarding both output and
 * replacement.
 */
#include "platform/debugout.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace zpPlatform
{

namespace
{
std::mutex g_sinkMutex;
DebugSink g_sink;
} // namespace

void OutputDebugText(std::string_view text)
{
    std::lock_guard lock(g_sinkMutex);
    if (g_sink)
    {
        // Runs under the lock, so the sink must not call these functions.
        g_sink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

DebugSink SetDebugSink(DebugSink sink)
{
    std::lock_guard lock(g_sinkMutex);
    DebugSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}

} // namespace zpPlatform
