// The game's entries for a suicide and for a round restart.
#include <gtest/gtest.h>

#include <vector>

#include "host/game/cs_rules.h"
#include "host/server.h"

namespace {

using host::Player;
using host::Server;
using host::Team;

// "kill" is the engine's command for the game's ClientKill; a round restart is the operator's
// sv_restart, which the game carries out a second later.
TEST(HostScene, SuicideAndRoundRestartTakeTheGamesEntries) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    server.join_team(ann, Team::T);
    int kills = 0;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientKill>(false, [&](edict_t*) { ++kills; });
    server.kill(ann);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientKill>(false);
    EXPECT_EQ(kills, 1);
    EXPECT_FALSE(server.alive(ann));
    const float before = server.engine().globals().time;
    server.new_round();
    EXPECT_TRUE(server.alive(ann));
    EXPECT_GE(server.engine().globals().time, before + 1.0f);
    EXPECT_EQ(server.cvar("sv_restart")->value, 0.0f);
    const std::vector<host::ReceivedMessage> texts = server.received(ann, "TextMsg");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().args[1].s, "#Game_will_restart_in");
}

}  // namespace
