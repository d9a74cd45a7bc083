/*
 * Keeps one user name and secret per service name in the desktop's Secret Service through
 * libsecret, and hands the rest of the program the store to use. Entries are found by service name
 * alone; the user name is a second attribute, so saving under a new name adds an entry and the old
 * ones are then deleted. Each libsecret call here is synchronous and blocks its thread. The
 * current store is created on first request unless another was set before.
 */
#include "zpFactory/credentialstore.h"

#include <libsecret/secret.h>

namespace zpFactory
{

namespace
{

const char kUserAttribute[] = "user";
const char kServiceAttribute[] = "service";

const SecretSchema* Schema()
{
    // Static because callers get its address; built once, on the first call.
    static const SecretSchema schema = []
    {
        // Zeroed first: the attribute list ends at the first entry without a name.
        SecretSchema s{};
        // Searches match this name as well as the attributes, since no flag turns that off; a
        // changed name would no longer find entries already stored.
        s.name = "org.zephlon.Tavrel.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {kServiceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {kUserAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Owns what libsecret hands out.
struct ErrorHolder
{
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
};

class SecretServiceStore : public CredentialStore
{
private:
    // The service's entries of other user names, which an entry of a new name does not replace;
    // false when one of them stays.
    static bool DeleteOtherUsers(const std::string& serviceName, const std::string& user)
    {
        // The table has no free functions and only borrows its strings, so serviceName must
        // outlive the search.
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>(kServiceAttribute),
                            const_cast<char*>(serviceName.c_str()));
        ErrorHolder e;
        // Without SECRET_SEARCH_ALL the search returns one match at most, and further entries
        // would be missed. Secrets are not loaded, as only attributes are compared.
        GList* items =
            secret_service_search_sync(nullptr, Schema(), attributes,
                                       static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL), nullptr, &e.error);
        g_hash_table_unref(attributes);
        if (e.error)
            return false;
        bool allGone = true;
        for (GList* at = items; at; at = at->next)
        {
            auto* item = static_cast<SecretItem*>(at->data);
            bool other = true;
            if (GHashTable* itemAttributes = secret_item_get_attributes(item))
            {
                const auto* itemUser =
                    static_cast<const char*>(g_hash_table_lookup(itemAttributes, kUserAttribute));
                // An entry without a user attribute counts as another user's. After saving "anna",
                // entries of "bob" and of no user go, and that of "anna" stays.
                other = !itemUser || user != itemUser;
                g_hash_table_unref(itemAttributes);
            }
            // A fresh holder for each item, since libsecret expects the error pointer to be null
            // on entry. A failed deletion does not end the loop.
            ErrorHolder deleteError;
            if (other && !secret_item_delete_sync(item, nullptr, &deleteError.error))
                allGone = false;
        }
        g_list_free_full(items, g_object_unref);
        return allGone;
    }

public:
    // Tells only that the service can be reached; no collection is opened or unlocked.
    bool IsUsable() override
    {
        ErrorHolder e;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &e.error);
        if (!service)
            return false;
        g_object_unref(service);
        return true;
    }

    std::optional<StoredCredential> Load(const std::string& serviceName) override
    {
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>(kServiceAttribute), const_cast<char*>(serviceName.c_str()));
        ErrorHolder e;
        // Unlocking may prompt the user. A failed search yields a null list and so an empty
        // result, the same as no entry.
        GList* items = secret_service_search_sync(
            nullptr, Schema(), attributes,
            static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, &e.error);
        g_hash_table_unref(attributes);

        std::optional<StoredCredential> found;
        if (items)
        {
            auto* item = static_cast<SecretItem*>(items->data);
            StoredCredential credential;
            if (GHashTable* itemAttributes = secret_item_get_attributes(item))
            {
                if (auto* user = static_cast<const char*>(g_hash_table_lookup(itemAttributes, kUserAttribute)))
                    credential.user = user;
                g_hash_table_unref(itemAttributes);
            }
            if (SecretValue* secret = secret_item_get_secret(item))
            {
                gsize length = 0;
                const gchar* bytes = secret_value_get(secret, &length);
                // Copied by length, so a secret containing zero bytes is kept whole.
                credential.secret.assign(bytes, length);
                secret_value_unref(secret);
                // Set only once there is a secret: an entry that stays locked gives no result,
                // even if its user name was read.
                found = std::move(credential);
            }
        }
        g_list_free_full(items, g_object_unref);
        return found;
    }

    bool Save(const std::string& serviceName, const std::string& user, const std::string& secret) override
    {
        // Stored before anything is removed: the service replaces an item with the same
        // attributes, so a store that refuses the new secret keeps the old one.
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        ErrorHolder e;
        // Shown to the user in key managers, such as "Mirvo Proxy (anna)"; lookups do not use it.
        const std::string label = serviceName + " (" + user + ")";
        const gboolean stored =
            secret_password_store_binary_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr,
                                              &e.error, kServiceAttribute, serviceName.c_str(), kUserAttribute,
                                              user.c_str(), nullptr);
        secret_value_unref(value);
        // False can also mean that the new secret is stored but an older user's entry remained.
        return stored && DeleteOtherUsers(serviceName, user);
    }

    bool Delete(const std::string& serviceName) override
    {
        ErrorHolder e;
        // No user is given, so entries of all users match. The result is true only if something
        // was removed: false stands for an error as well as for nothing stored.
        return secret_password_clear_sync(Schema(), nullptr, &e.error, kServiceAttribute, serviceName.c_str(),
                                          nullptr);
    }
};

std::unique_ptr<CredentialStore>& Current()
{
    static std::unique_ptr<CredentialStore> store;
    return store;
}

} // namespace

std::unique_ptr<CredentialStore> MakeSecretServiceStore()
{
    return std::make_unique<SecretServiceStore>();
}

CredentialStore& GetCredentialStore()
{
    if (!Current())
        Current() = MakeSecretServiceStore();
    return *Current();
}

// Destroys the previous store, so references from GetCredentialStore must no longer be in use.
// After a null store, the next request creates the libsecret one again.
void SetCredentialStore(std::unique_ptr<CredentialStore> store)
{
    Current() = std::move(store);
}

} // namespace zpFactory
