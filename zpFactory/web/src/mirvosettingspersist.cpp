/*
 * Keeps the proxy choice in the "Proxy" group of the wxWidgets configuration and its user and
 * password in the credential store. Loading reads the kind, builds the matching alternative of the
 * settings and asks for credentials where that kind carries them. Saving fills a second group,
 * then updates the credential store, and renames the groups last, so a failure before that leaves
 * the old group in place. The helpers use relative keys, so the caller must have made the right
 * group current through CurrentPath.
 */
#include <cstring>
#include <stdexcept>

#include <wx/base64.h>
#include <wx/config.h>
#include <wx/log.h>

#include "zpFactory/credentialstore.h"
#include "zpFactory/mirvosettings.h"

namespace zpFactory::Mirvo
{

namespace
{

const char kPreferencesPath[] = "/Preferences";
const char kGroup[] = "Proxy";
const char kNewGroup[] = "Proxy.new";
const char kOldGroup[] = "Proxy.old";
const char kKind[] = "Kind";
const char kHost[] = "Host";
const char kPort[] = "Port";
// WriteGroup writes neither of these two keys, so a successful save drops them along with the
// group it replaces.
const char kLegacyUser[] = "Username";
const char kLegacyPassword[] = "Password";

// These words are stored in users' configurations. Changing one makes settings saved earlier
// unknown to LoadMirvoSettings, which then warns and returns the defaults.
const char kDisabled[] = "disabled";
const char kSystem[] = "system";
const char kAutomatic[] = "automatic";
const char kManual[] = "manual";

// Makes a path current for the lifetime of the object, also when leaving by an exception.
class CurrentPath
{
public:
    // The previous path is taken before SetPath changes it. Objects can be nested: a relative path
    // such as "Proxy" continues from the current one, and destruction in reverse order undoes the
    // steps.
    CurrentPath(wxConfigBase& config, const wxString& path) : m_config(config), m_previous(config.GetPath())
    {
        m_config.SetPath(path);
    }
    ~CurrentPath() { m_config.SetPath(m_previous); }

private:
    wxConfigBase& m_config;
    wxString m_previous;
};

[[noreturn]] void Fail(const char* step)
{
    throw std::runtime_error(std::string("error ") + step);
}

void Wipe(std::string& text)
{
    // Unlike a plain memset, this clearing is not dropped by the optimizer when the text is not
    // used again.
    explicit_bzero(text.data(), text.size());
}

void Wipe(wxString& text)
{
    for (auto it = text.begin(); it != text.end(); ++it)
        *it = '\0';
}

// The user and password of the legacy entries, which stored the password as Base64.
void ReadLegacyCredentials(wxConfigBase& config, wxString& user, wxString& password)
{
    wxString encoded;
    // Both entries must exist. With the password missing, the user may already be filled in, but
    // the empty password makes ReadProxyCredentials return nothing.
    if (!config.Read(kLegacyUser, &user) || !config.Read(kLegacyPassword, &encoded))
        return;
    const wxMemoryBuffer bytes = wxBase64Decode(encoded, wxBase64DecodeMode_Strict);
    // ISO 8859-1 gives each byte a character of its own, so no byte can fail to convert. Text that
    // is not strict Base64 decodes to no bytes and thus to an empty password.
    password = wxString(static_cast<const char*>(bytes.GetData()), wxConvISO8859_1, bytes.GetDataLen());
    // The decoded copy is the password in clear.
    if (bytes.GetDataLen() > 0)
        explicit_bzero(bytes.GetData(), bytes.GetDataLen());
}

std::optional<ProxyCredentials> ReadProxyCredentials(wxConfigBase& config)
{
    CredentialStore& store = GetCredentialStore();
    wxString user;
    wxString password;
    if (store.IsUsable())
    {
        if (auto stored = store.Load(kProxyCredentialService))
        {
            user = wxString::FromUTF8(stored->user);
            password = wxString::FromUTF8(stored->secret);
            // FromUTF8 returns an empty string for bytes that are not UTF-8. An empty result from
            // a non-empty secret therefore means another encoding, and the bytes are taken one by
            // one.
            if (password.empty() && !stored->secret.empty())
                password = wxString(stored->secret.data(), wxConvISO8859_1, stored->secret.size());
            Wipe(stored->secret);
        }
    }
    else
    {
        ReadLegacyCredentials(config, user, password);
    }

    std::optional<ProxyCredentials> credentials;
    // The password decides: a user stored without one gives no credentials at all.
    if (!password.empty())
        credentials = ProxyCredentials{user.utf8_string(), password.utf8_string()};
    Wipe(password);
    return credentials;
}

bool HasText(const std::optional<ProxyCredentials>& credentials)
{
    // Credentials that are present but have both texts empty count as none, so saving them deletes
    // the stored entry.
    return credentials && (!credentials->user.empty() || !credentials->password.empty());
}

// Settings without credentials remove a stored password, so one the user cleared does not
// linger in the store.
void WriteProxyCredentials(const std::optional<ProxyCredentials>& credentials)
{
    CredentialStore& store = GetCredentialStore();
    // Without a store this warns at most and does not throw, so that the kind, host and port are
    // still saved.
    if (!store.IsUsable())
    {
        if (HasText(credentials))
            wxLogWarning(_("The proxy password cannot be saved: no credential store is available. It is kept "
                           "until the program ends."));
        return;
    }
    if (!HasText(credentials))
    {
        store.Delete(kProxyCredentialService);
        return;
    }
    if (!store.Save(kProxyCredentialService, credentials->user, credentials->password))
        Fail("saving proxy password to system storage");
}

const std::optional<ProxyCredentials>* CredentialsOf(const Settings& settings)
{
    return std::visit(
        [](const auto& proxy) -> const std::optional<ProxyCredentials>*
        {
            // The check is made for each alternative at compile time. The pointer returned leads
            // into the caller's settings and is valid no longer than they are.
            if constexpr (requires { proxy.credentials; })
                return &proxy.credentials;
            else
                return nullptr;
        },
        settings.proxy);
}

void WriteGroup(wxConfigBase& config, const Settings& settings)
{
    const auto write = [&config](const char* key, const auto& value, const char* step)
    {
        if (!config.Write(key, value))
            Fail(step);
    };
    std::visit(
        [&](const auto& proxy)
        {
            using Kind = std::decay_t<decltype(proxy)>;
            if constexpr (std::is_same_v<Kind, DisabledProxy>)
            {
                write(kKind, wxString(kDisabled), "saving proxy kind");
            }
            else if constexpr (std::is_same_v<Kind, SystemProxy>)
            {
                write(kKind, wxString(kSystem), "saving proxy kind");
            }
            else if constexpr (std::is_same_v<Kind, AutomaticProxy>)
            {
                write(kKind, wxString(kAutomatic), "saving proxy kind");
            }
            else
            {
                write(kKind, wxString(kManual), "saving proxy kind");
                write(kHost, wxString::FromUTF8(proxy.host), "saving proxy host");
                // Port 0 is left out, and loading reads a missing port as 0, so the value survives
                // the round trip.
                if (proxy.port != 0)
                    write(kPort, static_cast<long>(proxy.port), "saving proxy port");
            }
        },
        settings.proxy);
}

} // namespace

Settings LoadMirvoSettings()
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config)
        throw std::logic_error("BUG: can't load Mirvo settings");
    CurrentPath preferences(*config, kPreferencesPath);
    // No group stands for the default settings, which is how SaveMirvoSettings stores them.
    if (!config->HasGroup(kGroup))
        return Settings{};

    CurrentPath group(*config, kGroup);
    // A missing kind reads as an empty string and ends in the warning below, with default settings
    // returned.
    const wxString kind = config->Read(kKind, wxString());
    Settings settings;
    if (kind == kDisabled)
    {
        settings.proxy = DisabledProxy{};
    }
    else if (kind == kSystem)
    {
        settings.proxy = SystemProxy{ReadProxyCredentials(*config)};
    }
    else if (kind == kAutomatic)
    {
        settings.proxy = AutomaticProxy{ReadProxyCredentials(*config)};
    }
    else if (kind == kManual)
    {
        ManualProxy manual;
        manual.host = config->Read(kHost, wxString()).utf8_string();
        manual.port = static_cast<uint16_t>(config->ReadLong(kPort, 0));
        manual.credentials = ReadProxyCredentials(*config);
        settings.proxy = std::move(manual);
    }
    else
    {
        wxLogWarning(_("Stored Mirvo settings are invalid, please open the \"Settings\" dialog to verify them and "
                       "correct this problem."));
    }
    return settings;
}

void SaveMirvoSettings(const Settings& settings)
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config)
        throw std::logic_error("BUG: can't save Mirvo settings");
    CurrentPath preferences(*config, kPreferencesPath);

    const std::optional<ProxyCredentials>* credentials = CredentialsOf(settings);
    if (settings == Settings{})
    {
        if (config->HasGroup(kGroup) && !config->DeleteGroup(kGroup))
            Fail("deleting old proxy settings");
        WriteProxyCredentials(std::nullopt);
        return;
    }

    // What a failed saving left behind goes first.
    for (const char* leftover : {kNewGroup, kOldGroup})
        if (config->HasGroup(leftover))
            config->DeleteGroup(leftover);
    {
        CurrentPath group(*config, kNewGroup);
        WriteGroup(*config, settings);
        // This comes before the renames: if the store refuses the password, the exception leaves
        // the old group untouched and the new one is cleared by the next save.
        WriteProxyCredentials(credentials ? *credentials : std::nullopt);
    }
    // The old group is set aside rather than deleted, so that a failed rename can put it back.
    const bool hadGroup = config->HasGroup(kGroup);
    // Renaming works on groups directly under the current path and fails when the target name
    // exists, hence the return to /Preferences and the earlier removal of leftovers.
    if (hadGroup && !config->RenameGroup(kGroup, kOldGroup))
        Fail("overwriting old proxy settings");
    if (!config->RenameGroup(kNewGroup, kGroup))
    {
        if (hadGroup)
            config->RenameGroup(kOldGroup, kGroup);
        Fail("saving new proxy settings");
    }
    if (hadGroup)
        config->DeleteGroup(kOldGroup);
}

} // namespace zpFactory::Mirvo
