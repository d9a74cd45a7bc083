#pragma once
// The registry of live host objects: objects that the host hands to scripts but that die while
// the script may still hold them (an event lives for one call). A script object made while its
// host object is registered remembers the registration; once the registration ends, every use of
// that script object fails with an error instead of reaching freed memory. A host object made
// again at the same address (the next event on the same stack slot) is a new registration, so
// an old script object does not come back to life with it.

#include <cstdint>

namespace zpLiveObjects
{

// The current registration of the address, 0 when it has none.
uint64_t Current(const void* object) noexcept;
// Whether the registration is still in force.
bool IsAlive(const void* object, uint64_t registration) noexcept;

} // namespace zpLiveObjects

// Registers an object for the life of the scope (usually one script call).
class zpCLiveObjectScope
{
public:
    explicit zpCLiveObjectScope(const void* object);
    ~zpCLiveObjectScope();
    zpCLiveObjectScope(const zpCLiveObjectScope&) = delete;
    zpCLiveObjectScope& operator=(const zpCLiveObjectScope&) = delete;

    uint64_t Registration() const { return m_registration; }

private:
    const void* m_object;
    uint64_t m_registration;
};
