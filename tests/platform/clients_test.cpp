// Scripted players on the real server: they sign on, see each other and the bots in their player
// lists, and follow map changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "client/client.h"
#include "platform_server.h"

namespace {

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class PlatformClients : public platform::Case<> {};

TEST_F(PlatformClients, SignOnSeeEachOtherAndFollowAMapChange) {
    platform::Server server;
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(server.start());
    hlclient::Client ann(server.port(), {.name = "ann"});
    ASSERT_TRUE(ann.connect()) << ann.log();
    hlclient::Client bob(server.port(), {.name = "bob"});
    ASSERT_TRUE(bob.connect()) << bob.log();
    const auto sees_both = [](const hlclient::Session& s) {
        return Has(s.player_names(), "ann") && Has(s.player_names(), "bob");
    };
    EXPECT_TRUE(ann.wait_until(sees_both, 5)) << ann.log();
    EXPECT_TRUE(bob.wait_until(sees_both, 5)) << bob.log();
    EXPECT_EQ(ann.read([](const hlclient::Session& s) { return s.map(); }), "vbox");

    ASSERT_TRUE(server.change_map("vwall"));
    EXPECT_TRUE(ann.wait_until([](const hlclient::Session& s) { return s.map() == "vwall" && s.active(); }, 60))
        << ann.log();
    EXPECT_TRUE(ann.wait_until(sees_both, 10)) << ann.log();
}

}  // namespace
