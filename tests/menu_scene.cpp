/*
 * Puts the key menu code into a substitute server as a Metamod plug-in and takes it out again. The
 * constructor binds the globals first, then hands over the six getters, has the tables requested,
 * starts a map and creates the menu inside the server. An item choice comes back through the
 * untyped pointer given to the menu, which is the scene itself. The destructor unwinds all this
 * while the server still exists.
 */
#include "menu_scene.h"

#include "bindings/amxx_services.h"
#include "bindings/metamod_tables.h"
#include "bindings/server_state.h"
#include "hooks/hook_handle.h"

namespace support {

namespace {

// Where the tables go between scenes, so that the next hand-over never reads a freed server's.
enginefuncs_t ParkedEngine[2];
DLL_FUNCTIONS ParkedDll[2];
NEW_DLL_FUNCTIONS ParkedNewDll[2];

// The getters take the version by address, hence the locals. Index 0 takes the plain table and
// index 1 the _Post one.
void Park() {
    int engine_version = ENGINE_INTERFACE_VERSION;
    int dll_version = INTERFACE_VERSION;
    int new_version = NEW_DLL_FUNCTIONS_VERSION;
    GetEngineFunctions(&ParkedEngine[0], &engine_version);
    GetEngineFunctions_Post(&ParkedEngine[1], &engine_version);
    GetEntityAPI2(&ParkedDll[0], &dll_version);
    GetEntityAPI2_Post(&ParkedDll[1], &dll_version);
    GetNewDLLFunctions(&ParkedNewDll[0], &new_version);
    GetNewDLLFunctions_Post(&ParkedNewDll[1], &new_version);
}

// The choice is recorded before on_item runs, so a callback that reads choices finds its own entry
// last.
void OnItem(void* self, edict_t* player, int item) {
    auto* scene = static_cast<MenuScene*>(self);
    const int index = scene->server.engine().index_of(player);
    scene->choices.push_back({index, item});
    if (scene->on_item) scene->on_item(player, item);
}

}  // namespace

MenuScene::MenuScene(bool with_function) {
    EngineFunctions = server.engine().functions();
    ServerGlobals = &server.engine().globals();
    MetaUtil = server.metamod().mutil();
    MetaGlobals = &server.metamod().globals();
    PluginId = &PluginInfo;
    Amxx.PlayerPropAddr = reinterpret_cast<PFN_PLAYER_PROP_ADDR>(server.amxx().request("PlayerPropAddr"));
    Amxx.MessageBlock = reinterpret_cast<PFN_MESSAGE_BLOCK>(server.amxx().request("MessageBlock"));
    host::MetaPlugin& plugin = server.metamod().add_plugin("menus under test", "");
    plugin.getters.pfnGetEntityAPI2 = &GetEntityAPI2;
    plugin.getters.pfnGetEntityAPI2_Post = &GetEntityAPI2_Post;
    plugin.getters.pfnGetNewDLLFunctions = &GetNewDLLFunctions;
    plugin.getters.pfnGetNewDLLFunctions_Post = &GetNewDLLFunctions_Post;
    plugin.getters.pfnGetEngineFunctions = &GetEngineFunctions;
    plugin.getters.pfnGetEngineFunctions_Post = &GetEngineFunctions_Post;
    server.metamod().request_tables(plugin, {});
    plugin.attached = true;
    server.start_map("de_dust2");
    run([&] { menu = std::make_unique<PlayerMenu>(with_function ? &OnItem : nullptr, this); });
}

MenuScene::~MenuScene() {
    // The menu goes first, while the engine and the tables are still bound to the server.
    run([&] {
        menu.reset();
        DeleteUnownedHandles();
        ClearMetamodTables();
        Park();
    });
    // Members are destroyed after this body, so no global here outlives the server it points into.
    PlayerAccess = PlayerAccessRecord{};
    EngineFunctions = enginefuncs_t{};
    ServerGlobals = nullptr;
    MetaUtil = nullptr;
    MetaGlobals = nullptr;
    PluginId = nullptr;
    Amxx = AmxxServiceSlots{};
}

bool MenuScene::show(host::Player player, uint32_t keys, const std::string& text, int time) {
    bool shown = false;
    run([&] { shown = ShowPlayerMenu(*menu, server.edict(player), keys, text.data(), text.size(), time); });
    return shown;
}

}  // namespace support
