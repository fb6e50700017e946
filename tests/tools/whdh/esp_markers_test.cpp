// The admin ESP's wall markers through the loaded module: one per living player of a team, made
// by the game's own functions and tagged, gone at death, disconnection, respawn and when the tool
// is switched off; and what the module decides when the engine offers a marker to a client.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support.h"

namespace {

using host::Player;
using host::Team;
using support::PrintTo;

constexpr int kMarkerTag = 0x57484448;

struct MarkerScene {
    explicit MarkerScene(const std::string& config = "whdh_enable 1\n") : server({.objects_before_spawn = true}) {
        server.write_config("vantorel.cfg", config);
        server.load_module();
        server.start_map("de_dust2");
        admin = server.connect("admin", {.flags = "d"});
        terrorist = server.connect("terrorist");
        counter = server.connect("counter");
        server.join_team(admin, Team::CT);
        server.join_team(terrorist, Team::T);
        server.join_team(counter, Team::CT);
    }

    // Live markers (not marked for removal), by owner index.
    std::vector<edict_t*> markers_of(Player owner) {
        std::vector<edict_t*> found;
        host::Engine& engine = server.engine();
        for (int i = engine.max_clients() + 1; i < engine.edict_count(); ++i) {
            edict_t* e = engine.edict(i);
            if (e->free || e->v.classname == 0 || std::strcmp(engine.string(e->v.classname), "whdh") != 0) continue;
            if ((e->v.flags & FL_KILLME) != 0) continue;
            if (e->v.owner == server.edict(owner)) found.push_back(e);
        }
        return found;
    }

    // The engine offering the entity to the host's client, through Metamod, in a packet for him
    // (which begins with the game's visibility set).
    int offer(edict_t* entity, Player to) {
        int result = -1;
        server.in_server([&] {
            unsigned char* visible = nullptr;
            unsigned char* audible = nullptr;
            server.metamod().engine_dll()->pfnSetupVisibility(nullptr, server.edict(to), &visible, &audible);
            entity_state_t state{};
            unsigned char visibility[1024];
            std::memset(visibility, 0xff, sizeof visibility);
            result = server.metamod().engine_dll()->pfnAddToFullPack(&state, server.engine().index_of(entity), entity,
                                                                     server.edict(to), 0, 0, visibility);
        });
        return result;
    }

    host::Server server;
    Player admin, terrorist, counter;
};

TEST(WhdhMarkers, EveryLivingPlayerOfATeamCarriesOneTaggedAndHiddenFromHimself) {
    MarkerScene scene;
    for (Player owner : {scene.admin, scene.terrorist, scene.counter}) {
        const std::vector<edict_t*> markers = scene.markers_of(owner);
        ASSERT_EQ(markers.size(), 1u) << owner.index;
        const edict_t* marker = markers[0];
        EXPECT_EQ(marker->v.impulse, kMarkerTag);
        EXPECT_EQ(marker->v.solid, SOLID_NOT);
        EXPECT_STREQ(scene.server.engine().string(marker->v.model), "sprites/whdh.spr");
        EXPECT_EQ(marker->v.modelindex,
                  scene.server.engine().precached_index(host::Engine::Precache::Model, "sprites/whdh.spr"));
        EXPECT_EQ(marker->v.effects & (EF_FORCEVISIBILITY | EF_OWNER_NO_VISIBILITY),
                  EF_FORCEVISIBILITY | EF_OWNER_NO_VISIBILITY);
        const int team = static_cast<int>(scene.server.team(owner));
        EXPECT_EQ(marker->v.team, team);
        EXPECT_FLOAT_EQ(marker->v.frame, static_cast<float>(team - 1));
        EXPECT_NE(marker->pvPrivateData, nullptr);
    }
}

TEST(WhdhMarkers, GoAtDeathAtDisconnectionAndAreReplacedAtRespawn) {
    MarkerScene scene;
    edict_t* first = scene.markers_of(scene.terrorist).at(0);
    scene.server.kill(scene.terrorist);
    EXPECT_TRUE(scene.markers_of(scene.terrorist).empty());
    EXPECT_NE(first->v.flags & FL_KILLME, 0);
    EXPECT_NE(first->v.effects & EF_NODRAW, 0);
    scene.server.spawn(scene.terrorist);
    ASSERT_EQ(scene.markers_of(scene.terrorist).size(), 1u);
    // A respawn of the living replaces his marker.
    edict_t* second = scene.markers_of(scene.terrorist)[0];
    scene.server.spawn(scene.terrorist);
    ASSERT_EQ(scene.markers_of(scene.terrorist).size(), 1u);
    EXPECT_NE(second->v.flags & FL_KILLME, 0);
    edict_t* counters = scene.markers_of(scene.counter).at(0);
    scene.server.disconnect(scene.counter);
    EXPECT_NE(counters->v.flags & FL_KILLME, 0);
}

TEST(WhdhMarkers, SwitchingTheToolOffRemovesEveryMarker) {
    MarkerScene scene;
    std::vector<edict_t*> all;
    for (Player owner : {scene.admin, scene.terrorist, scene.counter})
        for (edict_t* marker : scene.markers_of(owner))
            all.push_back(marker);
    ASSERT_EQ(all.size(), 3u);
    support::set_cvar(scene.server, "whdh_enable", "0");
    for (edict_t* marker : all) {
        EXPECT_NE(marker->v.flags & FL_KILLME, 0);
        EXPECT_NE(marker->v.effects & EF_NODRAW, 0);
    }
}

TEST(WhdhMarkers, NoneIsMadeWhileTheToolIsNotReady) {
    MarkerScene scene("");
    support::set_cvar(scene.server, "whdh_enable", "1");
    scene.server.kill(scene.terrorist);
    scene.server.spawn(scene.terrorist);
    EXPECT_TRUE(scene.markers_of(scene.terrorist).empty());
}

TEST(WhdhMarkers, AreNeverSentToTheLivingToTheirOwnerOrToPlayersWithoutAccess) {
    // The game itself would send each of them while it is drawn: markers are drawn only while a
    // packet for a dead admin is built, and there the module decides for them.
    MarkerScene scene;
    edict_t* marker = scene.markers_of(scene.terrorist).at(0);
    EXPECT_EQ(scene.offer(marker, scene.admin), 0);      // alive
    EXPECT_EQ(scene.offer(marker, scene.terrorist), 0);  // its owner
    scene.server.kill(scene.counter);
    EXPECT_EQ(scene.offer(marker, scene.counter), 0);  // no access
    // An entity that is no marker goes to the game as it is.
    EXPECT_EQ(scene.offer(scene.server.edict(scene.counter), scene.admin), 1);
}

TEST(WhdhMarkers, AVisibleOwnerIsNotMarked) {
    // Nothing stands between the dead admin and the terrorist: every corner of his outline is in
    // sight, so the marker is not sent.
    MarkerScene scene;
    scene.server.kill(scene.admin);
    edict_t* marker = scene.markers_of(scene.terrorist).at(0);
    EXPECT_EQ(scene.offer(marker, scene.admin), 0);
}

// A dead admin watching the counter-terrorist in first person from (0, 0, 0); the terrorist
// stands 300 units ahead, behind a wall whose near face is at x = 100.
struct HiddenScene : MarkerScene {
    explicit HiddenScene(const std::string& config = "whdh_enable 1\n", Vector wall_mins = {100, -200, -200},
                         Vector wall_maxs = {120, 200, 200})
        : MarkerScene(config) {
        server.add_box(host::Solid::Wall, wall_mins, wall_maxs);
        server.move(counter, {0, 0, 0});
        server.move(terrorist, {300, 0, 0});
        server.kill(admin);
        server.spectate(admin, counter, OBS_IN_EYE);
        server.run_until_packet(admin);
    }

    const entity_state_t* sent_marker(Player owner) {
        const std::vector<edict_t*> markers = markers_of(owner);
        if (markers.size() != 1) return nullptr;
        return server.sent(admin, server.engine().index_of(markers[0]));
    }
};

TEST(WhdhMarkerPlacement, AHiddenEnemyIsMarkedOnTheWallAndTheMarkerFollowsHim) {
    HiddenScene scene;
    const entity_state_t* state = scene.sent_marker(scene.terrorist);
    ASSERT_NE(state, nullptr);
    // On the wall's face, facing the watched player, sized as the outline seen from his eyes.
    EXPECT_NEAR(state->origin.x, 100.0f, 0.1f);
    EXPECT_NEAR(state->origin.y, 0.0f, 0.1f);
    const float eye_z = scene.server.edict(scene.counter)->v.view_ofs.z;
    EXPECT_NEAR(state->scale, 0.013f * 26.0f * (100.0f / 300.0f), 1e-3f);
    // The outline's middle is 5.5 units under his origin, seen a third of the way to him.
    EXPECT_NEAR(state->origin.z, eye_z + (-5.5f - eye_z) / 3.0f, 0.1f);
    EXPECT_FALSE(std::isnan(state->angles.y));
    const float first_y = state->origin.y;
    scene.server.move(scene.terrorist, {300, 90, 0});
    scene.server.run_until_packet(scene.admin);
    state = scene.sent_marker(scene.terrorist);
    ASSERT_NE(state, nullptr);
    // A third of the way to him along the line of sight.
    EXPECT_NEAR(state->origin.y - first_y, 30.0f, 1.5f);
    EXPECT_GT(state->angles.y, 0.0f);
    // Never its owner.
    EXPECT_EQ(scene.server.sent(scene.terrorist, scene.server.engine().index_of(scene.markers_of(scene.terrorist)[0])),
              nullptr);
}

// The outline's upper corners stop on a near wall, the lower ones pass under it and stop on a far
// one: the marker lies on the plane of the nearest corner's hit, the near wall's face.
TEST(WhdhMarkerPlacement, TheMarkerLiesOnThePlaneOfTheNearestHit) {
    HiddenScene scene("whdh_enable 1\n", {100, -200, 0}, {120, 200, 200});
    scene.server.add_box(host::Solid::Wall, {200, -200, -200}, {220, 200, 200});
    scene.server.run_until_packet(scene.admin);
    scene.server.run_until_packet(scene.admin);
    const entity_state_t* state = scene.sent_marker(scene.terrorist);
    ASSERT_NE(state, nullptr);
    EXPECT_NEAR(state->origin.x, 100.0f, 0.5f);
}

// Two dead admins whose packets are built one after the other: the marker placed for the first,
// who watches a player behind the wall, is hidden again for the second, who watches one beside
// its owner.
TEST(WhdhMarkerPlacement, APacketAfterAnotherAdminsHidesWhatItsHostDoesNotSee) {
    MarkerScene base;
    host::Server& server = base.server;
    const Player second = server.connect("second", {.flags = "d"});
    const Player mate = server.connect("mate");
    server.join_team(second, Team::CT);
    server.join_team(mate, Team::CT);
    server.add_box(host::Solid::Wall, {100, -200, -200}, {120, 200, 200});
    server.move(base.counter, {0, 0, 0});
    server.move(base.terrorist, {300, 0, 0});
    server.move(mate, {300, 100, 0});
    server.kill(base.admin);
    server.spectate(base.admin, base.counter, OBS_IN_EYE);
    server.kill(second);
    server.spectate(second, mate, OBS_IN_EYE);
    // The living get fewer packets: in most frames the two admins' are built one after the other.
    for (Player living : {base.terrorist, base.counter, mate})
        server.set_info(living, "cl_updaterate", "10");
    const int marker = server.engine().index_of(base.markers_of(base.terrorist).at(0));
    bool first_saw = false;
    bool second_saw = false;
    int after_first = 0;  // the second's packets built right after the first's in the same frame
    Player last_begun{};
    server.watch_packets([&](Player host, bool begins) {
        if (begins) {
            if (host.index == second.index && last_begun.index == base.admin.index) ++after_first;
            last_begun = host;
            return;
        }
        if (host.index == base.admin.index) first_saw = first_saw || server.sent(host, marker) != nullptr;
        if (host.index == second.index) second_saw = second_saw || server.sent(host, marker) != nullptr;
    });
    for (int i = 0; i < 6; ++i)
        server.run_until_packet(second);
    server.watch_packets(nullptr);
    EXPECT_TRUE(first_saw);
    EXPECT_FALSE(second_saw);
    EXPECT_GT(after_first, 0);
}

// Each packet as it is built enters the module once, at its start, where the markers are placed
// for its host or hidden from him: the living players' packets never hold a marker, the dead
// admin's holds the one placed for him, and none of their entities passes through the module.
// Whoever's packet came before, in either order.
TEST(WhdhMarkerPlacement, EveryPacketEntersTheModuleOnceAtItsStart) {
    HiddenScene scene;
    const int marker = scene.server.engine().index_of(scene.markers_of(scene.terrorist).at(0));
    struct Seen {
        std::size_t calls = 0;
        bool marker = false;
        int packets = 0;
    };
    std::vector<Seen> seen(4);
    auto of = [&](Player player) -> Seen& { return seen[static_cast<std::size_t>(player.index)]; };
    std::size_t calls_before = 0;
    scene.server.watch_packets([&](Player host, bool begins) {
        if (begins) {
            calls_before = scene.server.calls_into_module();
            return;
        }
        Seen& mine = of(host);
        mine.calls = std::max(mine.calls, scene.server.calls_into_module() - calls_before);
        mine.marker = mine.marker || scene.server.sent(host, marker) != nullptr;
        ++mine.packets;
    });
    for (int round = 0; round < 2; ++round) {
        scene.server.run_until_packet(scene.admin);
        scene.server.run_until_packet(scene.terrorist);
        scene.server.run_until_packet(scene.counter);
    }
    scene.server.watch_packets(nullptr);
    EXPECT_GT(of(scene.admin).packets, 0);
    EXPECT_TRUE(of(scene.admin).marker);
    EXPECT_EQ(of(scene.admin).calls, 1u);
    for (Player living : {scene.terrorist, scene.counter}) {
        EXPECT_GT(of(living).packets, 0) << living.index;
        EXPECT_FALSE(of(living).marker) << living.index;
        EXPECT_EQ(of(living).calls, 1u) << living.index;
    }
}

struct VisibleCase {
    const char* name;
    Vector wall_mins, wall_maxs;
    bool ducking;
    bool marked;
};

class WhdhMarkerVisible : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(WhdhMarkerVisible, NoMarkerWhenACornerOrTheHeadIsInSight) {
    const VisibleCase& c = GetParam();
    HiddenScene scene("whdh_enable 1\n", c.wall_mins, c.wall_maxs);
    scene.server.duck(scene.terrorist, c.ducking);
    scene.server.run_until_packet(scene.admin);
    EXPECT_EQ(scene.sent_marker(scene.terrorist) != nullptr, c.marked);
}

// The outline's top corners are 25 units over his origin, 13 to either side, beside his head.
INSTANTIATE_TEST_SUITE_P(
    Whdh, WhdhMarkerVisible,
    ::testing::Values(VisibleCase{"Hidden", {100, -200, -200}, {120, 200, 200}, false, true},
                      VisibleCase{"InPlainSight", {100, -200, -200}, {120, -150, 200}, false, false},
                      VisibleCase{"HeadOverTheWall", {100, -200, -200}, {120, 200, 0}, false, false},
                      VisibleCase{"LeftCornerBesideTheWall", {100, -200, -200}, {120, 2, 200}, false, false},
                      VisibleCase{"RightCornerBesideTheWall", {100, -2, -200}, {120, 200, 200}, false, false},
                      VisibleCase{"FeetUnderTheWall", {100, -200, 5}, {120, 200, 200}, false, false},
                      VisibleCase{"HiddenDucking", {100, -200, -200}, {120, 200, 200}, true, true},
                      VisibleCase{"InPlainSightDucking", {100, -200, -200}, {120, -150, 200}, true, false},
                      VisibleCase{"HeadOverTheWallDucking", {100, -200, -200}, {120, 200, -20}, true, false},
                      VisibleCase{"FeetUnderTheWallDucking", {100, -200, -5}, {120, 200, 200}, true, false},
                      // The watched player's eyes on the wall's face: every trace stops where it starts.
                      VisibleCase{"EyesOnTheWall", {0.02f, -200, -200}, {20, 200, 200}, false, false}),
    [](const auto& row) { return std::string(row.param.name); });

struct ModeCase {
    const char* name;
    int mode_presses;  // menu item 1: OPPONENTS, then TEAMMATES, OPP_TEAM
    bool spectator;    // a pure spectator, watching nobody
    bool terrorist;    // a dead terrorist watching the counter-terrorist
    bool terrorist_marked, mate_marked;
};

class WhdhMarkerModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(WhdhMarkerModes, ChooseTheTeamsWhoseMarkersAreSent) {
    const ModeCase& c = GetParam();
    HiddenScene scene;
    host::Server& server = scene.server;
    // A second counter-terrorist, hidden behind the same wall.
    const Player mate = server.connect("mate");
    server.join_team(mate, Team::CT);
    server.move(mate, {300, -60, 0});
    if (c.terrorist) {
        server.join_team(scene.admin, Team::T);
        server.kill(scene.admin);
        server.spectate(scene.admin, scene.counter, OBS_IN_EYE);
        ASSERT_EQ(server.observer_target(scene.admin), scene.counter.index);
    }
    if (c.spectator) {
        server.join_team(scene.admin, Team::Spectator);
        server.spectate(scene.admin, scene.counter, OBS_ROAMING);
        server.edict(scene.admin)->v.iuser2 = 0;
        server.move(scene.admin, {0, 100, 0});
    }
    // The menu stays open after a choice.
    server.press(scene.admin, IN_RELOAD);
    server.run_frames(1);
    for (int i = 0; i < c.mode_presses; ++i)
        server.client_command(scene.admin, "menuselect 1");
    if (c.spectator) server.edict(scene.admin)->v.iuser2 = 0;
    server.run_until_packet(scene.admin);
    EXPECT_EQ(scene.sent_marker(scene.terrorist) != nullptr, c.terrorist_marked);
    EXPECT_EQ(scene.sent_marker(mate) != nullptr, c.mate_marked);
}

INSTANTIATE_TEST_SUITE_P(Whdh, WhdhMarkerModes,
                         ::testing::Values(ModeCase{"Opponents", 0, false, false, true, false},
                                           ModeCase{"TheWatchedPlayersTeamDecides", 0, false, true, true, false},
                                           ModeCase{"Teammates", 1, false, false, false, true},
                                           ModeCase{"BothTeams", 2, false, false, true, true},
                                           ModeCase{"Off", 3, false, false, false, false},
                                           ModeCase{"SpectatorOpponents", 0, true, false, true, true},
                                           ModeCase{"SpectatorTeammates", 1, true, false, false, false},
                                           ModeCase{"SpectatorBothTeams", 2, true, false, true, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// whdh_spec_only 1: only admins among the spectators get markers, not a dead one of a team.
struct SpecOnlyCase {
    const char* name;
    const char* spec_only;
    bool spectator;
    bool marked;
};

class WhdhMarkerSpectatorsOnly : public ::testing::TestWithParam<SpecOnlyCase> {};

TEST_P(WhdhMarkerSpectatorsOnly, LeavesDeadTeamPlayersWithout) {
    const SpecOnlyCase& c = GetParam();
    HiddenScene scene(std::string("whdh_enable 1\nwhdh_spec_only ") + c.spec_only + "\n");
    if (c.spectator) {
        scene.server.join_team(scene.admin, Team::Spectator);
        scene.server.spectate(scene.admin, scene.counter, OBS_IN_EYE);
    }
    ASSERT_EQ(scene.server.observer_target(scene.admin), scene.counter.index);
    scene.server.run_until_packet(scene.admin);
    EXPECT_EQ(scene.sent_marker(scene.terrorist) != nullptr, c.marked);
}

INSTANTIATE_TEST_SUITE_P(Whdh, WhdhMarkerSpectatorsOnly,
                         ::testing::Values(SpecOnlyCase{"DeadInTeam", "1", false, false},
                                           SpecOnlyCase{"Spectator", "1", true, true},
                                           SpecOnlyCase{"DeadInTeamAllowed", "0", false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A new map: the players come back into it and get their markers, placed as before.
TEST(WhdhMarkerPlacement, MarkersArePlacedAgainAfterAMapChange) {
    HiddenScene scene;
    ASSERT_NE(scene.sent_marker(scene.terrorist), nullptr);
    host::Server& server = scene.server;
    server.change_map("de_inferno");
    server.join_team(scene.admin, Team::CT);
    server.join_team(scene.terrorist, Team::T);
    server.join_team(scene.counter, Team::CT);
    server.move(scene.counter, {0, 0, 0});
    server.move(scene.terrorist, {300, 0, 0});
    server.kill(scene.admin);
    server.spectate(scene.admin, scene.counter, OBS_IN_EYE);
    server.run_until_packet(scene.admin);
    ASSERT_EQ(scene.markers_of(scene.terrorist).size(), 1u);
    const entity_state_t* state = scene.sent_marker(scene.terrorist);
    ASSERT_NE(state, nullptr);
    EXPECT_NEAR(state->origin.x, 100.0f, 0.1f);
}

struct ScaleCase {
    const char* name;
    float wall_x, owner_x;
    float scale;
};

class WhdhMarkerScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(WhdhMarkerScale, FollowsTheOutlineWidthOnTheWallDownToItsSmallest) {
    const ScaleCase& c = GetParam();
    HiddenScene scene("whdh_enable 1\n", {c.wall_x, -200, -200}, {c.wall_x + 5, 200, 200});
    scene.server.move(scene.terrorist, {c.owner_x, 0, 0});
    scene.server.run_until_packet(scene.admin);
    const entity_state_t* state = scene.sent_marker(scene.terrorist);
    ASSERT_NE(state, nullptr) << c.name;
    EXPECT_NEAR(state->scale, c.scale, 1e-4f) << c.name;
}

// The outline is 26 units wide: on a wall a third of the way it is 26 / 3 units wide. The
// largest scale needs a width of 77 units, more than any outline on a wall in front of it.
INSTANTIATE_TEST_SUITE_P(Whdh, WhdhMarkerScale,
                         ::testing::Values(ScaleCase{"AThirdOfTheWay", 100, 300, 0.013f * 26.0f / 3.0f},
                                           ScaleCase{"HalfWay", 200, 400, 0.013f * 13.0f},
                                           ScaleCase{"AtTheSmallest", 0.5f, 1000, 0.005f}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
