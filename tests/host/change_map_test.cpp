// Map changes drop the bots and reconnect the clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/game/cs_rules.h"
#include "host/server.h"

namespace {

using host::Player;
using host::Server;

// Hooks at three levels record player indices through a map change: the engine's new connections,
// the game's connects and the game's put-in-server calls. The client passes the two game entries
// again but not the engine's connection, while the bot is dropped for good. Each vector therefore
// holds the order of events over both maps.
TEST(HostScene, MapChangeDropsBotsAndReconnectsClientsWithoutANewConnection) {
    Server server;
    server.start_map("de_dust2");
    std::vector<int> connected, game_connects, put_in;
    server.rehlds().client_connected().add_foreign_hook(
        [&](IVoidHookChain<IGameClient*>* chain, IGameClient* client) {
            // Engine client ids count from 0 and player indices from 1, so id 0 is recorded as 1.
            connected.push_back(client->GetId() + 1);
            // Without this call the rest of the hook chain would not run for the connection.
            chain->callNext(client);
        },
        100);
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientConnect>(
        false, [&](edict_t* e, const char*, const char*, char*) -> qboolean {
            game_connects.push_back(server.engine().index_of(e));
            return 1;
        });
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientPutInServer>(
        false, [&](edict_t* e) { put_in.push_back(server.engine().index_of(e)); });
    const Player ann = server.connect("ann");
    const Player robot = server.connect("robot", {.bot = true});
    server.change_map("de_aztec");
    EXPECT_EQ(connected, (std::vector<int>{ann.index, robot.index}));
    // The third entry is ann's reconnect on the new map; the list above has no such entry because
    // her engine connection lives on.
    EXPECT_EQ(game_connects, (std::vector<int>{ann.index, robot.index, ann.index}));
    EXPECT_EQ(put_in, (std::vector<int>{ann.index, robot.index, ann.index}));
    EXPECT_EQ(server.players(), std::vector<Player>{ann});
    const std::vector<std::string>& console = server.console_output();
    // The drop notice is one console entry with a line break inside it, so it is searched for
    // whole.
    EXPECT_NE(std::find(console.begin(), console.end(),
                        "Dropped robot from server\nReason:  Dropping fakeclient on level change"),
              console.end());
    // These hooks write to local vectors, so they go before the vectors do.
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientConnect>(false);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientPutInServer>(false);
}

}  // namespace
