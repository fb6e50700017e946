// Players' admin flags, read with one table look-up, and the entity tests used everywhere.
#pragma once

#include <cstdint>

#include "hooks/hook_chain.h"
#include "hooks/hook_handle.h"
#include "sdk/hlsdk/entity.h"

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

int32_t FlagsOf(int index);
// The entity's position in the engine's entity array; 0 while the array is unknown.
int IndexOfEdict(const edict_t* entity);
bool HasAccess(int index, AccessMask mask);
AccessMask ParseAccessLetters(const char* text);
bool IsValidEdict(const edict_t* entity);
// Dead flag 0 and health above 0.
bool IsAlive(const edict_t* entity);

// Handlers told after AMX Mod X authorised a player and his flag word was looked up.
using AuthorizedChain = Chain<void, int>;
[[nodiscard]] HookHandle* hook_player_authorized(AuthorizedChain::Handler handler, void* user_data, int32_t priority,
                                                 HookState state);
