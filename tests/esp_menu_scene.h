// The admin ESP's key menu as its players meet it through the loaded module: the tool on from the
// first map (or switched on during it, before the map's sprites are ready), an admin with the
// tool's flag d and a player without flags, both in a team and dead, and the ESP's language file.
// The key menus, the translations and the centre text a tool can send are tested through it.
//
//   EspMenuScene scene;
//   scene.press_reload(scene.admin);   // opens his menu
//   EXPECT_EQ(scene.menus(scene.admin).back().keys, kEspMenuKeys);
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/engine/messages.h"
#include "host/platform/os.h"
#include "host/server.h"
#include "support.h"

namespace support {

// Keys 1, 2, 3, 4 and 0.
inline constexpr int kEspMenuKeys = 527;

inline std::string shipped_esp_language_file() {
    std::string text;
    EXPECT_TRUE(host::os::read_file(std::string(VANTOREL_DIST_DIR) + "/data/lang/whdh.txt", text));
    return text;
}

// The shipped English text of a key.
inline std::string shipped_esp_text(const std::string& key) {
    const std::string text = shipped_esp_language_file();
    std::size_t at = text.find("[en]\n");
    EXPECT_NE(at, std::string::npos);
    at = text.find("\n" + key + " = ", at);
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t begin = at + key.size() + 4;
    return text.substr(begin, text.find('\n', begin) - begin);
}

struct EspMenuSceneOptions {
    bool switched_on_during_the_map = false;
    std::optional<std::string> language_file = shipped_esp_language_file();  // none: no file installed
    std::string config{};                                                    // more of vantorel.cfg
};

struct EspMenuScene {
    explicit EspMenuScene(bool switched_on_during_the_map = false,
                          const std::string& language_file = shipped_esp_language_file())
        : EspMenuScene(EspMenuSceneOptions{switched_on_during_the_map, language_file}) {}

    explicit EspMenuScene(const EspMenuSceneOptions& options) : server(server_options()) {
        const std::string config = (options.switched_on_during_the_map ? "" : "whdh_enable 1\n") + options.config;
        if (!config.empty()) server.write_config("vantorel.cfg", config);
        if (options.language_file) server.install_language_file("whdh.txt", *options.language_file);
        server.load_module();
        server.start_map("de_dust2");
        if (options.switched_on_during_the_map) set_cvar(server, "whdh_enable", "1");
        admin = server.connect("admin", {.flags = "d"});
        player = server.connect("player");
        server.join_team(admin, host::Team::CT);
        server.join_team(player, host::Team::T);
        server.kill(admin);
        server.kill(player);
    }

    static host::ServerOptions server_options() {
        host::ServerOptions options;
        options.objects_before_spawn = true;
        return options;
    }

    // The reload key pressed in one frame: the client holds the key for one command; the game
    // finds it pressed in its PreThink.
    void press_reload(host::Player who) { server.press(who, IN_RELOAD); }

    std::vector<host::Server::MenuText> menus(host::Player who) { return server.menu_texts(who); }

    std::vector<std::string> centre_texts(host::Player who) {
        std::vector<std::string> texts;
        for (const host::ReceivedMessage& m : server.received(who, "TextMsg"))
            if (m.args.size() >= 2 && m.args[0].i == HUD_PRINTCENTER) texts.push_back(m.args[1].s);
        return texts;
    }

    host::Server server;
    host::Player admin, player;
};

}  // namespace support
