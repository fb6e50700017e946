// The game's forced text team menu.
#include <gtest/gtest.h>

#include "host/game/cs_rules.h"
#include "host/server.h"

namespace {

using host::Player;
using host::Server;
using host::Team;

// The game's flag that forces the text team menu holds until the player answers a menu.
TEST(HostScene, AForcedTextMenuStaysForcedUntilTheAnswer) {
    Server server;
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    server.join_team(ann, Team::T);
    CBasePlayer* player = server.player_object(ann);
    bool& force = sdk::field<CCSPlayer::m_bForceShowMenu>(server.game().cs_player(player), server.game().layout());
    force = true;
    server.client_command(ann, "chooseteam");
    ASSERT_FALSE(server.menus(ann).empty());
    EXPECT_TRUE(server.menus(ann).back().old_style);
    EXPECT_TRUE(force);
    server.client_command(ann, "menuselect 10");
    EXPECT_FALSE(force);
    server.client_command(ann, "chooseteam");
    EXPECT_FALSE(server.menus(ann).back().old_style);
}

}  // namespace
