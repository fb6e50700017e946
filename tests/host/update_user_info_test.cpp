// Clients' information through the engine's full-update chain: at connection, in the game, at
// the drop, when it changes, and a dead player's new name at his next spawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/game/cs_rules.h"
#include "host/server.h"
#include "two_clients.h"

namespace {

using host::Player;
using host::Server;
using host::Team;
using support::TwoClients;

// What passes the engine's full-update chain: "described>receiver:name".
struct UpdateWatch {
    explicit UpdateWatch(Server& watched) : server(watched) {
        slot = server.rehlds().write_full_client_update().add_foreign_hook(
            [this](auto* chain, IGameClient* client, char* info, size_t size, sizebuf_t* buffer,
                   IGameClient* receiver) {
                seen.push_back(std::to_string(client->GetId() + 1) + ">" + std::to_string(receiver->GetId() + 1) + ":" +
                               host::Engine::info_value(info, "name"));
                chain->callNext(client, info, size, buffer, receiver);
            },
            HC_PRIORITY_DEFAULT);
    }
    ~UpdateWatch() { server.rehlds().write_full_client_update().remove_foreign_hook(slot); }
    Server& server;
    int slot = -1;
    std::vector<std::string> seen;
};

// A newcomer gets everyone's information at his connection and again once in the game, where
// everyone gets his; a dropped client's empty information goes through the same chain.
TEST(HostScene, ClientInformationAtConnectionInTheGameAndAtTheDrop) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    server.connect("bot", {.bot = true});
    UpdateWatch watch(server);
    const Player carl = server.connect("carl");
    EXPECT_EQ(watch.seen, (std::vector<std::string>{"1>3:ann", "2>3:bot", "3>1:carl", "3>3:carl", "1>3:ann", "2>3:bot",
                                                    "3>3:carl", "3>1:carl", "3>3:carl"}));
    watch.seen.clear();
    server.disconnect(carl);
    EXPECT_EQ(watch.seen, (std::vector<std::string>{"3>1:"}));
    EXPECT_FALSE(server.listed(ann, carl).has_value());
}

// A drop tells the game (through Metamod) while the client is still connected, and only then do
// the others get his emptied information; the bots a level change drops go the same way.
TEST_F(TwoClients, ADropTellsTheGameBeforeTheOthersLoseHim) {
    const Player bot = server.connect("bot", {.bot = true});
    UpdateWatch watch(server);
    std::vector<std::string> told;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientDisconnect>(false, [&](edict_t* e) {
        const int index = server.engine().index_of(e);
        told.push_back(std::to_string(index) + (server.engine().client(index)->connected ? " connected" : " gone") +
                       ", updates sent " + std::to_string(watch.seen.size()));
    });
    server.disconnect(bob);
    server.change_map("de_dust2");
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientDisconnect>(false);
    EXPECT_EQ(told, (std::vector<std::string>{"2 connected, updates sent 0", "3 connected, updates sent 1"}));
    EXPECT_FALSE(server.listed(ann, bob).has_value());
    EXPECT_FALSE(server.listed(ann, bot).has_value());
}

// SV_UpdateUserInfo reads the information through the game (and the plug-ins) before it writes it.
TEST_F(TwoClients, UpdatingInformationTellsTheGameFirst) {
    server.join_team(ann, Team::T);
    std::vector<std::string> order;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientUserInfoChanged>(false, [&](edict_t*, char* info) {
        order.push_back(std::string("game:") + host::Engine::info_value(info, "name"));
    });
    UpdateWatch watch(server);
    host::Engine::info_set(server.engine().info_buffer(server.edict(ann)), "name", "anna");
    server.update_user_info(ann);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientUserInfoChanged>(false);
    EXPECT_EQ(order, std::vector<std::string>{"game:anna"});
    EXPECT_EQ(watch.seen, (std::vector<std::string>{"1>1:anna", "1>2:anna"}));
    EXPECT_EQ(server.listed(bob, ann)->name, "anna");
    ASSERT_FALSE(server.chat_lines(bob).empty());
    EXPECT_EQ(server.chat_lines(bob).back().strings, (std::vector<std::string>{"#Cstrike_Name_Change", "ann", "anna"}));
}

// A player who is not alive keeps his name until his next spawn; only he is told.
TEST_F(TwoClients, TheDeadRenameAtTheirNextSpawn) {
    server.join_team(ann, Team::T);
    server.join_team(bob, Team::CT);
    server.kill(ann);
    const std::size_t bob_lines = server.chat_lines(bob).size();
    server.set_info(ann, "name", "anna");
    ASSERT_TRUE(server.listed(bob, ann).has_value());
    EXPECT_EQ(server.listed(bob, ann)->name, "ann");
    EXPECT_EQ(server.chat_lines(bob).size(), bob_lines);
    std::vector<std::string> told;
    for (const host::ReceivedMessage& m : server.received(ann, "TextMsg"))
        if (m.args.size() >= 2) told.push_back(m.args[1].s);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), "#Name_change_at_respawn");
    EXPECT_STREQ(server.engine().string(server.edict(ann)->v.netname), "ann");
    server.spawn(ann);
    EXPECT_STREQ(server.engine().string(server.edict(ann)->v.netname), "anna");
    EXPECT_EQ(server.listed(bob, ann)->name, "anna");
    ASSERT_GT(server.chat_lines(bob).size(), bob_lines);
    EXPECT_EQ(server.chat_lines(bob).back().strings, (std::vector<std::string>{"#Cstrike_Name_Change", "ann", "anna"}));
}

}  // namespace
