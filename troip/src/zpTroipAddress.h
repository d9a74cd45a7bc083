#pragma once
// The server a remote realm names: troip://[user[:password]@]host[:port].
// The password is only checked for form and never kept: the text may carry it, so neither the
// realm text nor anything taken from it is written to a log or an error message.

#include <cstdint>
#include <optional>
#include <string>

struct zpTTroipAddress
{
    std::string user;
    std::string host;
    uint16_t port = 9999;
};

// The address, or nullopt when the text does not have the form above.
std::optional<zpTTroipAddress> ParseTroipRealm(const std::string& realm);
