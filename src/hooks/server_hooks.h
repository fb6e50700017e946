// Chains behind ReHLDS and ReGameDLL hook chains. The module registers at most one function of
// its own per priority level (0, 64, 128, 192, 255) in an outside registry, and only while that
// level has an enabled handler; inside a level the module's chain orders its handlers.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "bindings/server_apis.h"
#include "hooks/hook_chain.h"
#include "hooks/hook_counts.h"
#include "sdk/hookchains/hookchains.h"
#include "support/static_owner.h"

namespace server_hooks {

template <typename... T>
struct TypeList {};

template <typename Registry>
struct RegistryTraits;

template <typename R, typename... A>
struct RegistryTraits<IHookChainRegistry<R, A...>> {
    using Outside = IHookChain<R, A...>;
    using Result = R;
    using Args = TypeList<A...>;
};

template <typename... A>
struct RegistryTraits<IVoidHookChainRegistry<A...>> {
    using Outside = IVoidHookChain<A...>;
    using Result = void;
    using Args = TypeList<A...>;
};

template <typename R, typename C, typename... A>
struct RegistryTraits<IHookChainRegistryClass<R, C, A...>> {
    using Outside = IHookChainClass<R, C, A...>;
    using Result = R;
    using Args = TypeList<C*, A...>;
};

// Reference arguments reach handlers as a pointer to a local copy, so a handler's change is
// what the rest of the chain sees while the caller's variable stays as it was.
template <typename T>
struct Argument {
    using Handler = T;
    explicit Argument(T given) : value(given) {}
    Handler get() { return value; }
    static T back(Handler handed) { return handed; }
    T value;
};

template <typename T>
struct Argument<T&> {
    using Handler = T*;
    explicit Argument(T& given) : value(given) {}
    Handler get() { return &value; }
    static T& back(Handler handed) { return *handed; }
    T value;
};

// The outside chain object of the call in progress, one slot per outside chain type.
template <typename Outside>
inline Outside* OutsideChainSlot = nullptr;

// The five levels, the published priorities of the outside chains.
inline constexpr int32_t kLevels[] = {HC_PRIORITY_UNINTERRUPTABLE, HC_PRIORITY_HIGH, HC_PRIORITY_DEFAULT,
                                      HC_PRIORITY_MEDIUM, HC_PRIORITY_LOW};

constexpr int LevelIndex(int32_t priority) {
    for (int i = 0; i < 5; ++i) {
        if (kLevels[i] == priority) {
            return i;
        }
    }
    return -1;
}

template <typename Point, typename Registry = std::remove_pointer_t<decltype(Point::registry())>,
          typename Args = typename RegistryTraits<Registry>::Args>
class ServerHookPoint;

template <typename Point, typename Registry, typename... A>
class ServerHookPoint<Point, Registry, TypeList<A...>> {
    using Traits = RegistryTraits<Registry>;
    using Outside = typename Traits::Outside;
    using R = typename Traits::Result;

public:
    using ChainType = Chain<R, typename Argument<A>::Handler...>;
    using Handler = typename ChainType::Handler;

private:
    // Once a level's handlers are exhausted, the outside chain of the call in progress goes on.
    class Level : public ChainType {
    public:
        explicit Level(HookChain::OnEmpty when_empty) : ChainType(when_empty) { this->continues_outside_ = true; }

    protected:
        R fall_through(typename Argument<A>::Handler... args) override {
            return OutsideChainSlot<Outside>->callNext(Argument<A>::back(args)...);
        }
    };

public:
    [[nodiscard]] static HookHandle* hook(Handler handler, void* user_data, int32_t priority, HookState state) {
        registry_ = Point::registry();
        auto* handle = new HookHandle(priority, false);
        const int level = LevelIndex(priority);
        if (level >= 0) {
            const auto at = static_cast<std::size_t>(level);
            levels_[at].get_or_create(kBindings[at].on_empty).add(handle, reinterpret_cast<void*>(handler), user_data);
            handle->add_listener(kBindings[at].listener, nullptr);
        }
        CountHook(handle, Point::kind);
        if (state == HookState::Enabled) {
            handle->enable();
        } else {
            handle->disable();
        }
        return handle;
    }

private:
    template <int L>
    static R level_function(Outside* outside, A... args) {
        // Saved and restored so that a nested call of this point (or of one sharing the slot)
        // leaves the outer call's chain object in place.
        Outside* const saved = OutsideChainSlot<Outside>;
        OutsideChainSlot<Outside> = outside;
        if constexpr (std::is_void_v<R>) {
            run<L>(Argument<A>(args)...);
            OutsideChainSlot<Outside> = saved;
        } else {
            R result = run<L>(Argument<A>(args)...);
            OutsideChainSlot<Outside> = saved;
            return result;
        }
    }

    template <int L>
    static R run(Argument<A>&&... args) {
        // A level of one enabled handler calls it without a dispatch record.
        const DirectHandler& only = directs_[L];
        if (only.function != nullptr) [[likely]] {
            return reinterpret_cast<Handler>(only.function)(only.user_data, static_cast<ChainType*>(only.chain),
                                                            args.get()...);
        }
        return dispatch<L>(args...);
    }

    // Out of line: the direct call above keeps a small frame.
    template <int L>
    [[gnu::noinline]] static R dispatch(Argument<A>&... args) {
        Level* chain = levels_[L].get();
        if (chain == nullptr) {
            return OutsideChainSlot<Outside>->callNext(Argument<A>::back(args.get())...);
        }
        return chain->dispatch(args.get()...);
    }

    template <int L>
    static void choose_direct() {
        const Level* chain = levels_[L].get();
        if (chain != nullptr && chain->active.size() == 1) {
            directs_[L] = {chain->active[0].function, chain->active[0].user_data, empties_[L].get()};
        } else {
            directs_[L] = {};
        }
    }

    template <int L>
    static void listener(void*, HookHandle*, HookEvent event) {
        if (event != HookEvent::Destroyed) {
            choose_direct<L>();
        }
        switch (event) {
        case HookEvent::Enabled:
            if (levels_[L]->active.size() == 1) {
                registry_->registerHook(&level_function<L>, kLevels[L]);
            }
            break;
        case HookEvent::Disabled:
            if (levels_[L]->active.empty()) {
                registry_->unregisterHook(&level_function<L>);
            }
            break;
        case HookEvent::Destroyed:
            break;
        }
    }

    template <int L>
    static void on_empty() {
        registry_->unregisterHook(&level_function<L>);
        directs_[L] = {};
        levels_[L].reset();
    }

    // What each level installs, generated for the five levels.
    struct LevelBinding {
        StateCallback listener;
        HookChain::OnEmpty on_empty;
    };

    template <int... L>
    static constexpr std::array<LevelBinding, sizeof...(L)> bind_levels(std::integer_sequence<int, L...>) {
        return {{{&listener<L>, &on_empty<L>}...}};
    }

    static constexpr auto kBindings = bind_levels(std::make_integer_sequence<int, 5>());

    static inline Registry* registry_ = nullptr;
    static inline StaticOwner<Level> levels_[5];
    static inline DirectHandler directs_[5] = {};
    // Empty levels: their fall-through continues the outside chain of the call in progress.
    static inline EmptyChain<Level> empties_[5];
};

}  // namespace server_hooks

#define VANTOREL_SERVER_HOOK(Point, function, Interface, Name, Kind)                                     \
    struct Point##Registry {                                                                             \
        static constexpr HookKind kind = HookKind::Kind;                                                 \
        static auto* registry() { return ServerApis.Interface->Name(); }                                 \
    };                                                                                                   \
    using Point = server_hooks::ServerHookPoint<Point##Registry>;                                        \
    [[nodiscard]] inline HookHandle* function(Point::Handler handler, void* user_data, int32_t priority, \
                                              HookState state) {                                         \
        return Point::hook(handler, user_data, priority, state);                                         \
    }
#define VANTOREL_REGAMEDLL_HOOK(Name) \
    VANTOREL_SERVER_HOOK(ReGameDll##Name##Point, hook_regamedll_##Name, regamedll_hookchains, Name, ReGameDll)
#define VANTOREL_REHLDS_HOOK(Name) \
    VANTOREL_SERVER_HOOK(ReHlds##Name##Point, hook_rehlds_##Name, rehlds_hookchains, Name, ReHlds)

// The catalogue: one row per hooked outside chain.
VANTOREL_REGAMEDLL_HOOK(InstallGameRules)
VANTOREL_REGAMEDLL_HOOK(CBasePlayer_Spawn)
VANTOREL_REGAMEDLL_HOOK(CBasePlayer_PreThink)
VANTOREL_REGAMEDLL_HOOK(CBasePlayer_PostThink)
VANTOREL_REGAMEDLL_HOOK(CBasePlayer_TakeDamage)
VANTOREL_REGAMEDLL_HOOK(CBasePlayer_Killed)
VANTOREL_REGAMEDLL_HOOK(ShowVGUIMenu)
VANTOREL_REGAMEDLL_HOOK(HandleMenu_ChooseTeam)
VANTOREL_REGAMEDLL_HOOK(GetForceCamera)
VANTOREL_REHLDS_HOOK(ClientConnected)
VANTOREL_REHLDS_HOOK(SV_DropClient)
VANTOREL_REHLDS_HOOK(SV_WriteFullClientUpdate)
VANTOREL_REHLDS_HOOK(Cvar_DirectSet)

#undef VANTOREL_SERVER_HOOK
#undef VANTOREL_REGAMEDLL_HOOK
#undef VANTOREL_REHLDS_HOOK
