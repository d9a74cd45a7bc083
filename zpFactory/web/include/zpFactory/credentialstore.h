#pragma once
// The desktop's credential store, one entry per service name: a user name and a secret. The
// process uses one store; tests put their own in its place.

#include <memory>
#include <optional>
#include <string>

namespace zpFactory
{

struct StoredCredential
{
    std::string user;
    std::string secret; // the secret's bytes
};

class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // False when no store can be reached (no session bus, no secret service).
    virtual bool IsUsable() = 0;
    virtual std::optional<StoredCredential> Load(const std::string& service) = 0;
    // Replaces the service's entry; false when the store refused it.
    virtual bool Save(const std::string& service, const std::string& user, const std::string& secret) = 0;
    // Removes the service's entry; false when there was none or the store refused.
    virtual bool Delete(const std::string& service) = 0;
};

// The store in use: the desktop's secret service unless a test replaced it.
CredentialStore& GetCredentialStore();
// Puts `store` in place of the store in use; null goes back to the desktop's secret service.
void SetCredentialStore(std::unique_ptr<CredentialStore> store);

// A store on the desktop's secret service (through libsecret).
std::unique_ptr<CredentialStore> MakeSecretServiceStore();

} // namespace zpFactory
