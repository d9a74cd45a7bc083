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
    {"troip://host:0", true, "", "host", 0},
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
