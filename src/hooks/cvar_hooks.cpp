#include "hooks/cvar_hooks.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "hooks/hook_counts.h"
#include "hooks/server_hooks.h"
#include "support/static_owner.h"

namespace {

constexpr uint32_t kNoWatch = UINT32_MAX;

struct CvarWatch {
    HookHandle* handle;  // null once deleted during a walk; swept afterwards
    cvar_t* variable;
    CvarChangeCallback callback;
    void* user_data;
    uint32_t next;  // the next watch of the same variable in the list
};

// From a variable to its first and last watch: a change finds its watches without scanning the
// others. Open addressing, at most half full.
struct IndexSlot {
    const cvar_t* variable;
    uint32_t first;
    uint32_t last;
};

// All three exist while any watch does.
StaticOwner<std::vector<CvarWatch>> CvarWatches;
StaticOwner<std::vector<IndexSlot>> CvarIndex;
StaticOwner<HookHandle> DirectSetHandle;
int WatchWalks = 0;         // walks of the watch list in progress
bool SweepPending = false;  // a watch was deleted during a walk

using DirectSetChain = ReHldsCvar_DirectSetPoint::ChainType;

IndexSlot& SlotOf(std::vector<IndexSlot>& index, const cvar_t* variable) {
    const std::size_t mask = index.size() - 1;
    std::size_t i = (reinterpret_cast<uintptr_t>(variable) >> 2) * 2654435761u & mask;
    while (index[i].variable != nullptr && index[i].variable != variable) {
        i = (i + 1) & mask;
    }
    return index[i];
}

// Rebuilt whenever the list changes; adding at the end keeps the positions a running walk holds.
void Reindex() {
    std::vector<CvarWatch>& watches = *CvarWatches;
    std::size_t size = 8;
    while (size < 2 * watches.size()) {
        size *= 2;
    }
    std::vector<IndexSlot>& index = CvarIndex.get_or_create();
    index.assign(size, IndexSlot{nullptr, kNoWatch, kNoWatch});
    for (std::size_t i = 0; i < watches.size(); ++i) {
        watches[i].next = kNoWatch;
        if (watches[i].variable == nullptr) {
            continue;  // never changed through the engine's setter
        }
        IndexSlot& slot = SlotOf(index, watches[i].variable);
        if (slot.variable == nullptr) {
            slot = {watches[i].variable, static_cast<uint32_t>(i), static_cast<uint32_t>(i)};
        } else {
            watches[slot.last].next = static_cast<uint32_t>(i);
            slot.last = static_cast<uint32_t>(i);
        }
    }
}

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
        CvarIndex.reset();
        DirectSetHandle.reset();
        return;
    }
    Reindex();
}

bool Enabled(const CvarWatch& watch) {
    return watch.handle != nullptr && watch.handle->enabled();
}

// The first enabled watch of the variable; kNoWatch when there is none.
uint32_t FirstEnabledWatch(const cvar_t* variable) {
    const std::vector<CvarWatch>& watches = *CvarWatches;
    uint32_t i = SlotOf(*CvarIndex, variable).first;
    while (i != kNoWatch && !Enabled(watches[i])) {
        i = watches[i].next;
    }
    return i;
}

void OnDirectSet(void*, DirectSetChain* chain, cvar_t* variable, const char* value) {
    uint32_t first = kNoWatch;
    if (!CvarWatches || variable == nullptr || variable->string == nullptr || value == nullptr ||
        (first = FirstEnabledWatch(variable)) == kNoWatch) {
        call_next(chain, variable, value);
        return;
    }
    // The engine may replace the current text while we run; keep our own copy of it. Both texts
    // have room inside for short values (most are), so that a change needs no heap.
    const std::size_t old_length = std::strlen(variable->string);
    const ShortText<128> old_copy(variable->string, old_length);
    const char* const old_value = old_copy.c_str();
    ShortText<128> new_value(value, std::strlen(value));
    ++WatchWalks;
    // The variable's watches in the order they were made, those made meanwhile included (the
    // link is read after each callback).
    for (uint32_t i = first; CvarWatches && i != kNoWatch; i = (*CvarWatches)[i].next) {
        const CvarWatch watch = (*CvarWatches)[i];
        if (Enabled(watch)) {
            watch.callback(watch.user_data, variable, old_value, old_length, new_value);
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
    CvarWatches.get_or_create().push_back(CvarWatch{handle, variable, callback, user_data, kNoWatch});
    Reindex();
    handle->add_listener(&OnWatchState, nullptr);
    CountHook(handle, HookKind::CvarChange);
    if (state == HookState::Enabled) {
        handle->enable();
    } else {
        handle->disable();
    }
    return handle;
}
