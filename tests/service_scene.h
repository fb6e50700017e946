// The module's message and language services have no tool that calls them yet (the ESP menu and
// the invisible spectator will). Until then their code is compiled into the tests and bound to a
// substitute server the way the module binds itself: the engine's function table, Metamod's
// utility functions and AMX Mod X's paths. What clients receive is still what the engine recorded.
//
//   ServiceScene scene;
//   auto ann = scene.server.connect("ann");
//   scene.run([&] { SendChatText(scene.server.edict(ann), ann.index, "hi", 0); });
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bindings/amxx_services.h"
#include "bindings/server_state.h"
#include "host/server.h"
#include "services/localization.h"

namespace support {

struct ServiceScene {
    ServiceScene() {
        server.start_map("de_dust2");
        EngineFunctions = server.engine().functions();
        MetaUtil = server.metamod().mutil();
        PluginId = &PluginInfo;
        Amxx.BuildPathname = reinterpret_cast<PFN_BUILD_PATHNAME>(server.amxx().request("BuildPathname"));
        Amxx.GetLocalInfo = reinterpret_cast<PFN_GET_LOCALINFO>(server.amxx().request("GetLocalInfo"));
    }
    ~ServiceScene() {
        EngineFunctions = enginefuncs_t{};
        MetaUtil = nullptr;
        PluginId = nullptr;
        Amxx = AmxxServiceSlots{};
        LanguageCvar = nullptr;
    }
    ServiceScene(const ServiceScene&) = delete;
    ServiceScene& operator=(const ServiceScene&) = delete;

    // Runs service code as the server's own calls run (this server current, output captured).
    void run(const std::function<void()>& action) { server.in_server(action); }

    host::Server server;
};

}  // namespace support
