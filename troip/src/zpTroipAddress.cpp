#include "zpTroipAddress.h"

#include <arpa/inet.h>

#include <string>
#include <string_view>

namespace
{

constexpr std::string_view kScheme = "troip://";
constexpr uint32_t kMaxPort = 65535;

std::optional<uint16_t> ParsePort(std::string_view text)
{
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    uint32_t port = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    // Port 0 is no port a server listens on.
    if (port == 0 || port > kMaxPort)
        return std::nullopt;
    return static_cast<uint16_t>(port);
}

// A host name or IPv4 address holds no space, control character or URL delimiter.
bool IsHostName(std::string_view host)
{
    for (const char c : host)
    {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || std::string_view("/:@[]").find(c) != std::string_view::npos)
            return false;
    }
    return !host.empty();
}

// "[...]" holding an IPv6 address.
bool IsBracketedIpv6(std::string_view host)
{
    if (host.size() < 3 || !host.starts_with('[') || !host.ends_with(']'))
        return false;
    const std::string inner(host.substr(1, host.size() - 2));
    // The address parser stops at a NUL byte, so everything after one would pass unseen.
    if (inner.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
        return false;
    in6_addr address{};
    return inet_pton(AF_INET6, inner.c_str(), &address) == 1;
}

// host or host:port; an IPv6 address in brackets keeps its colons.
bool ParseHostAndPort(std::string_view text, zpTTroipAddress& address)
{
    std::string_view host = text;
    std::string_view port;
    if (text.starts_with('['))
    {
        const size_t close = text.find(']');
        if (close == std::string_view::npos)
            return false;
        host = text.substr(0, close + 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty())
        {
            if (!rest.starts_with(':'))
                return false;
            port = rest.substr(1);
            if (port.empty())
                return false;
        }
    }
    else if (const size_t colon = text.rfind(':'); colon != std::string_view::npos)
    {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty())
            return false;
    }
    if (!(host.starts_with('[') ? IsBracketedIpv6(host) : IsHostName(host)))
        return false;
    address.host = std::string(host);
    if (!port.empty())
    {
        const std::optional<uint16_t> number = ParsePort(port);
        if (!number)
            return false;
        address.port = *number;
    }
    return true;
}

} // namespace

std::optional<zpTTroipAddress> ParseTroipRealm(const std::string& realm)
{
    const std::string_view text = realm;
    if (!text.starts_with(kScheme))
        return std::nullopt;
    std::string_view rest = text.substr(kScheme.size());

    zpTTroipAddress address;
    // User names and passwords are passed on as typed, so the host begins after the last '@';
    // the user name ends at the first ':', and the password is everything after it.
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos)
    {
        const std::string_view credentials = rest.substr(0, at);
        const std::string_view user = credentials.substr(0, credentials.find(':'));
        if (user.empty())
            return std::nullopt;
        address.user = std::string(user);
        rest = rest.substr(at + 1);
    }
    if (!ParseHostAndPort(rest, address))
        return std::nullopt;
    return address;
}
