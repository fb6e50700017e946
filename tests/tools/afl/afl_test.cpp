// Admin free look through the loaded module: the camera restriction admins and everyone else
// receive under the server's camera settings, the game rules the tool reads them from (kept
// across map changes and taken at once when switched on mid-map), its switch and its access.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

using support::PrintTo;

using host::Player;
using host::Team;
using support::ModuleScene;

constexpr int kAnyone = CAMERA_MODE_SPEC_ANYONE;
constexpr int kOwnTeam = CAMERA_MODE_SPEC_ONLY_TEAM;
constexpr int kFirstPerson = CAMERA_MODE_SPEC_ONLY_FIRST_PERSON;

host::ServerOptions game_version(int regamedll_minor) {
    host::ServerOptions options;
    options.regamedll_minor = regamedll_minor;
    return options;
}

// Two dead spectators, an admin (flag d) and a player without it, each with a living team mate
// to watch.
struct Spectators {
    explicit Spectators(const std::string& config, host::ServerOptions options = {})
        : scene(config, std::move(options)) {
        host::Server& s = scene.server;
        admin = s.connect("admin", {.flags = "d"});
        player = s.connect("player", {.flags = "abc"});
        ct_mate = s.connect("ct_mate");
        t_mate = s.connect("t_mate");
        s.join_team(admin, Team::CT);
        s.join_team(ct_mate, Team::CT);
        s.join_team(player, Team::T);
        s.join_team(t_mate, Team::T);
        s.kill(admin);
        s.kill(player);
    }

    host::Server& server() { return scene.server; }

    // The restriction the game's GetForceCamera chain answered when he asked to roam.
    int answer(Player observer) {
        server().spectate(observer, observer, OBS_ROAMING);
        const std::vector<int>& answers = server().camera_restrictions(observer);
        return answers.empty() ? -1 : answers.back();
    }

    // Camera settings as an operator sets them, seen by the game rules at the next frame.
    void set_cameras(const char* force_camera, const char* force_chase_cam, const char* fade_to_black) {
        server().console(std::string("mp_forcecamera ") + force_camera);
        server().console(std::string("mp_forcechasecam ") + force_chase_cam);
        server().console(std::string("mp_fadetoblack ") + fade_to_black);
        server().run_frames(1);
    }

    ModuleScene scene;
    Player admin, player, ct_mate, t_mate;
};

struct CameraCase {
    const char* name;
    const char* force_camera;
    const char* force_chase_cam;
    const char* fade_to_black;
    int admin;   // what the admin receives
    int player;  // the game's own answer
};

class FreeLookCameras : public ::testing::TestWithParam<std::tuple<CameraCase, int>> {};

TEST_P(FreeLookCameras, LiftTheForcedCameraForAdminsUnlessTheScreenFadesToBlack) {
    const auto& [c, regamedll_minor] = GetParam();
    Spectators scene("afl_enable 1\n", game_version(regamedll_minor));
    scene.set_cameras(c.force_camera, c.force_chase_cam, c.fade_to_black);
    EXPECT_EQ(scene.answer(scene.admin), c.admin);
    EXPECT_EQ(scene.answer(scene.player), c.player);
    // Only an unrestricted spectator gets the free camera he asked for.
    EXPECT_EQ(scene.server().observer_mode(scene.admin), c.admin == kAnyone ? OBS_ROAMING : OBS_IN_EYE);
    EXPECT_EQ(scene.server().observer_mode(scene.player), c.player == kAnyone ? OBS_ROAMING : OBS_IN_EYE);
}

INSTANTIATE_TEST_SUITE_P(
    Afl, FreeLookCameras,
    ::testing::Combine(
        ::testing::Values(CameraCase{"ForcedCamera", "1", "0", "0", kAnyone, kOwnTeam},
                          CameraCase{"ForcedChaseCamera", "0", "1", "0", kAnyone, kOwnTeam},
                          CameraCase{"FirstPersonOnlyCamera", "2", "0", "0", kAnyone, kFirstPerson},
                          CameraCase{"ChaseCameraSettingWinsOverCamera", "1", "2", "0", kAnyone, kFirstPerson},
                          CameraCase{"ForcedCameraFadingToBlack", "1", "0", "1", kFirstPerson, kFirstPerson},
                          CameraCase{"ChaseCameraFadingToBlack", "0", "1", "1", kFirstPerson, kFirstPerson},
                          CameraCase{"FadeToBlackAlone", "0", "0", "1", kFirstPerson, kFirstPerson},
                          CameraCase{"NothingForced", "0", "0", "0", kAnyone, kAnyone}),
        ::testing::Values(21, 28)),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).name) + "_ReGameDll5_" + std::to_string(std::get<1>(row.param));
    });

TEST(Afl, ReadsTheCameraValuesTheGameRulesLastSaw) {
    Spectators scene("afl_enable 1\n");
    // The game answers from the setting at once; its rules see the new value at their next think.
    scene.server().console("mp_forcecamera 1");
    EXPECT_EQ(scene.answer(scene.admin), kOwnTeam);
    scene.server().run_frames(1);
    EXPECT_EQ(scene.answer(scene.admin), kAnyone);
    scene.server().console("mp_fadetoblack 1");
    EXPECT_EQ(scene.answer(scene.admin), kAnyone);
    scene.server().run_frames(1);
    EXPECT_EQ(scene.answer(scene.admin), kFirstPerson);
}

TEST(Afl, TeamRestrictedSpectatorWatchesOnlyHisTeam) {
    Spectators scene("afl_enable 1\nmp_forcecamera 1\n");
    scene.server().spectate(scene.player, scene.ct_mate, OBS_IN_EYE);
    EXPECT_EQ(scene.server().observer_target(scene.player), scene.t_mate.index);
    scene.server().spectate(scene.admin, scene.t_mate, OBS_IN_EYE);
    EXPECT_EQ(scene.server().observer_target(scene.admin), scene.t_mate.index);
}

// Access: the shared access-rule table runs through afl, its mask parsed at each question.

// Game rules: taken from every map's InstallGameRules, and from GetGameRules when switched on.

TEST(Afl, FollowsTheRulesOfEachNewMap) {
    Spectators scene("afl_enable 1\n");
    ASSERT_EQ(scene.answer(scene.admin), kAnyone);
    // The old rules go with the old map; the new ones carry the new setting from their start.
    scene.server().console("mp_forcecamera 1");
    scene.server().change_map("de_aztec");
    scene.server().join_team(scene.admin, Team::CT);
    scene.server().kill(scene.admin);
    EXPECT_EQ(scene.answer(scene.admin), kAnyone);
    EXPECT_EQ(scene.answer(scene.player), kOwnTeam);
}

TEST(Afl, SwitchedOnMidMapReadsTheRunningMapsRulesAtOnce) {
    // Rules seen on an earlier map must not stand in for the running map's.
    Spectators scene("afl_enable 1\n");
    ASSERT_EQ(scene.answer(scene.admin), kAnyone);
    scene.server().write_config("vantorel.cfg", "mp_forcecamera 1\n");
    scene.server().console("afl_enable 0");
    scene.server().change_map("de_aztec");
    scene.server().join_team(scene.admin, Team::CT);
    scene.server().kill(scene.admin);
    ASSERT_EQ(scene.answer(scene.admin), kOwnTeam);
    scene.server().console("afl_enable 1");
    EXPECT_EQ(scene.answer(scene.admin), kAnyone);
    EXPECT_EQ(scene.answer(scene.player), kOwnTeam);
}

// The game runs game.cfg inside InstallGameRules, after deleting the previous map's rules and
// before creating the new ones: a tool switched on there must not keep the deleted rules.
TEST(Afl, SwitchedOnWhileTheGameInstallsNewRulesNeverReadsTheDeletedOnes) {
    for (const char* game_cfg : {"afl_enable 1\n", "afl_enable 0\nafl_enable 1\n"}) {
        Spectators scene("mp_forcecamera 1\n");
        scene.server().write_file("cstrike/game.cfg", game_cfg);
        scene.server().change_map("de_aztec");
        scene.server().join_team(scene.admin, Team::CT);
        scene.server().kill(scene.admin);
        scene.server().join_team(scene.player, Team::T);
        scene.server().kill(scene.player);
        EXPECT_EQ(scene.answer(scene.admin), kAnyone) << game_cfg;
        EXPECT_EQ(scene.answer(scene.player), kOwnTeam) << game_cfg;
    }
}

TEST(Afl, SwitchedOnForTheFirstTimeMidMapWorksWithoutAMapChange) {
    Spectators scene("mp_forcecamera 1\n");
    ASSERT_EQ(scene.answer(scene.admin), kOwnTeam);
    scene.server().console("afl_enable 1");
    EXPECT_EQ(scene.answer(scene.admin), kAnyone);
}

// The switch (its spellings are the shared switch table's).

TEST(Afl, SwitchingOnTwiceInstallsTheHandlersOnce) {
    Spectators scene("mp_forcecamera 1\n");
    support::set_cvar(scene.server(), "afl_enable", "1");
    const std::vector<host::HookEntryInfo> first = scene.server().module_hooks("GetForceCamera");
    support::set_cvar(scene.server(), "afl_enable", "1");
    support::set_cvar(scene.server(), "afl_enable", " yes ");
    const std::vector<host::HookEntryInfo> now = scene.server().module_hooks("GetForceCamera");
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].function, first[0].function);
    EXPECT_EQ(support::module_levels(scene.server(), "InstallGameRules"), (std::vector<int>{192, 128}));
    EXPECT_EQ(scene.answer(scene.admin), kAnyone);
}

TEST(Afl, SwitchingOffWhenOffChangesNothing) {
    Spectators scene("mp_forcecamera 1\n");
    const std::vector<std::string> before = support::all_module_hooks(scene.server());
    support::set_cvar(scene.server(), "afl_enable", "0");
    support::set_cvar(scene.server(), "afl_enable", "");
    EXPECT_EQ(support::all_module_hooks(scene.server()), before);
    EXPECT_EQ(scene.answer(scene.admin), kOwnTeam);
    // And it still switches on and off afterwards.
    support::set_cvar(scene.server(), "afl_enable", "1");
    EXPECT_EQ(scene.answer(scene.admin), kAnyone);
    support::set_cvar(scene.server(), "afl_enable", "0");
    EXPECT_EQ(scene.answer(scene.admin), kOwnTeam);
    EXPECT_EQ(support::all_module_hooks(scene.server()), before);
}

}  // namespace
