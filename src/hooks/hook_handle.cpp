/*
 * Passes a handler's on/off changes to its listeners and tracks which handles still lack an owner.
 * A new handle enters the unowned list and leaves it through claim(), which HookSet::add() calls,
 * or else on destruction. State changes are stored before listeners are notified, so a callback
 * reads the new value.
 */
#include "hooks/hook_handle.h"

#include <algorithm>

#include "support/static_owner.h"

namespace {

// Created with the first unowned handle, freed whenever it empties.
StaticOwner<std::vector<HookHandle*>> UnownedHandles;

// Changes nothing for a handle that is not listed, such as a claimed one being destroyed.
void RemoveUnowned(HookHandle* handle) {
    if (!UnownedHandles) {
        return;
    }
    auto& list = *UnownedHandles;
    list.erase(std::remove(list.begin(), list.end(), handle), list.end());
    if (list.empty()) {
        UnownedHandles.reset();
    }
}

}  // namespace

// Starting enabled notifies nobody, since no listener can be attached yet.
HookHandle::HookHandle(int32_t priority, bool enabled) : priority_(priority), enabled_(enabled) {
    UnownedHandles.get_or_create().push_back(this);
}

// Derived parts are already gone here, so listeners may use only the HookHandle itself.
HookHandle::~HookHandle() {
    if (enabled_) {
        enabled_ = false;
        notify(HookEvent::Disabled);
    }
    notify(HookEvent::Destroyed);
    RemoveUnowned(this);
}

void HookHandle::enable() {
    if (enabled_) {
        return;
    }
    enabled_ = true;
    notify(HookEvent::Enabled);
}

void HookHandle::disable() {
    if (!enabled_) {
        return;
    }
    enabled_ = false;
    notify(HookEvent::Disabled);
}

void HookHandle::add_listener(StateCallback callback, void* user_data) {
    listeners_.push_back(StateListener{callback, user_data});
}

void HookHandle::claim() {
    if (!unowned_) {
        return;
    }
    unowned_ = false;
    RemoveUnowned(this);
}

void HookHandle::notify(HookEvent event) {
    // By index: a listener must not see a stale element if the array grows meanwhile.
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        const StateListener listener = listeners_[i];
        listener.callback(listener.user_data, this, event);
    }
}

HookSet::~HookSet() {
    for (auto& slot : handles_) {
        HookHandle* handle = slot;
        if (handle == nullptr) {
            continue;
        }
        // Cleared first, so the set holds no pointer to a handle being destroyed.
        slot = nullptr;
        delete handle;
    }
}

void HookSet::add(HookHandle* handle) {
    handle->claim();
    handles_.push_back(handle);
}

void HookSet::enable() {
    for (HookHandle* handle : handles_) {
        handle->enable();
    }
}

void HookSet::disable() {
    for (HookHandle* handle : handles_) {
        handle->disable();
    }
}

std::size_t UnownedHandleCount() {
    return UnownedHandles ? UnownedHandles->size() : 0;
}

void DeleteUnownedHandles() {
    // Each delete shortens the list through the destructor, and removing the last handle frees it,
    // hence both tests on every pass.
    while (UnownedHandles && !UnownedHandles->empty()) {
        delete UnownedHandles->front();
    }
}
