// Chains behind entries of Metamod's function tables. An entry is non-null exactly while its
// chain (pre or post) has an enabled handler, so Metamod calls into the module only for the
// functions somebody listens to.
#pragma once

#include <cstdint>

#include "bindings/metamod_tables.h"
#include "bindings/server_state.h"
#include "hooks/hook_chain.h"
#include "hooks/hook_counts.h"
#include "sdk/hlsdk/engine.h"
#include "sdk/hlsdk/game.h"
#include "sdk/metamod/metamod.h"
#include "support/static_owner.h"

// Which of Metamod's two tables an entry is in: called before the game's (or engine's) function or after it.
enum class MetaPhase : bool { Pre = false, Post = true };

// An entry's gate: what its only enabled handler tells of itself so that calls it has no part in
// skip the chain. Most entries have none; one with a gate names its policy as the point's Gate
// (hooks/full_pack_gate.h).
struct NoGate {
    static constexpr bool kActive = false;
};

template <typename Gate>
class MetaHookHandle : public HookHandle {
public:
    MetaHookHandle(int32_t priority, bool is_post, Gate handler_gate)
        : HookHandle(priority, false), post(is_post), gate(handler_gate) {}

    const bool post;
    const Gate gate;
};

template <auto Member, typename Gate = NoGate, typename = decltype(Member)>
class MetaHookPoint;

// One instance per table entry; points of the same signature share the chain type.
template <auto Member, typename Gate, typename Table, typename R, typename... A>
class MetaHookPoint<Member, Gate, R (*Table::*)(A...)> {
public:
    using ChainType = Chain<R, A...>;
    using Handler = typename ChainType::Handler;

    [[nodiscard]] static HookHandle* hook(Handler handler, void* user_data, MetaPhase phase, int32_t priority,
                                          HookState state, Gate gate = {}) {
        const bool post = phase == MetaPhase::Post;
        auto* handle = new MetaHookHandle<Gate>(priority, post, gate);
        chains_[post ? 1 : 0]
            .get_or_create(post ? &on_empty<true> : &on_empty<false>)
            .add(handle, reinterpret_cast<void*>(handler), user_data);
        // One listener per side: by the time the handle's destructor reports Disabled it is only a
        // HookHandle, so the listener must not read the derived part.
        handle->add_listener(post ? &installer<true> : &installer<false>, nullptr);
        CountHook(handle, HookKind::Metamod);
        if (state == HookState::Enabled) {
            handle->enable();
        } else {
            handle->disable();
        }
        return handle;
    }

    // A gated entry only: while idle, the entry stays empty as long as its only handler names its
    // entities; that handler has said the calls now made need nothing of it.
    static void set_idle(bool idle) {
        static_assert(Gate::kActive);
        if (idle_ == idle) {
            return;
        }
        idle_ = idle;
        install<false>();
        install<true>();
    }

private:
    static void write(R (*function)(A...), bool post) {
        if (Table* table = HookTable<Table>(post)) {
            table->*Member = function;
        }
    }

    static void set_ignored() {
        if (MetaGlobals != nullptr) {
            MetaGlobals->mres = MRES_IGNORED;
        }
    }

    // Metamod calls this for every call of the function; the common case, an entity no handler
    // acts on, returns before anything else is touched.
    template <bool Post>
    static R dispatcher(A... args) {
        if constexpr (Gate::kActive) {
            if (gates_[Post ? 1 : 0].passes_over(args...)) [[likely]] {
                set_ignored();
                return R();  // what the handler's exhausted call_next yields, passed on unchanged
            }
            return Gate::after_call(run<Post>(args...));
        } else {
            set_ignored();
            ChainType* chain = chains_[Post ? 1 : 0].get();
            if (chain == nullptr) {
                return R();
            }
            return chain->dispatch(args...);
        }
    }

    // The entry while one handler is enabled (the gated entry excepted): that handler, called
    // without a dispatch record.
    template <bool Post>
    static R direct(A... args) {
        set_ignored();
        const DirectHandler& only = directs_[Post ? 1 : 0];
        return reinterpret_cast<Handler>(only.function)(only.user_data, static_cast<ChainType*>(only.chain), args...);
    }

    template <bool Post>
    [[gnu::noinline]] static R run(A... args) {
        set_ignored();
        // The calls the only handler answers without its chain.
        if constexpr (Gate::kActive) {
            if (gates_[Post ? 1 : 0].answers(args...)) {
                return R();
            }
        }
        ChainType* chain = chains_[Post ? 1 : 0].get();
        if (chain == nullptr) {
            return R();
        }
        return chain->dispatch(args...);
    }

    template <bool Post>
    static void on_empty() {
        write(nullptr, Post);
        gates_[Post ? 1 : 0] = {};
        directs_[Post ? 1 : 0] = {};
        chains_[Post ? 1 : 0].reset();
    }

    // The entry for the enabled handlers: none, the only one directly, or the dispatcher.
    template <bool Post>
    static void install() {
        ChainType* chain = chains_[Post ? 1 : 0].get();
        DirectHandler& only = directs_[Post ? 1 : 0];
        if (chain == nullptr || chain->active.empty()) {
            only = {};
            write(nullptr, Post);
        } else if (idle_ && names_entities(gates_[Post ? 1 : 0])) {
            only = {};
            write(nullptr, Post);
        } else if (!Gate::kActive && chain->active.size() == 1) {
            only = {chain->active[0].function, chain->active[0].user_data, empties_[Post ? 1 : 0].get()};
            write(&direct<Post>, Post);
        } else {
            only = {};
            write(&dispatcher<Post>, Post);
        }
    }

    static bool names_entities(const Gate& gate) {
        if constexpr (Gate::kActive) {
            return gate.names_entities();
        } else {
            return false;
        }
    }

    // Gated by the one active handler's gate; with any other handler every call enters the chain.
    template <bool Post>
    static void update_gate() {
        if constexpr (Gate::kActive) {
            const ChainType* chain = chains_[Post ? 1 : 0].get();
            Gate gate;
            if (chain != nullptr && chain->active.size() == 1) {
                gate = static_cast<const MetaHookHandle<Gate>*>(chain->active[0].handle)->gate;
            }
            gates_[Post ? 1 : 0] = gate;
        }
    }

    template <bool Post>
    static void installer(void*, HookHandle*, HookEvent event) {
        switch (event) {
        case HookEvent::Enabled:
        case HookEvent::Disabled:
            update_gate<Post>();
            install<Post>();
            break;
        case HookEvent::Destroyed:
            break;
        }
    }

    static inline StaticOwner<ChainType> chains_[2];
    static inline Gate gates_[2] = {};
    static inline DirectHandler directs_[2] = {};
    static inline EmptyChain<ChainType> empties_[2];
    static inline bool idle_ = false;
};

#define VANTOREL_METAMOD_HOOK(Point, function, Table, Name)                                             \
    using Point = MetaHookPoint<&Table::pfn##Name>;                                                     \
    [[nodiscard]] inline HookHandle* function(Point::Handler handler, void* user_data, MetaPhase phase, \
                                              int32_t priority, HookState state) {                      \
        return Point::hook(handler, user_data, phase, priority, state);                                 \
    }
#define VANTOREL_DLL_HOOK(Name) VANTOREL_METAMOD_HOOK(Dll##Name##Point, hook_dll_##Name, DLL_FUNCTIONS, Name)
#define VANTOREL_ENGINE_HOOK(Name) VANTOREL_METAMOD_HOOK(Engine##Name##Point, hook_engine_##Name, enginefuncs_t, Name)

// The catalogue: one row per hooked table entry.
VANTOREL_DLL_HOOK(Spawn)
VANTOREL_DLL_HOOK(ServerActivate)
VANTOREL_DLL_HOOK(ServerDeactivate)
VANTOREL_DLL_HOOK(ClientConnect)
VANTOREL_DLL_HOOK(ClientCommand)
VANTOREL_DLL_HOOK(StartFrame)
VANTOREL_DLL_HOOK(PlayerPreThink)
// pfnAddToFullPack, with its gate: hooks/full_pack_gate.h.
VANTOREL_DLL_HOOK(SetupVisibility)
VANTOREL_ENGINE_HOOK(MessageBegin)
VANTOREL_ENGINE_HOOK(MessageEnd)
VANTOREL_ENGINE_HOOK(WriteByte)
VANTOREL_ENGINE_HOOK(WriteChar)
VANTOREL_ENGINE_HOOK(WriteShort)
VANTOREL_ENGINE_HOOK(WriteLong)
VANTOREL_ENGINE_HOOK(WriteAngle)
VANTOREL_ENGINE_HOOK(WriteCoord)
VANTOREL_ENGINE_HOOK(WriteString)
VANTOREL_ENGINE_HOOK(WriteEntity)
VANTOREL_ENGINE_HOOK(RegUserMsg)

#undef VANTOREL_METAMOD_HOOK
#undef VANTOREL_DLL_HOOK
#undef VANTOREL_ENGINE_HOOK

// Raises the result of the call a handler is in to at least result; another handler's higher one stays.
inline void RaiseMetaResult(META_RES result) {
    if (MetaGlobals != nullptr && MetaGlobals->mres < result) {
        MetaGlobals->mres = result;
    }
}

// The result the game's (or engine's) function produced for the call a post handler sees.
template <typename R>
R MetaOriginalResult() {
    if (MetaGlobals == nullptr) {
        return R{};
    }
    const void* source = MetaGlobals->status >= MRES_OVERRIDE ? MetaGlobals->override_ret : MetaGlobals->orig_ret;
    return source != nullptr ? *static_cast<const R*>(source) : R{};
}
