// The admin ESP's boxes and lines through the loaded module: sent to a dead admin who watches a
// player in first person, towards the players his mode selects, sized by distance, coloured by
// team or by a recent bullet hit, living as long as the update rate.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "sdk/regamedll/game_classes.h"
#include "support.h"

namespace {

using host::Player;
using host::Team;
using support::PrintTo;

constexpr int kBulletDamage = 1 << 1;
constexpr int kBlastDamage = 1 << 6;

// A beam as the admin received it.
struct Beam {
    int type = -1;
    int start_entity = 0;  // lines
    Vector start{}, end{};
    int sprite = 0, life = 0, width = 0;
    int red = 0, green = 0, blue = 0, brightness = 0;
};

std::vector<Beam> beams(host::Server& server, Player who) {
    std::vector<Beam> found;
    for (const host::ReceivedMessage& m : server.received(who)) {
        if (m.type != SVC_TEMPENTITY || m.args.empty()) continue;
        const auto& a = m.args;
        Beam b;
        b.type = a[0].i;
        std::size_t at = 1;
        if (b.type == TE_BEAMPOINTS && a.size() == 18) {
            b.start = {a[1].f, a[2].f, a[3].f};
            at = 4;
        } else if (b.type == TE_BEAMENTPOINT && a.size() == 16) {
            b.start_entity = a[1].i;
            at = 2;
        } else {
            continue;
        }
        b.end = {a[at].f, a[at + 1].f, a[at + 2].f};
        b.sprite = a[at + 3].i;
        b.life = a[at + 6].i;
        b.width = a[at + 7].i;
        b.red = a[at + 9].i;
        b.green = a[at + 10].i;
        b.blue = a[at + 11].i;
        b.brightness = a[at + 12].i;
        EXPECT_EQ(m.dest, MSG_ONE_UNRELIABLE);
        found.push_back(b);
    }
    return found;
}

// A coordinate reaches the client in eighths of a unit.
constexpr float kCoordStep = 0.125f;

std::vector<Beam> of_type(host::Server& server, Player who, int type) {
    std::vector<Beam> found;
    for (const Beam& b : beams(server, who))
        if (b.type == type) found.push_back(b);
    return found;
}

std::vector<Beam> lines(host::Server& server, Player who) {
    return of_type(server, who, TE_BEAMENTPOINT);
}

std::vector<Beam> boxes(host::Server& server, Player who) {
    return of_type(server, who, TE_BEAMPOINTS);
}

// An admin watching a counter-terrorist in first person; a terrorist 1035 units away and another
// counter-terrorist beside the watched one.
struct DrawingScene {
    explicit DrawingScene(const std::string& config = "whdh_enable 1\n", Team admin_team = Team::CT,
                          int mode = OBS_IN_EYE)
        : server({.objects_before_spawn = true}) {
        server.write_config("vantorel.cfg", config);
        server.load_module();
        server.start_map("de_dust2");
        admin = server.connect("admin", {.flags = "d"});
        watched = server.connect("watched");
        target = server.connect("target");
        mate = server.connect("mate");
        server.join_team(admin, admin_team == Team::Spectator ? Team::CT : admin_team);
        server.join_team(watched, Team::CT);
        server.join_team(target, Team::T);
        server.join_team(mate, Team::CT);
        server.edict(watched)->v.origin = {0, 0, 0};
        server.edict(target)->v.origin = {1035, 0, 0};
        server.edict(mate)->v.origin = {0, 300, 0};
        server.kill(admin);
        if (admin_team == Team::Spectator) server.join_team(admin, Team::Spectator);
        server.spectate(admin, watched, mode);
    }

    // Boxes on in the admin's menu (reload, then its fourth key).
    void switch_boxes_on() {
        // The client holds the key for one command; the game finds it pressed in its PreThink.
        server.press(admin, IN_RELOAD);
        server.client_command(admin, "menuselect 4");
        server.run_frames(30);  // past the update that came with the reload frame
    }

    host::Server server;
    Player admin, watched, target, mate;
};

TEST(WhdhLines, ADeadAdminWatchingInFirstPersonSeesLinesToTheOpponents) {
    DrawingScene scene;
    ASSERT_EQ(scene.server.observer_mode(scene.admin), OBS_IN_EYE);
    ASSERT_EQ(scene.server.observer_target(scene.admin), scene.watched.index);
    scene.server.run_frames(1);
    const std::vector<Beam> seen = lines(scene.server, scene.admin);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].start_entity, scene.watched.index);
    EXPECT_FLOAT_EQ(seen[0].end.x, 1035.0f);
    EXPECT_EQ(seen[0].sprite,
              scene.server.engine().precached_index(host::Engine::Precache::Model, "sprites/laserbeam.spr"));
    EXPECT_EQ(seen[0].life, 2);
    EXPECT_EQ(seen[0].width, 46);
    EXPECT_EQ(seen[0].brightness, 255);
    // whdh_line_color_t by default; boxes are off for a fresh connection.
    EXPECT_EQ((std::vector<int>{seen[0].red, seen[0].green, seen[0].blue}), (std::vector<int>{150, 0, 0}));
    EXPECT_TRUE(beams(scene.server, scene.target).empty());
    EXPECT_EQ(beams(scene.server, scene.admin).size(), 1u);
}

TEST(WhdhLines, AreRenewedOncePerUpdateRateAndLiveThatLong) {
    for (const char* rate : {"0.2", "0.7", "1.0"}) {
        DrawingScene scene(std::string("whdh_enable 1\nwhdh_beam_update_rate ") + rate + "\n");
        scene.server.set_frame_rate(100);
        scene.server.run_frames(200);  // two seconds
        const std::vector<Beam> seen = lines(scene.server, scene.admin);
        const int tenths = static_cast<int>(std::atof(rate) * 10 + 0.5);
        ASSERT_FALSE(seen.empty()) << rate;
        EXPECT_EQ(seen[0].life, tenths) << rate;
        // One line per update: two seconds hold 20 / tenths updates (the first at once).
        EXPECT_NEAR(static_cast<double>(seen.size()), 20.0 / tenths, 1.0) << rate;
    }
}

// Frames an eighth of a second apart from a time that keeps their sums exact: a frame exactly one
// update interval after the last drawing draws again.
TEST(WhdhLines, AFrameExactlyOneIntervalAfterTheLastDrawingDrawsAgain) {
    DrawingScene scene("whdh_enable 1\nwhdh_beam_update_rate 0.5\n");
    scene.server.set_frame_rate(8);
    scene.server.engine().globals().time = 64.0f;
    std::vector<int> drawn_at;
    for (int frame = 0; frame < 13; ++frame) {
        scene.server.clear_received(scene.admin);
        scene.server.run_frames(1);
        if (!lines(scene.server, scene.admin).empty()) drawn_at.push_back(frame);
    }
    EXPECT_EQ(drawn_at, (std::vector<int>{0, 4, 8, 12}));
}

TEST(WhdhLines, AreWidestNearAndThinnestFar) {
    for (const auto& [distance, width] : std::vector<std::pair<float, int>>{{0, 91}, {30, 90}, {2040, 1}}) {
        DrawingScene scene;
        scene.server.edict(scene.target)->v.origin = {distance, 0, 0};
        scene.server.run_frames(1);
        const std::vector<Beam> seen = lines(scene.server, scene.admin);
        ASSERT_EQ(seen.size(), 1u) << distance;
        EXPECT_EQ(seen[0].width, width) << distance;
    }
}

TEST(WhdhLines, AChaseCameraOrAFreeLookGetsNone) {
    for (int mode : {OBS_CHASE_FREE, OBS_ROAMING}) {
        DrawingScene scene("whdh_enable 1\n", Team::CT, mode);
        scene.server.run_frames(30);
        EXPECT_TRUE(beams(scene.server, scene.admin).empty()) << mode;
    }
}

// Each mode of the menu draws boxes and lines towards the players it selects, never towards the
// watched player himself: the opponents of the watched counter-terrorist, his teammates, both.
struct ModeCase {
    const char* name;
    int presses;  // of the menu's first key, from the opponents
    std::set<std::string> drawn;
};

class WhdhModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(WhdhModes, DrawBoxesAndLinesTowardsThePlayersTheModeSelects) {
    DrawingScene scene;
    scene.switch_boxes_on();
    for (int i = 0; i < GetParam().presses; ++i)
        scene.server.client_command(scene.admin, "menuselect 1");
    scene.server.run_frames(30);
    scene.server.clear_received(scene.admin);
    scene.server.run_frames(30);
    auto who = [](float x, float y) {
        return x > 100.0f ? std::string("target") : y > 100.0f ? std::string("mate") : std::string("watched");
    };
    std::set<std::string> line_ends, box_places;
    for (const Beam& b : lines(scene.server, scene.admin)) {
        EXPECT_EQ(b.start_entity, scene.watched.index);
        line_ends.insert(who(b.end.x, b.end.y));
    }
    for (const Beam& b : boxes(scene.server, scene.admin))
        box_places.insert(who(b.start.x, b.start.y));
    EXPECT_EQ(line_ends, GetParam().drawn);
    EXPECT_EQ(box_places, GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(Whdh, WhdhModes,
                         ::testing::Values(ModeCase{"Opponents", 0, {"target"}}, ModeCase{"Teammates", 1, {"mate"}},
                                           ModeCase{"BothTeams", 2, {"target", "mate"}}, ModeCase{"TurnedOff", 3, {}}),
                         [](const auto& row) { return std::string(row.param.name); });

struct SpecOnlyCase {
    const char* name;
    const char* spec_only;
    Team admin_team;
    bool sees;
};

class WhdhSpectatorsOnly : public ::testing::TestWithParam<SpecOnlyCase> {};

TEST_P(WhdhSpectatorsOnly, LeavesDeadTeamPlayersWithout) {
    const SpecOnlyCase& c = GetParam();
    DrawingScene scene(std::string("whdh_enable 1\nwhdh_spec_only ") + c.spec_only + "\n", c.admin_team);
    ASSERT_EQ(scene.server.observer_mode(scene.admin), OBS_IN_EYE);
    scene.server.run_frames(1);
    EXPECT_EQ(lines(scene.server, scene.admin).size(), c.sees ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Whdh, WhdhSpectatorsOnly,
                         ::testing::Values(SpecOnlyCase{"DeadInTeam", "1", Team::CT, false},
                                           SpecOnlyCase{"Spectator", "1", Team::Spectator, true},
                                           SpecOnlyCase{"DeadInTeamAllowed", "0", Team::CT, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(WhdhLines, AnAdminWithoutAccessGetsNone) {
    DrawingScene scene("whdh_enable 1\nwhdh_access z\n");
    scene.server.run_frames(30);
    EXPECT_TRUE(beams(scene.server, scene.admin).empty());
}

struct HitCase {
    const char* name;
    int bits;
    bool target_alive;
    bool magenta;
};

class WhdhHitLines : public ::testing::TestWithParam<HitCase> {};

TEST_P(WhdhHitLines, ABulletHitOfTheWatchedPlayerColoursTheLineForASecond) {
    const HitCase& c = GetParam();
    DrawingScene scene;
    host::Server& server = scene.server;
    server.set_frame_rate(100);
    if (!c.target_alive) server.edict(scene.target)->v.health = 0;
    server.in_server([&] {
        entvars_t* attacker = &server.edict(scene.watched)->v;
        server.game().take_damage(server.player_object(scene.target), attacker, attacker, 1.0f, c.bits);
    });
    if (!c.target_alive) server.edict(scene.target)->v.health = 100;
    server.run_frames(1);
    std::vector<Beam> seen = lines(server, scene.admin);
    ASSERT_EQ(seen.size(), 1u);
    const std::vector<int> hit{255, 0, 255};
    const std::vector<int> colour{seen[0].red, seen[0].green, seen[0].blue};
    EXPECT_EQ(colour == hit, c.magenta);
    // A second later the team colour is back.
    server.run_frames(110);
    seen = lines(server, scene.admin);
    EXPECT_EQ((std::vector<int>{seen.back().red, seen.back().green, seen.back().blue}), (std::vector<int>{150, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Whdh, WhdhHitLines,
                         ::testing::Values(HitCase{"Bullet", kBulletDamage, true, true},
                                           HitCase{"Explosion", kBlastDamage, true, false},
                                           HitCase{"RefusedByTheGame", kBulletDamage, false, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(WhdhBoxes, StandBeforeTheTargetScaledByTheFreeLineOfSight) {
    DrawingScene scene;
    scene.switch_boxes_on();
    host::Server& server = scene.server;
    const std::size_t before = boxes(server, scene.admin).size();
    server.run_frames(30);
    const std::vector<Beam> seen = boxes(server, scene.admin);
    ASSERT_GT(seen.size(), before);
    const Beam& box = seen.back();
    const Vector eyes = server.edict(scene.target)->v.view_ofs;
    // The line of sight ends on the target's body, his back 4 units before his origin (the engine
    // stops 1/32 unit in front of it): the box stands 12 units before that, scaled by that fraction.
    const float f = (1035.0f - 4.0f - 0.03125f) / 1035.0f;
    EXPECT_NEAR(box.start.x, f * 1035.0f - 12.0f, kCoordStep);
    EXPECT_FLOAT_EQ(box.start.z, eyes.z);
    EXPECT_NEAR(box.start.z - box.end.z, f * 50.0f, 2 * kCoordStep);
    EXPECT_EQ(box.width, static_cast<int>(std::roundf(f * 50.0f * 3.0f)));
    EXPECT_EQ(box.brightness, 255);
    EXPECT_EQ(box.life, 2);
    // In sight: the target's team colour (whdh_box_color_t).
    EXPECT_EQ((std::vector<int>{box.red, box.green, box.blue}), (std::vector<int>{105, 60, 60}));
}

TEST(WhdhBoxes, ATargetAtTheWatchedPlayersOriginGetsNoBoxButItsLine) {
    DrawingScene scene;
    scene.switch_boxes_on();
    host::Server& server = scene.server;
    server.edict(scene.target)->v.origin = server.edict(scene.watched)->v.origin;
    const std::size_t boxes_before = boxes(server, scene.admin).size();
    const std::size_t lines_before = lines(server, scene.admin).size();
    server.run_frames(30);
    EXPECT_EQ(boxes(server, scene.admin).size(), boxes_before);
    EXPECT_GT(lines(server, scene.admin).size(), lines_before);
    for (const Beam& b : beams(server, scene.admin)) {
        EXPECT_FALSE(std::isnan(b.start.x) || std::isnan(b.start.y) || std::isnan(b.start.z));
        EXPECT_FALSE(std::isnan(b.end.x) || std::isnan(b.end.y) || std::isnan(b.end.z));
    }
}

TEST(WhdhBoxes, ADuckingTargetsBoxStandsSevenUnitsHigher) {
    DrawingScene scene;
    scene.switch_boxes_on();
    host::Server& server = scene.server;
    server.edict(scene.target)->v.flags |= FL_DUCKING;
    server.run_frames(30);
    const std::vector<Beam> seen = boxes(server, scene.admin);
    ASSERT_FALSE(seen.empty());
    EXPECT_FLOAT_EQ(seen.back().start.z, server.edict(scene.target)->v.view_ofs.z + 7.0f);
}

struct BlockedCase {
    const char* name;
    float wall_x;  // the wall's near face on the line of sight to the target at 1000
    int width;
    float height;
};

class WhdhBlockedBoxes : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(WhdhBlockedBoxes, AWallOnTheLineOfSightMakesASmallGreenBox) {
    const BlockedCase& c = GetParam();
    DrawingScene scene;
    host::Server& server = scene.server;
    server.edict(scene.target)->v.origin = {1000, 0, 0};
    server.add_box(host::Solid::Wall, {c.wall_x, -100, -100}, {c.wall_x + 10, 100, 100});
    scene.switch_boxes_on();
    const std::vector<Beam> seen = boxes(server, scene.admin);
    ASSERT_FALSE(seen.empty()) << c.name;
    const Beam& box = seen.back();
    const float fraction = (c.wall_x - 0.03125f) / 1000.0f;
    EXPECT_EQ(box.width, c.width) << c.name;
    EXPECT_NEAR(box.start.z - box.end.z, c.height, 2 * kCoordStep) << c.name;
    EXPECT_NEAR(box.start.x, fraction * 1000.0f - 12.0f, kCoordStep) << c.name;
    EXPECT_EQ((std::vector<int>{box.red, box.green, box.blue}), (std::vector<int>{0, 255, 0})) << c.name;
    // The line keeps the target's team colour.
    const std::vector<Beam> drawn = lines(server, scene.admin);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ((std::vector<int>{drawn.back().red, drawn.back().green, drawn.back().blue}),
              (std::vector<int>{150, 0, 0}));
}

// Fractions about 0.05 and 0.09: the narrowest box is 12 tenths wide and 4 units high.
INSTANTIATE_TEST_SUITE_P(Whdh, WhdhBlockedBoxes,
                         ::testing::Values(BlockedCase{"NearFiveHundredths", 50.0f, 12, 4.0f},
                                           BlockedCase{"NearNineHundredths", 91.0f, 14, (91.0f - 0.03125f) / 20.0f},
                                           BlockedCase{"Halfway", 500.0f, 75, (500.0f - 0.03125f) / 20.0f}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
