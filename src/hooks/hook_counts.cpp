/*
 * Keeps a running tally per hook kind, moved by the handles' own events: CountHook records the
 * starting state and subscribes, and OnState follows the changes from there.
 */
#include "hooks/hook_counts.h"

#include <cstdint>

namespace {

HookCount Counts[kHookKinds] = {};

void OnState(void* user_data, HookHandle*, HookEvent event) {
    HookCount& count = Counts[reinterpret_cast<std::intptr_t>(user_data)];
    switch (event) {
    case HookEvent::Enabled:
        ++count.enabled;
        break;
    case HookEvent::Disabled:
        --count.enabled;
        break;
    // enabled needs no change here: a handle deleted while enabled sends Disabled first.
    case HookEvent::Destroyed:
        --count.held;
        break;
    }
}

}  // namespace

void CountHook(HookHandle* handle, HookKind kind) {
    const auto index = static_cast<std::intptr_t>(kind);
    ++Counts[index].held;
    if (handle->enabled()) {
        ++Counts[index].enabled;
    }
    handle->add_listener(&OnState, reinterpret_cast<void*>(index));
}

HookCount CountOf(HookKind kind) {
    return Counts[static_cast<int>(kind)];
}
