// Unloading the module while the server runs on (AMXX_Detach, Meta_Detach, then the library is
// freed): nothing of it stays registered anywhere, and a new load starts from scratch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

using support::cvar_text;
using support::ModuleScene;

// Run as the map's configuration. mp_forcecamera 1 restricts spectator cameras, so a player who
// can roam freely under it owes that to the module.
const char* const kEveryToolOn =
    "afl_enable 1\nispec_enable 1\nsstats_enable 1\nuct_enable 1\nwhdh_enable 1\nmp_forcecamera 1\n";

// The report is taken by the unload before this body runs, while the server is a reference and
// shows the state left afterwards.
void expect_clean(const host::UnloadReport& report, host::Server& server) {
    EXPECT_EQ(report.amxx_detach, AMXX_OK);
    EXPECT_EQ(report.meta_detach, 1);
    EXPECT_EQ(report.close_result, 0);
    // front() is reached on failure alone, when the list has an element; gtest skips the streamed
    // message on success.
    EXPECT_TRUE(report.leftover_hooks.empty()) << report.leftover_hooks.front();
    EXPECT_TRUE(report.leftover_table_entries.empty()) << report.leftover_table_entries.front();
    // Authorization callbacks are a list of their own in AMX Mod X, so they are checked separately
    // from the hooks and table entries above.
    for (AUTHORIZEFUNC callback : server.amxx().auth_functions()) {
        EXPECT_FALSE(support::is_module_auth_function(server, callback));
    }
    EXPECT_FALSE(server.module_loaded());
}

// The server without the module: frames, connects, map changes and console sets all work and
// reach nothing of the module.
void expect_server_runs_on(host::Server& server) {
    server.run_frames(5);
    const host::Player ann = server.connect("late", {.flags = "d"});
    // A failed ASSERT leaves this helper but not the calling test.
    ASSERT_TRUE(ann);
    server.change_map("de_aztec");
    server.run_frames(5);
    // A loaded module rejects "red" for this variable, so the value staying as typed shows that no
    // change watch is left.
    server.console("whdh_box_color red");
    EXPECT_EQ(cvar_text(server, "whdh_box_color"), "red");
    server.join_team(ann, host::Team::CT);
    server.client_command(ann, "chooseteam");
    ASSERT_FALSE(server.menus(ann).empty());
    // Exactly 1, 2, 5 and 0: the spectator choice that flag "d" can bring with the module loaded
    // is absent.
    EXPECT_EQ(server.menus(ann).back().keys, MENU_KEY_1 | MENU_KEY_2 | MENU_KEY_5 | MENU_KEY_0);
    // Set here because not every caller's configuration sets it; without the module the
    // restriction must then apply to ann too.
    server.console("mp_forcecamera 1");
    server.spectate(ann, ann, OBS_ROAMING);
    EXPECT_EQ(server.camera_restrictions(ann).back(), CAMERA_MODE_SPEC_ONLY_TEAM);
    server.disconnect(ann);
    EXPECT_TRUE(server.map_running());
}

TEST(Unload, WithEveryToolOnLeavesNothingBehindAndTheServerRunsOn) {
    ModuleScene scene(kEveryToolOn);
    host::Server& server = scene.server;
    const host::Player ann = server.connect("ann", {.flags = "d"});
    server.connect("robot", {.bot = true});
    server.join_team(ann, host::Team::CT);
    ASSERT_TRUE(support::roams_freely(server, ann));
    ASSERT_FALSE(support::all_module_hooks(server).empty());
    // Counted before the unload, so the final comparison covers both the detach and the later run,
    // including the "red" set that a live watch would log.
    const std::size_t log_lines = server.log().size();

    expect_clean(server.unload_module(), server);
    expect_server_runs_on(server);
    EXPECT_EQ(server.log().size(), log_lines);
}

// The first map starts after the library is freed, so a spawn entry left behind would be called
// then.
TEST(Unload, BeforeAnyMapWithTheSpawnTrackingStillArmed) {
    ModuleScene scene({.start_map = false});
    host::Server& server = scene.server;
    server.console("afl_enable 1");
    server.console("uct_enable 1");
    ASSERT_TRUE(support::has_entry(server, host::TableKind::GameDllPost, "pfnSpawn"));
    expect_clean(server.unload_module(), server);
    server.start_map("de_dust2");
    expect_server_runs_on(server);
}

TEST(Unload, AfterToolsWentOnAndOffAgain) {
    ModuleScene scene(kEveryToolOn);
    host::Server& server = scene.server;
    // Leaves afl and ispec on and the other three off, with afl having released its hooks and
    // taken them again.
    for (const char* line : {"afl_enable 0", "uct_enable 0", "afl_enable 1", "whdh_enable 0", "sstats_enable 0"}) {
        server.console(line);
    }
    server.change_map("de_aztec");
    expect_clean(server.unload_module(), server);
    expect_server_runs_on(server);
}

TEST(Unload, LoadingAgainStartsAfresh) {
    ModuleScene scene(kEveryToolOn);
    host::Server& server = scene.server;
    // Compared as a whole after the reload, so a missing, doubled or reordered hook fails the
    // test.
    const std::vector<std::string> first_hooks = support::all_module_hooks(server);
    // Values that differ from the defaults, so that any carried over would show after the reload.
    server.console("whdh_box_color \"1 2 3\"");
    server.console("uct_access z");
    server.console("afl_access z");
    expect_clean(server.unload_module(), server);

    const host::LoadReport& report = server.load_module();
    ASSERT_EQ(report.amxx_attach, 0) << server.module_output();
    // Defaults forced again; the tools wait for the next map's configuration file.
    EXPECT_EQ(cvar_text(server, "whdh_box_color"), "0 255 0");
    EXPECT_EQ(cvar_text(server, "uct_access"), "d");
    EXPECT_EQ(cvar_text(server, "afl_enable"), "0");
    EXPECT_FALSE(support::module_hooked(server, "GetForceCamera"));
    EXPECT_TRUE(support::has_entry(server, host::TableKind::GameDllPost, "pfnSpawn"));

    server.change_map("de_aztec");
    EXPECT_EQ(support::all_module_hooks(server), first_hooks);
    const host::Player ann = server.connect("ann", {.flags = "d"});
    const host::Player bob = server.connect("bob");
    server.join_team(ann, host::Team::CT);
    // With afl_access still "z" ann would be refused; bob, without flags, shows that the access
    // check works again.
    EXPECT_TRUE(support::roams_freely(server, ann));
    EXPECT_FALSE(support::roams_freely(server, bob));
    EXPECT_TRUE(support::offered_spectator_menu(server, ann));
    server.console("whdh_box_color red");
    EXPECT_EQ(support::log_texts(server).back(), support::rejection_line("whdh_box_color", "red"));

    expect_clean(server.unload_module(), server);
}

}  // namespace
