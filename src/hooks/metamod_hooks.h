// Chains behind entries of Metamod's function tables. An entry is non-null exactly while its
// chain (pre or post) has an enabled handler, so Metamod calls into the module only for the
// functions somebody listens to.
#pragma once

#include <cstdint>

#include "hooks/hook_chain.h"
#include "sdk/hlsdk/engine.h"
#include "sdk/hlsdk/game.h"
#include "sdk/metamod/metamod.h"
#include "server/metamod_tables.h"
#include "server/server_state.h"

class MetaHookHandle : public HookHandle {
public:
    MetaHookHandle(int32_t priority, bool is_post) : HookHandle(priority, false), post(is_post) {}

    const bool post;
};

template <auto Member, typename = decltype(Member)>
class MetaHookPoint;

// One instance per table entry; points of the same signature share the chain type.
template <auto Member, typename Table, typename R, typename... A>
class MetaHookPoint<Member, R (*Table::*)(A...)> {
public:
    using ChainType = Chain<R, A...>;
    using Handler = typename ChainType::Handler;

    static HookHandle* hook(Handler handler, void* user_data, bool post, int32_t priority, bool enabled) {
        auto* handle = new MetaHookHandle(priority, post);
        ChainType*& slot = chains_[post ? 1 : 0];
        if (slot == nullptr) {
            slot = new ChainType(post ? &on_empty<true> : &on_empty<false>);
        }
        slot->add(handle, reinterpret_cast<void*>(handler), user_data);
        // One listener per side: by the time the handle's destructor reports Disabled it is only a
        // HookHandle, so the listener must not read the derived part.
        handle->add_listener(post ? &installer<true> : &installer<false>, nullptr);
        if (enabled) {
            handle->enable();
        } else {
            handle->disable();
        }
        return handle;
    }

    static ChainType* chain(bool post) { return chains_[post ? 1 : 0]; }

private:
    static void write(R (*function)(A...), bool post) {
        if (Table* table = HookTable<Table>(post)) {
            table->*Member = function;
        }
    }

    template <bool Post>
    static R dispatcher(A... args) {
        if (MetaGlobals != nullptr) {
            MetaGlobals->mres = MRES_IGNORED;
        }
        ChainType* chain = chains_[Post ? 1 : 0];
        if (chain == nullptr) {
            return R();
        }
        return chain->dispatch(args...);
    }

    template <bool Post>
    static void on_empty() {
        write(nullptr, Post);
        delete chains_[Post ? 1 : 0];
        chains_[Post ? 1 : 0] = nullptr;
    }

    template <bool Post>
    static void installer(void*, HookHandle*, HookEvent event) {
        switch (event) {
        case HookEvent::Enabled:
            write(&dispatcher<Post>, Post);
            break;
        case HookEvent::Disabled:
            if (chains_[Post ? 1 : 0]->active.empty()) {
                write(nullptr, Post);
            }
            break;
        case HookEvent::Destroyed:
            break;
        }
    }

    static inline ChainType* chains_[2] = {nullptr, nullptr};
};

#define VANTOREL_DLL_HOOK(Name)                                                                       \
    using Dll##Name##Point = MetaHookPoint<&DLL_FUNCTIONS::pfn##Name>;                                \
    inline HookHandle* hook_dll_##Name(Dll##Name##Point::Handler handler, void* user_data, bool post, \
                                       int32_t priority, bool enabled) {                              \
        return Dll##Name##Point::hook(handler, user_data, post, priority, enabled);                   \
    }

#define VANTOREL_ENGINE_HOOK(Name)                                                                          \
    using Engine##Name##Point = MetaHookPoint<&enginefuncs_t::pfn##Name>;                                   \
    inline HookHandle* hook_engine_##Name(Engine##Name##Point::Handler handler, void* user_data, bool post, \
                                          int32_t priority, bool enabled) {                                 \
        return Engine##Name##Point::hook(handler, user_data, post, priority, enabled);                      \
    }

// The catalogue: one row per hooked table entry.
VANTOREL_DLL_HOOK(Spawn)
VANTOREL_DLL_HOOK(ServerActivate)
VANTOREL_DLL_HOOK(ServerDeactivate)
VANTOREL_DLL_HOOK(ClientConnect)
VANTOREL_DLL_HOOK(ClientCommand)
VANTOREL_DLL_HOOK(StartFrame)
VANTOREL_DLL_HOOK(PlayerPreThink)
VANTOREL_DLL_HOOK(AddToFullPack)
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

#undef VANTOREL_DLL_HOOK
#undef VANTOREL_ENGINE_HOOK

// The result the game's (or engine's) function produced for the call a post handler sees.
template <typename R>
R MetaOriginalResult() {
    if (MetaGlobals == nullptr) {
        return R{};
    }
    const void* source = MetaGlobals->status >= MRES_OVERRIDE ? MetaGlobals->override_ret : MetaGlobals->orig_ret;
    return source != nullptr ? *static_cast<const R*>(source) : R{};
}
