// Wall time of the rows of scripts/bench.sh's table, on the same scenes (bench/scenes.h) and in
// the same run as a bare indirect call: each hook point kind with its handler, pfnAddToFullPack
// for entities that are no marker and for markers, and the 32-player frame with every tool on,
// every tool off and without the module. For orientation: the budgets are counted in
// instructions (scripts/bench.sh), not in time.
#include <benchmark/benchmark.h>

#include "scenes.h"

namespace {

using bench::Tools;

[[gnu::noinline]] int Empty(void*) {
    return 0;
}
int (*volatile BareFunction)(void*) = &Empty;

void BM_BareIndirectCall(benchmark::State& state) {
    int sum = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sum += BareFunction(&sum));
    }
}
BENCHMARK(BM_BareIndirectCall);

// Runs the measured calls as the server's own calls run.
template <typename Action>
void Repeat(benchmark::State& state, host::Server& server, Action&& action) {
    server.in_server([&] {
        for (auto _ : state) {
            action();
        }
    });
}

void BM_MetamodEntry_EspMenuThink(benchmark::State& state) {
    bench::ThinkScene s;
    Repeat(state, s.server, [&] { s.think(); });
}
BENCHMARK(BM_MetamodEntry_EspMenuThink);

void BM_ReGameDllChain_FreeLookCamera(benchmark::State& state) {
    bench::CameraScene s;
    Repeat(state, s.server, [&] { benchmark::DoNotOptimize(s.ask()); });
}
BENCHMARK(BM_ReGameDllChain_FreeLookCamera);

void BM_UserMessage_TeamInfo(benchmark::State& state) {
    bench::TeamInfoScene s(state.range(0) != 0);
    Repeat(state, s.server, [&] { s.send(); });
}
BENCHMARK(BM_UserMessage_TeamInfo)->ArgName("module")->Arg(1)->Arg(0);

void BM_CvarWatch_AflAccess(benchmark::State& state) {
    bench::CvarScene s;
    Repeat(state, s.server, [&] { s.set(); });
}
BENCHMARK(BM_CvarWatch_AflAccess);

enum class Offered { MapEntity, LivingPlayer, Marker };

void BM_AddToFullPack(benchmark::State& state) {
    bench::EspScene s;
    const auto what = static_cast<Offered>(state.range(0));
    edict_t* entity = what == Offered::MapEntity      ? s.map_entity()
                      : what == Offered::LivingPlayer ? s.server.edict(s.terrorist)
                                                      : s.marker_of(s.terrorist);
    if (entity == nullptr) {
        state.SkipWithError("the ESP is not ready or there is no entity");
        return;
    }
    const bool player = what == Offered::LivingPlayer;
    Repeat(state, s.server, [&] { benchmark::DoNotOptimize(s.offer(entity, s.admin, player)); });
}
// 0 a map entity, 1 a living player, 2 a marker placed for a dead admin.
BENCHMARK(BM_AddToFullPack)->ArgName("offered")->DenseRange(0, 2);

// A living player's packet begins: the ESP has nothing to switch.
void BM_PacketStartLiving(benchmark::State& state) {
    bench::EspScene s;
    Repeat(state, s.server, [&] { s.begin_packet(s.counter); });
}
BENCHMARK(BM_PacketStartLiving);

// A dead admin's packet begins: the ESP places his markers (one on a wall, four traces).
void BM_PacketStartEspAdmin(benchmark::State& state) {
    bench::EspScene s;
    Repeat(state, s.server, [&] { s.begin_packet(s.admin); });
}
BENCHMARK(BM_PacketStartEspAdmin);

void BM_Frame32Players(benchmark::State& state) {
    bench::FrameScene s(static_cast<Tools>(state.range(0)));
    for (auto _ : state) {
        s.frame();
    }
}
// 0 every tool on, 1 every tool off, 2 without the module.
BENCHMARK(BM_Frame32Players)->ArgName("tools")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
