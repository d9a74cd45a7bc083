// The remote realm's address: any text is parsed without a crash, and an address that is
// accepted names a host that can be handed to a resolver and a port a server can listen on.
#include "zpTroipAddress.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<zpTTroipAddress> address = ParseTroipRealm(text);
    if (!address)
        return 0;
    if (address->host.empty() || address->port == 0)
        std::abort();
    for (const char c : address->host)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '/' || c == '@')
            std::abort();
    return 0;
}
