// The order in which AMX Mod X and Metamod load and unload the module, and a second load of the
// same file after a full unload.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "module_frame_support.h"
#include "support.h"

namespace {

using host::Server;
using host::ServerOptions;

// The parameter goes into getters_after_attach: false expects the table getters before
// AMXX_Attach, true after it.
class LoadOrder : public ::testing::TestWithParam<bool> {};

TEST_P(LoadOrder, FollowsAmxxAndMetamodAndUnloadsInReverse) {
    ServerOptions options;
    options.loader.getters_after_attach = GetParam();
    Server server(options);
    const host::LoadReport& report = server.load_module();
    ASSERT_TRUE(report.opened) << report.open_error;
    std::vector<std::string> expected = {"AMXX_Query", "AMXX_CheckGame", "Meta_Init",     "GiveFnptrsToDll",
                                         "Meta_Query", "Meta_Attach",    "table getters", "AMXX_Attach"};
    if (GetParam()) {
        // Index 6 is "table getters"; removing it leaves seven calls ending in AMXX_Attach, so the
        // push below makes the getters the eighth and last.
        expected.erase(expected.begin() + 6);
        expected.push_back("table getters");
    }
    EXPECT_EQ(report.calls, expected);
    EXPECT_TRUE(report.meta_plugin);
    EXPECT_EQ(report.amxx_attach, 0) << server.module_output();

    const host::UnloadReport unload = server.unload_module();
    // AMX Mod X attached last, so it detaches first; the library closes only after both hosts have
    // let go.
    EXPECT_EQ(unload.calls, (std::vector<std::string>{"AMXX_Detach", "Meta_Detach", "dlclose"}));
    EXPECT_EQ(unload.amxx_detach, AMXX_OK);
    // Success is 1 for Metamod's call but AMXX_OK, which is 0, for AMX Mod X's.
    EXPECT_EQ(unload.meta_detach, 1);
    EXPECT_EQ(unload.close_result, 0);
    // A hook or table entry that outlived dlclose would point into unmapped code.
    EXPECT_TRUE(unload.leftover_hooks.empty());
    EXPECT_TRUE(unload.leftover_table_entries.empty());
}

INSTANTIATE_TEST_SUITE_P(ModuleFrame, LoadOrder, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "TablesAfterAttach" : "TablesBeforeAttach"; });

TEST(Reload, StartsAfreshWithEveryVariableBackAtItsDefault) {
    Server server;
    ASSERT_EQ(server.load_module().amxx_attach, 0) << server.module_output();
    server.start_map("de_dust2");
    // Recorded once the map has started, the same point at which the second load is compared.
    const std::vector<std::string> first_hooks = support::all_module_hooks(server);
    const std::vector<std::string> first_entries = support::all_module_entries(server);
    server.unload_module();

    // The engine keeps the variables; what they hold now is no value of the module's.
    for (const auto& [name, value] : frame::module_cvars()) {
        support::set_cvar(server, name, "7");
    }
    // Proves that 7 is no variable's default; otherwise the check for defaults after the reload
    // could pass without a reset.
    ASSERT_EQ(frame::cvars_off_default(server).size(), frame::module_cvars().size());

    const host::LoadReport& report = server.load_module();
    EXPECT_EQ(report.amxx_query, AMXX_OK);
    EXPECT_EQ(report.requested, frame::all_requests());
    ASSERT_EQ(report.amxx_attach, 0) << server.module_output();
    EXPECT_TRUE(frame::cvars_off_default(server).empty());
    // Metamod registered each record once; the second load found them and reused them.
    std::set<std::string> copies;
    // The set drops repeated names, so a variable registered twice would leave it smaller than the
    // list; the second comparison ties the count to the module's own variables.
    for (const auto& copy : server.metamod().plugin_cvars()) {
        copies.insert(copy.name);
    }
    EXPECT_EQ(copies.size(), server.metamod().plugin_cvars().size());
    EXPECT_EQ(copies.size(), frame::module_cvars().size());

    server.start_map("de_dust2");
    EXPECT_EQ(support::all_module_hooks(server), first_hooks);
    EXPECT_EQ(support::all_module_entries(server), first_entries);
    EXPECT_EQ(server.module_output(), "");
}

}  // namespace
