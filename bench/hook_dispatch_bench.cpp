// Cost of one dispatch through a chain: the per-frame and per-entity hooks pay it on every call.
#include <benchmark/benchmark.h>

#include <vector>

#include "hooks/hook_chain.h"

namespace {

using BenchChain = Chain<int, int>;

int PassOn(void*, BenchChain* chain, int value) {
    return call_next(chain, value + 1);
}

void OnEmpty() {}

void BM_Dispatch(benchmark::State& state) {
    BenchChain chain(&OnEmpty);
    std::vector<HookHandle*> handles;
    for (int i = 0; i < state.range(0); ++i) {
        auto* handle = new HookHandle(128 - i, true);
        handle->claim();
        chain.add(handle, reinterpret_cast<void*>(&PassOn), nullptr);
        handles.push_back(handle);
    }
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value = chain.dispatch(value));
    }
    for (HookHandle* handle : handles) {
        delete handle;
    }
}
BENCHMARK(BM_Dispatch)->Arg(1)->Arg(4)->Arg(16);

// Enabling and disabling moves entries; it happens on tool switches, never per frame.
void BM_EnableDisable(benchmark::State& state) {
    BenchChain chain(&OnEmpty);
    std::vector<HookHandle*> handles;
    for (int i = 0; i < 8; ++i) {
        auto* handle = new HookHandle(i * 32, true);
        handle->claim();
        chain.add(handle, reinterpret_cast<void*>(&PassOn), nullptr);
        handles.push_back(handle);
    }
    for (auto _ : state) {
        handles[3]->disable();
        handles[3]->enable();
    }
    for (HookHandle* handle : handles) {
        delete handle;
    }
}
BENCHMARK(BM_EnableDisable);

}  // namespace
