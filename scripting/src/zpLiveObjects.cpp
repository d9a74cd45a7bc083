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
    // Registrations by address, innermost last (a scope inside another for the same object).
    std::unordered_map<const void*, std::vector<uint64_t>> live;
    uint64_t next = 1;
    // Lets every push of a script object skip the lock while nothing is registered.
    std::atomic<size_t> count{0};
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

namespace zpLiveObjects
{

uint64_t Current(const void* object) noexcept
{
    Registry& registry = TheRegistry();
    if (registry.count.load(std::memory_order_acquire) == 0)
        return 0;
    std::lock_guard lock(registry.mutex);
    auto found = registry.live.find(object);
    return found == registry.live.end() ? 0 : found->second.back();
}

bool IsAlive(const void* object, uint64_t registration) noexcept
{
    Registry& registry = TheRegistry();
    if (registry.count.load(std::memory_order_acquire) == 0)
        return false;
    std::lock_guard lock(registry.mutex);
    auto found = registry.live.find(object);
    if (found == registry.live.end())
        return false;
    const std::vector<uint64_t>& ids = found->second;
    return std::find(ids.begin(), ids.end(), registration) != ids.end();
}

} // namespace zpLiveObjects

zpCLiveObjectScope::zpCLiveObjectScope(const void* object) : m_object(object)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    m_registration = registry.next++;
    registry.live[object].push_back(m_registration);
    registry.count.fetch_add(1, std::memory_order_release);
}

zpCLiveObjectScope::~zpCLiveObjectScope()
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.live.find(m_object);
    if (found != registry.live.end())
    {
        std::vector<uint64_t>& ids = found->second;
        ids.erase(std::remove(ids.begin(), ids.end(), m_registration), ids.end());
        if (ids.empty())
            registry.live.erase(found);
    }
    registry.count.fetch_sub(1, std::memory_order_release);
}
