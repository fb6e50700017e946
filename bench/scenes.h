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
    // pfnAddToFullPack as the engine calls it, through Metamod: the module's entry, where it has one.
    int offer(edict_t* entity, host::Player to, bool player);
    // The module's own pfnSetupVisibility entry, as Metamod calls it when a packet for him begins
    // (the ESP places the markers he sees and hides the others there).
    void begin_packet(host::Player to);

    host::Server server;
    host::Player admin, terrorist, counter;
    unsigned char visibility[1024];
};

enum class Tools { On, Off, NoModule };
// Whom a packet is built for, as the measurements tell packets apart: a dead admin of the ESP (with
// every tool off too, the same players), a living player, anyone else.
enum class Viewer { EspAdmin, Living, Other };

// The still scene, 32 players: 4 dead admins watching living players in first person with every
// ESP feature, 2 statistics viewers, an invisible spectator, 25 living players of both teams spread
// over the map, nobody moving; 100 frames a second.
struct FrameScene {
    explicit FrameScene(Tools tools);
    void frame() { server.run_frames(1); }
    Viewer viewer(host::Player player);

    host::Server server;
    host::Player admins[4];
};

// A server as players have it: 32 players on a map of walls, crates and glass (52 solids) with
// about 200 entities with a model; 23 living players moving, turning and ducking along paths, 5
// dead admins watching living players in first person with every ESP feature (two of them the same
// player), 2 living statistics viewers, an invisible spectator and a dead player watching freely;
// 1000 frames a second, sv_maxupdaterate 100, the clients at cl_updaterate 100 and cl_lw 1.
struct MovingScene {
    explicit MovingScene(Tools tools);
    // Everyone living one step further along his path, then a server frame.
    void frame();
    Viewer viewer(host::Player player);

    host::Server server;
    host::Player admins[5];
    host::Player walkers[23];
    long step = 0;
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

// The ESP's menu watches every player's think through the module's pfnPlayerPreThink entry while it is open for
// someone.
struct ThinkScene {
    ThinkScene();
    void think();

    host::Server server;
    host::Player player;
};

}  // namespace bench
