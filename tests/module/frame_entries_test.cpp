// What the module costs a frame when its tools are off: no entry of a per-frame path is set in
// its Metamod tables (pfnStartFrame, the thinks, the packets' entries, pfnUpdateClientData, before and
// after the game), so Metamod calls nothing of it per frame; the access entries stay. With the
// tools on, the same scene sets the entries the tools need, which shows the test can see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support.h"

namespace {

using host::Player;
using host::TableKind;
using host::Team;
using support::ModuleScene;
using support::PrintTo;

const char* const kPerFrameEntries[] = {"pfnStartFrame",      "pfnPlayerPreThink", "pfnPlayerPostThink",
                                        "pfnSetupVisibility", "pfnAddToFullPack",  "pfnUpdateClientData"};

// The per-frame entries set in the pre and post game tables, as "table: entry".
std::vector<std::string> per_frame_entries(const host::Server& server) {
    std::vector<std::string> set;
    for (TableKind kind : {TableKind::GameDll, TableKind::GameDllPost}) {
        for (const char* entry : kPerFrameEntries) {
            if (support::has_entry(server, kind, entry)) {
                set.push_back(std::string(host::table_kind_name(kind)) + ": " + entry);
            }
        }
    }
    return set;
}

// A played frame: admins dead and spectating, a statistics viewer, players in both teams.
void PlayFrames(host::Server& server) {
    const Player admin = server.connect("admin", {.flags = "dl"});
    const Player t = server.connect("t");
    const Player ct = server.connect("ct");
    server.join_team(t, Team::T);
    server.join_team(ct, Team::CT);
    server.join_team(admin, Team::CT);
    server.kill(admin);
    server.spectate(admin, ct, OBS_IN_EYE);
    server.say(admin, "/sstats");
    server.run_frames(10);
}

TEST(FrameEntries, WithEveryToolOffNoPerFrameEntryIsSetAndTheAccessEntriesStay) {
    ModuleScene scene;
    PlayFrames(scene.server);
    EXPECT_EQ(per_frame_entries(scene.server), std::vector<std::string>{});
    // Who holds which flags is still followed.
    EXPECT_TRUE(support::has_entry(scene.server, TableKind::GameDll, "pfnClientConnect"));
    EXPECT_TRUE(support::has_entry(scene.server, TableKind::GameDllPost, "pfnServerActivate"));
}

// The players' thinks: the module's Metamod entries and its functions in the game's think chains.
std::vector<std::string> think_entries(host::Server& server) {
    std::vector<std::string> set;
    for (TableKind kind : {TableKind::GameDll, TableKind::GameDllPost}) {
        for (const char* entry : {"pfnPlayerPreThink", "pfnPlayerPostThink"}) {
            if (support::has_entry(server, kind, entry)) {
                set.push_back(std::string(host::table_kind_name(kind)) + ": " + entry);
            }
        }
    }
    for (const char* chain : {"CBasePlayer_PreThink", "CBasePlayer_PostThink"}) {
        if (support::module_hooked(server, chain)) set.push_back(chain);
    }
    return set;
}

struct ThinkCase {
    const char* name;
    std::function<void(host::Server&, Player admin)> act;
    std::vector<std::string> expected;
};

class ThinkEntries : public ::testing::TestWithParam<ThinkCase> {};

// Every tool on and the ESP ready; an admin (ESP, statistics), a terrorist and a counter-terrorist
// alive in their teams, then what the row does.
TEST_P(ThinkEntries, AreSetOnlyWhileSomeoneNeedsAThink) {
    host::ServerOptions options;
    options.objects_before_spawn = true;
    ModuleScene scene(
        {.config = "whdh_enable 1\nsstats_enable 1\nispec_enable 1\nuct_enable 1\nafl_enable 1\n", .server = options});
    scene.server.change_map("de_dust2");
    const Player admin = scene.server.connect("admin", {.flags = "dl"});
    const Player t = scene.server.connect("t");
    const Player ct = scene.server.connect("ct");
    scene.server.join_team(t, Team::T);
    scene.server.join_team(ct, Team::CT);
    scene.server.join_team(admin, Team::CT);
    GetParam().act(scene.server, admin);
    scene.server.run_frames(10);
    EXPECT_EQ(think_entries(scene.server), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(FrameEntries, ThinkEntries,
                         ::testing::Values(ThinkCase{"EveryToolOnNobodyNeedsAThink", [](host::Server&, Player) {}, {}},
                                           ThinkCase{"ADeadAdmin",
                                                     [](host::Server& s, Player admin) { s.kill(admin); },
                                                     {"CBasePlayer_PreThink"}},
                                           ThinkCase{"ADeadAdminsEspMenuOpen",
                                                     [](host::Server& s, Player admin) {
                                                         s.kill(admin);
                                                         s.press(admin, IN_RELOAD);
                                                     },
                                                     {"gamedll: pfnPlayerPreThink", "CBasePlayer_PreThink"}},
                                           ThinkCase{"TheMenuClosedAndTheAdminRespawned",
                                                     [](host::Server& s, Player admin) {
                                                         s.kill(admin);
                                                         s.press(admin, IN_RELOAD);
                                                         s.press(admin, IN_RELOAD);
                                                         s.spawn(admin);
                                                     },
                                                     {}},
                                           ThinkCase{"TheMenuLeftOpenByARespawn",
                                                     [](host::Server& s, Player admin) {
                                                         s.kill(admin);
                                                         s.press(admin, IN_RELOAD);
                                                         s.spawn(admin);
                                                     },
                                                     {"gamedll: pfnPlayerPreThink"}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FrameEntries, TheToolsSetTheEntriesTheyNeedInTheSameScene) {
    host::ServerOptions options;
    options.objects_before_spawn = true;  // as the real engine builds them: the ESP gets its sprites
    ModuleScene scene(
        {.config = "whdh_enable 1\nsstats_enable 1\nispec_enable 1\nuct_enable 1\nafl_enable 1\n", .server = options});
    scene.server.change_map("de_dust2");  // the ESP is ready from the first map started while it is on
    PlayFrames(scene.server);
    const std::vector<std::string> set = per_frame_entries(scene.server);
    // pfnAddToFullPack is set only while a packet for a dead admin is built; each packet begins with
    // the visibility set.
    for (const char* expected : {"gamedll: pfnStartFrame", "gamedll: pfnSetupVisibility"}) {
        EXPECT_NE(std::find(set.begin(), set.end(), expected), set.end()) << expected;
    }
}

}  // namespace
