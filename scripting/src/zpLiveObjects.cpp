#include "zpLiveObjects.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace
{

struct Registry
{
    std::mutex mutex;
    // Flags of the registrations by address, innermost last (a scope inside another for the
    // same object).
    std::unordered_map<const void*, std::vector<zpLiveObjects::Flag*>> live;
    // Flags no registration holds, for the next ones. Never freed: script objects of any state
    // may still read them.
    std::vector<zpLiveObjects::Flag*> spare;
    uint64_t next = 1;
    // Lets every push of a script object skip the lock while nothing is registered.
    std::atomic<size_t> count{0};
};

Registry& TheRegistry()
{
    // Never destroyed: scopes of other threads may end while the process exits.
    static auto* registry = new Registry();
    return *registry;
}

} // namespace

namespace zpLiveObjects
{

Registration Current(const void* object) noexcept
{
    Registry& registry = TheRegistry();
    if (registry.count.load(std::memory_order_acquire) == 0)
        return {};
    std::lock_guard lock(registry.mutex);
    auto found = registry.live.find(object);
    // A list stays empty when the scope that made it could not be set up.
    if (found == registry.live.end() || found->second.empty())
        return {};
    const Flag* flag = found->second.back();
    return {flag, flag->holder.load(std::memory_order_relaxed)};
}

} // namespace zpLiveObjects

zpCLiveObjectScope::zpCLiveObjectScope(const void* object) : m_object(object)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<zpLiveObjects::Flag*>& flags = registry.live[object];
    flags.reserve(flags.size() + 1);
    if (registry.spare.empty())
    {
        m_flag = new zpLiveObjects::Flag();
    }
    else
    {
        m_flag = registry.spare.back();
        registry.spare.pop_back();
    }
    m_number = registry.next++;
    m_flag->holder.store(m_number, std::memory_order_release);
    flags.push_back(m_flag);
    registry.count.fetch_add(1, std::memory_order_release);
}

zpCLiveObjectScope::~zpCLiveObjectScope()
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // Ended before anything else: from here on no script object of this registration is alive.
    m_flag->holder.store(0, std::memory_order_release);
    auto found = registry.live.find(m_object);
    if (found != registry.live.end())
    {
        std::vector<zpLiveObjects::Flag*>& flags = found->second;
        flags.erase(std::remove(flags.begin(), flags.end(), m_flag), flags.end());
        if (flags.empty())
            registry.live.erase(found);
    }
    try
    {
        registry.spare.push_back(m_flag);
    }
    catch (...)
    {
        // Kept out of use: a flag lost is a few bytes, a flag reused while held would be wrong.
    }
    registry.count.fetch_sub(1, std::memory_order_release);
}
