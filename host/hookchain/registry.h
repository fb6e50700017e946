// The hook-chain registries of ReHLDS and ReGameDLL, modelled on their implementation: at most
// 19 hooks ordered by priority (a new hook after those of equal or higher priority), a chain
// object per hop built on the stack that reads the live array when it continues, so a
// registration change during a call takes effect for the hops not yet made.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/fatal.h"
#include "host/platform/abi_check.h"
#include "sdk/hookchains/hookchains.h"

namespace host {

struct HookEntryInfo {
    const void* function = nullptr;
    int priority = 0;
};

class RegistryBase {
public:
    explicit RegistryBase(std::string name) : name_(std::move(name)) {}
    virtual ~RegistryBase() = default;
    const std::string& name() const { return name_; }
    virtual std::vector<HookEntryInfo> entries() const = 0;

private:
    std::string name_;
};

inline constexpr std::size_t kMaxHooksPerRegistry = 19;
inline constexpr std::size_t kForeignHookSlots = 8;

// A registry's published name as a template argument.
template <std::size_t N>
struct RegistryName {
    constexpr RegistryName(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N]{};
};

// The name keeps registries of identical signatures apart (their foreign-hook slots are static).
template <RegistryName Name, typename ChainI, typename RegistryI, typename R, typename... A>
class HookRegistry final : public RegistryI, public RegistryBase {
public:
    using hook_t = R (*)(ChainI*, A...);
    using Original = std::function<R(A...)>;
    using ForeignHook = std::function<R(ChainI*, A...)>;

    explicit HookRegistry(Original original = {}) : RegistryBase(Name.text), original_(std::move(original)) {}
    ~HookRegistry() override {
        for (auto& slot : foreign_)
            slot = nullptr;
    }

    void SDK_THISCALL registerHook(hook_t hook, int priority) override {
        abi::expect_this(this, "registerHook");
        if (!hook) fatal(name() + ": registerHook with a null function");
        for (const auto& entry : hooks_)
            if (entry.function == hook) fatal(name() + ": the same function registered twice");
        if (hooks_.size() >= kMaxHooksPerRegistry) fatal(name() + ": more than 19 hooks registered");
        auto position =
            std::find_if(hooks_.begin(), hooks_.end(), [priority](const Entry& e) { return e.priority < priority; });
        hooks_.insert(position, Entry{hook, priority});
    }

    void SDK_THISCALL unregisterHook(hook_t hook) override {
        abi::expect_this(this, "unregisterHook");
        auto position =
            std::find_if(hooks_.begin(), hooks_.end(), [hook](const Entry& e) { return e.function == hook; });
        if (position != hooks_.end()) hooks_.erase(position);
    }

    std::vector<HookEntryInfo> entries() const override {
        std::vector<HookEntryInfo> list;
        for (const auto& entry : hooks_)
            list.push_back({reinterpret_cast<const void*>(entry.function), entry.priority});
        return list;
    }

    void set_original(Original original) { original_ = std::move(original); }

    // What the engine or game does when it reaches this hook point.
    R call(A... args) { return run_from(0, args...); }

    // Another plug-in's hook; returns a slot id for remove_foreign_hook.
    int add_foreign_hook(ForeignHook hook, int priority) {
        for (std::size_t i = 0; i < kForeignHookSlots; ++i) {
            if (foreign_[i]) continue;
            foreign_[i] = std::move(hook);
            registerHook(trampolines()[i], priority);
            return static_cast<int>(i);
        }
        fatal(name() + ": no free slot for another plug-in's hook");
    }
    void remove_foreign_hook(int slot) {
        if (slot < 0 || slot >= static_cast<int>(kForeignHookSlots)) return;
        const auto at = static_cast<std::size_t>(slot);
        unregisterHook(trampolines()[at]);
        foreign_[at] = nullptr;
    }
    static bool is_foreign(const void* function) {
        for (auto t : trampolines())
            if (reinterpret_cast<const void*>(t) == function) return true;
        return false;
    }

private:
    struct Entry {
        hook_t function;
        int priority;
    };

    class Hop final : public ChainI {
    public:
        Hop(HookRegistry& registry, std::size_t next) : registry_(registry), next_(next) {}
        R SDK_THISCALL callNext(A... args) override {
            abi::expect_this(this, "callNext");
            return registry_.run_from(next_, args...);
        }
        R SDK_THISCALL callOriginal(A... args) override {
            abi::expect_this(this, "callOriginal");
            return registry_.call_original(args...);
        }

    private:
        HookRegistry& registry_;
        std::size_t next_;
        abi::Offered offered_{this};
    };

    R run_from(std::size_t index, A... args) {
        if (index < hooks_.size()) {
            Hop next(*this, index + 1);
            return abi::call_cdecl<R, ChainI*, A...>("a hook", hooks_[index].function, &next, args...);
        }
        return call_original(args...);
    }

    R call_original(A... args) {
        if (original_) return original_(args...);
        if constexpr (!std::is_void_v<R>) return R{};
    }

    template <std::size_t I>
    static R trampoline(ChainI* chain, A... args) {
        return foreign_[I](chain, args...);
    }
    template <std::size_t... I>
    static constexpr std::array<hook_t, sizeof...(I)> make_trampolines(std::index_sequence<I...>) {
        return {&trampoline<I>...};
    }
    static const std::array<hook_t, kForeignHookSlots>& trampolines() {
        static const auto table = make_trampolines(std::make_index_sequence<kForeignHookSlots>{});
        return table;
    }

    std::vector<Entry> hooks_;
    Original original_;
    abi::Offered offered_{this};
    static inline std::array<ForeignHook, kForeignHookSlots> foreign_{};
};

// The registry behind a published registry interface (IRehldsHookRegistry_..., IReGameHookRegistry_...).
template <RegistryName Name, typename RegistryI>
struct RegistryFor;
template <RegistryName Name, typename... A>
struct RegistryFor<Name, IVoidHookChainRegistry<A...>> {
    using type = HookRegistry<Name, IVoidHookChain<A...>, IVoidHookChainRegistry<A...>, void, A...>;
};
template <RegistryName Name, typename R, typename... A>
struct RegistryFor<Name, IHookChainRegistry<R, A...>> {
    using type = HookRegistry<Name, IHookChain<R, A...>, IHookChainRegistry<R, A...>, R, A...>;
};
template <RegistryName Name, typename R, typename C, typename... A>
struct RegistryFor<Name, IHookChainRegistryClass<R, C, A...>> {
    using type = HookRegistry<Name, IHookChainClass<R, C, A...>, IHookChainRegistryClass<R, C, A...>, R, C*, A...>;
};

}  // namespace host

// A registry is one row X(published, ours) of its API's list: the hook-chain interface's entry
// ("SV_DropClient") and the host's name (drop_client). These expand a list inside the API class.
#define HOST_REGISTRY_ACCESSOR(published, ours) \
    published##Registry& ours() {               \
        return ours##_;                         \
    }
#define HOST_REGISTRY_MEMBER(published, ours) published##Registry ours##_;
#define HOST_REGISTRY_ADDRESS(published, ours) &ours##_,
// The entry of the API's hook-chain interface that hands the registry out (a this-checked virtual).
#define HOST_REGISTRY_HOOKCHAIN(interface, registry_prefix, published, ours) \
    registry_prefix##published* SDK_THISCALL published() override {          \
        abi::expect_this(this, #interface "::" #published);                  \
        return &owner_.ours##_;                                              \
    }
