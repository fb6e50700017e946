// The console command "vantorel": the module's version and build, the bound server interfaces,
// the tools and the hooks held, and why a start-up failed; registered once ReHLDS is bound and
// gone with the module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

using support::ModuleScene;

// What one "vantorel" on the server console printed, line by line (without line ends).
std::vector<std::string> status_lines(host::Server& server) {
    const std::size_t before = server.console_output().size();
    server.console("vantorel");
    std::vector<std::string> lines;
    const std::vector<std::string>& output = server.console_output();
    for (std::size_t i = before; i < output.size(); ++i) {
        std::string text = output[i];
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        lines.push_back(text);
    }
    return lines;
}

// The text after a line's label; every line after the first is "  <label padded to 11><text>".
std::string field(const std::vector<std::string>& lines, const std::string& label) {
    const std::string prefix = "  " + label + std::string(11 - label.size(), ' ');
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) {
            EXPECT_GT(line.size(), prefix.size()) << line;
            EXPECT_NE(line[prefix.size()], ' ') << "not aligned: " << line;
            return line.substr(prefix.size());
        }
    }
    return "<no " + label + " line>";
}

// "Metamod 2 (1 enabled)" of the hooks line: the number held.
int hooks_held(const std::vector<std::string>& lines, const std::string& kind) {
    const std::string hooks = field(lines, "Hooks");
    const std::size_t at = hooks.find(kind + " ");
    if (at == std::string::npos) {
        ADD_FAILURE() << kind << " missing in " << hooks;
        return -1;
    }
    return std::stoi(hooks.substr(at + kind.size() + 1));
}

const char* const kSystem = sdk::kWindows ? "Windows i686" : "Linux i386";

struct ApiCase {
    const char* name;
    int rehlds_minor;
    int regamedll_minor;
    host::EntityInterface entity;
    const char* regamedll_line;
};

void PrintTo(const ApiCase& row, std::ostream* out) {
    *out << row.name;
}

class StatusApis : public testing::TestWithParam<ApiCase> {};

TEST_P(StatusApis, NamesVersionBuildInterfacesToolsAndHooks) {
    const ApiCase& row = GetParam();
    host::ServerOptions options;
    options.rehlds_minor = row.rehlds_minor;
    options.regamedll_minor = row.regamedll_minor;
    options.entity_interface = row.entity;
    ModuleScene scene("afl_enable 1\nafl_access \"dz\"\nsstats_access \"\"\n", options);
    const std::vector<std::string> lines = status_lines(scene.server);
    ASSERT_EQ(lines.size(), 6U) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], std::string("Vantorel ") + VANTOREL_VERSION + ", built " + scene.server.plugin_info()->date +
                            " for " + kSystem);
    EXPECT_EQ(field(lines, "ReHLDS"), "API 3." + std::to_string(row.rehlds_minor));
    EXPECT_EQ(field(lines, "ReGameDLL"), row.regamedll_line);
    EXPECT_EQ(field(lines, "Tools"),
              "afl on \"dz\" (acts now), ispec off \"d\", sstats off \"\", uct off \"d\", whdh off \"d\"");
    EXPECT_EQ(field(lines, "Start-up"), "succeeded");
    EXPECT_EQ(scene.server.cvar("vantorel"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Versions, StatusApis,
                         testing::Values(ApiCase{"oldest", 11, 21, host::EntityInterface::V002,
                                                 "API 5.21, entity interface CSENTITY_API_INTERFACE_VERSION002"},
                                         ApiCase{"late_5_22", 13, 22, host::EntityInterface::V003,
                                                 "API 5.22, entity interface CSENTITY_API_INTERFACE_VERSION003"},
                                         ApiCase{"newest", 14, 28, host::EntityInterface::V003,
                                                 "API 5.28, entity interface CSENTITY_API_INTERFACE_VERSION003"}),
                         [](const testing::TestParamInfo<ApiCase>& row) { return std::string(row.param.name); });

// Every tool but the ESP acts as soon as it is on; the ESP loads its sprites at a map's start, so
// switched on during a map it waits for the next one, and without a sprite it does nothing.
struct ReadinessCase {
    const char* name;
    const char* config;    // run at the map start
    const char* mid_map;   // then on the console, or null
    const char* tools;     // the status line's Tools field then
    const char* next_map;  // and after a change of map
};

void PrintTo(const ReadinessCase& row, std::ostream* out) {
    *out << row.name;
}

class StatusReadiness : public testing::TestWithParam<ReadinessCase> {};

TEST_P(StatusReadiness, SaysWhetherAToolThatIsOnActsNow) {
    const ReadinessCase& row = GetParam();
    host::ServerOptions options;
    options.objects_before_spawn = true;  // as the real engine builds the map: the ESP gets its sprites
    ModuleScene scene(std::string(row.config), options);
    if (row.mid_map != nullptr) {
        scene.server.console(row.mid_map);
    }
    EXPECT_EQ(field(status_lines(scene.server), "Tools"), row.tools);
    scene.server.change_map("de_aztec");
    EXPECT_EQ(field(status_lines(scene.server), "Tools"), row.next_map);
}

constexpr const char* kEveryToolActs =
    "afl on \"d\" (acts now), ispec on \"d\" (acts now), sstats on \"l\" (acts now), uct on \"d\" (acts now), "
    "whdh on \"d\" (acts now)";

INSTANTIATE_TEST_SUITE_P(
    Tools, StatusReadiness,
    testing::Values(
        ReadinessCase{"every_tool_on_at_the_map_start",
                      "afl_enable 1\nispec_enable 1\nsstats_enable 1\nuct_enable 1\nwhdh_enable 1\n", nullptr,
                      kEveryToolActs, kEveryToolActs},
        ReadinessCase{
            "esp_switched_on_during_the_map", "afl_enable 1\n", "whdh_enable 1",
            "afl on \"d\" (acts now), ispec off \"d\", sstats off \"l\", uct off \"d\", whdh on \"d\" (from the "
            "next map)",
            "afl on \"d\" (acts now), ispec off \"d\", sstats off \"l\", uct off \"d\", whdh on \"d\" (acts now)"},
        ReadinessCase{"esp_without_a_marker_sprite", "whdh_enable 1\nwhdh_marker_sprite \"\"\n", nullptr,
                      "afl off \"d\", ispec off \"d\", sstats off \"l\", uct off \"d\", whdh on \"d\" (does nothing: a "
                      "sprite was not loaded, see the server log)",
                      "afl off \"d\", ispec off \"d\", sstats off \"l\", uct off \"d\", whdh on \"d\" (does nothing: a "
                      "sprite was not loaded, see the server log)"},
        ReadinessCase{
            "other_tools_switched_on_during_the_map", "", "afl_enable 1;ispec_enable 1;sstats_enable 1;uct_enable 1",
            "afl on \"d\" (acts now), ispec on \"d\" (acts now), sstats on \"l\" (acts now), uct on \"d\" (acts "
            "now), whdh off \"d\"",
            "afl on \"d\" (acts now), ispec on \"d\" (acts now), sstats on \"l\" (acts now), uct on \"d\" (acts "
            "now), whdh off \"d\""}),
    [](const testing::TestParamInfo<ReadinessCase>& row) { return std::string(row.param.name); });

// Free look holds two handlers on ReGameDLL's chains (the game rules and the camera question) and
// no other; the switch's change watch stays.
TEST(StatusHooks, CountWhatAToolHoldsWhileItIsOn) {
    ModuleScene scene;
    const std::vector<std::string> off = status_lines(scene.server);
    scene.server.console("afl_enable 1");
    const std::vector<std::string> on = status_lines(scene.server);
    EXPECT_EQ(hooks_held(on, "ReGameDLL") - hooks_held(off, "ReGameDLL"), 2);
    EXPECT_EQ(hooks_held(on, "ReHLDS"), hooks_held(off, "ReHLDS"));
    EXPECT_EQ(hooks_held(on, "Metamod"), hooks_held(off, "Metamod"));
    EXPECT_EQ(hooks_held(on, "console variables"), hooks_held(off, "console variables"));
    EXPECT_GT(hooks_held(off, "console variables"), 5);
    scene.server.console("afl_enable 0");
    EXPECT_EQ(status_lines(scene.server), off);
}

struct FailureCase {
    const char* name;
    host::ServerOptions options;
    const char* taken_command;  // a command of that name exists before the module loads
    const char* start_up;       // the status line's text; null: no status command at all
};

void PrintTo(const FailureCase& row, std::ostream* out) {
    *out << row.name;
}

class StatusAfterFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(StatusAfterFailure, SaysWhyOrIsNotThereWhenReHldsWasNotBound) {
    const FailureCase& row = GetParam();
    host::Server server(row.options);
    if (row.taken_command != nullptr) {
        server.engine().add_command(row.taken_command, [](const std::vector<std::string>&) { return true; });
    }
    const host::LoadReport& report = server.load_module();
    ASSERT_EQ(report.amxx_attach, -1) << server.module_output();
    server.start_map("de_dust2");
    const std::vector<std::string> lines = status_lines(server);
    if (row.start_up == nullptr) {
        EXPECT_EQ(lines, std::vector<std::string>{"Unknown command: vantorel"});
        return;
    }
    EXPECT_EQ(field(lines, "Start-up"), std::string("failed: ") + row.start_up);
    // No tool can be switched on after a failed start-up, whatever its variable says.
    server.console("afl_enable 1");
    EXPECT_EQ(field(status_lines(server), "Tools").rfind("afl off", 0), 0U);
}

host::ServerOptions with(void (*change)(host::ServerOptions&)) {
    host::ServerOptions options;
    change(options);
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StatusAfterFailure,
    testing::Values(
        FailureCase{"regamedll_too_old", with([](host::ServerOptions& o) { o.regamedll_minor = 20; }), nullptr,
                    "ReGameDll API minor version mismatch; expected 21, real 20."},
        FailureCase{"regamedll_refused", with([](host::ServerOptions& o) { o.game_factory.return_code = 2; }), nullptr,
                    "Failed to retrieve \"VRE_GAMEDLL_API_VERSION001\" interface from game module; return code 2."},
        FailureCase{"no_entity_interface",
                    with([](host::ServerOptions& o) { o.entity_interface = host::EntityInterface::None; }), nullptr,
                    "Interface CCSEntity API version 'CSENTITY_API_INTERFACE_VERSION002' not found."},
        FailureCase{"variable_taken", {}, "uct_access", "the console variable \"uct_access\" could not be registered"},
        FailureCase{"language_variable_taken",
                    {},
                    "vantorel_lang",
                    "the console variable \"vantorel_lang\" could not be registered"},
        FailureCase{"rehlds_too_old", with([](host::ServerOptions& o) { o.rehlds_minor = 10; }), nullptr, nullptr},
        FailureCase{"no_engine_module", with([](host::ServerOptions& o) { o.engine_factory.present = false; }), nullptr,
                    nullptr}),
    [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

TEST(StatusUnload, TheCommandGoesWithTheModuleAndComesBackOnceWithTheNextLoad) {
    ModuleScene scene;
    host::Server& server = scene.server;
    ASSERT_EQ(status_lines(server).size(), 6U);
    server.unload_module();
    // A command left behind would call into the freed library.
    ASSERT_FALSE(server.engine().has_command("vantorel"));
    EXPECT_EQ(status_lines(server), std::vector<std::string>{"Unknown command: vantorel"});
    server.load_module();
    server.change_map("de_aztec");
    const std::vector<std::string> lines = status_lines(server);
    EXPECT_EQ(lines.size(), 6U) << testing::PrintToString(lines);
    for (const std::string& line : server.console_output()) {
        EXPECT_EQ(line.find("already defined"), std::string::npos) << line;
    }
}

}  // namespace
