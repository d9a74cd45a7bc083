// Runs against a real secret service: tools/with-secret-service.sh starts one for the test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestStores.h"
#include "zpFactory/credentialstore.h"
#include "zpFactory/mirvosettings.h"

using namespace zpFactory::Mirvo;
using testing::HasSubstr;
using testing::Not;

namespace
{

class SecretServiceStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        store = zpFactory::MakeSecretServiceStore();
        if (!store->IsUsable())
            GTEST_SKIP() << "no secret service on the session bus (run under tools/with-secret-service.sh)";
        store->Delete(kProxyCredentialService);
    }

    std::unique_ptr<zpFactory::CredentialStore> store;
};

TEST_F(SecretServiceStoreTest, AnEntryIsSavedReplacedAndDeleted)
{
    EXPECT_FALSE(store->Load(kProxyCredentialService));
    ASSERT_TRUE(store->Save(kProxyCredentialService, "jo", "first"));
    // A second store object sees what the first saved: it is in the service, not in memory.
    const std::string binary("\xff\x00z", 3);
    ASSERT_TRUE(zpFactory::MakeSecretServiceStore()->Save(kProxyCredentialService, "kim", binary));
    const auto loaded = store->Load(kProxyCredentialService);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->user, "kim");
    EXPECT_EQ(loaded->secret, binary);
    EXPECT_FALSE(store->Load("Another Service"));

    EXPECT_TRUE(store->Delete(kProxyCredentialService));
    EXPECT_FALSE(store->Load(kProxyCredentialService));
    EXPECT_FALSE(store->Delete(kProxyCredentialService));
}

TEST_F(SecretServiceStoreTest, AStoreThatRefusesTheNewSecretKeepsTheOldOne)
{
    ASSERT_TRUE(store->Save(kProxyCredentialService, "jo", "old"));
    // The service takes only UTF-8 attributes: this user name is refused (libsecret says so on
    // the log).
    EXPECT_FALSE(store->Save(kProxyCredentialService, "\xff\xfe", "new"));
    const auto loaded = store->Load(kProxyCredentialService);
    ASSERT_TRUE(loaded) << "the old entry is still there";
    EXPECT_EQ(loaded->user, "jo");
    EXPECT_EQ(loaded->secret, "old");
}

TEST_F(SecretServiceStoreTest, ProxySettingsRoundTripThroughConfigurationAndStore)
{
    zpFactory::SetCredentialStore(zpFactory::MakeSecretServiceStore());
    auto* config = new zpFactory::Testing::MemoryConfig;
    delete wxConfigBase::Set(config);

    const Settings settings{AutomaticProxy{ProxyCredentials{"jo", "s\xC3\xA9same"}}};
    SaveMirvoSettings(settings);
    EXPECT_THAT(config->Text().utf8_string(), Not(HasSubstr("jo")));
    EXPECT_THAT(config->Text().utf8_string(), Not(HasSubstr("same")));
    EXPECT_EQ(store->Load(kProxyCredentialService)->secret, "s\xC3\xA9same");
    EXPECT_EQ(LoadMirvoSettings(), settings);

    // The user cleared the credentials: the password leaves the store too.
    SaveMirvoSettings(Settings{AutomaticProxy{}});
    EXPECT_FALSE(store->Load(kProxyCredentialService));
    EXPECT_EQ(LoadMirvoSettings(), Settings{AutomaticProxy{}});

    zpFactory::SetCredentialStore(nullptr);
    delete wxConfigBase::Set(nullptr);
}

} // namespace
