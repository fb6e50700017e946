/*
 * Builds the ready-made server situations that the benchmarks and the instruction driver measure.
 * Each constructor does the costly setup once, in a fixed order: config and module where the scene
 * wants them, the map, the players, then deaths, spectating and menus. What is left for the
 * measured method is a single call or frame, so the setup stays out of the counts. The two frame
 * scenes play a full server of 32, one standing still and one walking computed paths; the others
 * each isolate one entry into the module.
 */
#include "scenes.h"

#include <cmath>
#include <cstring>
#include <string>

namespace bench {

using host::Player;
using host::Team;

host::ServerOptions Options() {
    host::ServerOptions options;
    options.objects_before_spawn = true;
    return options;
}

EspScene::EspScene() : server(Options()) {
    // Written before the module loads and the map starts, so that the setting is in place for
    // both.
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
    server.kill(admin);
    server.spectate(admin, counter, OBS_IN_EYE);
    server.run_frames(1);
    // Every bit is set: offer() passes this as the visible set, so a test against it finds any
    // place visible and drops no entity.
    std::memset(visibility, 0xff, sizeof visibility);
    // offer() begins no packet itself, so a caller that offers a marker straight after
    // construction relies on this one having been begun for the dead admin.
    begin_packet(admin);
}

// Calls the module's own table entry, not the whole Metamod path, so only the module's work is
// measured. The entry must be set, as it is not checked here. The two sets it may hand back are
// ignored. The benchmarks call this from inside in_server already, so the two nest.
void EspScene::begin_packet(Player to) {
    server.in_server([&] {
        unsigned char* visible = nullptr;
        unsigned char* audible = nullptr;
        server.module_dll_table(false)->pfnSetupVisibility(nullptr, server.edict(to), &visible, &audible);
    });
}

// Starts past the world (0) and the client slots: with 32 slots the first index looked at is 33.
// Markers are left out because they would measure the other case. Null when nothing fits, which
// callers must check.
edict_t* EspScene::map_entity() {
    host::Engine& engine = server.engine();
    for (int i = engine.max_clients() + 1; i < engine.edict_count(); ++i) {
        edict_t* e = engine.edict(i);
        if (!e->free && e->pvPrivateData != nullptr && e->v.impulse != kMarkerTag) return e;
    }
    return nullptr;
}

// The owner is the player the marker stands for, not the admin who sees it. Markers flagged
// FL_KILLME still occupy an edict until they are freed, so they are passed over. Null when that
// player has no marker.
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

// Goes through Metamod's table, so the hooks around the game's function are part of the cost. The
// state is static and cleared on each call, so nothing carries over from the entity offered
// before; only the function's result is returned.
int EspScene::offer(edict_t* entity, Player to, bool player) {
    static entity_state_t state;
    state = {};
    return server.metamod().engine_dll()->pfnAddToFullPack(&state, server.engine().index_of(entity), entity,
                                                           server.edict(to), 0, player ? 1 : 0, visibility);
}

namespace {

// The ESP's menu, opened with the reload key: boxes on, then the mode twice, to both teams.
void EveryEspFeature(host::Server& server, Player admin) {
    server.press(admin, IN_RELOAD);
    // These choices answer the menu opened by the key press, so the press has to come first.
    server.client_command(admin, "menuselect 4");
    server.client_command(admin, "menuselect 1");
    server.client_command(admin, "menuselect 1");
}

// The walkers' paths: circles of 120 to 240 units around the centres of a 5 by 5 grid of rooms,
// 400 units apart, at running speed.
constexpr float kRoom = 400;
constexpr float kSpeed = 250;  // units a second
// Used both for the server's frame rate and to turn steps into seconds in PathPoint; the walkers
// keep their speed only while the two agree.
constexpr float kFrameRate = 1000;

// Depends on nothing but the walker and the step, so two runs walk the same paths. Walker 7, for
// example, circles (800, 400) at radius 155, clockwise as his number is odd. The yaw is in
// degrees: a quarter turn from the radius gives the direction of travel.
Vector PathPoint(int walker, long step, float* yaw) {
    const float radius = 120.0f + 5.0f * static_cast<float>(walker);
    const float centre_x = kRoom * static_cast<float>(walker % 5);
    const float centre_y = kRoom * static_cast<float>((walker / 5) % 5);
    const float turn = walker % 2 == 0 ? 1.0f : -1.0f;
    // Distance over radius gives the angle, so all walk equally fast: walker 7 turns 250 / 155,
    // about 1.6 radians, in 1000 steps. Starting at his own number in radians spreads the walkers
    // around their circles.
    const float angle = static_cast<float>(walker) + turn * kSpeed / radius * static_cast<float>(step) / kFrameRate;
    // Facing along the path, looking around it by up to 40 degrees.
    *yaw = angle * 57.29578f + turn * 90.0f + 40.0f * std::sin(static_cast<float>(step) / 150.0f + walker);
    return {centre_x + radius * std::cos(angle), centre_y + radius * std::sin(angle), 0};
}

}  // namespace

// Fills 32 places: 4 admins, 2 viewers, 1 hidden spectator and 25 living players. The players do
// the same in all three variants; "off" still loads the module, with an empty config, so its idle
// cost can be told from its absence.
FrameScene::FrameScene(Tools tools) : server(Options()) {
    if (tools != Tools::NoModule) {
        server.write_config("vantorel.cfg", tools == Tools::On ? "whdh_enable 1\nsstats_enable 1\nispec_enable 1\n"
                                                                 "uct_enable 1\nafl_enable 1\n"
                                                               : "");
        server.load_module();
    }
    server.start_map("de_dust2");
    // Equal to the update rate set for the clients below; a faster server would have frames
    // without a packet for everyone.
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
        // A grid 200 units apart, five to a row: player 7 stands at (400, 200).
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
        // Living player i was put in the same team as admin i, so each admin watches a team mate.
        server.spectate(admin, living[i], OBS_IN_EYE);
        EveryEspFeature(server, admin);
    }
    // A packet for everyone in every frame.
    for (const Player player : server.players())
        server.set_info(player, "cl_updaterate", "100");
    server.run_frames(100);  // past every first update
    for (int i = 0; i < 4; ++i)
        server.clear_received(admins[i]);
}

// Admins are matched first, whether alive or not; the hidden spectator falls through to Other.
Viewer FrameScene::viewer(Player player) {
    for (const Player admin : admins)
        if (admin == player) return Viewer::EspAdmin;
    return server.alive(player) ? Viewer::Living : Viewer::Other;
}

// Also 32 players: 5 admins, 2 viewers, the hidden one, a plain watcher and 23 walkers. At 1000
// frames and 100 updates a second, a client is due a packet in about one frame of ten.
MovingScene::MovingScene(Tools tools) : server(Options()) {
    if (tools != Tools::NoModule) {
        server.write_config("vantorel.cfg", tools == Tools::On ? "whdh_enable 1\nsstats_enable 1\nispec_enable 1\n"
                                                                 "uct_enable 1\nafl_enable 1\n"
                                                               : "");
        server.load_module();
    }
    // Room walls with doorways, crates in the rooms, glass panes in some doorways.
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 4; ++column) {
            const float x = kRoom * static_cast<float>(column) + kRoom / 2;
            const float y = kRoom * static_cast<float>(row);
            // For column 0, row 1 the wall runs from y 200 to 340 at x 200, and a pane would fill
            // 340 to 460. The test below gives 7 of the 20 places a pane.
            server.add_box(host::Solid::Wall, {x - 8, y - 200, 0}, {x + 8, y - 60, 128});
            if ((row + column) % 3 == 0) server.add_box(host::Solid::Glass, {x - 2, y - 60, 0}, {x + 2, y + 60, 128});
        }
    }
    for (int room = 0; room < 25; ++room) {
        const float x = kRoom * static_cast<float>(room % 5);
        const float y = kRoom * static_cast<float>(room / 5);
        server.add_box(host::Solid::Crate, {x - 24, y - 24, 0}, {x + 24, y + 24, 48});
    }
    server.start_map("de_dust2");
    server.set_frame_rate(kFrameRate);
    // The server's limit would otherwise cap the 100 updates a second the clients ask for.
    if (server.cvar("sv_maxupdaterate") != nullptr) server.console("sv_maxupdaterate 100");
    // Things with a model on the map, about 170 of them: with the players and the glass, about
    // 200 a client's view is offered.
    const int model = server.engine().precached_index(host::Engine::Precache::Model, "maps/de_dust2.bsp");
    for (int i = 0; i < 170; ++i) {
        edict_t* e = server.create_entity("env_sprite");
        // With no entity to be had, the scene goes on with fewer things.
        if (e == nullptr) break;
        e->v.model = server.engine().alloc_string("sprites/glow01.spr");
        // The driver's count of offered entities goes by a nonzero index, not by the model's name.
        e->v.modelindex = model;
        e->v.origin = {kRoom * static_cast<float>(i % 13) / 2.6f, kRoom * static_cast<float>(i / 13) / 2.6f, 64};
    }
    for (int i = 0; i < 5; ++i)
        admins[i] = server.connect("admin" + std::to_string(i), {.flags = "d"});
    Player viewers[2];
    for (int i = 0; i < 2; ++i)
        viewers[i] = server.connect("viewer" + std::to_string(i), {.flags = "l"});
    const Player hidden = server.connect("hidden", {.flags = "d"});
    const Player watcher = server.connect("watcher");
    for (int i = 0; i < 23; ++i) {
        walkers[i] = server.connect("player" + std::to_string(i));
        server.join_team(walkers[i], i % 2 == 0 ? Team::T : Team::CT);
    }
    for (const Player player : server.players()) {
        server.set_info(player, "cl_updaterate", "100");
        server.set_info(player, "cl_lw", "1");
    }
    for (int i = 0; i < 2; ++i) {
        server.join_team(viewers[i], i % 2 == 0 ? Team::T : Team::CT);
        server.move(viewers[i], {kRoom * static_cast<float>(i) + 60, 60, 0});
        server.say(viewers[i], "/sstats");
    }
    server.join_team(hidden, Team::CT);
    server.kill(hidden);
    server.join_team(hidden, Team::Spectator);
    server.join_team(watcher, Team::T);
    server.kill(watcher);
    server.spectate(watcher, walkers[5], OBS_ROAMING);
    for (int i = 0; i < 5; ++i) {
        const Player admin = admins[i];
        server.join_team(admin, i % 2 == 0 ? Team::T : Team::CT);
        server.kill(admin);
        // The first two watch the same player.
        server.spectate(admin, walkers[i == 0 ? 1 : i], OBS_IN_EYE);
        EveryEspFeature(server, admin);
    }
    // Goes through frame() and not run_frames, so that step advances too and measuring starts with
    // everyone on his path.
    for (int i = 0; i < 200; ++i)
        frame();  // past every first update, the paths under way
    for (const Player admin : admins)
        server.clear_received(admin);
}

// All input is set before the one server frame runs, so that frame sees it. Ducking is shifted by
// 250 steps a walker: walker 3 is down from step 1250 to 1749, and walkers 0 and 8 duck together.
void MovingScene::frame() {
    ++step;
    for (int i = 0; i < 23; ++i) {
        const Player walker = walkers[i];
        float yaw = 0;
        const Vector point = PathPoint(i, step, &yaw);
        // Each ducks for half a second in every two, at his own time.
        server.duck(walker, (step + 250 * i) % 2000 < 500);
        // The path gives only x and y; the height stays the player's own, so ducking is not undone
        // by the move.
        server.move(walker, {point.x, point.y, server.edict(walker)->v.origin.z});
        server.look(walker, {10.0f * std::sin(static_cast<float>(step) / 90.0f), yaw, 0});
    }
    server.run_frames(1);
}

Viewer MovingScene::viewer(Player player) {
    for (const Player admin : admins)
        if (admin == player) return Viewer::EspAdmin;
    return server.alive(player) ? Viewer::Living : Viewer::Other;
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

// Calls through the hook chain for the dead admin; the driver takes CAMERA_MODE_SPEC_ANYONE as
// proof that the handler did its work.
int CameraScene::ask() {
    return server.regamedll().get_force_camera().call(server.player_object(admin));
}

// Without the module the same message is sent, which gives the base to subtract.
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

void CvarScene::set() {
    // Alternates two different values so that each call is a real change.
    flip = !flip;
    server.engine().set_cvar(variable, flip ? "d" : "ab");
}

ThinkScene::ThinkScene() : server(Options()) {
    server.write_config("vantorel.cfg", "whdh_enable 1\n");
    server.load_module();
    server.start_map("de_dust2");
    player = server.connect("player");
    server.join_team(player, Team::CT);
    // The key menus' think is hooked only while someone has a menu open: a dead admin's ESP menu.
    const host::Player admin = server.connect("admin", {.flags = "d"});
    server.join_team(admin, Team::T);
    server.kill(admin);
    server.press(admin, IN_RELOAD);
}

// Thinks for the living player, who has no menu open. The entry must be set, and callers provide
// the in_server around it.
void ThinkScene::think() {
    server.module_dll_table(false)->pfnPlayerPreThink(server.edict(player));
}

}  // namespace bench
