// Scripted players on the real server: they sign on, see each other and the bots in their player
// lists, and follow map changes.
#include <gtest/gtest.h>

#include "client/client.h"
#include "platform_server.h"
#include "players.h"

namespace {

using platform::Lists;

class PlatformClients : public platform::Case<> {};

TEST_F(PlatformClients, SignOnSeeEachOtherAndFollowAMapChange) {
    platform::Server server;
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(server.start());
    hlclient::Client ann(server.port(), {.name = "ann"});
    ASSERT_TRUE(ann.connect()) << ann.log();
    hlclient::Client bob(server.port(), {.name = "bob"});
    ASSERT_TRUE(bob.connect()) << bob.log();
    const auto sees_both = [](const hlclient::Session& s) { return Lists(s, "ann") && Lists(s, "bob"); };
    EXPECT_TRUE(ann.wait_until(sees_both, 5)) << ann.log();
    EXPECT_TRUE(bob.wait_until(sees_both, 5)) << bob.log();
    EXPECT_EQ(ann.read([](const hlclient::Session& s) { return s.map(); }), "vbox");

    ASSERT_TRUE(server.change_map("vwall"));
    EXPECT_TRUE(ann.wait_until([](const hlclient::Session& s) { return s.map() == "vwall" && s.active(); }, 60))
        << ann.log();
    EXPECT_TRUE(ann.wait_until(sees_both, 10)) << ann.log();
}

}  // namespace
