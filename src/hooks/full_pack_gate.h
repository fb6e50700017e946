// The gate of pfnAddToFullPack, the one Metamod entry called for every entity of every client's
// packet: while its only enabled handler names the entities it acts on, an offer of any other
// entity goes on to the game before the chain is entered, and the handler may answer offers of its
// own entities without its chain (a shortcut).
#pragma once

#include <cstdint>

#include "hooks/metamod_hooks.h"
#include "sdk/hlsdk/engine.h"
#include "sdk/hlsdk/game.h"
#include "support/entity_set.h"

// What a shortcut makes of an offer of one of its handler's entities. The gate treats the two
// answers without the chain alike (result 0, nothing else touched), so they share a value and
// the shortcut returns one constant for both: the offers of markers pay for nothing more.
enum class OfferAnswer : uint8_t {
    // The handler must see it: its chain runs.
    RunChain = 0,
    // None of the handler's business: the result code stays at "ignored", so that the game builds
    // the entry.
    PassOn = 1,
    // The shortcut has raised the result code as the handler raises it.
    Answered = 1,
};

using FullPackShortcut = OfferAnswer (*)(const edict_t* entity, const edict_t* host, int player);

// What the only enabled handler told of itself; the default lets every offer into the chain.
struct FullPackGate {
    static constexpr bool kActive = true;

    // The entities the handler acts on (null: all). For any other entity it must do nothing but
    // pass the call on.
    const EntitySet* entities = nullptr;
    FullPackShortcut shortcut = nullptr;

    bool names_entities() const { return entities != nullptr; }

    // The arguments of pfnAddToFullPack: the entity's number is the second.
    template <typename... Rest>
    bool passes_over(entity_state_t*, int number, Rest...) const {
        return entities != nullptr && !entities->may_contain(number);
    }

    template <typename... Rest>
    bool answers(entity_state_t*, int, edict_t* entity, edict_t* host, int, int player, Rest...) const {
        return shortcut != nullptr && shortcut(entity, host, player) != OfferAnswer::RunChain;
    }

    // The gated entry calls its chain as an ordinary call, not a jump: a tail call would copy every
    // argument up front, on the fast path too.
    template <typename R>
    static R after_call(R result) {
        asm volatile("" : "+r"(result));
        return result;
    }
};

using DllAddToFullPackPoint = MetaHookPoint<&DLL_FUNCTIONS::pfnAddToFullPack, FullPackGate>;

// A handler that sees every offer: the entry is never gated while it is enabled.
[[nodiscard]] inline HookHandle* hook_dll_AddToFullPack(DllAddToFullPackPoint::Handler handler, void* user_data,
                                                        MetaPhase phase, int32_t priority, HookState state) {
    return DllAddToFullPackPoint::hook(handler, user_data, phase, priority, state);
}

// A handler that acts only on the entities of a set (which it keeps up to date): the others
// reach the game without entering the module's chain while it is the only handler.
// With a shortcut, the offers of its entities that it answers skip the chain too.
[[nodiscard]] inline HookHandle* hook_dll_AddToFullPack_of(const EntitySet& entities,
                                                           DllAddToFullPackPoint::Handler handler, void* user_data,
                                                           MetaPhase phase, int32_t priority, HookState state,
                                                           FullPackShortcut shortcut = nullptr) {
    return DllAddToFullPackPoint::hook(handler, user_data, phase, priority, state, FullPackGate{&entities, shortcut});
}

// While set, the entry stays empty for as long as its only handler names its entities: for the
// packets in which that handler has nothing to do.
inline void set_full_pack_idle(bool idle) {
    DllAddToFullPackPoint::set_idle(idle);
}
