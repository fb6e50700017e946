// The admin free look on the real platform, through scripted clients: with the chase camera
// forced to first person, a dead terrorist without access who asks for the free camera is kept
// in first person on his own team, while a dead admin of the same team gets the free camera and
// may follow an enemy.
#include <gtest/gtest.h>

#include <string>

#include "players.h"

namespace {

using hlclient::Client;
using hlclient::Session;

class PlatformFreeLook : public platform::PlayersCase {};

constexpr int kInEye = 4;
constexpr int kRoaming = 3;

int ObserverMode(const Session& session) {
    return static_cast<int>(session.client_data.number("iuser1"));
}

int Watched(const Session& session) {
    return static_cast<int>(session.client_data.number("iuser2"));
}

// Kills the player and waits until he observes, asking for a camera mode until he has one.
bool DieAndAsk(Client& player, int mode) {
    for (int tries = 0; tries < 10 && !player.read([](const Session& s) { return ObserverMode(s) != 0; }); ++tries) {
        player.command("kill");
        player.command("specmode " + std::to_string(mode));
        player.wait_until([](const Session& s) { return ObserverMode(s) != 0; }, 2);
    }
    return player.read([](const Session& s) { return ObserverMode(s) != 0; });
}

TEST_F(PlatformFreeLook, ADeadAdminGetsTheFreeCameraTheGameForbidsTheOthers) {
    platform::Server& server = lay_out();
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(server.set_cvar_line("afl_enable", "1"));
    ASSERT_TRUE(make_admin("ann"));
    ASSERT_TRUE(start());

    // Tom and Cid stay alive, so that the round goes on.
    Client& ann = join_team("ann", 1, true);
    Client& cid = join_team("cid", 2);
    Client& bob = join_team("bob", 1);
    Client& tom = join_team("tom", 1);
    ASSERT_TRUE(platform::NewRound(server, {&ann, &cid, &bob, &tom}));
    server.run("mp_forcechasecam 2");

    ASSERT_TRUE(DieAndAsk(ann, kRoaming)) << ann.read(platform::ClientData) << ann.read(platform::Received);
    ASSERT_TRUE(DieAndAsk(bob, kRoaming)) << bob.read(platform::ClientData) << bob.read(platform::Received);
    // The death camera ends with the mode the game allows; asking again changes nothing for Bob.
    for (Client* player : {&ann, &bob})
        player->command("specmode " + std::to_string(kRoaming));
    EXPECT_TRUE(ann.wait_until([](const Session& s) { return ObserverMode(s) == kRoaming; }, 10))
        << ann.read(platform::ClientData);
    EXPECT_TRUE(bob.wait_until([](const Session& s) { return ObserverMode(s) == kInEye; }, 10))
        << bob.read(platform::ClientData);
    EXPECT_FALSE(bob.wait_until([](const Session& s) { return ObserverMode(s) == kRoaming; }, 3))
        << bob.read(platform::ClientData);

    // In first person, only Ann may watch the counter-terrorist.
    const int cid_index = platform::IndexOf(cid);
    for (Client* player : {&ann, &bob}) {
        player->command("specmode " + std::to_string(kInEye));
        player->command("follow cid");
    }
    EXPECT_TRUE(ann.wait_until([&](const Session& s) { return Watched(s) == cid_index; }, 10))
        << ann.read(platform::ClientData);
    for (int tries = 0; tries < 3; ++tries) {
        bob.command("follow cid");
        EXPECT_FALSE(bob.wait_until([&](const Session& s) { return Watched(s) == cid_index; }, 1))
            << bob.read(platform::ClientData);
    }
}

}  // namespace
