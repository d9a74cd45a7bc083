#include "zpTroipAddress.h"

#include <gtest/gtest.h>

namespace
{

struct RealmCase
{
    const char* realm;
    bool valid;
    const char* user = "";
    const char* host = "";
    uint16_t port = 0;

    friend void PrintTo(const RealmCase& c, std::ostream* os) { *os << c.realm; }
};

const RealmCase kCases[] = {
    {"troip://board-server:1234", true, "", "board-server", 1234},
    {"troip://board-server", true, "", "board-server", 9999},
    {"troip://alice@10.0.0.7:9999", true, "alice", "10.0.0.7", 9999},
    {"troip://alice:s3cret@host:1", true, "alice", "host", 1},
    // Passwords are taken as typed: colons and at signs in them do not move the host.
    {"troip://alice:a:b@c@host:80", true, "alice", "host", 80},
    {"troip://[::1]:9000", true, "", "[::1]", 9000},
    {"troip://host:65535", true, "", "host", 65535},
    {"troip", false},
    {"troipx://host:1", false},
    {"troip://", false},
    {"troip://:9999", false},
    {"troip://host:", false},
    {"troip://host:65536", false},
    {"troip://host:12a", false},
    {"troip://host:-1", false},
    {"troip://:pw@host:1", false},
    {"troip://host/path:1", false},
    {"troip://[::1", false},
    {"troip://[::1]x", false},
    {"troip://[fe80::1]", true, "", "[fe80::1]", 9999},
    // Found by fuzzing: an empty or non-address bracket, port 0, and hosts that no resolver
    // should be handed.
    {"troip://[]", false},
    {"troip://[]:1", false},
    {"troip://[x]", false},
    {"troip://[1.2.3.4]", false},
    {"troip://host:0", false},
    {"troip://host:00000", false},
    {"troip://ho st:1", false},
    {"troip://host\t:1", false},
    {"troip://host\n", false},
    {"troip://\x7f", false},
    {"troip://a]b", false},
    {"troip://[::%eth0]", false},
};

class TroipRealmTextTest : public testing::TestWithParam<RealmCase>
{
};

} // namespace

TEST_P(TroipRealmTextTest, ParsesUserHostAndPort)
{
    const RealmCase& c = GetParam();
    const std::optional<zpTTroipAddress> address = ParseTroipRealm(c.realm);
    ASSERT_EQ(address.has_value(), c.valid);
    if (!c.valid)
        return;
    EXPECT_EQ(address->user, c.user);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
}

INSTANTIATE_TEST_SUITE_P(Realms, TroipRealmTextTest, testing::ValuesIn(kCases));

TEST(TroipRealmText, ABracketedAddressWithANulByteIsRefused)
{
    // Found by fuzzing: the system's address parser stopped at the NUL and saw "::".
    EXPECT_FALSE(ParseTroipRealm(std::string("troip://[::\0\0\0\x91" "1]:9000", 22)));
    EXPECT_FALSE(ParseTroipRealm(std::string("troip://ho\0st:1", 15)));
}
