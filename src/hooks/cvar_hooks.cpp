#include "hooks/cvar_hooks.h"

#include <vector>

#include "hooks/server_hooks.h"

namespace {

struct CvarWatch {
    HookHandle* handle;  // null once deleted during a walk; swept afterwards
    cvar_t* variable;
    CvarChangeCallback callback;
    void* user_data;
};

// Plain pointers: nothing of ours runs at library unload.
std::vector<CvarWatch>* g_watches = nullptr;
HookHandle* g_directset_handle = nullptr;
int g_walks = 0;  // walks of the watch list in progress

using DirectSetChain = rehldsCvar_DirectSetPoint::ChainType;

bool HasEnabledWatch(const cvar_t* variable) {
    for (const CvarWatch& watch : *g_watches) {
        if (watch.handle != nullptr && watch.handle->enabled() && (variable == nullptr || watch.variable == variable)) {
            return true;
        }
    }
    return false;
}

// Removes the records of deleted watches; frees everything once none is left.
void Sweep() {
    if (!g_watches || g_walks != 0) {
        return;
    }
    auto& watches = *g_watches;
    std::size_t kept = 0;
    for (const CvarWatch& watch : watches) {
        if (watch.handle != nullptr) {
            watches[kept++] = watch;
        }
    }
    watches.resize(kept);
    if (watches.empty()) {
        delete g_watches;
        g_watches = nullptr;
        HookHandle* handle = g_directset_handle;
        g_directset_handle = nullptr;
        delete handle;
    }
}

void OnDirectSet(void*, DirectSetChain* chain, cvar_t* variable, const char* value) {
    if (!g_watches || variable == nullptr || variable->string == nullptr || value == nullptr ||
        !HasEnabledWatch(variable)) {
        call_next(chain, variable, value);
        return;
    }
    // The engine may replace the current text while we run; keep our own copy of it.
    const Text old_value(variable->string);
    Text new_value(value);
    ++g_walks;
    for (std::size_t i = 0; g_watches && i < g_watches->size(); ++i) {
        const CvarWatch watch = (*g_watches)[i];
        if (watch.handle != nullptr && watch.variable == variable && watch.handle->enabled()) {
            watch.callback(watch.user_data, variable, old_value.c_str(), old_value.size(), new_value);
        }
    }
    --g_walks;
    Sweep();
    call_next(chain, variable, new_value.c_str());
}

void OnWatchState(void*, HookHandle* handle, HookEvent event) {
    switch (event) {
    case HookEvent::Enabled:
        if (g_directset_handle != nullptr) {
            g_directset_handle->enable();
        }
        break;
    case HookEvent::Disabled:
        if (g_directset_handle != nullptr && !HasEnabledWatch(nullptr)) {
            g_directset_handle->disable();
        }
        break;
    case HookEvent::Destroyed:
        for (CvarWatch& watch : *g_watches) {
            if (watch.handle == handle) {
                watch.handle = nullptr;
            }
        }
        Sweep();
        break;
    }
}

}  // namespace

HookHandle* hook_cvar_change(cvar_t* variable, CvarChangeCallback callback, void* user_data, bool enabled) {
    auto* handle = new HookHandle(128, false);
    if (g_directset_handle == nullptr) {
        g_directset_handle = hook_rehlds_Cvar_DirectSet(&OnDirectSet, nullptr, 64, true);
        g_directset_handle->claim();
    }
    if (!g_watches) {
        g_watches = new std::vector<CvarWatch>();
    }
    g_watches->push_back(CvarWatch{handle, variable, callback, user_data});
    handle->add_listener(&OnWatchState, nullptr);
    if (enabled) {
        handle->enable();
    } else {
        handle->disable();
    }
    return handle;
}
