// The scenes every measurement of the benchmarks stands on, shared by the instruction driver
// (counted under callgrind) and the Google Benchmark program (timed): the substitute server with
// the loaded module, set up so that one call or one frame of the measured path can be repeated.
#pragma once

#include <memory>

#include "host/server.h"

namespace bench {

// The ESP's impulse tag of its wall markers ("WHDH").
inline constexpr int kMarkerTag = 0x57484448;

host::ServerOptions Options();

// whdh on; a dead admin (flag d, markers on, both teams) watching a living terrorist, a counter-
// terrorist behind a wall from him, so that the terrorist's marker is placed for the admin.
struct EspScene {
    EspScene();

    edict_t* map_entity();  // live, no player, no marker
    edict_t* marker_of(host::Player owner);
    // The module's own pfnAddToFullPack entry, as Metamod calls it.
    int offer(edict_t* entity, host::Player to, bool player);

    host::Server server;
    host::Player admin, terrorist, counter;
    unsigned char visibility[1024];
};

// 32 players: 4 dead admins watching living players in first person with every ESP feature, 2
// statistics viewers, an invisible spectator, 25 living players of both teams spread over the map.
enum class Tools { On, Off, NoModule };
struct FrameScene {
    explicit FrameScene(Tools tools);
    void frame() { server.run_frames(1); }

    host::Server server;
    host::Player admins[4];
};

// Free look on, the camera forced: a dead admin's GetForceCamera question through ReGameDLL's chain.
struct CameraScene {
    CameraScene();
    int ask();

    host::Server server;
    host::Player admin, mate;
};

// The invisible spectator on (or no module at all): the game's TeamInfo for a player who stays in
// his team, which the tool reads and lets pass.
struct TeamInfoScene {
    explicit TeamInfoScene(bool with_module);
    void send();

    host::Server server;
    host::Player player;
};

// A variable watched by a change handler (afl_access, free look's), set by the engine.
struct CvarScene {
    CvarScene();
    void set();

    host::Server server;
    cvar_t* variable = nullptr;
    bool flip = false;
};

// The ESP's menu watches every player's think through the module's pfnPlayerPreThink entry.
struct ThinkScene {
    ThinkScene();
    void think();

    host::Server server;
    host::Player player;
};

}  // namespace bench
