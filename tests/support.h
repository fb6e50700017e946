// Scenes shared by the component tests: a substitute server with the module loaded and a map
// running, and readings of what the module registered (its Metamod table entries, its functions
// in the ReHLDS and ReGameDLL registries) and of what players may do.
//
//   ModuleScene scene;                  // module loaded, de_dust2 running
//   auto ann = scene.server.connect("ann", {.flags = "d"});
//   EXPECT_EQ(module_levels(scene.server, "InstallGameRules"), (std::vector<int>{192}));
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <cstring>
#include <string>
#include <vector>

#include "case_printer.h"
#include "host/server.h"

namespace support {

// Names of the module's non-null entries in one of its Metamod tables ("pfnSpawn").
inline std::vector<std::string> module_entries(const host::Server& server, host::TableKind kind) {
    std::vector<std::string> names;
    for (const host::TableEntry& entry : host::table_entries(kind, server.module_table(kind))) {
        names.push_back(entry.name != nullptr ? entry.name : "#" + std::to_string(entry.index));
    }
    return names;
}

inline bool has_entry(const host::Server& server, host::TableKind kind, const std::string& name) {
    for (const std::string& entry : module_entries(server, kind)) {
        if (entry == name) {
            return true;
        }
    }
    return false;
}

// Every non-null entry of all six tables, as "table: pfnName".
inline std::vector<std::string> all_module_entries(const host::Server& server) {
    std::vector<std::string> all;
    for (host::TableKind kind : host::kAllTableKinds) {
        for (const std::string& name : module_entries(server, kind)) {
            all.push_back(std::string(host::table_kind_name(kind)) + ": " + name);
        }
    }
    return all;
}

// Priorities of the module's functions in one registry, in the registry's order.
inline std::vector<int> module_levels(host::Server& server, const std::string& registry) {
    std::vector<int> levels;
    for (const host::HookEntryInfo& entry : server.module_hooks(registry)) {
        levels.push_back(entry.priority);
    }
    return levels;
}

// Registries holding at least one module function, as "name@priority".
inline std::vector<std::string> all_module_hooks(host::Server& server) {
    std::vector<std::string> all;
    for (host::RegistryBase* registry : server.registries()) {
        for (const host::HookEntryInfo& entry : server.module_hooks(registry->name())) {
            all.push_back(registry->name() + "@" + std::to_string(entry.priority));
        }
    }
    return all;
}

inline bool module_hooked(host::Server& server, const std::string& registry) {
    return !server.module_hooks(registry).empty();
}

inline std::string cvar_text(const host::Server& server, const std::string& name) {
    const cvar_t* variable = server.cvar(name);
    return variable != nullptr && variable->string != nullptr ? variable->string : "<missing>";
}

// Sets a variable the way every source does (through ReHLDS's Cvar_DirectSet chain), with the
// text exactly as given (the console would tokenise it).
inline void set_cvar(host::Server& server, const std::string& name, const std::string& value) {
    cvar_t* variable = server.cvar(name);
    ASSERT_NE(variable, nullptr) << name;
    server.engine().set_cvar(variable, value.c_str());
}

inline std::vector<std::string> log_texts(const host::Server& server) {
    std::vector<std::string> texts;
    for (const host::LogLine& line : server.log()) {
        texts.push_back(line.text);
    }
    return texts;
}

inline int count_of(const std::vector<std::string>& lines, const std::string& text) {
    int count = 0;
    for (const std::string& line : lines) {
        count += line == text ? 1 : 0;
    }
    return count;
}

// The line the module logs for a rejected value, as the log holds it.
inline std::string rejection_line(const std::string& name, const std::string& value) {
    return name + ": Attempting to initialize with an invalid value \"" + value + "\".\n";
}

inline bool is_module_auth_function(const host::Server& server, AUTHORIZEFUNC function) {
    return server.is_module_function(reinterpret_cast<const void*>(function));
}

// Whether the free-look tool lets the player roam: the camera restriction the game answered
// when he asked for a free camera (mp_forcecamera 1 restricts everyone else to his team).
inline bool roams_freely(host::Server& server, host::Player player) {
    server.spectate(player, player, OBS_ROAMING);
    const std::vector<int>& answers = server.camera_restrictions(player);
    return !answers.empty() && answers.back() == CAMERA_MODE_SPEC_ANYONE;
}

// Whether the team-change tool offers the player the team menu with the spectator choice.
inline bool offered_spectator_menu(host::Server& server, host::Player player) {
    const std::size_t before = server.menus(player).size();
    server.client_command(player, "chooseteam");
    const std::vector<host::MenuShown> menus = server.menus(player);
    return menus.size() > before && menus.back().name == "#IG_Team_Select_Spect";
}

struct SceneOptions {
    std::string config{};  // vantorel.cfg; empty: no file
    host::ServerOptions server{};
    bool start_map = true;  // false: the module loaded, no map yet
};

// The module loaded (start-up succeeded) and, unless told otherwise, a map running.
struct ModuleScene {
    explicit ModuleScene(SceneOptions options = {}) : server(std::move(options.server)) {
        if (!options.config.empty()) {
            server.write_config("vantorel.cfg", options.config);
        }
        loaded = server.load_module().attached();
        EXPECT_TRUE(loaded) << server.module_output();
        if (options.start_map) {
            server.start_map("de_dust2");
        }
    }
    // Only the configuration, or it and the server's options (a template: no braced list deduces it).
    template <std::convertible_to<std::string> Text>
    explicit ModuleScene(const Text& config, host::ServerOptions options = {})
        : ModuleScene(SceneOptions{.config = config, .server = std::move(options)}) {}

    host::Server server;
    bool loaded = false;
};

// A scene in which afl answers the camera question: free look on, the game restricting cameras.
struct FreeLookScene : ModuleScene {
    explicit FreeLookScene(const std::string& access = "d", host::ServerOptions options = {})
        : ModuleScene("afl_enable 1\nmp_forcecamera 1\nafl_access \"" + access + "\"\n", std::move(options)) {}
};

}  // namespace support
