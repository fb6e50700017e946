#include "hooks/hook_chain.h"

#include "support/static_owner.h"

namespace {

StaticOwner<ModuleChain> StartupChain;
StaticOwner<ModuleChain> DetachChain;

void DeleteStartupChain() {
    StartupChain.reset();
}

void DeleteDetachChain() {
    DetachChain.reset();
}

HookHandle* HookModuleChain(StaticOwner<ModuleChain>& chain, HookChain::OnEmpty on_empty, ModuleHandler handler,
                            void* user_data, int32_t priority, HookState state) {
    auto* handle = new HookHandle(priority, state == HookState::Enabled);
    chain.get_or_create(on_empty).add(handle, reinterpret_cast<void*>(handler), user_data);
    return handle;
}

}  // namespace

void HookChain::add(HookHandle* handle, void* function, void* user_data) {
    // A registration made while an emptied chain is still dispatching cancels the pending
    // deletion, which would take the new entry with it.
    destroy_pending = false;
    handle->add_listener(&HookChain::on_state, this);
    const HandlerEntry entry{handle, function, user_data};
    if (handle->enabled()) {
        insert_active(entry);
    } else {
        disabled.push_back(entry);
    }
}

void HookChain::shift_cursors(uint32_t index, int delta) {
    // An entry inserted or removed before a running dispatch's cursor moves that cursor along.
    auto shift = [&](uint32_t& position) {
        // Strictly before: with A, B, C active and B running, the cursor is 2; removing A makes it
        // 1, which is still C. An entry inserted exactly at the cursor does not move it and runs
        // next.
        if (index < position) {
            if (delta > 0) {
                ++position;
            } else if (!active.empty()) {
                --position;
            }
        }
    };
    shift(cursor);
    for (OuterDispatch* frame = outer_; frame != nullptr; frame = frame->next) {
        shift(frame->cursor);
    }
}

void HookChain::insert_active(const HandlerEntry& entry) {
    const int32_t priority = entry.handle->priority();
    uint32_t index = 0;
    // The >= puts a newcomer behind its equals: 128 entering 255, 128, 0 lands at index 2.
    while (index < active.size() && active[index].handle->priority() >= priority) {
        ++index;
    }
    active.insert(active.begin() + static_cast<std::ptrdiff_t>(index), entry);
    active_count_ = static_cast<uint32_t>(active.size());
    shift_cursors(index, +1);
}

void HookChain::remove_active(HookHandle* handle) {
    for (uint32_t i = 0; i < active.size(); ++i) {
        if (active[i].handle == handle) {
            disabled.push_back(active[i]);
            active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
            active_count_ = static_cast<uint32_t>(active.size());
            shift_cursors(i, -1);
            return;
        }
    }
}

void HookChain::on_state(void* self, HookHandle* handle, HookEvent event) {
    auto* chain = static_cast<HookChain*>(self);
    switch (event) {
    case HookEvent::Enabled:
        for (std::size_t i = 0; i < chain->disabled.size(); ++i) {
            if (chain->disabled[i].handle == handle) {
                const HandlerEntry entry = chain->disabled[i];
                chain->insert_active(entry);
                chain->disabled.erase(chain->disabled.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        break;
    case HookEvent::Disabled:
        chain->remove_active(handle);
        break;
    case HookEvent::Destroyed: {
        // The handle's destructor reports Disabled first, so by then the entry already sits in the
        // disabled list, where the loop below finds it.
        if (handle->enabled()) {
            chain->remove_active(handle);
        }
        auto& entries = chain->disabled;
        for (std::size_t i = 0; i < entries.size();) {
            if (entries[i].handle == handle) {
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        if (chain->active.empty() && chain->disabled.empty()) {
            if (chain->dispatching()) {
                // Handlers further up the stack still use the chain; end_dispatch frees it when
                // the outermost dispatch returns.
                chain->destroy_pending = true;
            } else {
                chain->destroy_pending = false;
                // For the module chains this deletes the chain, so chain and entries must not be
                // used afterwards.
                chain->on_empty();
            }
        }
        break;
    }
    }
}

HookHandle* hook_module_start(ModuleHandler handler, void* user_data, int32_t priority, HookState state) {
    return HookModuleChain(StartupChain, &DeleteStartupChain, handler, user_data, priority, state);
}

HookHandle* hook_module_detach(ModuleHandler handler, void* user_data, int32_t priority, HookState state) {
    return HookModuleChain(DetachChain, &DeleteDetachChain, handler, user_data, priority, state);
}

int32_t RunStartupChain() {
    return StartupChain ? StartupChain->dispatch() : 0;
}

void RunDetachChain() {
    if (DetachChain) {
        DetachChain->dispatch();
    }
}
