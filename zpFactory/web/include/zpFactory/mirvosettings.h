#pragma once
// The proxy through which the web-service client reaches the Mirvo service, and its storage:
// the kind, host and port in the configuration (group Proxy under /Preferences), the password
// in the desktop's credential store, never in the configuration file.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace zpFactory::Mirvo
{

// Both texts are UTF-8.
struct ProxyCredentials
{
    std::string user;
    std::string password;

    bool operator==(const ProxyCredentials&) const = default;
};

// No proxy, even when the system has one configured.
struct DisabledProxy
{
    bool operator==(const DisabledProxy&) const = default;
};

// The system's proxy configuration.
struct SystemProxy
{
    std::optional<ProxyCredentials> credentials;

    bool operator==(const SystemProxy&) const = default;
};

// The proxy found by web proxy auto-discovery.
struct AutomaticProxy
{
    std::optional<ProxyCredentials> credentials;

    bool operator==(const AutomaticProxy&) const = default;
};

struct ManualProxy
{
    std::optional<ProxyCredentials> credentials;
    std::string host; // UTF-8
    uint16_t port = 0; // 0: not given (8080 is used)

    bool operator==(const ManualProxy&) const = default;
};

struct Settings
{
    std::variant<DisabledProxy, SystemProxy, AutomaticProxy, ManualProxy> proxy{SystemProxy{}};

    bool operator==(const Settings&) const = default;
};

// The service name of the proxy password's entry in the credential store.
inline constexpr char kProxyCredentialService[] = "Mirvo Proxy";

// Reads the settings from the global configuration object. Throws std::logic_error when there
// is none; stored data never makes it throw (unusable values give the defaults).
Settings LoadMirvoSettings();

// Writes the settings; throws std::runtime_error "error <step>" when a step fails, leaving the
// previously stored settings intact.
void SaveMirvoSettings(const Settings& settings);

} // namespace zpFactory::Mirvo
