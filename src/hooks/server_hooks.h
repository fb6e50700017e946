// Chains behind ReHLDS and ReGameDLL hook chains. The module registers at most one function of
// its own per priority level (0, 64, 128, 192, 255) in an outside registry, and only while that
// level has an enabled handler; inside a level the module's chain orders its handlers.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "hooks/hook_chain.h"
#include "server/server_apis.h"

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
inline Outside* outside_chain_slot = nullptr;

inline constexpr int32_t kLevels[] = {255, 192, 128, 64, 0};

constexpr int LevelIndex(int32_t priority) {
    for (int i = 0; i < 5; ++i) {
        if (kLevels[i] == priority) {
            return i;
        }
    }
    return -1;
}

template <typename Outside, typename R, typename... H>
class LevelChain : public Chain<R, H...> {
public:
    LevelChain(Outside** outside_slot, HookChain::OnEmpty when_empty)
        : Chain<R, H...>(when_empty), outside_chain(outside_slot) {}

    Outside** const outside_chain;

    template <typename... O>
    R continue_outside(H... args) {
        return (*outside_chain)->callNext(Argument<O>::back(args)...);
    }
};

template <typename Point, typename Registry = std::remove_pointer_t<decltype(Point::registry())>,
          typename Args = typename RegistryTraits<Registry>::Args>
class ServerHookPoint;

template <typename Point, typename Registry, typename... A>
class ServerHookPoint<Point, Registry, TypeList<A...>> {
    using Traits = RegistryTraits<Registry>;
    using Outside = typename Traits::Outside;
    using R = typename Traits::Result;

    class Level : public LevelChain<Outside, R, typename Argument<A>::Handler...> {
    public:
        using LevelChain<Outside, R, typename Argument<A>::Handler...>::LevelChain;

    protected:
        R fall_through(typename Argument<A>::Handler... args) override {
            return this->template continue_outside<A...>(args...);
        }
    };

public:
    using ChainType = Chain<R, typename Argument<A>::Handler...>;
    using Handler = typename ChainType::Handler;

    static HookHandle* hook(Handler handler, void* user_data, int32_t priority, bool enabled) {
        registry_ = Point::registry();
        auto* handle = new HookHandle(priority, false);
        const int level = LevelIndex(priority);
        if (level >= 0) {
            const auto at = static_cast<std::size_t>(level);
            Level*& slot = levels_[at];
            if (slot == nullptr) {
                slot = new Level(&outside_chain_slot<Outside>, kBindings[at].on_empty);
            }
            slot->add(handle, reinterpret_cast<void*>(handler), user_data);
            handle->add_listener(kBindings[at].listener, nullptr);
        }
        if (enabled) {
            handle->enable();
        } else {
            handle->disable();
        }
        return handle;
    }

    static ChainType* chain(int32_t priority) {
        const int level = LevelIndex(priority);
        return level >= 0 ? levels_[level] : nullptr;
    }

private:
    template <int L>
    static R level_function(Outside* outside, A... args) {
        // Saved and restored so that a nested call of this point (or of one sharing the slot)
        // leaves the outer call's chain object in place.
        Outside* const saved = outside_chain_slot<Outside>;
        outside_chain_slot<Outside> = outside;
        if constexpr (std::is_void_v<R>) {
            run<L>(Argument<A>(args)...);
            outside_chain_slot<Outside> = saved;
        } else {
            R result = run<L>(Argument<A>(args)...);
            outside_chain_slot<Outside> = saved;
            return result;
        }
    }

    template <int L>
    static R run(Argument<A>&&... args) {
        Level* chain = levels_[L];
        if (chain == nullptr) {
            return outside_chain_slot<Outside>->callNext(Argument<A>::back(args.get())...);
        }
        return chain->dispatch(args.get()...);
    }

    template <int L>
    static void listener(void*, HookHandle*, HookEvent event) {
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
        delete levels_[L];
        levels_[L] = nullptr;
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
    static inline Level* levels_[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

}  // namespace server_hooks

#define VANTOREL_SERVER_HOOK(Library, Interface, Name)                                                 \
    struct Library##Name##Registry {                                                                   \
        static auto* registry() { return ServerApis.Interface->Name(); }                               \
    };                                                                                                 \
    using Library##Name##Point = server_hooks::ServerHookPoint<Library##Name##Registry>;               \
    inline HookHandle* hook_##Library##_##Name(Library##Name##Point::Handler handler, void* user_data, \
                                               int32_t priority, bool enabled) {                       \
        return Library##Name##Point::hook(handler, user_data, priority, enabled);                      \
    }

// The catalogue: one row per hooked outside chain.
VANTOREL_SERVER_HOOK(regamedll, regamedll_hookchains, InstallGameRules)
VANTOREL_SERVER_HOOK(regamedll, regamedll_hookchains, CBasePlayer_Spawn)
VANTOREL_SERVER_HOOK(regamedll, regamedll_hookchains, CBasePlayer_PreThink)
VANTOREL_SERVER_HOOK(regamedll, regamedll_hookchains, CBasePlayer_PostThink)
VANTOREL_SERVER_HOOK(regamedll, regamedll_hookchains, CBasePlayer_TakeDamage)
VANTOREL_SERVER_HOOK(regamedll, regamedll_hookchains, CBasePlayer_Killed)
VANTOREL_SERVER_HOOK(regamedll, regamedll_hookchains, ShowVGUIMenu)
VANTOREL_SERVER_HOOK(regamedll, regamedll_hookchains, HandleMenu_ChooseTeam)
VANTOREL_SERVER_HOOK(regamedll, regamedll_hookchains, GetForceCamera)
VANTOREL_SERVER_HOOK(rehlds, rehlds_hookchains, ClientConnected)
VANTOREL_SERVER_HOOK(rehlds, rehlds_hookchains, SV_DropClient)
VANTOREL_SERVER_HOOK(rehlds, rehlds_hookchains, SV_WriteFullClientUpdate)
VANTOREL_SERVER_HOOK(rehlds, rehlds_hookchains, Cvar_DirectSet)

#undef VANTOREL_SERVER_HOOK
