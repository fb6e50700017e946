// The ESP's think through the loaded module: the players' think is hooked only while someone is
// not alive (only such a player is drawn for or answered the reload key), switched at the events
// that change that, and what an admin gets stays what it was with the think hooked for everyone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sdk/regamedll/game_classes.h"
#include "support.h"

namespace {

using host::Player;
using host::Team;
using support::PrintTo;

int lines_to(host::Server& server, Player who) {
    int count = 0;
    for (const host::ReceivedMessage& m : server.received(who))
        if (m.type == SVC_TEMPENTITY && !m.args.empty() && m.args[0].i == TE_BEAMENTPOINT) ++count;
    return count;
}

bool think_hooked(host::Server& server) {
    return support::module_hooked(server, "CBasePlayer_PreThink");
}

// Everybody alive: an admin and the player he will watch on the counter-terrorists' side, a
// terrorist 1035 units away.
struct LivingScene {
    explicit LivingScene(const std::string& config = "whdh_enable 1\n") : server({.objects_before_spawn = true}) {
        server.write_config("vantorel.cfg", config);
        server.load_module();
        server.start_map("de_dust2");
        admin = server.connect("admin", {.flags = "d"});
        watched = server.connect("watched");
        target = server.connect("target");
        server.join_team(admin, Team::CT);
        server.join_team(watched, Team::CT);
        server.join_team(target, Team::T);
        server.edict(watched)->v.origin = {0, 0, 0};
        server.edict(target)->v.origin = {1035, 0, 0};
        server.set_frame_rate(100);
        server.run_frames(2);
    }

    // Dead and watching in first person, as the game leaves him after his death.
    void admin_dies() {
        server.kill(admin, target);
        server.spectate(admin, watched, OBS_IN_EYE);
    }

    // Lines the admin got in the frames run.
    int lines_in(int frames) {
        server.clear_received(admin);
        server.run_frames(frames);
        return lines_to(server, admin);
    }

    host::Server server;
    Player admin, watched, target;
};

TEST(WhdhThink, NobodyDeadNoThinkAnAdminDyingGetsLinesInTheFrameAfterAndHisRespawnEndsIt) {
    LivingScene scene;
    EXPECT_FALSE(think_hooked(scene.server));
    EXPECT_EQ(scene.lines_in(30), 0);
    scene.admin_dies();
    EXPECT_TRUE(think_hooked(scene.server));
    // His first think draws at once, then every 0.2 s.
    EXPECT_EQ(scene.lines_in(1), 1);
    EXPECT_EQ(scene.lines_in(18), 0);
    EXPECT_EQ(scene.lines_in(3), 1);
    scene.server.spawn(scene.admin);
    ASSERT_TRUE(scene.server.alive(scene.admin));
    EXPECT_FALSE(think_hooked(scene.server));
    EXPECT_EQ(scene.lines_in(30), 0);
    // Dead again, the last drawing long past: drawn at his first think.
    scene.admin_dies();
    EXPECT_EQ(scene.lines_in(1), 1);
}

// Flags change without a word to the module (a plug-in's set_user_flags): a dead player keeps the
// think whatever his flags, so an admin given them back is drawn for at his next think.
TEST(WhdhThink, ADeadPlayerKeepsItWhateverHisFlagsSoFlagsGivenUnseenServeAtOnce) {
    LivingScene scene;
    scene.admin_dies();
    ASSERT_EQ(scene.lines_in(1), 1);
    int32_t& flags = scene.server.amxx().player(scene.admin.index)->flags[0];
    const int32_t held = flags;
    flags = 0;
    EXPECT_EQ(scene.lines_in(60), 0);
    EXPECT_TRUE(think_hooked(scene.server));
    flags = held;
    EXPECT_EQ(scene.lines_in(1), 1);
}

// A death no hook tells (a plug-in writing the dead flag and the health): the think comes back
// with the player's next packet.
TEST(WhdhThink, ADeathNoEventToldBringsItBackWithHisNextPacket) {
    LivingScene scene;
    ASSERT_FALSE(think_hooked(scene.server));
    edict_t* admin = scene.server.edict(scene.admin);
    admin->v.deadflag = DEAD_DEAD;
    admin->v.health = 0;
    scene.server.spectate(scene.admin, scene.watched, OBS_IN_EYE);
    EXPECT_EQ(scene.lines_in(5), 1);
    EXPECT_TRUE(think_hooked(scene.server));
}

struct SwitchCase {
    const char* name;
    std::function<void(LivingScene&)> act;
    bool hooked;
};

class WhdhThinkSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(WhdhThinkSwitch, FollowsWhoIsNotAlive) {
    LivingScene scene;
    ASSERT_FALSE(think_hooked(scene.server));
    GetParam().act(scene);
    EXPECT_EQ(think_hooked(scene.server), GetParam().hooked);
}

INSTANTIATE_TEST_SUITE_P(
    Whdh, WhdhThinkSwitch,
    ::testing::Values(
        SwitchCase{"ADeathWithoutAnAdmin", [](LivingScene& s) { s.server.kill(s.target, s.watched); }, true},
        SwitchCase{"AClientConnecting", [](LivingScene& s) { s.server.connect("late"); }, true},
        SwitchCase{"AClientJoiningATeam", [](LivingScene& s) { s.server.join_team(s.server.connect("late"), Team::T); },
                   false},
        SwitchCase{"TheLastDeadLeaving",
                   [](LivingScene& s) {
                       s.server.kill(s.target, s.watched);
                       s.server.disconnect(s.target);
                   },
                   false},
        SwitchCase{"TheDeadTargetRespawning",
                   [](LivingScene& s) {
                       s.server.kill(s.target, s.watched);
                       s.server.spawn(s.target);
                   },
                   false},
        SwitchCase{"ATeamChangeThatKills",
                   [](LivingScene& s) { EXPECT_EQ(s.server.choose_team(s.target, MENU_SLOT_TEAM_CT), 1); }, true},
        // Players put in the game on a new map are not alive until they spawn.
        SwitchCase{"AMapChange", [](LivingScene& s) { s.server.change_map("de_aztec"); }, true},
        SwitchCase{"AMapChangeAndANewRound",
                   [](LivingScene& s) {
                       s.server.change_map("de_aztec");
                       for (Player p : {s.admin, s.watched, s.target})
                           s.server.join_team(p, p.index == s.target.index ? Team::T : Team::CT);
                   },
                   false},
        // A bot's or proxy's flags are the access variable's alone.
        SwitchCase{"ADeadBotWithoutAccess",
                   [](LivingScene& s) {
                       s.server.connect("bot", {.bot = true});
                       s.server.spawn(s.watched);
                   },
                   false},
        SwitchCase{"ADeadBotGivenAccessByTheVariable",
                   [](LivingScene& s) {
                       s.server.connect("bot", {.bot = true});
                       s.server.spawn(s.watched);
                       support::set_cvar(s.server, "whdh_access", "");
                   },
                   true},
        SwitchCase{"TheToolSwitchedOff",
                   [](LivingScene& s) {
                       s.admin_dies();
                       support::set_cvar(s.server, "whdh_enable", "0");
                   },
                   false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
