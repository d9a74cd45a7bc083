/*
 * Saves and loads proxy settings against a configuration and a credential store that both live in
 * memory, then checks the HTTP client configuration built from such settings. The fixture installs
 * both objects globally, because LoadMirvoSettings and SaveMirvoSettings take neither as an
 * argument, and keeps raw pointers to them so that tests can plant entries, arm failures and read
 * the resulting text. The kind, host and port of a proxy travel through the configuration, the
 * user and password through the store. The client configuration tests at the end need no fixture,
 * as they pass their settings directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/log.h>

#include "TestStores.h"
#include "zpFactory/mirvohttpconfig.h"
#include "zpFactory/mirvosettings.h"

using namespace zpFactory::Mirvo;
using testing::HasSubstr;
using testing::Not;
using zpFactory::Testing::MemoryConfig;
using zpFactory::Testing::MemoryStore;

namespace
{

// Collects warnings instead of printing them.
class Warnings : public wxLog
{
public:
    // Installing a log target returns the one it replaces. The destructor puts that one back, so
    // the global log never points at a destroyed object.
    Warnings() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~Warnings() override { wxLog::SetActiveTarget(m_previous); }
    std::vector<wxString> texts;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        // A lower wxWidgets level is more severe, so this keeps errors as well as warnings and
        // drops plain messages.
        if (level <= wxLOG_Warning)
            texts.push_back(msg);
    }

private:
    wxLog* m_previous;
};

const char kInvalidWarning[] =
    "Stored Mirvo settings are invalid, please open the \"Settings\" dialog to verify them and correct this problem.";

// Puts the process-wide configuration and store in place for one test and takes them away again.
// The log collector is a member, so it is active before the constructor body runs and until the
// destructor body has finished.
class ProxySettingsTest : public testing::Test
{
protected:
    ProxySettingsTest() : ProxySettingsTest(wxString()) {}
    explicit ProxySettingsTest(const wxString& text)
    {
        Use(text);
        // The store is handed over with its ownership. The raw pointer taken first stays usable
        // only until another store is set.
        auto owned = std::make_unique<MemoryStore>();
        store = owned.get();
        zpFactory::SetCredentialStore(std::move(owned));
    }
    ~ProxySettingsTest() override
    {
        zpFactory::SetCredentialStore(nullptr);
        delete wxConfigBase::Set(nullptr);
    }

    void Use(const wxString& text)
    {
        // Set returns the previous configuration, which the caller must delete. After a second
        // Use, a copy of the old config pointer dangles, and failures armed on the old object are
        // gone with it.
        config = new MemoryConfig(text);
        delete wxConfigBase::Set(config);
    }

    static ProxyCredentials Creds(const char* user, const char* password) { return {user, password}; }

    MemoryConfig* config = nullptr;
    MemoryStore* store = nullptr;
    Warnings warnings;
};

TEST_F(ProxySettingsTest, StoredKindsLoadAsTheyWereSaved)
{
    struct Case
    {
        const char* stored;
        Settings expected;
    };
    // An empty configuration gives the defaults without a warning, and a manual proxy may lack
    // both host and port. Port 70000 does not fit in 16 bits and wraps: 70000 - 65536 = 4464.
    const Case cases[] = {
        {"", Settings{}},
        {"[Preferences/Proxy]\nKind=disabled\n", Settings{DisabledProxy{}}},
        {"[Preferences/Proxy]\nKind=system\n", Settings{SystemProxy{}}},
        {"[Preferences/Proxy]\nKind=automatic\n", Settings{AutomaticProxy{}}},
        {"[Preferences/Proxy]\nKind=manual\nHost=proxy.lan\nPort=3128\n", Settings{ManualProxy{{}, "proxy.lan", 3128}}},
        {"[Preferences/Proxy]\nKind=manual\n", Settings{ManualProxy{}}},
        {"[Preferences/Proxy]\nKind=manual\nHost=p\nPort=70000\n", Settings{ManualProxy{{}, "p", 4464}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        Use(c.stored);
        EXPECT_EQ(LoadMirvoSettings(), c.expected);
    }
    EXPECT_TRUE(warnings.texts.empty());
}

TEST_F(ProxySettingsTest, UnknownKindWarnsAndGivesTheDefaults)
{
    // Kinds are compared with case, so "Manual" is unknown. A group with a host but no kind is
    // invalid too, unlike a configuration with no Proxy group, which loads silently.
    for (const char* stored : {"[Preferences/Proxy]\nKind=Manual\nHost=p\n", "[Preferences/Proxy]\nHost=p\n",
                               "[Preferences/Proxy]\nKind=socks\n"})
    {
        SCOPED_TRACE(stored);
        Use(stored);
        // The collector lives for the whole test, so without clearing, the count of exactly one
        // would fail from the second round on.
        warnings.texts.clear();
        EXPECT_EQ(LoadMirvoSettings(), Settings{});
        ASSERT_EQ(warnings.texts.size(), 1u);
        EXPECT_EQ(warnings.texts[0], kInvalidWarning);
    }
}

TEST_F(ProxySettingsTest, SavingWritesOnlyWhatTheKindNeeds)
{
    struct Case
    {
        Settings settings;
        const char* group; // the Proxy group as written, null when there is none
    };
    // Default settings leave no group behind. The group expected for port 0 has no Port line, and
    // that for empty credentials is the bare kind.
    const Case cases[] = {
        {Settings{}, nullptr},
        {Settings{DisabledProxy{}}, "Kind=disabled\n"},
        {Settings{AutomaticProxy{}}, "Kind=automatic\n"},
        {Settings{ManualProxy{{}, "proxy.lan", 0}}, "Kind=manual\nHost=proxy.lan\n"},
        {Settings{ManualProxy{{}, "proxy.lan", 3128}}, "Kind=manual\nHost=proxy.lan\nPort=3128\n"},
        {Settings{SystemProxy{Creds("", "")}}, "Kind=system\n"},
    };
    for (const Case& c : cases)
    {
        // Starts from a full old group beside an unrelated preference, so that keys left over from
        // the old kind would show, as would damage to the neighbouring value.
        Use("[Preferences]\nAppearance=2\n[Preferences/Proxy]\nKind=manual\nHost=old\nUsername=u\nPassword=cHc=\n");
        SaveMirvoSettings(c.settings);
        const wxString text = config->Text();
        SCOPED_TRACE(text);
        EXPECT_THAT(text.utf8_string(), HasSubstr("Appearance=2"));
        EXPECT_THAT(text.utf8_string(), Not(HasSubstr("Proxy.new")));
        EXPECT_THAT(text.utf8_string(), Not(HasSubstr("Username")));
        if (c.group)
            EXPECT_THAT(text.utf8_string(), HasSubstr(std::string("[Preferences/Proxy]\n") + c.group));
        else
            EXPECT_THAT(text.utf8_string(), Not(HasSubstr("Proxy")));
        // The configuration object is shared, and its current path decides where relative keys go.
        // Saving must therefore leave it at the root.
        EXPECT_EQ(config->GetPath(), "");
    }
}

TEST_F(ProxySettingsTest, CredentialsGoToTheStoreAndComeBack)
{
    // The password holds a two-byte UTF-8 character, so a conversion through another encoding on
    // the way to the store or back would change it.
    const Settings manual{ManualProxy{Creds("jo", "p\xC3\xA4ss"), "proxy.lan", 8081}};
    SaveMirvoSettings(manual);
    ASSERT_EQ(store->entries.count(kProxyCredentialService), 1u);
    EXPECT_EQ(store->entries[kProxyCredentialService].user, "jo");
    EXPECT_EQ(store->entries[kProxyCredentialService].secret, "p\xC3\xA4ss");
    EXPECT_THAT(config->Text().utf8_string(), Not(HasSubstr("jo")));
    EXPECT_EQ(LoadMirvoSettings(), manual);

    // An entry without a secret is no credentials, whatever its user.
    store->entries[kProxyCredentialService].secret.clear();
    // The extra parentheses are needed because the preprocessor splits macro arguments at commas
    // inside braces.
    EXPECT_EQ(LoadMirvoSettings(), (Settings{ManualProxy{{}, "proxy.lan", 8081}}));
}

TEST_F(ProxySettingsTest, SettingsWithoutCredentialsRemoveTheStoredPassword)
{
    for (const Settings& settings :
         {Settings{}, Settings{DisabledProxy{}}, Settings{SystemProxy{Creds("", "")}}, Settings{AutomaticProxy{}}})
    {
        // Planted anew in each round, since the save before has emptied the store.
        store->entries[kProxyCredentialService] = {"jo", "secret"};
        SaveMirvoSettings(settings);
        EXPECT_TRUE(store->entries.empty());
        // Empty credentials are not kept as such: they come back as no credentials, which compares
        // equal to the default settings.
        EXPECT_EQ(LoadMirvoSettings(), settings == Settings{SystemProxy{Creds("", "")}} ? Settings{} : settings);
    }
}

TEST_F(ProxySettingsTest, WithoutAStoreOldEntriesAreReadButNeverWritten)
{
    store->usable = false;
    struct Case
    {
        const char* password; // as stored by older versions
        std::optional<ProxyCredentials> expected;
    };
    // A password that is malformed or empty costs the user name as well, but the kind still loads
    // as system. In the second case the single byte becomes U+00E9, which is C3 A9 in UTF-8.
    const Case cases[] = {
        {"cGFzcw==", Creds("old", "pass")},
        {"6Q==", Creds("old", "\xC3\xA9")}, // one byte, read as ISO-8859-1
        {"cGFzcw=!", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.password);
        Use(wxString("[Preferences/Proxy]\nKind=system\nUsername=old\nPassword=") + c.password + "\n");
        EXPECT_EQ(LoadMirvoSettings(), Settings{SystemProxy{c.expected}});
    }

    // Drops whatever the loads above logged, so that the count below belongs to the save alone.
    warnings.texts.clear();
    SaveMirvoSettings(Settings{SystemProxy{Creds("new", "typed")}});
    const std::string text = config->Text().utf8_string();
    EXPECT_THAT(text, HasSubstr("Kind=system"));
    // Neither the new credentials nor the old keys may remain, although the configuration held a
    // Username and a Password before this save. The kind is saved all the same, with one warning
    // for the lost credentials.
    for (const char* secret : {"new", "typed", "dHlwZWQ=", "Password", "Username"})
        EXPECT_THAT(text, Not(HasSubstr(secret)));
    EXPECT_EQ(warnings.texts.size(), 1u);
    EXPECT_EQ(LoadMirvoSettings(), Settings{SystemProxy{}});
}

TEST_F(ProxySettingsTest, AFailedStepLeavesTheStoredSettingsIntact)
{
    struct Case
    {
        const char* failingKey;
        const char* failRenameOf;
        bool refuseSaving;
        const char* error;
    };
    // A null key arms no write failure. The last two cases break the swap of groups: when
    // Proxy.new cannot take its final name, the old settings must still be found under Proxy.
    const Case cases[] = {
        {"Kind", "", false, "error saving proxy kind"},
        {"Host", "", false, "error saving proxy host"},
        {"Port", "", false, "error saving proxy port"},
        {nullptr, "", true, "error saving proxy password to system storage"},
        {nullptr, "Proxy", false, "error overwriting old proxy settings"},
        {nullptr, "Proxy.new", false, "error saving new proxy settings"},
    };
    const Settings old{ManualProxy{{}, "old.lan", 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        Use("");
        // Saved before a failure is armed, so the old group is complete when the second save
        // breaks.
        SaveMirvoSettings(old);
        if (c.failingKey)
            config->failingWrites.insert(c.failingKey);
        config->failRenameOf = c.failRenameOf;
        store->refuseSaving = c.refuseSaving;
        try
        {
            // Needs a host, a port and credentials together, otherwise some of the armed steps
            // would not be reached and no error would come.
            SaveMirvoSettings(Settings{ManualProxy{Creds("u", "p"), "new.lan", 2}});
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_EQ(config->GetPath(), "");
        // The group is the old one (the store may already hold the new password).
        const Settings loaded = LoadMirvoSettings();
        // Host and port are compared singly because the credentials loaded with the old group may
        // already be "u" and "p". The kind is asserted first, as std::get throws on another
        // alternative.
        ASSERT_TRUE(std::holds_alternative<ManualProxy>(loaded.proxy));
        EXPECT_EQ(std::get<ManualProxy>(loaded.proxy).host, "old.lan");
        EXPECT_EQ(std::get<ManualProxy>(loaded.proxy).port, 1);

        // The next saving clears what the failed one left behind.
        config->failingWrites.clear();
        config->failRenameOf.clear();
        store->refuseSaving = false;
        const Settings next{DisabledProxy{}};
        SaveMirvoSettings(next);
        EXPECT_THAT(config->Text().utf8_string(), Not(HasSubstr("Proxy.")));
        EXPECT_EQ(LoadMirvoSettings(), next);
    }
}

// Last in the program: the toolkit no longer makes a configuration object on demand after it.
TEST_F(ProxySettingsTest, WithoutAConfigurationItIsAProgrammingError)
{
    wxConfigBase::DontCreateOnDemand();
    // The fixture's destructor calls Set again, gets null back and deletes that, which does
    // nothing.
    delete wxConfigBase::Set(nullptr);
    EXPECT_THROW(LoadMirvoSettings(), std::logic_error);
    EXPECT_THROW(SaveMirvoSettings(Settings{}), std::logic_error);
}

TEST(HttpClientConfigTest, EachKindGivesItsProxy)
{
    // The deduced return type is a value, so the proxy is copied out before the temporary client
    // configuration dies.
    const auto proxyOf = [](const Settings& settings) { return MakeHttpClientConfig(settings).proxy(); };

    const web::web_proxy disabled = proxyOf(Settings{DisabledProxy{}});
    EXPECT_TRUE(disabled.is_disabled());
    EXPECT_FALSE(disabled.credentials().is_set());

    const web::web_proxy system = proxyOf(Settings{SystemProxy{ProxyCredentials{"u", "p"}}});
    EXPECT_TRUE(system.is_default());
    EXPECT_EQ(system.credentials().username(), "u");

    const web::web_proxy automatic = proxyOf(Settings{AutomaticProxy{}});
    EXPECT_TRUE(automatic.is_auto_discovery());
    EXPECT_FALSE(automatic.credentials().is_set());

    // Port 0 stands for no port given, and the address then gets 8080.
    const web::web_proxy manual = proxyOf(Settings{ManualProxy{ProxyCredentials{"jo", "pw"}, "proxy.lan", 0}});
    ASSERT_TRUE(manual.is_specified());
    EXPECT_EQ(manual.address().to_string(), "http://proxy.lan:8080/");
    EXPECT_EQ(manual.credentials().username(), "jo");
    EXPECT_EQ(proxyOf(Settings{ManualProxy{{}, "10.0.0.1", 3128}}).address().to_string(), "http://10.0.0.1:3128/");

    const auto config = MakeHttpClientConfig(Settings{});
    EXPECT_EQ(config.timeout<std::chrono::seconds>(), std::chrono::seconds(30));
    EXPECT_TRUE(config.validate_certificates());

    // The space makes the address unparsable. The exception comes while the configuration is
    // built, before there is a client or a request.
    EXPECT_THROW(MakeHttpClientConfig(Settings{ManualProxy{{}, "bad host", 1}}), web::uri_exception);
}

} // namespace
