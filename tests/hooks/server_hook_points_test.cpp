// The module's functions in the ReHLDS and ReGameDLL hook-chain registries: one per priority
// level and only while that level has an enabled handler, interleaved with other plug-ins'
// hooks by priority, continuing the outside chain when its handlers are done.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support.h"

namespace {

using support::PrintTo;

using support::all_module_hooks;
using support::module_levels;
using support::ModuleScene;

std::vector<std::string> sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

const std::vector<std::string> kStartUpHooks = {"Cvar_DirectSet@64", "InstallGameRules@192"};

TEST(ServerHookPoints, WithEveryToolOffOnlyTheConfigFileAndTheCvarLayerAreRegistered) {
    ModuleScene scene({.start_map = false});
    EXPECT_EQ(sorted(all_module_hooks(scene.server)), kStartUpHooks);
    scene.server.start_map("de_dust2");
    EXPECT_EQ(sorted(all_module_hooks(scene.server)), kStartUpHooks);
}

struct ToolCase {
    const char* name;
    const char* variable;
    std::vector<std::string> hooks;  // what the tool adds while it is on
};

class ToolRegistrations : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolRegistrations, ComeWithTheSwitchAndGoWithIt) {
    const ToolCase& c = GetParam();
    ModuleScene scene;
    std::vector<std::string> on = kStartUpHooks;
    on.insert(on.end(), c.hooks.begin(), c.hooks.end());
    for (int round = 0; round < 3; ++round) {
        support::set_cvar(scene.server, c.variable, "1");
        EXPECT_EQ(sorted(all_module_hooks(scene.server)), sorted(on)) << "round " << round;
        support::set_cvar(scene.server, c.variable, "0");
        EXPECT_EQ(sorted(all_module_hooks(scene.server)), kStartUpHooks) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ServerHookPoints, ToolRegistrations,
    ::testing::Values(ToolCase{"FreeLook", "afl_enable", {"InstallGameRules@128", "GetForceCamera@128"}},
                      ToolCase{"TeamChange", "uct_enable", {"ShowVGUIMenu@128", "HandleMenu_ChooseTeam@128"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ServerHookPoints, NoRegistryHoldsTwoModuleFunctionsOfOneLevel) {
    ModuleScene scene("afl_enable 1\nuct_enable 1\nispec_enable 1\nsstats_enable 1\nwhdh_enable 1\n");
    EXPECT_EQ(module_levels(scene.server, "InstallGameRules"), (std::vector<int>{192, 128}));
    for (host::RegistryBase* registry : scene.server.registries()) {
        const std::vector<int> levels = module_levels(scene.server, registry->name());
        EXPECT_EQ(std::set<int>(levels.begin(), levels.end()).size(), levels.size()) << registry->name();
        for (int level : levels) {
            EXPECT_TRUE(level == 0 || level == 64 || level == 128 || level == 192 || level == 255)
                << registry->name() << "@" << level;
        }
    }
}

// Other plug-ins' InstallGameRules hooks around the module's levels (192: the configuration
// file; 128: afl, switched on by that file during the very call).
TEST(ServerHookPoints, OtherPluginsHooksRunBetweenTheModulesLevelsInPriorityOrder) {
    ModuleScene scene({.config = "echo config ran\nafl_enable 1\nafl_enable 0\nafl_enable 1\nmp_forcecamera 1\n",
                       .start_map = false});
    host::Server& server = scene.server;
    auto& registry = server.regamedll().install_game_rules();
    std::vector<std::string> trace;
    auto probe = [&](int priority) {
        registry.add_foreign_hook(
            [&, priority](IHookChain<CGameRules*>* chain) {
                const bool config_ran = support::count_of(server.console_output(), "config ran") > 0;
                trace.push_back(std::to_string(priority) + (config_ran ? " after the file" : " before the file"));
                return chain->callNext();
            },
            priority);
    };
    probe(255);
    probe(150);
    probe(64);
    server.start_map("de_dust2");
    EXPECT_EQ(trace, (std::vector<std::string>{"255 before the file", "150 after the file", "64 after the file"}));
    std::vector<std::string> order;
    for (const host::HookEntryInfo& entry : registry.entries()) {
        order.push_back(std::to_string(entry.priority) +
                        (server.is_module_function(entry.function) ? " module" : " other"));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"255 other", "192 module", "150 other", "128 module", "64 other"}));
    // Every level passed the call on: the game installed its rules, and afl saw them.
    EXPECT_NE(server.game().rules(), nullptr);
    const host::Player ann = server.connect("ann", {.flags = "d"});
    EXPECT_TRUE(support::roams_freely(server, ann));
}

// A lower-priority hook of another plug-in answers GetForceCamera; the module's level continues
// the outside chain into it and only lifts the restriction for admins.
TEST(ServerHookPoints, LevelsContinueIntoLowerHooksOfOtherPlugins) {
    support::FreeLookScene scene;
    host::Server& server = scene.server;
    auto& registry = server.regamedll().get_force_camera();
    int other_calls = 0;
    registry.add_foreign_hook(
        [&](IHookChain<int, CBasePlayer*>*, CBasePlayer*) {
            ++other_calls;
            return CAMERA_MODE_SPEC_ONLY_FIRST_PERSON;
        },
        64);
    const host::Player ann = server.connect("ann", {.flags = "d"});
    const host::Player bob = server.connect("bob");
    server.spectate(bob, ann, OBS_ROAMING);
    EXPECT_EQ(server.camera_restrictions(bob).back(), CAMERA_MODE_SPEC_ONLY_FIRST_PERSON);
    EXPECT_TRUE(support::roams_freely(server, ann));
    EXPECT_EQ(other_calls, 2);
}

TEST(ServerHookPoints, CvarLayerSitsBetweenOtherPluginsSetHooks) {
    ModuleScene scene;
    host::Server& server = scene.server;
    auto& registry = server.rehlds().cvar_direct_set();
    std::vector<std::string> above, below;
    auto probe = [&](std::vector<std::string>& seen, int priority) {
        registry.add_foreign_hook(
            [&seen](IVoidHookChain<cvar_t*, const char*>* chain, cvar_t* variable, const char* value) {
                if (std::string(variable->name) == "whdh_box_color") {
                    seen.push_back(value);
                }
                chain->callNext(variable, value);
            },
            priority);
    };
    probe(above, 100);
    probe(below, 10);
    support::set_cvar(server, "whdh_box_color", "300 -5 12abc");
    support::set_cvar(server, "whdh_box_color", "red");
    EXPECT_EQ(above, (std::vector<std::string>{"300 -5 12abc", "red"}));
    // Below the module the value is what it made of it: the canonical form, or the old value.
    EXPECT_EQ(below, (std::vector<std::string>{"255 0 12", "255 0 12"}));
    EXPECT_EQ(support::cvar_text(server, "whdh_box_color"), "255 0 12");
}

}  // namespace
