// The entry point the program looks up when it loads the remote-device library.

#include "zpCTavrelManagerImplTroip.h"
#include "zpTroipAddress.h"

#include <stdexcept>

extern "C" __attribute__((visibility("default"))) zpCTavrelManagerImpl*
zpCreateManagerImpl(zpCRealmReports* callbacks, const char* realm)
{
    if (!callbacks || !realm)
        throw std::invalid_argument("The remote realm needs a manager and a realm text.");
    std::optional<zpTTroipAddress> address = ParseTroipRealm(realm);
    // The text may hold a password: the message describes the expected form, not what was given.
    if (!address)
        throw std::runtime_error("Invalid remote realm: expected troip://[user[:password]@]host[:port].");
    return new zpCTavrelManagerImplTroip(*callbacks, std::move(*address));
}
