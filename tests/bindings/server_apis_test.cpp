// Binding ReHLDS and ReGameDLL at start-up: which servers are accepted, and the exact words on
// standard output for every server that is not.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "module_frame_support.h"
#include "support.h"

namespace {

using support::PrintTo;

using host::EntityInterface;
using host::Server;
using host::ServerOptions;

// Must stay above kFailures: both are initialised at run time, in the order they appear in this
// file, and the rows below build their texts from this string.
const std::string kError = "\n[VANTOREL] ERROR! ";

// name becomes part of the gtest test name, so it must be unique and hold only letters, digits and
// underscores. setup changes default options, and output is the complete text expected, not a
// fragment.
struct BindingFailure {
    const char* name;
    void (*setup)(ServerOptions&);
    std::string output;
};

// A ReHLDS failure must end the binding: the game side is broken too, so a ReGameDLL attempt
// would add its own message.
void and_no_game(ServerOptions& o) {
    // If the binding went on after a ReHLDS failure, the text of the NoGameModule row would
    // follow, and the exact comparison of the output would fail.
    o.game_factory.present = false;
}

// The rows follow the binding step by step: engine module, factory, interface and version, then
// the same for the game, then the entity and game rules interfaces. Each breaks one step and
// leaves the earlier ones at their working defaults.
const BindingFailure kFailures[] = {
    {"NoEngineModule",
     [](ServerOptions& o) {
         o.engine_factory.present = false;
         and_no_game(o);
     },
     kError + "Failed to locate engine module.\n\n"},
    {"NoEngineFactory",
     [](ServerOptions& o) {
         o.engine_factory.exported = false;
         and_no_game(o);
     },
     kError + "Failed to locate interface factory in engine module.\n\n"},
    {"EngineReturnCode2",
     [](ServerOptions& o) {
         // The factory's return code is repeated in the message, so a value other than 0 shows
         // that it is passed through.
         o.engine_factory.return_code = 2;
         and_no_game(o);
     },
     kError + "Failed to retrieve \"VREHLDS_HLDS_API_VERSION001\" interface from engine module; return code 2.\n\n"},
    {"EngineNoObject",
     [](ServerOptions& o) {
         // Here the factory returns code 0 but no object. The binding must test the pointer as
         // well as the code, and the message then shows 0.
         o.engine_factory.object = false;
         and_no_game(o);
     },
     kError + "Failed to retrieve \"VREHLDS_HLDS_API_VERSION001\" interface from engine module; return code 0.\n\n"},
    {"ReHlds2",
     [](ServerOptions& o) {
         // With an older major version the advice is to update ReHLDS; with a newer one, as in the
         // next row, it is to update the module instead.
         o.rehlds_major = 2;
         and_no_game(o);
     },
     kError + "ReHLDS API major version mismatch; expected 3, real 2.\n"
              "Please update the ReHLDS up to a major version API >= 3.\n\n"},
    {"ReHlds4",
     [](ServerOptions& o) {
         o.rehlds_major = 4;
         // Minor 0 is below the required 11 too, yet only the major mismatch is expected, so the
         // major version has to be compared first and end the check.
         o.rehlds_minor = 0;
         and_no_game(o);
     },
     kError + "ReHLDS API major version mismatch; expected 3, real 4.\n"
              "Please update the Vantorel up to a major version API >= 3.\n\n"},
    {"ReHlds3_10",
     [](ServerOptions& o) {
         // One below the lowest accepted minor version. The major version keeps its default, so
         // the minor comparison is reached.
         o.rehlds_minor = 10;
         and_no_game(o);
     },
     kError + "ReHLDS API minor version mismatch; expected 11, real 10.\n"
              "Please update the ReHLDS up to a minor version API >= 11.\n\n"},
    {"NoGameModule", [](ServerOptions& o) { o.game_factory.present = false; },
     kError + "Failed to locate game module.\n\n"},
    {"NoGameFactory", [](ServerOptions& o) { o.game_factory.exported = false; },
     kError + "Failed to locate interface factory in game module.\n\n"},
    {"GameReturnCode2", [](ServerOptions& o) { o.game_factory.return_code = 2; },
     kError + "Failed to retrieve \"VRE_GAMEDLL_API_VERSION001\" interface from game module; return code 2.\n\n"},
    {"ReGameDll4",
     [](ServerOptions& o) {
         o.regamedll_major = 4;
         // A minor version that would pass, which leaves the major version as the only mismatch.
         o.regamedll_minor = 28;
     },
     kError + "ReGameDll API major version mismatch; expected 5, real 4.\n"
              "Please update the ReGameDll up to a major version API >= 5.\n\n"},
    {"ReGameDll6",
     [](ServerOptions& o) {
         o.regamedll_major = 6;
         o.regamedll_minor = 0;
     },
     kError + "ReGameDll API major version mismatch; expected 5, real 6.\n"
              "Please update the Vantorel up to a major version API >= 5.\n\n"},
    {"ReGameDll5_20", [](ServerOptions& o) { o.regamedll_minor = 20; },
     kError + "ReGameDll API minor version mismatch; expected 21, real 20.\n"
              "Please update the ReGameDll up to a minor version API >= 21.\n\n"},
    {"ReGameDll5_21NoEntityInterface",
     [](ServerOptions& o) {
         // 21 is the lowest accepted minor version, so the version check passes and the binding
         // fails on the entity interface. The message names version 002, although a server
         // offering only 003 is accepted too.
         o.regamedll_minor = 21;
         o.entity_interface = EntityInterface::None;
     },
     kError + "Interface CCSEntity API version 'CSENTITY_API_INTERFACE_VERSION002' not found.\n\n"},
    {"ReGameDll5_28NoEntityInterface", [](ServerOptions& o) { o.entity_interface = EntityInterface::None; },
     kError + "Interface CCSEntity API version 'CSENTITY_API_INTERFACE_VERSION002' not found.\n\n"},
    {"NoGameRulesInterface", [](ServerOptions& o) { o.game_rules_interface = false; },
     kError + "Interface CGameRules API version 'GAMERULES_API_INTERFACE_VERSION001' not found.\n\n"},
};

class BindingFails : public ::testing::TestWithParam<BindingFailure> {};

// A failed start must leave nothing behind: no cvars, hooks, table entries, auth functions or log
// lines. The message goes to standard output alone.
TEST_P(BindingFails, PrintsExactlyItsMessageAndLeavesTheModuleInert) {
    ServerOptions options;
    GetParam().setup(options);
    Server server(options);
    const host::LoadReport& report = server.load_module();
    EXPECT_EQ(report.amxx_attach, -1);
    EXPECT_EQ(server.module_output(), GetParam().output);
    EXPECT_TRUE(frame::module_cvars_present(server).empty());
    EXPECT_TRUE(support::all_module_hooks(server).empty());
    EXPECT_TRUE(support::all_module_entries(server).empty());
    EXPECT_TRUE(server.amxx().auth_functions().empty());
    EXPECT_TRUE(server.log().empty());

    // The server runs on with the module loaded and doing nothing.
    server.start_map("de_dust2");
    EXPECT_TRUE(server.connect("ann", {.flags = "d"}));
    // The same complete text again, so neither the map start nor the connecting player may print
    // anything more.
    EXPECT_EQ(server.module_output(), GetParam().output);
    const host::UnloadReport unload = server.unload_module();
    // Metamod's detach still has to succeed although the AMX Mod X attach returned -1.
    EXPECT_EQ(unload.meta_detach, 1);
    EXPECT_TRUE(unload.leftover_hooks.empty());
}

INSTANTIATE_TEST_SUITE_P(ServerBinding, BindingFails, ::testing::ValuesIn(kFailures),
                         [](const auto& row) { return std::string(row.param.name); });

struct AcceptedServer {
    const char* name;
    void (*setup)(ServerOptions&);
};

// 3.11 and 5.21 are the lowest versions accepted, one minor step above the refused 3.10 and 5.20.
// Rows that set no version use the defaults, and the entity interface is tried as 002 and as 003.
const AcceptedServer kAccepted[] = {
    {"ReHlds3_11", [](ServerOptions& o) { o.rehlds_minor = 11; }},
    {"ReHlds3_14", [](ServerOptions&) {}},
    {"ReGameDll5_21With002", [](ServerOptions& o) { o.regamedll_minor = 21; }},
    {"ReGameDll5_21With003Only",
     [](ServerOptions& o) {
         o.regamedll_minor = 21;
         o.entity_interface = EntityInterface::V003;
     }},
    {"ReGameDll5_22With002", [](ServerOptions& o) { o.regamedll_minor = 22; }},
    {"ReGameDll5_22With003Only",
     [](ServerOptions& o) {
         o.regamedll_minor = 22;
         o.entity_interface = EntityInterface::V003;
     }},
    {"ReGameDll5_28With003Only", [](ServerOptions& o) { o.regamedll_minor = 28; }},
    {"ReGameDll5_28With002", [](ServerOptions& o) { o.entity_interface = EntityInterface::V002; }},
};

class BindingAccepts : public ::testing::TestWithParam<AcceptedServer> {};

// The team-change tool writes a CCSPlayer member, so its menu shows whether the module uses the
// player layout of the entity interface it bound.
TEST_P(BindingAccepts, StartsSilentlyAndUsesTheBoundPlayerLayout) {
    ServerOptions options;
    GetParam().setup(options);
    // The team-change tool is switched on here because the check at the end of the test relies on
    // its menu.
    support::ModuleScene scene("uct_enable 1\n", options);
    EXPECT_EQ(scene.server.module_output(), "");
    // Only the cvar set in the configuration differs from its default, so the file was read and
    // binding changed no other setting.
    EXPECT_EQ(frame::cvars_off_default(scene.server), (std::vector<std::string>{"uct_enable = 1"}));
    const host::Player ann = scene.server.connect("ann", {.flags = "d"});
    scene.server.join_team(ann, host::Team::CT);
    // An ASSERT, because back() in the next line needs at least one menu.
    ASSERT_TRUE(support::offered_spectator_menu(scene.server, ann));
    EXPECT_TRUE(scene.server.menus(ann).back().old_style);
}

INSTANTIATE_TEST_SUITE_P(ServerBinding, BindingAccepts, ::testing::ValuesIn(kAccepted),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
