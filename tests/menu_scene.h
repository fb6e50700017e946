// The key menus have no tool of the module calling them yet (the ESP menu will). Until then their
// code, with the hook framework beneath it, is compiled into the tests and loaded into a
// substitute server as a Metamod plug-in of its own, after AMX Mod X: its six tables handed over
// by its getters, the engine's functions, Metamod's globals and utilities and AMX Mod X's
// services bound as the module binds them. What clients receive is what the engine recorded.
//
//   MenuScene scene;
//   auto ann = scene.server.connect("ann");
//   scene.run([&] { ShowPlayerMenu(*scene.menu, scene.server.edict(ann), 1, "x", 1, -1); });
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/server.h"
#include "services/menus.h"

namespace support {

struct MenuScene {
    struct Choice {
        int index;
        int item;
        bool operator==(const Choice&) const = default;
    };

    explicit MenuScene(bool with_function = true);
    ~MenuScene();
    MenuScene(const MenuScene&) = delete;
    MenuScene& operator=(const MenuScene&) = delete;

    void run(const std::function<void()>& action) { server.in_server(action); }
    bool show(host::Player player, uint32_t keys, const std::string& text, int time = kMenuNoTimeout);
    uint32_t open_keys(host::Player player) const { return menu->keys_open(player.index); }

    host::Server server;
    std::unique_ptr<PlayerMenu> menu;
    std::vector<Choice> choices;
    // Run by the item function after recording the choice.
    std::function<void(edict_t*, int)> on_item;
};

}  // namespace support
