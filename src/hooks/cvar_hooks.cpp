#include "hooks/cvar_hooks.h"

#include <vector>

#include "hooks/hook_counts.h"
#include "hooks/server_hooks.h"
#include "support/static_owner.h"

namespace {

struct CvarWatch {
    HookHandle* handle;  // null once deleted during a walk; swept afterwards
    cvar_t* variable;
    CvarChangeCallback callback;
    void* user_data;
};

// Both exist while any watch does.
StaticOwner<std::vector<CvarWatch>> CvarWatches;
StaticOwner<HookHandle> DirectSetHandle;
int WatchWalks = 0;         // walks of the watch list in progress
bool SweepPending = false;  // a watch was deleted during a walk

using DirectSetChain = ReHldsCvar_DirectSetPoint::ChainType;

bool HasEnabledWatch(const cvar_t* variable) {
    for (const CvarWatch& watch : *CvarWatches) {
        if (watch.handle != nullptr && watch.handle->enabled() && (variable == nullptr || watch.variable == variable)) {
            return true;
        }
    }
    return false;
}

// Removes the records of deleted watches; frees everything once none is left.
void Sweep() {
    if (!CvarWatches || WatchWalks != 0) {
        SweepPending = CvarWatches && WatchWalks != 0;
        return;
    }
    SweepPending = false;
    auto& watches = *CvarWatches;
    std::size_t kept = 0;
    for (const CvarWatch& watch : watches) {
        if (watch.handle != nullptr) {
            watches[kept++] = watch;
        }
    }
    watches.resize(kept);
    if (watches.empty()) {
        CvarWatches.reset();
        DirectSetHandle.reset();
    }
}

// The first enabled watch of the variable; the size of the list when there is none.
std::size_t FirstEnabledWatch(const cvar_t* variable) {
    const std::vector<CvarWatch>& watches = *CvarWatches;
    std::size_t i = 0;
    while (i < watches.size() &&
           !(watches[i].variable == variable && watches[i].handle != nullptr && watches[i].handle->enabled())) {
        ++i;
    }
    return i;
}

void OnDirectSet(void*, DirectSetChain* chain, cvar_t* variable, const char* value) {
    std::size_t first = 0;
    if (!CvarWatches || variable == nullptr || variable->string == nullptr || value == nullptr ||
        (first = FirstEnabledWatch(variable)) == CvarWatches->size()) {
        call_next(chain, variable, value);
        return;
    }
    // The engine may replace the current text while we run; keep our own copy of it.
    const Text old_value(variable->string);
    Text new_value(value);
    ++WatchWalks;
    // No watch before the first one found concerns this variable.
    for (std::size_t i = first; CvarWatches && i < CvarWatches->size(); ++i) {
        const CvarWatch watch = (*CvarWatches)[i];
        if (watch.handle != nullptr && watch.variable == variable && watch.handle->enabled()) {
            watch.callback(watch.user_data, variable, old_value.c_str(), old_value.size(), new_value);
        }
    }
    --WatchWalks;
    if (SweepPending) {
        Sweep();
    }
    call_next(chain, variable, new_value.c_str());
}

void OnWatchState(void*, HookHandle* handle, HookEvent event) {
    switch (event) {
    case HookEvent::Enabled:
        if (DirectSetHandle) {
            DirectSetHandle->enable();
        }
        break;
    case HookEvent::Disabled:
        if (DirectSetHandle && !HasEnabledWatch(nullptr)) {
            DirectSetHandle->disable();
        }
        break;
    case HookEvent::Destroyed:
        for (CvarWatch& watch : *CvarWatches) {
            if (watch.handle == handle) {
                watch.handle = nullptr;
            }
        }
        Sweep();
        break;
    }
}

}  // namespace

HookHandle* hook_cvar_change(cvar_t* variable, CvarChangeCallback callback, void* user_data, HookState state) {
    auto* handle = new HookHandle(HC_PRIORITY_DEFAULT, false);
    if (!DirectSetHandle) {
        // Owned here, not by the unowned list: it goes with the last watch.
        HookHandle* directset =
            hook_rehlds_Cvar_DirectSet(&OnDirectSet, nullptr, HC_PRIORITY_MEDIUM, HookState::Enabled);
        directset->claim();
        DirectSetHandle.adopt(directset);
    }
    CvarWatches.emplace().push_back(CvarWatch{handle, variable, callback, user_data});
    handle->add_listener(&OnWatchState, nullptr);
    CountHook(handle, HookKind::CvarChange);
    if (state == HookState::Enabled) {
        handle->enable();
    } else {
        handle->disable();
    }
    return handle;
}
