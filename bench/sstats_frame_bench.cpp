// What a server frame costs the statistics HUD, measured on the loaded module. While nobody views
// the line the module is not called at all: its pfnStartFrame entry is empty, so Metamod skips it.
// With a viewer, a frame between two updates only counts the frame and allocates nothing; an
// update builds and sends the line.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>

#include "allocation_counter.h"
#include "host/server.h"

using bench::kCountsAllocations;

namespace {

struct StatsServer {
    explicit StatsServer(const char* config) {
        server.write_config("vantorel.cfg", config);
        server.load_module();
        server.start_map("de_dust2");
        admin = server.connect("admin", {.flags = "l"});
    }

    bool frame_entry() const {
        const DLL_FUNCTIONS* table = server.module_dll_table(false);
        return table != nullptr && table->pfnStartFrame != nullptr;
    }

    host::Server server;
    host::Player admin;
};

void BM_FrameWhileNobodyViews(benchmark::State& state) {
    StatsServer s("sstats_enable 1\n");
    for (auto _ : state) {
        s.server.run_frames(1);
    }
    state.counters["module_frame_entry"] = s.frame_entry() ? 1 : 0;
}
BENCHMARK(BM_FrameWhileNobodyViews);

// Calls the module's frame entry as Metamod would, with server time advancing by rate seconds a
// frame; allocations are counted inside the frames only.
void RunModuleFrames(benchmark::State& state, const char* config, float seconds_per_frame, float wrap_after) {
    StatsServer s(config);
    s.server.say(s.admin, "/sstats");
    s.server.run_frames(1);  // the first update
    auto frame = s.server.module_dll_table(false)->pfnStartFrame;
    globalvars_t& globals = s.server.engine().globals();
    const float start = globals.time;
    std::size_t allocations = 0;
    std::size_t module_allocations = 0;
    s.server.in_server([&] {
        for (auto _ : state) {
            globals.time += seconds_per_frame;
            if (globals.time - start > wrap_after) {
                globals.time = start;
            }
            const bench::AllocationCounts before = bench::AllocationsSoFar();
            frame();
            const bench::AllocationCounts after = bench::AllocationsSoFar();
            allocations += after.all - before.all;
            module_allocations += after.module - before.module;
        }
    });
    state.counters["module_frame_entry"] = s.frame_entry() ? 1 : 0;
    if (kCountsAllocations) {
        // "all" includes the substitute server's records of what each client received.
        state.counters["allocations_per_frame"] =
            benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
        state.counters["module_allocations_per_frame"] =
            benchmark::Counter(static_cast<double>(module_allocations), benchmark::Counter::kAvgIterations);
    }
}

// Updates every 10 s; the frames stay within 5 s of the last one.
void BM_FrameBetweenUpdates(benchmark::State& state) {
    RunModuleFrames(state, "sstats_enable 1\nsstats_update_rate 10\n", 0.001f, 5.0f);
}
BENCHMARK(BM_FrameBetweenUpdates);

// Every frame is an update: the line is built from its figures and sent.
void BM_FrameWithUpdate(benchmark::State& state) {
    RunModuleFrames(state, "sstats_enable 1\nsstats_update_rate 0.1\nsstats_display abcd\n", 0.1f, 1e9f);
}
BENCHMARK(BM_FrameWithUpdate);

}  // namespace
