/*
 * Holds a list of failures armed in advance, which platform calls consult through
 * ConsumeCallFailure before doing their work.
 */
#include "platform/faults.h"

#include "platform/lasterror.h"

#include <mutex>
#include <vector>

namespace zpPlatform
{

namespace
{

struct ArmedFailure
{
    PlatformCall call;
    uint32_t errorCode;
    int passFirst;
};

std::mutex g_mutex;
std::vector<ArmedFailure> g_armed;

} // namespace

void InjectCallFailure(PlatformCall call, uint32_t errorCode, int passFirst)
{
    std::lock_guard lock(g_mutex);
    g_armed.push_back({call, errorCode, passFirst});
}

void ClearCallFailures()
{
    std::lock_guard lock(g_mutex);
    g_armed.clear();
}

// The first entry for the call decides. With passFirst 2, two calls pass, the third fails with the
// code and the entry is removed; a later entry for the same call starts counting after that.
bool ConsumeCallFailure(PlatformCall call)
{
    std::lock_guard lock(g_mutex);
    for (auto it = g_armed.begin(); it != g_armed.end(); ++it)
    {
        if (it->call != call)
            continue;
        if (it->passFirst > 0)
        {
            --it->passFirst;
            return false;
        }
        SetLastError(it->errorCode);
        g_armed.erase(it);
        return true;
    }
    return false;
}

} // namespace zpPlatform
