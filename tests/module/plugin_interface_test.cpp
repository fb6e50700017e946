// What AMX Mod X plug-ins ask of the loaded module and hear from it, through a test plug-in of the
// substitute server's AMX Mod X: the natives, called as the core calls a module's native (the
// parameter array with its byte count first, strings by address in the plug-in's memory), their
// errors in the core's error log, and the forward vantorel_hidden_changed, registered with each
// map's plug-ins.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support.h"

namespace {

using host::Player;
using host::Team;
using support::PrintTo;

struct Heard {
    cell index;
    cell hidden;
    bool operator==(const Heard&) const = default;
};

void PrintTo(const Heard& heard, std::ostream* out) {
    *out << "(" << heard.index << ", " << heard.hidden << ")";
}

// The module loaded with a configuration, a test plug-in listening to the forward loaded with the
// first map's plug-ins, then the map; bob (no flags) and ann (the tools' flag d) connected, ann
// a counter-terrorist. What the forward said of her while she chose her team is forgotten.
struct PluginScene {
    // before_map: more of the first map's plug-ins.
    explicit PluginScene(const std::string& config = "ispec_enable 1\n",
                         const std::function<void(host::Server&)>& before_map = {})
        : server(options()) {
        server.write_config("vantorel.cfg", config);
        EXPECT_TRUE(server.load_module().attached()) << server.module_output();
        plugin = &server.amxx().scripts().load("listener.amxx");
        plugin->add_public("vantorel_hidden_changed", [this](const std::vector<cell>& arguments) {
            heard.push_back({arguments.at(0), arguments.at(1)});
            return 0;
        });
        if (before_map) before_map(server);
        server.start_map("de_dust2");
        bob = server.connect("bob");
        ann = server.connect("ann", {.flags = "d"});
        server.join_team(ann, Team::CT);
        heard.clear();
    }

    static host::ServerOptions options() {
        host::ServerOptions options;
        options.objects_before_spawn = true;
        return options;
    }

    // A native's answer; the call must not raise an error.
    cell ask(const std::string& native, const std::vector<cell>& arguments) {
        const host::AmxScript::NativeResult result = plugin->call(native, arguments);
        EXPECT_FALSE(result.error) << native;
        return result.value;
    }
    cell hidden(Player who) { return ask("vantorel_is_hidden", {who.index}); }
    cell hidden_from(Player who, Player viewer) { return ask("vantorel_is_hidden_from", {who.index, viewer.index}); }
    cell tool_enabled(const std::string& name) { return ask("vantorel_tool_enabled", {plugin->data_string(name)}); }

    void spectate(Player who) {
        server.kill(who);
        server.join_team(who, Team::Spectator);
    }

    host::Server server;
    host::AmxScript* plugin = nullptr;
    std::vector<Heard> heard;
    Player bob;
    Player ann;
};

TEST(PluginNatives, AreAddedWhenAmxModXAttachesTheModule) {
    PluginScene s;
    EXPECT_EQ(s.server.amxx().scripts().native_names(),
              (std::vector<std::string>{"vantorel_is_hidden", "vantorel_is_hidden_from", "vantorel_tool_enabled",
                                        "vantorel_esp_active"}));
}

TEST(PluginNatives, AnInertModuleStillOffersThemAndAnswersThatNothingRuns) {
    host::ServerOptions options;
    options.rehlds_minor = 10;  // too old: start-up fails, the module stays loaded
    host::Server server(options);
    server.write_config("vantorel.cfg", "ispec_enable 1\nwhdh_enable 1\n");
    server.load_module();
    host::AmxScript& plugin = server.amxx().scripts().load("listener.amxx");
    server.start_map("de_dust2");
    const Player ann = server.connect("ann", {.flags = "d"});
    EXPECT_EQ(server.amxx().scripts().native_names().size(), 4u);
    for (const char* tool : {"whdh", "ispec"}) {
        const host::AmxScript::NativeResult result = plugin.call("vantorel_tool_enabled", {plugin.data_string(tool)});
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.value, 0) << tool;
    }
    EXPECT_EQ(plugin.call("vantorel_is_hidden", {ann.index}).value, 0);
}

TEST(PluginNatives, IsHiddenFollowsTheInvisibleSpectatorAndTheForwardTellsEachChange) {
    PluginScene s;
    EXPECT_EQ(s.hidden(s.ann), 0);
    s.server.kill(s.ann);
    s.server.join_team(s.ann, Team::Spectator);
    EXPECT_EQ(s.hidden(s.ann), 1);
    EXPECT_EQ(s.hidden(s.bob), 0);
    EXPECT_EQ(s.heard, (std::vector<Heard>{{s.ann.index, 1}}));

    s.server.say(s.ann, "/is");
    EXPECT_EQ(s.hidden(s.ann), 0);
    s.server.say(s.ann, "/is");
    EXPECT_EQ(s.hidden(s.ann), 1);
    // One team change a round.
    s.server.new_round();
    s.server.join_team(s.ann, Team::T);
    EXPECT_EQ(s.hidden(s.ann), 0);
    EXPECT_EQ(s.heard, (std::vector<Heard>{{s.ann.index, 1}, {s.ann.index, 0}, {s.ann.index, 1}, {s.ann.index, 0}}));
}

TEST(PluginNatives, TheForwardIsSilentWhereNothingChanged) {
    PluginScene s;
    // An admin in a team asking to hide is told he is no spectator; bob may not ask at all.
    s.server.say(s.ann, "/is");
    s.server.join_team(s.bob, Team::Spectator);
    s.server.say(s.bob, "/is");
    s.server.run_frames(10);
    EXPECT_TRUE(s.heard.empty());
    EXPECT_EQ(s.hidden(s.bob), 0);
}

TEST(PluginNatives, TheForwardIsRegisteredWithEveryMapsPlugins) {
    PluginScene s;
    s.spectate(s.ann);
    ASSERT_EQ(s.heard.size(), 1u);
    // The core freed the first map's forward with its plug-ins: the module must use the new one.
    s.server.change_map("de_inferno");
    s.server.say(s.ann, "/is");
    s.server.say(s.ann, "/is");
    ASSERT_GE(s.heard.size(), 3u);
    EXPECT_EQ(std::vector<Heard>(s.heard.end() - 2, s.heard.end()),
              (std::vector<Heard>{{s.ann.index, 0}, {s.ann.index, 1}}));
    // Each map's forward found the plug-in's handler.
    for (const host::AmxxScripts::Execution& execution : s.server.amxx().scripts().executions()) {
        EXPECT_EQ(execution.forward, "vantorel_hidden_changed");
        EXPECT_EQ(execution.handlers, 1u);
    }
}

// A handler may do anything a plug-in does, here switch the tool off, while the tool is still
// inside the change it reports; both ways a change comes (the team message, the chat command).
TEST(PluginNatives, AHandlerSwitchingTheToolOffFromTheForwardLeavesTheServerSound) {
    for (const bool by_command : {false, true}) {
        bool armed = false;
        PluginScene s("ispec_enable 1\n", [&armed](host::Server& server) {
            server.amxx()
                .scripts()
                .load("switcher.amxx")
                .add_public("vantorel_hidden_changed", [&armed, &server](const std::vector<cell>&) {
                    if (armed) support::set_cvar(server, "ispec_enable", "0");
                    return 0;
                });
        });
        if (by_command) s.spectate(s.ann);
        s.heard.clear();
        s.server.clear_received(s.bob);
        armed = true;
        if (by_command) {
            s.server.say(s.ann, "/is");
        } else {
            s.spectate(s.ann);
            // The team message the tool was handling when it went off still reaches everybody.
            std::vector<std::string> teams;
            for (const host::ReceivedMessage& m : s.server.received(s.bob, "TeamInfo"))
                if (m.args.size() == 2 && m.args[0].i == s.ann.index) teams.push_back(m.args[1].s);
            EXPECT_EQ(teams, std::vector<std::string>{"SPECTATOR"});
        }
        EXPECT_EQ(s.heard.size(), 1u) << by_command;
        EXPECT_EQ(s.tool_enabled("ispec"), 0) << by_command;
        EXPECT_EQ(s.hidden(s.ann), 0) << by_command;
        s.server.run_frames(20);
        s.server.say(s.ann, "/is");
        EXPECT_EQ(s.heard.size(), 1u) << by_command;
    }
}

struct FromCase {
    const char* name;
    const char* config;
    bool hidden_from_bob;
    bool hidden_from_carl;  // an admin
};

class PluginHiddenFrom : public ::testing::TestWithParam<FromCase> {};

TEST_P(PluginHiddenFrom, FollowsTheRuleAppliedToEachReceiver) {
    const FromCase& c = GetParam();
    PluginScene s(std::string("ispec_enable 1\n") + c.config);
    const Player carl = s.server.connect("carl", {.flags = "d"});
    s.spectate(s.ann);
    ASSERT_EQ(s.hidden(s.ann), 1);
    EXPECT_EQ(s.hidden_from(s.ann, s.bob), c.hidden_from_bob ? 1 : 0);
    EXPECT_EQ(s.hidden_from(s.ann, carl), c.hidden_from_carl ? 1 : 0);
    EXPECT_EQ(s.hidden_from(s.ann, s.ann), 0);
    EXPECT_EQ(s.hidden_from(s.bob, s.ann), 0);
    // The answers are what each client's player list shows.
    EXPECT_EQ(!s.server.listed(s.bob, s.ann).has_value(), c.hidden_from_bob);
    EXPECT_EQ(!s.server.listed(carl, s.ann).has_value(), c.hidden_from_carl);
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginHiddenFrom,
                         ::testing::Values(FromCase{"HiddenFromAdminsToo", "ispec_hide_from_admins 1\n", true, true},
                                           FromCase{"AdminsSeeHim", "ispec_hide_from_admins 0\n", true, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PluginNatives, WithTheInvisibleSpectatorOffNobodyIsHidden) {
    PluginScene s;
    s.spectate(s.ann);
    ASSERT_EQ(s.hidden(s.ann), 1);
    support::set_cvar(s.server, "ispec_enable", "0");
    EXPECT_EQ(s.hidden(s.ann), 0);
    EXPECT_EQ(s.hidden_from(s.ann, s.bob), 0);
    EXPECT_EQ(s.tool_enabled("ispec"), 0);
}

struct ToolCase {
    const char* name;
    const char* config;
    std::vector<std::pair<std::string, cell>> answers;
};

class PluginToolEnabled : public ::testing::TestWithParam<ToolCase> {};

TEST_P(PluginToolEnabled, AnswersOneForAToolSwitchedOnZeroForOneOffMinusOneForAnUnknownName) {
    const ToolCase& c = GetParam();
    PluginScene s(c.config);
    for (const auto& [name, answer] : c.answers) {
        EXPECT_EQ(s.tool_enabled(name), answer) << name;
        // A local array of the plug-in lies on its stack.
        EXPECT_EQ(s.ask("vantorel_tool_enabled", {s.plugin->stack_string(name)}), answer) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginToolEnabled,
    ::testing::Values(ToolCase{"AllOff", "", {{"whdh", 0}, {"ispec", 0}, {"sstats", 0}, {"afl", 0}, {"uct", 0}}},
                      ToolCase{"SomeOn",
                               "whdh_enable 1\nsstats_enable 1\nuct_enable 1\n",
                               {{"whdh", 1}, {"ispec", 0}, {"sstats", 1}, {"afl", 0}, {"uct", 1}}},
                      ToolCase{"AllOn",
                               "whdh_enable 1\nispec_enable 1\nsstats_enable 1\nafl_enable 1\nuct_enable 1\n",
                               {{"whdh", 1}, {"ispec", 1}, {"sstats", 1}, {"afl", 1}, {"uct", 1}}},
                      ToolCase{
                          "UnknownNames",
                          "ispec_enable 1\n",
                          {{"", -1}, {"ISPEC", -1}, {"ispec ", -1}, {"isp", -1}, {"vantorel", -1}, {"ispecx", -1}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PluginNatives, AToolSwitchedDuringTheMapIsAnsweredAtOnce) {
    PluginScene s("");
    EXPECT_EQ(s.tool_enabled("afl"), 0);
    support::set_cvar(s.server, "afl_enable", "1");
    EXPECT_EQ(s.tool_enabled("afl"), 1);
    support::set_cvar(s.server, "afl_enable", "0");
    EXPECT_EQ(s.tool_enabled("afl"), 0);
}

// A native given a bad player: the core's error log names the native and the index, the
// plug-in's call ends, the native answers 0.
struct BadPlayerCase {
    const char* name;
    const char* native;
    std::vector<cell> arguments;  // -2 stands for a free slot, -3 for ann
    std::string message;
};

class PluginBadPlayer : public ::testing::TestWithParam<BadPlayerCase> {};

TEST_P(PluginBadPlayer, IsANativeErrorNamingTheNativeAndTheIndex) {
    const BadPlayerCase& c = GetParam();
    PluginScene s("ispec_enable 1\nwhdh_enable 1\n");
    s.spectate(s.ann);
    const int free_slot = 5;
    std::vector<cell> arguments = c.arguments;
    for (cell& argument : arguments) {
        argument = argument == -2 ? free_slot : (argument == -3 ? s.ann.index : argument);
    }
    const std::size_t before = s.server.amxx().scripts().error_log().size();
    const host::AmxScript::NativeResult result = s.plugin->call(c.native, arguments);
    EXPECT_TRUE(result.error);
    EXPECT_EQ(result.value, 0);
    const std::vector<std::string>& log = s.server.amxx().scripts().error_log();
    ASSERT_EQ(log.size(), before + 3);
    EXPECT_EQ(log[before], c.message);
    EXPECT_EQ(log[before + 1], "[AMXX] Run time error 10 (plugin \"listener.amxx\") (native \"" +
                                   std::string(c.native) + "\") - debug not enabled!");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginBadPlayer,
    ::testing::Values(
        BadPlayerCase{
            "HiddenZero", "vantorel_is_hidden", {0}, "vantorel_is_hidden: player index 0 is out of range (1 to 32)"},
        BadPlayerCase{"HiddenNegative",
                      "vantorel_is_hidden",
                      {-1},
                      "vantorel_is_hidden: player index -1 is out of range (1 to 32)"},
        BadPlayerCase{"HiddenPastMaxClients",
                      "vantorel_is_hidden",
                      {33},
                      "vantorel_is_hidden: player index 33 is out of range (1 to 32)"},
        BadPlayerCase{"HiddenFreeSlot", "vantorel_is_hidden", {-2}, "vantorel_is_hidden: player 5 is not connected"},
        BadPlayerCase{"FromBadPlayer",
                      "vantorel_is_hidden_from",
                      {40, 1},
                      "vantorel_is_hidden_from: player index 40 is out of range (1 to 32)"},
        BadPlayerCase{"FromBadViewer",
                      "vantorel_is_hidden_from",
                      {-3, 0},
                      "vantorel_is_hidden_from: viewer index 0 is out of range (1 to 32)"},
        BadPlayerCase{"FromFreeViewer",
                      "vantorel_is_hidden_from",
                      {-3, -2},
                      "vantorel_is_hidden_from: viewer 5 is not connected"},
        BadPlayerCase{
            "EspZero", "vantorel_esp_active", {0}, "vantorel_esp_active: player index 0 is out of range (1 to 32)"},
        BadPlayerCase{"EspFreeSlot", "vantorel_esp_active", {-2}, "vantorel_esp_active: player 5 is not connected"},
        BadPlayerCase{"NoArgument", "vantorel_is_hidden", {}, "vantorel_is_hidden: expects 1 argument(s), was given 0"},
        BadPlayerCase{"OneArgumentOfTwo",
                      "vantorel_is_hidden_from",
                      {1},
                      "vantorel_is_hidden_from: expects 2 argument(s), was given 1"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PluginNatives, TheIndexRangeIsTheServersMaximumOfClients) {
    host::ServerOptions options = PluginScene::options();
    options.max_clients = 8;
    host::Server server(options);
    server.write_config("vantorel.cfg", "ispec_enable 1\n");
    server.load_module();
    host::AmxScript& plugin = server.amxx().scripts().load("listener.amxx");
    server.start_map("de_dust2");
    EXPECT_TRUE(plugin.call("vantorel_is_hidden", {9}).error);
    EXPECT_EQ(server.amxx().scripts().error_log().at(0), "vantorel_is_hidden: player index 9 is out of range (1 to 8)");
}

TEST(PluginNatives, AToolNameThatIsNoStringInThePluginsMemoryIsANativeError) {
    PluginScene s;
    const struct {
        const char* what;
        cell address;
    } cases[] = {
        {"between heap and stack", s.plugin->unused_address()},
        {"negative", -4},
        {"past the stack", s.plugin->amx()->stp},
        {"not a cell's address", s.plugin->data_string("ispec") + 1},
        {"no terminating cell", s.plugin->unterminated({'i', 's', 'p', 'e', 'c'})},
    };
    for (const auto& c : cases) {
        const std::size_t before = s.server.amxx().scripts().error_log().size();
        const host::AmxScript::NativeResult result = s.plugin->call("vantorel_tool_enabled", {c.address});
        EXPECT_TRUE(result.error) << c.what;
        EXPECT_EQ(result.value, -1) << c.what;
        ASSERT_GT(s.server.amxx().scripts().error_log().size(), before) << c.what;
        EXPECT_EQ(s.server.amxx().scripts().error_log()[before], "vantorel_tool_enabled: the tool name (address " +
                                                                     std::to_string(c.address) +
                                                                     ") is not a string in the plug-in's memory")
            << c.what;
    }
}

// ann, an admin, dead and watching watched in first person; target, an opponent, in the open.
struct EspScene : PluginScene {
    explicit EspScene(const std::string& config = "whdh_enable 1\n") : PluginScene(config) {
        watched = server.connect("watched");
        target = server.connect("target");
        server.join_team(watched, Team::CT);
        server.join_team(target, Team::T);
        server.edict(watched)->v.origin = {0, 0, 0};
        server.edict(target)->v.origin = {600, 0, 0};
        server.kill(ann);
        server.spectate(ann, watched, OBS_IN_EYE);
        server.run_frames(30);
    }
    cell esp_active(Player who) { return ask("vantorel_esp_active", {who.index}); }

    Player watched, target;
};

TEST(PluginNatives, EspActiveWhileTheEspSendsToTheAdmin) {
    EspScene s;
    EXPECT_EQ(s.esp_active(s.ann), 1);
    EXPECT_EQ(s.esp_active(s.watched), 0);
    EXPECT_EQ(s.esp_active(s.bob), 0);
    // Only spectators served: a dead player in a team is sent nothing from the next update on.
    support::set_cvar(s.server, "whdh_spec_only", "1");
    s.server.run_frames(60);
    EXPECT_EQ(s.esp_active(s.ann), 0);
    support::set_cvar(s.server, "whdh_spec_only", "0");
    s.server.run_frames(30);
    EXPECT_EQ(s.esp_active(s.ann), 1);
    // Alive again, he is sent nothing.
    s.server.spawn(s.ann);
    EXPECT_EQ(s.esp_active(s.ann), 0);
}

TEST(PluginNatives, EspActiveIsFalseWithTheEspOffOrForAPlayerWithoutAccess) {
    EspScene s;
    ASSERT_EQ(s.esp_active(s.ann), 1);
    support::set_cvar(s.server, "whdh_access", "m");
    EXPECT_EQ(s.esp_active(s.ann), 0);
    support::set_cvar(s.server, "whdh_access", "d");
    s.server.run_frames(30);
    ASSERT_EQ(s.esp_active(s.ann), 1);
    support::set_cvar(s.server, "whdh_enable", "0");
    EXPECT_EQ(s.esp_active(s.ann), 0);
    EXPECT_EQ(s.tool_enabled("whdh"), 0);
}

// She was told she is hidden; she goes out shown to a newcomer once her access is gone (no
// notice), and at the next round she is hidden again with a second notice: the plug-ins were
// told already.
TEST(PluginNatives, TheForwardNeverRepeatsWhatItToldLast) {
    PluginScene s;
    s.spectate(s.ann);
    ASSERT_EQ(s.heard, (std::vector<Heard>{{s.ann.index, 1}}));
    const std::size_t notices = s.server.received(s.ann, "SayText").size();
    support::set_cvar(s.server, "ispec_access", "m");
    const Player carl = s.server.connect("carl");
    EXPECT_EQ(s.hidden(s.ann), 0);
    support::set_cvar(s.server, "ispec_access", "d");
    s.server.new_round();
    ASSERT_EQ(s.hidden(s.ann), 1);
    EXPECT_FALSE(s.server.listed(carl, s.ann).has_value());
    EXPECT_EQ(s.server.received(s.ann, "SayText").size(), notices + 1);
    EXPECT_EQ(s.heard, (std::vector<Heard>{{s.ann.index, 1}}));
}

}  // namespace
