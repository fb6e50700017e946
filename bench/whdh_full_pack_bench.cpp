// What the admin ESP adds to pfnAddToFullPack, which the engine calls for every client and every
// entity each frame: for an entity that is no marker the module passes the call on and looks at
// the entity's tag, nothing more, and allocates nothing.
#include <benchmark/benchmark.h>

#include <cstring>

#include "host/server.h"

namespace {

struct EspServer {
    EspServer() : server(options()) {
        server.write_config("vantorel.cfg", "whdh_enable 1\n");
        server.load_module();
        server.start_map("de_dust2");
        admin = server.connect("admin", {.flags = "d"});
        other = server.connect("other");
    }

    static host::ServerOptions options() {
        host::ServerOptions options;
        options.objects_before_spawn = true;
        return options;
    }

    // A map entity: live, no player, not a marker.
    edict_t* map_entity() {
        for (int i = server.engine().max_clients() + 1; i < server.engine().edict_count(); ++i) {
            edict_t* e = server.engine().edict(i);
            if (!e->free && e->pvPrivateData != nullptr) return e;
        }
        return nullptr;
    }

    host::Server server;
    host::Player admin, other;
};

void RunFullPack(benchmark::State& state, bool player) {
    EspServer s;
    auto add = s.server.module_dll_table(false)->pfnAddToFullPack;
    if (add == nullptr) {
        state.SkipWithError("the ESP is not ready: no pfnAddToFullPack entry");
        return;
    }
    edict_t* host = s.server.edict(s.admin);
    edict_t* entity = player ? s.server.edict(s.other) : s.map_entity();
    if (entity == nullptr) {
        state.SkipWithError("no map entity");
        return;
    }
    const int number = s.server.engine().index_of(entity);
    entity_state_t es;
    unsigned char visibility[1024];
    std::memset(visibility, 0xff, sizeof visibility);
    s.server.in_server([&] {
        for (auto _ : state) {
            benchmark::DoNotOptimize(add(&es, number, entity, host, 0, player ? 1 : 0, visibility));
        }
    });
}

void BM_AddToFullPackMapEntity(benchmark::State& state) {
    RunFullPack(state, false);
}
BENCHMARK(BM_AddToFullPackMapEntity);

void BM_AddToFullPackPlayer(benchmark::State& state) {
    RunFullPack(state, true);
}
BENCHMARK(BM_AddToFullPackPlayer);

}  // namespace
