// The configuration file: executed from AMX Mod X's configuration directory at every map start,
// before the game installs its rules, its values reaching the tools through their change hooks.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support.h"

namespace {

using support::PrintTo;

using support::count_of;
using support::cvar_text;
using support::module_hooked;
using support::ModuleScene;

// The file names the engine was asked to execute.
// The files the engine is asked to execute, but the game's own game.cfg.
std::shared_ptr<std::vector<std::string>> watch_exec(host::Server& server) {
    // The handler stored in the engine and the calling test share this list, so it stays alive as
    // long as either still holds it.
    auto seen = std::make_shared<std::vector<std::string>>();
    server.engine().add_command("exec", [seen](const std::vector<std::string>& argv) {
        // argv[0] is the command itself and argv[1] the file. A path with a blank in it is
        // recorded whole only if it reached the engine as one argument; a bare exec is recorded as
        // an empty name.
        const std::string file = argv.size() > 1 ? argv[1] : std::string();
        if (file != "game.cfg") seen->push_back(file);
        return false;  // the engine executes it as usual
    });
    return seen;
}

TEST(ConfigFile, IsExecutedAtEveryMapStart) {
    // The echo leaves one line of console output per execution, so counting lines counts runs. The
    // map start is held back so that the count can be seen at 0 first.
    ModuleScene scene({.config = "echo vantorel.cfg ran\n", .start_map = false});
    const auto& console = scene.server.console_output();
    EXPECT_EQ(count_of(console, "vantorel.cfg ran"), 0);
    int maps = 0;
    for (const char* map : {"de_dust2", "de_aztec", "de_dust2"}) {
        scene.server.start_map(map);
        // The expected count grows with each map: 1, 2, then 3. The third map repeats the first
        // one's name, so running the file only for a map not seen before would fail here.
        EXPECT_EQ(count_of(console, "vantorel.cfg ran"), ++maps) << map;
    }
}

TEST(ConfigFile, ItsSwitchesTurnTheToolsOnAndOff) {
    ModuleScene scene({.config = "afl_enable 1\n", .start_map = false});
    EXPECT_FALSE(module_hooked(scene.server, "GetForceCamera"));
    scene.server.start_map("de_dust2");
    EXPECT_TRUE(module_hooked(scene.server, "GetForceCamera"));
    EXPECT_FALSE(module_hooked(scene.server, "ShowVGUIMenu"));

    // The new file reverses both tools: afl goes from on to off and uct from off to on. One map
    // change must therefore both remove a hook and add one.
    scene.server.write_config("vantorel.cfg", "afl_enable 0\nuct_enable 1\n");
    scene.server.change_map("de_aztec");
    EXPECT_FALSE(module_hooked(scene.server, "GetForceCamera"));
    EXPECT_TRUE(module_hooked(scene.server, "ShowVGUIMenu"));
    EXPECT_EQ(cvar_text(scene.server, "afl_enable"), "0");
    EXPECT_EQ(cvar_text(scene.server, "uct_enable"), "1");
}

TEST(ConfigFile, ItsValuesPassTheValueChecks) {
    ModuleScene scene("whdh_box_color \"300 -5 12abc\"\nsstats_display \" AbC \"\nsstats_hud_pos \"1.5 0\"\n");
    // 300 is clamped to 255, -5 to 0, and 12abc is read as 12, up to the first character that is
    // no digit.
    EXPECT_EQ(cvar_text(scene.server, "whdh_box_color"), "255 0 12");
    EXPECT_EQ(cvar_text(scene.server, "sstats_display"), "abc");
    // 1.5 lies beyond the screen's 0 to 1, so the whole pair is refused and the default stays. The
    // log check below expects that one line alone, which also shows that the two corrected values
    // are not reported.
    EXPECT_EQ(cvar_text(scene.server, "sstats_hud_pos"), "0.011 0.91");
    EXPECT_EQ(support::log_texts(scene.server),
              (std::vector<std::string>{support::rejection_line("sstats_hud_pos", "1.5 0")}));
}

TEST(ConfigFile, IsAppliedBeforeTheGameInstallsItsRules) {
    ModuleScene scene({.config = "sstats_display xyz\nafl_enable 1\nmp_forcecamera 1\n", .start_map = false});
    std::vector<std::string> seen;
    auto& install = scene.server.regamedll().install_game_rules();
    // The replaced original runs in the middle of the hooked call, at the moment the game would
    // create its rules. Reading the variable there shows what the file had already set by then;
    // the rules are still created by the game's own function.
    install.set_original([&] {
        seen.push_back(cvar_text(scene.server, "sstats_display"));
        return scene.server.game().install_game_rules_original();
    });
    scene.server.start_map("de_dust2");
    // A single entry also proves that the original ran just once during this map start.
    EXPECT_EQ(seen, (std::vector<std::string>{"xyz"}));
    // afl, switched on by the file in the middle of this very call, still took part in it (it
    // reads the camera settings from the rules it saw installed).
    const host::Player ann = scene.server.connect("ann", {.flags = "d"});
    EXPECT_TRUE(support::roams_freely(scene.server, ann));
    // The recording lambda refers to seen, which is destroyed before scene because it was declared
    // later. Putting a plain original back keeps the server from calling into a dead vector while
    // it shuts down.
    install.set_original([&] { return scene.server.game().install_game_rules_original(); });
}

TEST(ConfigFile, ValuesAlreadyInPlacePassThroughAgainWithoutEffect) {
    ModuleScene scene("afl_enable 1\nwhdh_box_color \"1 2 3\"\n");
    // The hook list is kept from the first map so that the function registered then can be
    // compared with the one found after the second execution of the same file.
    const auto hooks = scene.server.module_hooks("GetForceCamera");
    ASSERT_EQ(hooks.size(), 1u);
    scene.server.change_map("de_aztec");
    ASSERT_EQ(scene.server.module_hooks("GetForceCamera").size(), 1u);
    EXPECT_EQ(scene.server.module_hooks("GetForceCamera")[0].function, hooks[0].function);
    EXPECT_EQ(cvar_text(scene.server, "whdh_box_color"), "1 2 3");
    // A value set again to what it already is must not count as a rejection either.
    EXPECT_TRUE(scene.server.log().empty());
}

TEST(ConfigFile, MissingFileLeavesTheMapStartAlone) {
    // No config is given here, so the map has to start without the file: rules exist, and the
    // module prints nothing about its absence.
    ModuleScene scene({.start_map = false});
    scene.server.start_map("de_dust2");
    EXPECT_TRUE(scene.server.map_running());
    EXPECT_NE(scene.server.game().rules(), nullptr);
    EXPECT_TRUE(scene.server.module_output().empty()) << scene.server.module_output();
}

// One layout of the configuration directory. The setting is relative to the game directory, while
// file and executed start at the server root: "addons/amxmodx/cfg2" becomes
// "cstrike/addons/amxmodx/cfg2/vantorel.cfg".
struct DirectoryCase {
    // Serves as the test's name suffix, so it has to be unique and made of letters and digits.
    const char* name;
    std::optional<std::string> configs_dir;  // amxx_configsdir; unset: AMX Mod X has none
    const char* file;                        // where the file lies, from the server root
    const char* executed;                    // the file name the engine is given
};

class ConfigDirectory : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(ConfigDirectory, TheFileComesFromAmxxsConfigurationDirectory) {
    const DirectoryCase& c = GetParam();
    // The server is set up by hand because the local info, the file and the exec watcher must all
    // be in place before the module loads.
    host::Server server;
    if (c.configs_dir) {
        server.amxx().set_local_info("amxx_configsdir", *c.configs_dir);
    } else {
        server.amxx().unset_local_info("amxx_configsdir");
    }
    server.write_file(c.file, "echo from the file\nafl_enable 1\n");
    const auto executed = watch_exec(server);
    ASSERT_EQ(server.load_module().amxx_attach, 0) << server.module_output();
    server.start_map("de_dust2");
    // The whole list is compared, so a second attempt at another path would fail the test as well.
    EXPECT_EQ(*executed, (std::vector<std::string>{c.executed}));
    // The watcher sees only the name asked for; the echo shows that the engine found a file there
    // and ran it once.
    EXPECT_EQ(count_of(server.console_output(), "from the file"), 1);
    EXPECT_TRUE(module_hooked(server, "GetForceCamera"));
}

// With no local info the module falls back to addons/amxmodx/configs. Backslashes must be turned
// into slashes, and the directory with a blank must still give one exec argument rather than two.
INSTANTIATE_TEST_SUITE_P(
    ConfigFile, ConfigDirectory,
    ::testing::Values(DirectoryCase{"Default", "addons/amxmodx/configs", "cstrike/addons/amxmodx/configs/vantorel.cfg",
                                    "cstrike/addons/amxmodx/configs/vantorel.cfg"},
                      DirectoryCase{"NoLocalInfo", std::nullopt, "cstrike/addons/amxmodx/configs/vantorel.cfg",
                                    "cstrike/addons/amxmodx/configs/vantorel.cfg"},
                      DirectoryCase{"OwnDirectory", "addons/amxmodx/cfg2", "cstrike/addons/amxmodx/cfg2/vantorel.cfg",
                                    "cstrike/addons/amxmodx/cfg2/vantorel.cfg"},
                      DirectoryCase{"BackslashesBecomeSlashes", "addons\\amxmodx\\cfg3",
                                    "cstrike/addons/amxmodx/cfg3/vantorel.cfg",
                                    "cstrike/addons/amxmodx/cfg3/vantorel.cfg"},
                      DirectoryCase{"BlankInThePathStaysOneName", "addons/amx configs",
                                    "cstrike/addons/amx configs/vantorel.cfg",
                                    "cstrike/addons/amx configs/vantorel.cfg"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
