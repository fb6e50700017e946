// Players: how many slots the server has, and the game's objects behind an entity.
#pragma once

#include "bindings/server_state.h"
#include "sdk/hlsdk/entity.h"
#include "sdk/regamedll/game_classes.h"
#include "sdk/regamedll/game_constants.h"
#include "sdk/rehlds/rehlds_api.h"
#include "services/player_access.h"

// The server's player slots, never more than the module's tables by player index hold.
inline int MaxClients() {
    if (ServerGlobals == nullptr) {
        return 0;
    }
    const int max_clients = ServerGlobals->maxClients;
    return max_clients < kMaxPlayers ? max_clients : kMaxPlayers;
}

inline bool IsPlayerIndex(int index) {
    return index >= 1 && index <= MaxClients();
}

// The one conversion from ReHLDS's 0-based client slot to the player index: 0 for no client or
// one outside the server's slots.
inline int IndexOfClient(IGameClient* client) {
    if (client == nullptr) {
        return 0;
    }
    const int slot = client->GetId();
    return slot >= 0 && slot < MaxClients() ? slot + 1 : 0;
}

// The game's object of an entity; null for none.
inline CBaseEntity* EntityOf(const edict_t* entity) {
    return entity != nullptr ? static_cast<CBaseEntity*>(entity->pvPrivateData) : nullptr;
}

// For a player entity only: the game keeps a CBasePlayer behind each.
inline CBasePlayer* PlayerOf(const edict_t* entity) {
    return entity != nullptr ? static_cast<CBasePlayer*>(entity->pvPrivateData) : nullptr;
}

inline edict_t* EdictOf(CBaseEntity* object) {
    if (object == nullptr) {
        return nullptr;
    }
    entvars_t* vars = sdk::field<CBaseEntity::pev>(object);
    return vars != nullptr ? vars->pContainingEntity : nullptr;
}

// The game's team number (TeamName) of a player entity; UNASSIGNED for none.
inline int TeamOf(const edict_t* entity) {
    CBasePlayer* player = PlayerOf(entity);
    return player != nullptr ? sdk::field<CBasePlayer::m_iTeam>(player) : UNASSIGNED;
}

// Not (yet) in a playing team.
inline bool Spectating(const edict_t* entity) {
    const int team = TeamOf(entity);
    return team == UNASSIGNED || team == SPECTATOR;
}
