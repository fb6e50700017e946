// Players' admin flags, read with one table look-up, and the entity tests used everywhere.
#pragma once

#include <cstdint>

#include "hooks/hook_chain.h"
#include "hooks/hook_handle.h"
#include "sdk/hlsdk/entity.h"
#include "support/letter_flags.h"

using AccessMask = uint32_t;

inline constexpr int kMaxPlayers = 32;

struct PlayerAccessRecord {
    // Entry i designates player i's flag word: AMX Mod X's, or zero word i. Entry 0 is the world;
    // a non-null entry 0 marks the table as initialised.
    int32_t* flag_pointers[kMaxPlayers + 1];
    int32_t zero_words[kMaxPlayers + 1];
    edict_t* edict_base;
    HookHandle* spawn_tracking;
};

extern PlayerAccessRecord PlayerAccess;

void InitPlayerAccess();
void EnsureEdictTracking();

// Inline: the per-frame and per-entity paths ask these for every player and entity.
inline int32_t FlagsOf(int index) {
    if (index < 0 || index > kMaxPlayers || PlayerAccess.flag_pointers[index] == nullptr) {
        return 0;
    }
    return *PlayerAccess.flag_pointers[index];
}

// The entity's position in the engine's entity array; 0 while the array is unknown.
inline int IndexOfEdict(const edict_t* entity) {
    if (entity == nullptr || PlayerAccess.edict_base == nullptr || entity < PlayerAccess.edict_base) {
        return 0;
    }
    return static_cast<int>(entity - PlayerAccess.edict_base);
}

inline bool HasAccess(int index, AccessMask mask) {
    return (mask & ~static_cast<AccessMask>(FlagsOf(index))) == 0;
}

inline bool IsValidEdict(const edict_t* entity) {
    return entity != nullptr && entity->free == 0 && entity->pvPrivateData != nullptr &&
           (entity->v.flags & FL_KILLME) == 0;
}

// Dead flag 0 and health above 0.
inline bool IsAlive(const edict_t* entity) {
    return entity != nullptr && entity->v.deadflag == DEAD_NO && entity->v.health > 0;
}

// Handlers told after AMX Mod X authorised a player, once its plug-ins gave him his flags (at the
// next connect or frame hook after AMX Mod X's).
using AuthorizedChain = Chain<void, int>;
[[nodiscard]] HookHandle* hook_player_authorized(AuthorizedChain::Handler handler, void* user_data, int32_t priority,
                                                 HookState state);
