// The invisible spectator on the real platform, through scripted clients: a spectating admin is
// missing from the other players' lists through their connects, his renames, new rounds and map
// changes, his chat is held back, and an admin let to see him sees him.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "client/client.h"
#include "platform_server.h"
#include "players.h"

namespace {

using hlclient::Client;
using hlclient::Session;
using platform::GotChat;
using platform::GotTextMessage;
using platform::Lists;

// True when `name` never shows in the client's list for the whole time.
bool StaysOutOfTheList(Client& client, const std::string& name, double seconds) {
    return !client.wait_until([&name](const Session& s) { return Lists(s, name); }, seconds);
}

class PlatformInvisibleSpectator : public platform::Case<> {
protected:
    // Boots vbox with the tool on; "ann" and "cid" are admins by name and password.
    void boot(bool hide_from_admins) {
        ASSERT_TRUE(server_.ready());
        ASSERT_TRUE(server_.set_cvar_line("ispec_enable", "1"));
        ASSERT_TRUE(server_.set_cvar_line("ispec_hide_from_admins", hide_from_admins ? "1" : "0"));
        for (const char* admin : {"ann", "cid"})
            ASSERT_TRUE(
                server_.append_line("addons/amxmodx/configs/users.ini",
                                    std::string("\"") + admin + "\" \"secret\" \"abcdefghijklmnopqrstu\" \"a\""));
        ASSERT_TRUE(server_.start());
    }

    Client& join(const std::string& name, bool admin) {
        hlclient::ClientOptions options{.name = name};
        if (admin) options.info["_pw"] = "secret";
        clients_.push_back(std::make_unique<Client>(server_.port(), options));
        Client& client = *clients_.back();
        EXPECT_TRUE(client.connect()) << client.log();
        return client;
    }

    void TearDown() override {
        if (HasFailure())
            for (const auto& client : clients_)
                std::cout << client->log();
        clients_.clear();
    }

    platform::Server server_;
    std::vector<std::unique_ptr<Client>> clients_;
};

TEST_F(PlatformInvisibleSpectator, AHiddenAdminIsMissingFromPlayerListsThroughConnectsRenamesRoundsAndMaps) {
    boot(true);
    Client& bob = join("bob", false);
    bob.command("jointeam 2");
    bob.command("joinclass 1");
    Client& ann = join("ann", true);
    ann.command("jointeam 6");
    // Bob learns that she spectates, and sees nothing else of her.
    const int ann_index = ann.read([](const Session& s) { return s.slot() + 1; });
    EXPECT_TRUE(bob.wait_until(
        [ann_index](const Session& s) { return s.teams.count(ann_index) && s.teams.at(ann_index) == "SPECTATOR"; }, 10))
        << bob.log();
    EXPECT_TRUE(ann.wait_until([](const Session& s) { return Lists(s, "bob"); }, 10));
    EXPECT_TRUE(StaysOutOfTheList(bob, "ann", 2));

    // A player who connects later never sees her, but sees Bob.
    Client& dan = join("dan", false);
    EXPECT_TRUE(dan.wait_until([](const Session& s) { return Lists(s, "bob"); }, 10));
    EXPECT_TRUE(StaysOutOfTheList(dan, "ann", 2));

    // Her new name goes out to nobody (the game keeps it for her next spawn).
    ann.command("setinfo name annika");
    EXPECT_TRUE(ann.wait_until([](const Session& s) { return GotTextMessage(s, "#Name_change_at_respawn"); }, 10))
        << ann.log();
    for (Client* other : {&bob, &dan})
        for (const char* name : {"ann", "annika"})
            EXPECT_TRUE(StaysOutOfTheList(*other, name, 1)) << other->name() << " sees " << name;

    // Nor does a new round show her.
    server_.command("sv_restartround 1");
    EXPECT_TRUE(bob.wait_until([](const Session& s) { return GotTextMessage(s, "#Game_will_restart_in"); }, 10));
    EXPECT_TRUE(StaysOutOfTheList(bob, "ann", 3));

    // Nor the next map.
    ASSERT_TRUE(server_.change_map("vwall"));
    for (Client* client : {&ann, &bob, &dan})
        EXPECT_TRUE(client->wait_until([](const Session& s) { return s.map() == "vwall" && s.active(); }, 60))
            << client->name();
    EXPECT_TRUE(bob.wait_until([](const Session& s) { return Lists(s, "dan"); }, 10));
    EXPECT_TRUE(StaysOutOfTheList(bob, "ann", 3));
    EXPECT_TRUE(StaysOutOfTheList(dan, "ann", 1));
}

// Team changes without the one-a-round limit (the unrestricted team change) let her come back
// within the round.
TEST_F(PlatformInvisibleSpectator, HisChatIsHeldBackAnAdminLetToSeeHimSeesHimAndATeamShowsHim) {
    ASSERT_TRUE(server_.set_cvar_line("uct_enable", "1"));
    boot(false);
    Client& bob = join("bob", false);
    bob.command("jointeam 1");
    bob.command("joinclass 1");
    Client& cid = join("cid", true);
    cid.command("jointeam 1");
    cid.command("joinclass 1");
    Client& ann = join("ann", true);
    ann.command("jointeam 6");

    EXPECT_TRUE(cid.wait_until([](const Session& s) { return Lists(s, "ann"); }, 10)) << cid.log();
    EXPECT_TRUE(StaysOutOfTheList(bob, "ann", 3));

    ann.command("say I am here");
    // Ann is told why; nobody receives her line.
    EXPECT_TRUE(ann.wait_until([](const Session& s) { return !s.chat.empty(); }, 10)) << ann.log();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (Client* client : {&ann, &bob, &cid})
        EXPECT_FALSE(client->read([](const Session& s) { return GotChat(s, "I am here"); })) << client->name();

    // Once she joins a team she is listed again.
    ann.command("jointeam 2");
    ann.command("joinclass 1");
    EXPECT_TRUE(bob.wait_until([](const Session& s) { return Lists(s, "ann"); }, 10)) << bob.log();
}

// An admin hidden as he connects is told once he is in the game: what is sent to him while the
// game puts him in would be lost.
TEST_F(PlatformInvisibleSpectator, AnAdminHiddenAtConnectIsToldSo) {
    boot(true);
    Client& bob = join("bob", false);
    Client& ann = join("ann", true);
    EXPECT_TRUE(ann.wait_until([](const Session& s) { return GotChat(s, "You are now"); }, 10)) << ann.log();
    EXPECT_TRUE(ann.read([](const Session& s) { return GotChat(s, "invisible"); }));
    EXPECT_TRUE(StaysOutOfTheList(bob, "ann", 2));
    EXPECT_FALSE(bob.read([](const Session& s) { return GotChat(s, "You are now"); }));
}

class PlatformHiddenAdminChat : public platform::PlayersCase {};

bool Observing(const Session& session) {
    return session.client_data.number("iuser1") != 0;
}

// Once in a team (the unrestricted team change lets her leave the spectators) she is listed and
// her chat is hers again, under the game's rule: a dead player's line reaches only the dead
// (Dan, a spectator), a living player's only the living (Bob).
TEST_F(PlatformHiddenAdminChat, InATeamHerChatFollowsTheGamesRuleForTheDeadAndTheLiving) {
    platform::Server& server = lay_out();
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(server.set_cvar_line("ispec_enable", "1"));
    ASSERT_TRUE(server.set_cvar_line("uct_enable", "1"));
    ASSERT_TRUE(make_admin("ann"));
    ASSERT_TRUE(start());
    Client& bob = join_team("bob", 1);
    Client& cid = join_team("cid", 2);
    Client& ann = join("ann", true);
    Client& dan = join("dan");
    dan.command("jointeam 6");
    ASSERT_TRUE(platform::NewRound(server, {&bob, &cid}));
    ann.command("jointeam 6");
    EXPECT_TRUE(StaysOutOfTheList(bob, "ann", 3));

    ann.command("jointeam 2");
    ann.command("joinclass 1");
    EXPECT_TRUE(bob.wait_until([](const Session& s) { return Lists(s, "ann"); }, 10)) << bob.read(platform::Received);
    // Dead in her team, whether the round let her spawn or not. Her client may still show the
    // observer she was as a spectator: a spawn is given the time to show first.
    ann.wait_until([](const Session& s) { return !Observing(s); }, 3);
    for (int tries = 0; tries < 10 && !ann.read(Observing); ++tries) {
        ann.command("kill");
        ann.wait_until(Observing, 2);
    }
    ASSERT_TRUE(ann.read(Observing)) << ann.read(platform::ClientData);
    ann.command("say from the dead");
    EXPECT_TRUE(dan.wait_until([](const Session& s) { return GotChat(s, "from the dead"); }, 10))
        << dan.read(platform::Received);
    EXPECT_FALSE(bob.read([](const Session& s) { return GotChat(s, "from the dead"); }));
    EXPECT_FALSE(ann.read([](const Session& s) { return GotChat(s, "chat message was not sent"); }));

    // Alive in the next round.
    ASSERT_TRUE(platform::NewRound(server, {&bob, &cid, &ann}));
    ann.command("say alive again");
    EXPECT_TRUE(bob.wait_until([](const Session& s) { return GotChat(s, "alive again"); }, 10))
        << bob.read(platform::Received);
    EXPECT_FALSE(dan.read([](const Session& s) { return GotChat(s, "alive again"); }));
}

}  // namespace
