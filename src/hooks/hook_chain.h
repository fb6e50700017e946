// Chains of handlers behind one hook point, called in priority order through call_next.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "hooks/hook_handle.h"

struct HandlerEntry {
    HookHandle* handle;
    void* function;
    void* user_data;
};

class HookChain {
public:
    using OnEmpty = void (*)();

    explicit HookChain(OnEmpty when_empty) : on_empty(when_empty) {}
    HookChain(const HookChain&) = delete;
    HookChain& operator=(const HookChain&) = delete;
    virtual ~HookChain() = default;

    // Called by every registration right after constructing the handle.
    void add(HookHandle* handle, void* function, void* user_data);

    // Counted from a dispatch's start: a chain whose handlers are exhausted is still running while
    // its fall-through continues an outside chain.
    bool dispatching() const { return outer_ != nullptr; }

    std::vector<HandlerEntry> active;    // enabled handles, highest priority first
    std::vector<HandlerEntry> disabled;  // in the order they were disabled or added
    uint32_t cursor = 0;                 // next entry of the running dispatch; 0 when idle
    OnEmpty on_empty;
    bool destroy_pending = false;

protected:
    // active.size(), kept beside it: call_next compares against it on every call.
    uint32_t active_count_ = 0;
    // Set by a chain whose exhausted call_next goes on elsewhere (its fall_through): the others
    // end there without a virtual call.
    bool continues_outside_ = false;

    // Every running dispatch keeps the cursor it interrupted here (0 for the outermost one), so
    // the cursor rules apply to all of them and an outer dispatch continues where it was.
    struct OuterDispatch {
        uint32_t cursor;
        OuterDispatch* next;
    };

    void begin_dispatch(OuterDispatch& frame) {
        frame.cursor = cursor;
        frame.next = outer_;
        outer_ = &frame;
        cursor = 0;
    }

    // May delete the chain: nothing of it may be touched afterwards.
    void end_dispatch(OuterDispatch& frame) {
        cursor = frame.cursor;
        outer_ = frame.next;
        if (outer_ == nullptr && destroy_pending) {
            on_empty();
        }
    }

private:
    static void on_state(void* self, HookHandle* handle, HookEvent event);
    void insert_active(const HandlerEntry& entry);
    void remove_active(HookHandle* handle);
    void shift_cursors(uint32_t index, int delta);

    OuterDispatch* outer_ = nullptr;  // innermost running dispatch
};

// A chain of handlers with the signature (user data, chain, A...) -> R.
template <typename R, typename... A>
class Chain : public HookChain {
public:
    using Handler = R (*)(void* user_data, Chain* chain, A... args);

    using HookChain::HookChain;

    R call_next(A... args) {
        if (cursor < active_count_) {
            // Two loads into registers, not a copy of the entry: the call may move the array.
            const HandlerEntry& entry = active[cursor];
            auto* const handler = reinterpret_cast<Handler>(entry.function);
            void* const user_data = entry.user_data;
            ++cursor;
            return handler(user_data, this, args...);
        }
        if (!continues_outside_) {
            return R();
        }
        return fall_through(args...);
    }

    // The chain may be deleted by the time this returns.
    R dispatch(A... args) {
        OuterDispatch frame;
        begin_dispatch(frame);
        if constexpr (std::is_void_v<R>) {
            call_next(args...);
            end_dispatch(frame);
        } else {
            R result = call_next(args...);
            end_dispatch(frame);
            return result;
        }
    }

protected:
    // What call_next yields once the handlers are exhausted.
    virtual R fall_through(A...) {
        if constexpr (!std::is_void_v<R>) {
            return R{};
        }
    }
};

// A chain of no handlers for a hook point's only handler, called without a dispatch: its call_next
// falls through at once. Made in place and never destroyed (it owns nothing), so a handler still
// holds a valid chain when its own chain went away during the call.
template <typename ChainType>
class EmptyChain {
public:
    ChainType* get() {
        if (!made_) {
            new (storage_) ChainType(&nothing);
            made_ = true;
        }
        return std::launder(reinterpret_cast<ChainType*>(storage_));
    }

private:
    static void nothing() {}

    alignas(ChainType) unsigned char storage_[sizeof(ChainType)];
    bool made_ = false;
};

// A handler called directly by its hook point while it is the point's only enabled one.
struct DirectHandler {
    void* function = nullptr;
    void* user_data = nullptr;
    void* chain = nullptr;  // the point's EmptyChain
};

template <typename R, typename... A>
inline R call_next(Chain<R, A...>* chain, A... args) {
    return chain->call_next(args...);
}

// Handlers of the StartupChain and DetachChain.
using ModuleChain = Chain<int32_t>;
using ModuleHandler = ModuleChain::Handler;

[[nodiscard]] HookHandle* hook_module_start(ModuleHandler handler, void* user_data, int32_t priority, HookState state);
[[nodiscard]] HookHandle* hook_module_detach(ModuleHandler handler, void* user_data, int32_t priority, HookState state);

// Runs the chain once; 0 when it does not exist or holds no handler.
int32_t RunStartupChain();
void RunDetachChain();
