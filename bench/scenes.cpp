/*
 * Each constructor brings a server to the state its measurement starts from, and one small method
 * then repeats the measured step. The order is the same throughout: config file and module where
 * the scene has them, then the map, then the players. Each scene owns its server, so scenes share
 * only the static entity state in EspScene::offer. The entity lookups and the variable may come
 * back null, which callers test before measuring.
 */
#include "scenes.h"

#include <cstring>
#include <string>

namespace bench {

using host::Player;
using host::Team;

// Every scene starts from these same options, as does the driver's bare call, so their figures
// rest on one server set-up.
host::ServerOptions Options() {
    host::ServerOptions options;
    options.objects_before_spawn = true;
    return options;
}

EspScene::EspScene() : server(Options()) {
    server.write_config("vantorel.cfg", "whdh_enable 1\n");
    server.load_module();
    server.start_map("de_dust2");
    admin = server.connect("admin", {.flags = "d"});
    terrorist = server.connect("terrorist");
    counter = server.connect("counter");
    server.join_team(admin, Team::CT);
    server.join_team(terrorist, Team::T);
    server.join_team(counter, Team::CT);
    // The terrorist 300 units ahead of the watched counter-terrorist, behind a wall.
    server.add_box(host::Solid::Wall, {100, -200, -200}, {120, 200, 200});
    server.move(counter, {0, 0, 0});
    server.move(terrorist, {300, 0, 0});
    // The admin joins a team first and is killed afterwards, so he watches as a dead player, not
    // as a spectator by team.
    server.kill(admin);
    server.spectate(admin, counter, OBS_IN_EYE);
    server.run_frames(1);
    // Every visibility bit is set, so no entity is turned down for lying outside the client's
    // visible set.
    std::memset(visibility, 0xff, sizeof visibility);
}

// Slot 0 is the world and the client slots follow it, so with 32 clients the search starts at 33.
// Returns null when nothing fits.
edict_t* EspScene::map_entity() {
    host::Engine& engine = server.engine();
    for (int i = engine.max_clients() + 1; i < engine.edict_count(); ++i) {
        edict_t* e = engine.edict(i);
        if (!e->free && e->pvPrivateData != nullptr && e->v.impulse != kMarkerTag) return e;
    }
    return nullptr;
}

// An entity flagged FL_KILLME keeps its slot until the engine frees it, so a marker on its way out
// is passed over.
edict_t* EspScene::marker_of(Player owner) {
    host::Engine& engine = server.engine();
    for (int i = engine.max_clients() + 1; i < engine.edict_count(); ++i) {
        edict_t* e = engine.edict(i);
        if (!e->free && e->v.impulse == kMarkerTag && (e->v.flags & FL_KILLME) == 0 &&
            e->v.owner == server.edict(owner))
            return e;
    }
    return nullptr;
}

int EspScene::offer(edict_t* entity, Player to, bool player) {
    static entity_state_t state;
    // Cleared on each call because the state is static; this small cost is part of what is
    // measured.
    state = {};
    return server.module_dll_table(false)->pfnAddToFullPack(&state, server.engine().index_of(entity), entity,
                                                            server.edict(to), 0, player ? 1 : 0, visibility);
}

// The players add up to 4 + 2 + 1 + 25 = 32. With Tools::Off the module is still loaded, on an
// empty config; only NoModule skips both.
FrameScene::FrameScene(Tools tools) : server(Options()) {
    if (tools != Tools::NoModule) {
        server.write_config("vantorel.cfg", tools == Tools::On ? "whdh_enable 1\nsstats_enable 1\nispec_enable 1\n"
                                                                 "uct_enable 1\nafl_enable 1\n"
                                                               : "");
        server.load_module();
    }
    server.start_map("de_dust2");
    server.set_frame_rate(100);
    Player viewers[2], living[25];
    for (int i = 0; i < 4; ++i)
        admins[i] = server.connect("admin" + std::to_string(i), {.flags = "d"});
    for (int i = 0; i < 2; ++i)
        viewers[i] = server.connect("viewer" + std::to_string(i), {.flags = "l"});
    const Player hidden = server.connect("hidden", {.flags = "d"});
    for (int i = 0; i < 25; ++i) {
        living[i] = server.connect("player" + std::to_string(i));
        server.join_team(living[i], i % 2 == 0 ? Team::T : Team::CT);
        // A grid of five by five, 200 units apart: player 7 stands at (400, 200, 0).
        server.edict(living[i])->v.origin = {static_cast<float>(200 * (i % 5)), static_cast<float>(200 * (i / 5)), 0};
    }
    for (int i = 0; i < 2; ++i) {
        server.join_team(viewers[i], i % 2 == 0 ? Team::T : Team::CT);
        server.say(viewers[i], "/sstats");
    }
    server.join_team(hidden, Team::CT);
    server.kill(hidden);
    server.join_team(hidden, Team::Spectator);
    for (int i = 0; i < 4; ++i) {
        const Player admin = admins[i];
        server.join_team(admin, i % 2 == 0 ? Team::T : Team::CT);
        server.kill(admin);
        // Admin i and player i get their team from the same parity, so each admin watches a
        // teammate.
        server.spectate(admin, living[i], OBS_IN_EYE);
        // The reload key opens the menu: boxes on, then the mode twice, to both teams.
        server.press(admin, IN_RELOAD);
        server.client_command(admin, "menuselect 4");
        server.client_command(admin, "menuselect 1");
        server.client_command(admin, "menuselect 1");
    }
    // The admins' records are cleared only after these frames, so traffic from the set-up does not
    // stay in them.
    server.run_frames(100);  // past every first update
    for (int i = 0; i < 4; ++i)
        server.clear_received(admins[i]);
}

CameraScene::CameraScene() : server(Options()) {
    server.write_config("vantorel.cfg", "afl_enable 1\nmp_forcecamera 1\n");
    server.load_module();
    server.start_map("de_dust2");
    admin = server.connect("admin", {.flags = "d"});
    mate = server.connect("mate");
    server.join_team(admin, Team::CT);
    server.join_team(mate, Team::CT);
    server.kill(admin);
    server.run_frames(1);  // the rules see the camera setting
}

int CameraScene::ask() {
    return server.regamedll().get_force_camera().call(server.player_object(admin));
}

// Without the module the scene is otherwise identical, so the difference between the two runs is
// the module's share.
TeamInfoScene::TeamInfoScene(bool with_module) : server(Options()) {
    if (with_module) {
        server.write_config("vantorel.cfg", "ispec_enable 1\n");
        server.load_module();
    }
    server.start_map("de_dust2");
    player = server.connect("player");
    server.join_team(player, Team::CT);
}

void TeamInfoScene::send() {
    server.game().send_team_info(server.player_object(player));
}

CvarScene::CvarScene() : server(Options()) {
    server.load_module();
    server.start_map("de_dust2");
    variable = server.cvar("afl_access");
}

// Alternates "d" and "ab", starting with "d", so each set really changes the value from the one
// before.
void CvarScene::set() {
    flip = !flip;
    server.engine().set_cvar(variable, flip ? "d" : "ab");
}

ThinkScene::ThinkScene() : server(Options()) {
    server.write_config("vantorel.cfg", "whdh_enable 1\n");
    server.load_module();
    server.start_map("de_dust2");
    player = server.connect("player");
    server.join_team(player, Team::CT);
}

// The entry must be present, as it is called straight from the table; the instruction driver
// checks that before measuring.
void ThinkScene::think() {
    server.module_dll_table(false)->pfnPlayerPreThink(server.edict(player));
}

}  // namespace bench
