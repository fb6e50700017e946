// AMX Mod X tells the module around loading and unloading its plug-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/game/cs_rules.h"
#include "host/server.h"

namespace {

using host::Server;

TEST(HostScene, AmxxTellsTheModuleAroundLoadingAndUnloadingItsPlugins) {
    Server server;
    ASSERT_EQ(server.load_module().amxx_attach, 0) << server.module_output();
    // Another plug-in's hooks run after the core's: they see what the core did.
    std::vector<std::vector<std::string>> seen;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnSpawn>(false, [&](edict_t* e) {
        if (server.engine().index_of(e) == 0) seen.push_back(server.amxx().notices());
        return 0;
    });
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnServerDeactivate>(
        false, [&] { seen.push_back(server.amxx().notices()); });
    // A plug-in starts once the map is activated; at the end the modules hear of the unloading
    // while its message hooks and blocks still stand.
    std::vector<std::string> order;
    server.metamod().set_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(
        false, [&](edict_t*, int, int) { order.push_back("activation"); });
    server.amxx().add_plugin([&](host::Amxx& amxx) {
        order.push_back("plugin_init");
        amxx.set_msg_block(server.engine().user_message("SayText")->id, BLOCK_SET);
    });
    std::vector<int> blocks_at_unloaded;
    server.amxx().on_notice([&](const std::string& notice) {
        if (notice == "AMXX_PluginsUnloaded")
            blocks_at_unloaded.push_back(server.amxx().block_state(server.engine().user_message("SayText")->id));
    });
    server.start_map("de_dust2");
    server.change_map("de_aztec");
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnSpawn>(false);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnServerDeactivate>(false);
    server.metamod().clear_other_hook<&DLL_FUNCTIONS::pfnServerActivate>(false);
    server.amxx().on_notice(nullptr);
    const std::vector<std::string> loaded{"AMXX_PluginsLoaded"};
    const std::vector<std::string> unloaded{"AMXX_PluginsLoaded", "AMXX_PluginsUnloading", "AMXX_PluginsUnloaded"};
    std::vector<std::string> reloaded = unloaded;
    reloaded.push_back("AMXX_PluginsLoaded");
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{loaded, loaded, reloaded}));
    EXPECT_EQ(server.amxx().notices(), reloaded);
    EXPECT_EQ(order, (std::vector<std::string>{"activation", "plugin_init", "activation", "plugin_init"}));
    EXPECT_EQ(blocks_at_unloaded, std::vector<int>{BLOCK_SET});
}

}  // namespace
