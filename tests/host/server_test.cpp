// The substitute server itself: its registries follow the ReHLDS/ReGameDLL chain rules, Metamod
// dispatch follows Metamod's result codes, and a story runs end to end with the real module.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "case_printer.h"
#include "host/server.h"

namespace {

using support::PrintTo;

using host::Player;
using host::Server;
using host::Team;

// The camera hooks below are plain functions that can capture nothing, so they report through this
// pointer. A test must point it at a living vector before it calls the chain, since the hooks use
// it unchecked.
std::vector<std::string>* g_trace = nullptr;

// Each N gives a function with its own address, so one body yields as many distinct hooks as a
// test needs. The name is recorded before callNext, so the trace shows the order in which hooks
// are entered.
template <int N>
int camera_hook(IHookChain<int, CBasePlayer*>* chain, CBasePlayer* player) {
    g_trace->push_back("hook" + std::to_string(N));
    return chain->callNext(player);
}

// Registering 128, 255, 128, 0 must give 255, 128, 128, 0, with hook3 behind hook1 because it came
// later at the same priority.
TEST(HostRegistry, OrdersByPriorityAndPlacesNewAfterEqual) {
    Server server;
    auto& registry = server.regamedll().get_force_camera();
    registry.registerHook(&camera_hook<1>, 128);
    registry.registerHook(&camera_hook<2>, 255);
    registry.registerHook(&camera_hook<3>, 128);
    registry.registerHook(&camera_hook<4>, 0);
    std::vector<int> priorities;
    for (const auto& e : registry.entries())
        priorities.push_back(e.priority);
    // The priorities alone cannot tell the two 128s apart; the trace below does that.
    EXPECT_EQ(priorities, (std::vector<int>{255, 128, 128, 0}));
    std::vector<std::string> trace;
    g_trace = &trace;
    // A null player is enough here, because the hooks just pass the pointer along.
    registry.call(nullptr);
    EXPECT_EQ(trace, (std::vector<std::string>{"hook2", "hook1", "hook3", "hook4"}));
}

// The first hook, at 200, takes out hook1 at 100 and puts in hook2 at 10 while the call is
// running. The next hop must be found in the changed list; a copy made at the start of the call
// would give "first", "hook1".
TEST(HostRegistry, ChangeDuringCallReachesTheHopsNotYetMade) {
    Server server;
    auto& registry = server.regamedll().get_force_camera();
    std::vector<std::string> trace;
    g_trace = &trace;
    registry.add_foreign_hook(
        [&](IHookChain<int, CBasePlayer*>* chain, CBasePlayer* p) {
            trace.push_back("first");
            // Both changes must come before callNext, because that is the hop meant to see them.
            registry.unregisterHook(&camera_hook<1>);
            registry.registerHook(&camera_hook<2>, 10);
            return chain->callNext(p);
        },
        200);
    registry.registerHook(&camera_hook<1>, 100);
    registry.call(nullptr);
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "hook2"}));
}

using HostRegistryDeathTest = ::testing::Test;
// EXPECT_DEATH runs its block in a child process, so the server is built inside the block and the
// fatal error ends just that child.
TEST_F(HostRegistryDeathTest, DoubleRegistrationAndTwentiethHookAreFatal) {
    // The priorities differ, 128 and 64, and the second registration is still fatal: the function
    // identifies a hook, not its priority.
    EXPECT_DEATH(
        {
            Server server;
            auto& registry = server.regamedll().get_force_camera();
            registry.registerHook(&camera_hook<1>, 128);
            registry.registerHook(&camera_hook<1>, 64);
        },
        "registered twice");
    // Foreign hooks count towards the same limit: 8 of them and 11 of the module's kind make 19,
    // and hook 12 is the twentieth. Distinct functions are needed, or the check for double
    // registration would strike first.
    EXPECT_DEATH(
        {
            Server server;
            auto& registry = server.regamedll().get_force_camera();
            for (int i = 0; i < 8; ++i)
                registry.add_foreign_hook([](auto* c, CBasePlayer* p) { return c->callNext(p); }, i);
            registry.registerHook(&camera_hook<1>, 1);
            registry.registerHook(&camera_hook<2>, 1);
            registry.registerHook(&camera_hook<3>, 1);
            registry.registerHook(&camera_hook<4>, 1);
            registry.registerHook(&camera_hook<5>, 1);
            registry.registerHook(&camera_hook<6>, 1);
            registry.registerHook(&camera_hook<7>, 1);
            registry.registerHook(&camera_hook<8>, 1);
            registry.registerHook(&camera_hook<9>, 1);
            registry.registerHook(&camera_hook<10>, 1);
            registry.registerHook(&camera_hook<11>, 1);
            registry.registerHook(&camera_hook<12>, 1);
        },
        "more than 19");
}

TEST_F(HostRegistryDeathTest, NullRegistrationIsFatal) {
    // The expected text begins with the name of the chain, so the message must say which registry
    // was misused.
    EXPECT_DEATH(
        {
            Server server;
            server.regamedll().get_force_camera().registerHook(nullptr, 128);
        },
        "GetForceCamera: registerHook with a null function");
}

// Hooks in priority order: "pass" continues the chain, "override" answers 7 without continuing,
// "post" continues and adds 10 to what came back. The game's own function answers 3.
struct ReturnCase {
    // Becomes part of the test's name, so it must be unique in the list and hold no spaces or
    // punctuation.
    const char* name;
    // Listed from the highest priority down, which is the order they are entered.
    std::vector<std::string> hooks;
    int result;
    // 0 when an "override" ends the chain before the game's function, otherwise 1.
    int original_calls;
};

class HostRegistryReturns : public ::testing::TestWithParam<ReturnCase> {};

// Results travel back up the chain. For "post", "pass", "post" the game's 3 becomes 13 in the
// lowest hook, passes the middle one unchanged and leaves the top one as 23.
TEST_P(HostRegistryReturns, TheCallerGetsWhatTheFirstHookReturns) {
    const ReturnCase& c = GetParam();
    Server server;
    auto& registry = server.regamedll().get_force_camera();
    int original_calls = 0;
    // Counting the calls tells an answer that came from the game apart from one that replaced it.
    registry.set_original([&](CBasePlayer*) {
        ++original_calls;
        return 3;
    });
    // Falling priorities, 200, 199 and so on, keep the order of the list without leaning on the
    // rule for equal priorities.
    int priority = 200;
    for (const std::string& kind : c.hooks) {
        registry.add_foreign_hook(
            [kind](IHookChain<int, CBasePlayer*>* chain, CBasePlayer* p) {
                if (kind == "override") return 7;
                // Everything but "override" continues first, so "post" has the lower hooks' result
                // in hand before it adds its 10.
                const int next = chain->callNext(p);
                return kind == "post" ? next + 10 : next;
            },
            priority--);
    }
    EXPECT_EQ(registry.call(nullptr), c.result);
    EXPECT_EQ(original_calls, c.original_calls);
}

// The two mixed cases show that order matters: a post above an override turns 7 into 17, while a
// post below it is not reached and the result stays 7.
INSTANTIATE_TEST_SUITE_P(HostRegistry, HostRegistryReturns,
                         ::testing::Values(ReturnCase{"NoHook", {}, 3, 1}, ReturnCase{"Pass", {"pass"}, 3, 1},
                                           ReturnCase{"Override", {"override"}, 7, 0},
                                           ReturnCase{"PassThenOverride", {"pass", "override"}, 7, 0},
                                           ReturnCase{"Post", {"post"}, 13, 1},
                                           ReturnCase{"PostAboveOverride", {"post", "override"}, 17, 0},
                                           ReturnCase{"OverrideAbovePost", {"override", "post"}, 7, 0},
                                           ReturnCase{"TwoPosts", {"post", "pass", "post"}, 23, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HostMetamod, SupersedingPreHookHandsItsResultToTheEngine) {
    Server server;
    server.start_map("de_dust2");
    // The leading false selects the hook that runs before the game's function; clearing it below
    // takes the same value.
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnClientConnect>(
        false, [&](edict_t*, const char*, const char*, char*) -> qboolean {
            // Without this result code Metamod would drop the returned 0 and the engine would get
            // the game's own answer.
            server.metamod().set_result(MRES_SUPERCEDE);
            return 0;
        });
    Player bob = server.connect("bob");
    EXPECT_FALSE(server.engine().client(bob.index)->connected);
    // With the hook gone ann gets in, which shows that bob was refused by the hook and not by the
    // server's state.
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnClientConnect>(false);
    Player ann = server.connect("ann");
    EXPECT_TRUE(server.engine().client(ann.index)->connected);
}

// The printf-style entries of the engine, Metamod and AMX Mod X format whole texts: a real
// engine's limits are not the substitute's to invent.
void TestCommand() {}

// The engine table Metamod hands to plug-ins replaces the registrations: variables are copied,
// commands are recorded with the plug-in that holds them and go with it, user message names are
// kept in Metamod's memory, and client variable queries are recorded before they reach the engine.
TEST(HostMetamod, ThePlugInsEngineTableReplacesTheRegistrations) {
    Server server;
    const enginefuncs_t& engine = server.engine().functions();
    const enginefuncs_t& plugins = *server.metamod().plugin_engine();
    // The entries have different function types, so their addresses are compared as plain
    // pointers.
    auto differ = [](auto mine, auto engines) {
        return reinterpret_cast<const void*>(mine) != reinterpret_cast<const void*>(engines);
    };
    EXPECT_TRUE(differ(plugins.pfnRegUserMsg, engine.pfnRegUserMsg));
    EXPECT_TRUE(differ(plugins.pfnAddServerCommand, engine.pfnAddServerCommand));
    EXPECT_TRUE(differ(plugins.pfnQueryClientCvarValue, engine.pfnQueryClientCvarValue));
    EXPECT_TRUE(differ(plugins.pfnCVarRegister, engine.pfnCVarRegister));
    // Both ways of registering a variable lead to the same replacement.
    EXPECT_EQ(reinterpret_cast<const void*>(plugins.pfnCvar_RegisterVariable),
              reinterpret_cast<const void*>(plugins.pfnCVarRegister));
    server.start_map("de_dust2");
    const Player ann = server.connect("ann");
    server.in_server([&] {
        // A local variable on purpose: it is gone when the block ends, so the engine must hold a
        // copy and not this structure.
        cvar_t mine{const_cast<char*>("test_variable"), const_cast<char*>("5"), 0, 0, nullptr};
        plugins.pfnCvar_RegisterVariable(&mine);
        cvar_t* live = engine.pfnCVarGetPointer("test_variable");
        ASSERT_NE(live, nullptr);
        EXPECT_NE(live, &mine);
        EXPECT_STREQ(live->string, "5");
        char name[] = "TestMsg";
        const int id = plugins.pfnRegUserMsg(name, 2);
        // Spoils the caller's buffer after registration. If the name were still read from it, the
        // lookups below would meet "XestMsg" instead of "TestMsg".
        name[0] = 'X';
        EXPECT_EQ(plugins.pfnRegUserMsg("TestMsg", 2), id);
        EXPECT_EQ(server.engine().user_message(id)->name, "TestMsg");
        plugins.pfnQueryClientCvarValue(server.edict(ann), "cl_lw");
        // A function no plug-in holds: recorded without an owner, and the engine runs it.
        plugins.pfnAddServerCommand("test_command", &TestCommand);
        // The same name in capitals must not add a second record; the count of 1 below checks it.
        plugins.pfnAddServerCommand("TEST_COMMAND", &TestCommand);
    });
    // The query is seen twice, in Metamod's record and at the engine, so recording it does not
    // swallow it.
    EXPECT_EQ(server.metamod().cvar_queries(ann.index), std::vector<std::string>{"cl_lw"});
    EXPECT_EQ(server.engine().client(ann.index)->cvar_queries, std::vector<std::string>{"cl_lw"});
    ASSERT_EQ(server.metamod().plugin_commands().size(), 1u);
    EXPECT_EQ(server.metamod().plugin_commands()[0].owner, nullptr);
    EXPECT_TRUE(server.engine().has_command("test_command"));
}

// The module's own command is its plug-in's: Metamod removes it when the plug-in goes, and a
// loaded module registers it afresh.
TEST(HostMetamod, APlugInsCommandGoesWithThePlugIn) {
    Server server;
    server.load_module();
    // Leaves out commands without an owner and reads the list afresh at each call, so it can be
    // compared before and after an unload.
    auto module_commands = [&] {
        std::vector<std::string> names;
        for (const auto& command : server.metamod().plugin_commands())
            if (command.owner != nullptr) names.push_back(command.name);
        return names;
    };
    EXPECT_EQ(module_commands(), std::vector<std::string>{"vantorel"});
    EXPECT_TRUE(server.engine().has_command("vantorel"));
    server.unload_module();
    EXPECT_TRUE(module_commands().empty());
    // The engine must forget the command too, since its function lies in the library that was
    // unloaded.
    EXPECT_FALSE(server.engine().has_command("vantorel"));
    server.load_module();
    // The whole list is compared, so a record left from the first load would show up as a
    // duplicate.
    EXPECT_EQ(module_commands(), std::vector<std::string>{"vantorel"});
}

// The C entry points find the rooms of the server that runs: the newest while it lives, the one
// whose call runs meanwhile, and the older one again once the newer has gone.
TEST(HostServer, EntryPointsFindTheRoomsOfTheServerThatRuns) {
    Server first;
    first.engine().globals().time = 5.0f;
    first.amxx().set_local_info("probe", "first");
    // These entry points are taken from the first server and used for the whole test. They are
    // plain functions with no server argument, so each call has to find the current server itself.
    const enginefuncs_t& engine = first.engine().functions();
    mutil_funcs_t* mutil = first.metamod().mutil();
    using LocalInfo = const char* (*)(const char*, const char*);
    auto local_info = reinterpret_cast<LocalInfo>(first.amxx().request("GetLocalInfo"));
    // The engine's time, Metamod's game library path and AMX Mod X's local info, as entry points answer.
    auto answers = [&] {
        return std::to_string(engine.pfnTime()) + " " + mutil->pfnGetGameInfo(nullptr, GINFO_DLL_FULLPATH) + " " +
               local_info("probe", "");
    };
    // Builds the expected text from the server object directly, formatted like the answers: a time
    // of 5 reads "5.000000" on both sides.
    auto of = [](Server& server, const char* probe) {
        return std::to_string(server.engine().globals().time) + " " + server.game_dir().game_module() + " " + probe;
    };
    EXPECT_EQ(answers(), of(first, "first"));
    {
        Server second;
        second.engine().globals().time = 7.0f;
        second.amxx().set_local_info("probe", "second");
        EXPECT_EQ(&host::current_server(), &second);
        EXPECT_EQ(answers(), of(second, "second"));
        // The older server is current just for the length of this call; the check after it expects
        // the second one again.
        first.in_server([&] {
            EXPECT_EQ(&host::current_server(), &first);
            EXPECT_EQ(answers(), of(first, "first"));
        });
        EXPECT_EQ(answers(), of(second, "second"));
    }
    EXPECT_EQ(&host::current_server(), &first);
    EXPECT_EQ(answers(), of(first, "first"));
}

TEST(HostFormat, PrintfStyleEntriesKeepALongTextWhole) {
    Server server;
    // 5001 characters, with a different last one, so that a lost tail cannot go unnoticed.
    const std::string text = std::string(5000, 'x') + "!";
    auto request = server.amxx().request_function();
    using PrintSrvConsole = void (*)(const char*, ...);
    const std::vector<std::pair<const char*, std::function<void()>>> entries = {
        {"engine pfnEngineFprintf", [&] { server.engine().functions().pfnEngineFprintf(nullptr, "%s", text.c_str()); }},
        {"Metamod's dispatched pfnEngineFprintf",
         [&] { server.metamod().game_engine()->pfnEngineFprintf(nullptr, "%s", text.c_str()); }},
        {"Metamod's pfnLogConsole", [&] { server.metamod().mutil()->pfnLogConsole(nullptr, "%s", text.c_str()); }},
        {"AMX Mod X's PrintSrvConsole",
         [&] { reinterpret_cast<PrintSrvConsole>(request("PrintSrvConsole"))("%s", text.c_str()); }},
    };
    for (const auto& [name, print] : entries) {
        server.in_server(print);
        // Stops here when nothing was printed, because back() on an empty list is undefined.
        ASSERT_FALSE(server.console_output().empty()) << name;
        EXPECT_EQ(server.console_output().back(), text) << name;
    }
}

TEST(HostStory, AdminFreeLookAndTeamMenuWithTheModule) {
    Server server;
    // Written before the module is loaded and the map started, so the settings are in place for
    // both.
    server.write_config("vantorel.cfg", "afl_enable 1\nuct_enable 1\nmp_forcecamera 1\n");
    const auto& report = server.load_module();
    // The rest of the story needs the module, so a failed attach ends the test and shows what the
    // module printed.
    ASSERT_EQ(report.amxx_attach, 0) << server.module_output();
    server.console("mp_forcecamera 1");
    server.start_map("de_dust2");
    // The flag is what sets ann apart from bob in the camera checks below.
    Player ann = server.connect("ann", {.flags = "d"});
    Player bob = server.connect("bob");
    server.join_team(ann, Team::CT);
    server.join_team(bob, Team::T);
    server.kill(ann);
    server.kill(bob);
    server.run_frames(2);
    server.spectate(ann, bob, OBS_ROAMING);
    server.spectate(bob, ann, OBS_ROAMING);
    // Both are dead and ask to roam while watching an opponent. The last restriction sent lets ann
    // watch anyone and holds bob to his team.
    EXPECT_EQ(server.camera_restrictions(ann).back(), CAMERA_MODE_SPEC_ANYONE);
    EXPECT_EQ(server.camera_restrictions(bob).back(), CAMERA_MODE_SPEC_ONLY_TEAM);

    server.client_command(ann, "chooseteam");
    auto menus = server.menus(ann);
    ASSERT_FALSE(menus.empty());
    EXPECT_TRUE(menus.back().old_style);
    EXPECT_EQ(menus.back().name, "#IG_Team_Select_Spect");
    // An exact match, so a key too many fails as well as one missing; 3 is not among them.
    EXPECT_EQ(menus.back().keys, MENU_KEY_1 | MENU_KEY_2 | MENU_KEY_5 | MENU_KEY_6 | MENU_KEY_0);

    auto unload = server.unload_module();
    // A hook or table entry left behind would point into the unloaded library.
    EXPECT_TRUE(unload.leftover_hooks.empty());
    EXPECT_TRUE(unload.leftover_table_entries.empty());
    EXPECT_EQ(server.load_module().amxx_attach, 0);
}

}  // namespace

namespace {

struct BindingCase {
    // Used just in failure messages, so it may contain spaces.
    const char* name;
    host::ServerOptions options;
    const char* expected;
};

// Starts from the defaults, so each case departs from a working server in one setting. Lambdas
// without captures convert to the function pointer.
host::ServerOptions with(void (*change)(host::ServerOptions&)) {
    host::ServerOptions options;
    change(options);
    return options;
}

TEST(HostStory, ServerOptionsReachTheModuleAsBindingFailures) {
    const BindingCase cases[] = {
        {"no engine module", with([](auto& o) { o.engine_factory.present = false; }),
         "\n[VANTOREL] ERROR! Failed to locate engine module.\n\n"},
        {"no game factory", with([](auto& o) { o.game_factory.exported = false; }),
         "\n[VANTOREL] ERROR! Failed to locate interface factory in game module.\n\n"},
        {"engine code 2", with([](auto& o) { o.engine_factory.return_code = 2; }),
         "\n[VANTOREL] ERROR! Failed to retrieve \"VREHLDS_HLDS_API_VERSION001\" interface from engine module; "
         "return code 2.\n\n"},
        {"no entity interface", with([](auto& o) { o.entity_interface = host::EntityInterface::None; }),
         "\n[VANTOREL] ERROR! Interface CCSEntity API version 'CSENTITY_API_INTERFACE_VERSION002' not found.\n\n"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh server, so the output holds the messages of one load.
        Server server(c.options);
        EXPECT_EQ(server.load_module().amxx_attach, -1) << c.name;
        // The full text is compared, blank lines included, so a second message after the first
        // failure would be caught.
        EXPECT_EQ(server.module_output(), c.expected) << c.name;
    }
}

}  // namespace
