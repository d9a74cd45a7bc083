#pragma once
// The registry of live host objects: objects that the host hands to scripts but that die while
// the script may still hold them (an event lives for one call). A script object made while its
// host object is registered remembers the registration; once the registration ends, every use of
// that script object fails with an error instead of reaching freed memory. A host object made
// again at the same address (the next event on the same stack slot) is a new registration, so
// an old script object does not come back to life with it.

#include <atomic>
#include <cstdint>

namespace zpLiveObjects
{

// The flag of a registration: it holds the registration's number while the registration is in
// force and is cleared when it ends. The registry keeps every flag for the life of the process
// (a flag serves one registration after another), so a script object may read it at any time.
struct Flag
{
    std::atomic<uint64_t> holder{0};
};

// What a script object keeps of the registration its host object had when it was made.
struct Registration
{
    const Flag* flag = nullptr; // none: the object lives as long as its owner says
    uint64_t number = 0;
};

// The current registration of the address; none when it has none.
Registration Current(const void* object) noexcept;

// Whether the registration is still in force (true for none). Every use of a script object asks
// this, so it reads one flag and takes no lock.
inline bool IsAlive(const Registration& registration) noexcept
{
    return !registration.flag || registration.flag->holder.load(std::memory_order_acquire) == registration.number;
}

} // namespace zpLiveObjects

// Registers an object for the life of the scope (usually one script call).
class zpCLiveObjectScope
{
public:
    explicit zpCLiveObjectScope(const void* object);
    ~zpCLiveObjectScope();
    zpCLiveObjectScope(const zpCLiveObjectScope&) = delete;
    zpCLiveObjectScope& operator=(const zpCLiveObjectScope&) = delete;

    uint64_t Registration() const { return m_number; }

private:
    const void* m_object;
    zpLiveObjects::Flag* m_flag;
    uint64_t m_number;
};
