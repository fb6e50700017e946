// Chains behind entries of Metamod's function tables. An entry is non-null exactly while its
// chain (pre or post) has an enabled handler, so Metamod calls into the module only for the
// functions somebody listens to.
#pragma once

#include <cstdint>
#include <type_traits>

#include "bindings/metamod_tables.h"
#include "bindings/server_state.h"
#include "hooks/hook_chain.h"
#include "hooks/hook_counts.h"
#include "sdk/hlsdk/engine.h"
#include "sdk/hlsdk/game.h"
#include "sdk/metamod/metamod.h"
#include "support/entity_set.h"
#include "support/static_owner.h"

// Which of Metamod's two tables an entry is in: called before the game's (or engine's) function or after it.
enum class MetaPhase : bool { Pre = false, Post = true };

// pfnAddToFullPack only: the handler's own answer to an offer of an entity of its set, where it
// needs no chain: true when answered (result 0, the result code raised as the handler raises it
// on top of "ignored"), false when the handler must run.
using FullPackShortcut = bool (*)(const edict_t* entity, const edict_t* host, int player);

class MetaHookHandle : public HookHandle {
public:
    MetaHookHandle(int32_t priority, bool is_post, const EntitySet* interest = nullptr,
                   FullPackShortcut answer = nullptr)
        : HookHandle(priority, false), post(is_post), entities(interest), shortcut(answer) {}

    const bool post;
    // pfnAddToFullPack only: the entities the handler acts on (null: all). For any other entity it
    // must do nothing but pass the call on.
    const EntitySet* const entities;
    const FullPackShortcut shortcut;
};

template <auto Member>
constexpr bool IsAddToFullPack() {
    if constexpr (std::is_same_v<decltype(Member), decltype(&DLL_FUNCTIONS::pfnAddToFullPack)>) {
        return Member == &DLL_FUNCTIONS::pfnAddToFullPack;
    } else {
        return false;
    }
}

template <auto Member, typename = decltype(Member)>
class MetaHookPoint;

// One instance per table entry; points of the same signature share the chain type.
template <auto Member, typename Table, typename R, typename... A>
class MetaHookPoint<Member, R (*Table::*)(A...)> {
public:
    using ChainType = Chain<R, A...>;
    using Handler = typename ChainType::Handler;

    // The engine's entity number is the second argument of pfnAddToFullPack.
    static constexpr bool kGated = IsAddToFullPack<Member>();

    [[nodiscard]] static HookHandle* hook(Handler handler, void* user_data, MetaPhase phase, int32_t priority,
                                          HookState state, const EntitySet* entities = nullptr,
                                          FullPackShortcut shortcut = nullptr) {
        static_assert(sizeof...(A) > 1 || !kGated);
        const bool post = phase == MetaPhase::Post;
        auto* handle = new MetaHookHandle(priority, post, kGated ? entities : nullptr, kGated ? shortcut : nullptr);
        chains_[post ? 1 : 0]
            .emplace(post ? &on_empty<true> : &on_empty<false>)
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

    // pfnAddToFullPack only: while idle, the entry stays empty as long as its only handler names
    // its entities; that handler has said the packets now built need nothing of it.
    static void set_idle(bool idle) {
        static_assert(kGated);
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

    template <typename First, typename Second, typename... Rest>
    static int entity_number(First, Second number, Rest...) {
        return number;
    }
    template <typename... Rest>
    static bool answer(FullPackShortcut shortcut, entity_state_t*, int, edict_t* entity, edict_t* host, int, int player,
                       Rest...) {
        return shortcut(entity, host, player);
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
        if constexpr (kGated) {
            const EntitySet* gate = gates_[Post ? 1 : 0].entities;
            if (gate != nullptr && !gate->may_contain(entity_number(args...))) [[likely]] {
                set_ignored();
                return R();  // what the handler's exhausted call_next yields, passed on unchanged
            }
            // An ordinary call, not a jump: a tail call would copy every argument up front,
            // on the fast path too.
            R result = run<Post>(args...);
            asm volatile("" : "+r"(result));
            return result;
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
        // The entities of the set that the only handler answers without its chain.
        if constexpr (kGated) {
            const FullPackShortcut shortcut = gates_[Post ? 1 : 0].shortcut;
            if (shortcut != nullptr && answer(shortcut, args...)) {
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
        } else if (kGated && idle_ && gates_[Post ? 1 : 0].entities != nullptr) {
            only = {};
            write(nullptr, Post);
        } else if (!kGated && chain->active.size() == 1) {
            only = {chain->active[0].function, chain->active[0].user_data, empties_[Post ? 1 : 0].get()};
            write(&direct<Post>, Post);
        } else {
            only = {};
            write(&dispatcher<Post>, Post);
        }
    }

    // Gated while the one active handler names its entities; any other handler sees every call.
    template <bool Post>
    static void update_gate() {
        if constexpr (kGated) {
            const ChainType* chain = chains_[Post ? 1 : 0].get();
            Gate gate;
            if (chain != nullptr && chain->active.size() == 1) {
                const auto* only = static_cast<const MetaHookHandle*>(chain->active[0].handle);
                gate = {only->entities, only->shortcut};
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

    struct Gate {
        const EntitySet* entities = nullptr;
        FullPackShortcut shortcut = nullptr;
    };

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
VANTOREL_DLL_HOOK(AddToFullPack)
// A handler that acts only on the entities of a set (which it keeps up to date): the others
// reach the game without entering the module's chain while it is the only handler.
// With a shortcut, the offers of its entities that it answers skip the chain too.
[[nodiscard]] inline HookHandle* hook_dll_AddToFullPack_of(const EntitySet& entities,
                                                           DllAddToFullPackPoint::Handler handler, void* user_data,
                                                           MetaPhase phase, int32_t priority, HookState state,
                                                           FullPackShortcut shortcut = nullptr) {
    return DllAddToFullPackPoint::hook(handler, user_data, phase, priority, state, &entities, shortcut);
}
// While set, the entry above stays empty for as long as its only handler names its entities: for
// the packets in which that handler has nothing to do.
inline void set_full_pack_idle(bool idle) {
    DllAddToFullPackPoint::set_idle(idle);
}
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
