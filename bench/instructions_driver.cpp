// A small program for counting instructions under callgrind: it builds a scene on the substitute
// server with the loaded module, then performs N calls of one path. Two runs, with N and with 0
// calls, differ only in those calls, so the difference of their totals divided by N is the cost of
// one call (scripts/bench-instructions.sh does that). It also counts the heap allocations made
// during the calls, all of them and those whose caller is the module's own code.
//
//   vantorel_instructions full-pack-entity N   the module's pfnAddToFullPack, a map entity
//   vantorel_instructions full-pack-player N   the same for a living player who is no marker
//   vantorel_instructions frame-tools-on N     N server frames, 32 players, every tool on
//   vantorel_instructions frame-tools-off N    the same scene with every tool off
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "allocation_counter.h"
#include "host/server.h"

namespace {

using host::Player;
using host::Team;

host::ServerOptions Options() {
    host::ServerOptions options;
    options.objects_before_spawn = true;
    return options;
}

struct Counts {
    std::size_t all = 0;
    std::size_t module = 0;
};

template <typename Action>
Counts CountAllocations(const host::Server& server, Action&& action) {
    bench::WatchModuleOf(&server);
    const bench::AllocationCounts before = bench::AllocationsSoFar();
    action();
    const bench::AllocationCounts after = bench::AllocationsSoFar();
    bench::WatchModuleOf(nullptr);
    return {after.all - before.all, after.module - before.module};
}

// A map entity: live, no player, not a marker.
edict_t* MapEntity(host::Server& server) {
    for (int i = server.engine().max_clients() + 1; i < server.engine().edict_count(); ++i) {
        edict_t* e = server.engine().edict(i);
        if (!e->free && e->pvPrivateData != nullptr && e->v.impulse == 0) return e;
    }
    return nullptr;
}

int FullPack(bool player, long calls) {
    host::Server server(Options());
    server.write_config("vantorel.cfg", "whdh_enable 1\n");
    server.load_module();
    server.start_map("de_dust2");
    const Player admin = server.connect("admin", {.flags = "d"});
    const Player other = server.connect("other");
    server.join_team(admin, Team::CT);
    server.join_team(other, Team::T);
    server.kill(admin);  // a dead admin: the viewer the ESP cares about
    auto add = server.module_dll_table(false)->pfnAddToFullPack;
    edict_t* entity = player ? server.edict(other) : MapEntity(server);
    if (add == nullptr || entity == nullptr) {
        std::fprintf(stderr, "vantorel_instructions: the ESP is not ready or there is no entity\n");
        return 1;
    }
    edict_t* viewer = server.edict(admin);
    const int number = server.engine().index_of(entity);
    entity_state_t state{};
    unsigned char visibility[1024];
    std::memset(visibility, 0xff, sizeof visibility);
    int returned = 0;
    Counts counts;
    server.in_server([&] {
        counts = CountAllocations(server, [&] {
            for (long i = 0; i < calls; ++i)
                returned += add(&state, number, entity, viewer, 0, player ? 1 : 0, visibility);
        });
    });
    std::printf("calls %ld returned %d allocations %zu module_allocations %zu\n", calls, returned, counts.all,
                counts.module);
    return 0;
}

// 32 players: 4 dead admins watching living players with every ESP feature, 2 statistics viewers,
// the invisible spectator, 25 living players of both teams spread over the map.
int Frames(bool tools_on, long frames) {
    host::Server server(Options());
    server.write_config("vantorel.cfg", tools_on ? "whdh_enable 1\nsstats_enable 1\nispec_enable 1\n"
                                                   "uct_enable 1\nafl_enable 1\n"
                                                 : "");
    server.load_module();
    server.start_map("de_dust2");
    server.set_frame_rate(100);
    Player admins[4], viewers[2], living[25];
    for (int i = 0; i < 4; ++i)
        admins[i] = server.connect("admin" + std::to_string(i), {.flags = "d"});
    for (int i = 0; i < 2; ++i)
        viewers[i] = server.connect("viewer" + std::to_string(i), {.flags = "l"});
    const Player hidden = server.connect("hidden", {.flags = "d"});
    for (int i = 0; i < 25; ++i) {
        living[i] = server.connect("player" + std::to_string(i));
        server.join_team(living[i], i % 2 == 0 ? Team::T : Team::CT);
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
        server.spectate(admin, living[i], OBS_IN_EYE);
        // The reload key opens the menu: boxes on, then the mode twice, to both teams.
        server.press(admin, IN_RELOAD);
        server.client_command(admin, "menuselect 4");
        server.client_command(admin, "menuselect 1");
        server.client_command(admin, "menuselect 1");
    }
    server.run_frames(100);  // past every first update
    for (int i = 0; i < 4; ++i)
        server.clear_received(admins[i]);
    const Counts counts = CountAllocations(server, [&] { server.run_frames(static_cast<int>(frames)); });
    std::size_t beams = 0;
    for (int i = 0; i < 4; ++i)
        beams += server.beams(admins[i]).size();
    std::printf("frames %ld beams_to_admins %zu allocations %zu module_allocations %zu\n", frames, beams, counts.all,
                counts.module);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: vantorel_instructions full-pack-entity|full-pack-player|frame-tools-on|"
                     "frame-tools-off COUNT\n");
        return 2;
    }
    char* end = nullptr;
    const long count = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || count < 0) {
        std::fprintf(stderr, "vantorel_instructions: COUNT must be a number from 0 on, not '%s'\n", argv[2]);
        return 2;
    }
    const std::string what = argv[1];
    if (what == "full-pack-entity") return FullPack(false, count);
    if (what == "full-pack-player") return FullPack(true, count);
    if (what == "frame-tools-on") return Frames(true, count);
    if (what == "frame-tools-off") return Frames(false, count);
    std::fprintf(stderr, "vantorel_instructions: unknown measurement '%s'\n", argv[1]);
    return 2;
}
