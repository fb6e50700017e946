/*
 * Keeps a table of pointers so that a player's admin flags can be read straight from AMX Mod X's
 * memory, or from a local zero word where no flags apply. Server activation repoints the whole
 * table, a connect puts one slot back to zero, and an authorisation chooses the slot's word again.
 * The base of the entity array is refreshed by a spawn hook that is switched on at each
 * deactivation. Authorisations are also marked as pending and handed to the registered handlers
 * from a later connect or frame hook.
 */
#include "services/player_access.h"

#include <strings.h>

#include "bindings/amxx_services.h"
#include "bindings/server_state.h"
#include "hooks/hook_chain.h"
#include "hooks/hook_counts.h"
#include "hooks/metamod_hooks.h"
#include "support/static_owner.h"

// All null at first: FlagsOf then answers 0, and the null entry 0 lets InitPlayerAccess do its
// work.
PlayerAccessRecord PlayerAccess{};

namespace {

StaticOwner<AuthorizedChain> AuthorizedHandlers;

void DeleteAuthorizedHandlers() {
    AuthorizedHandlers.reset();
}

// AMX Mod X calls the modules before its plug-ins, so the admin plug-in gives the flags only after
// our callback: the handlers hear of an authorisation at the next hook after AMX Mod X's (its
// connect or frame, where it authorises), when the flags are there.
struct PendingAuthorisations {
    // Marked by player index, so two authorisations of one player before the next dispatch reach
    // the handlers as one.
    bool players[kMaxPlayers + 1] = {};
    // Both hooks are enabled only while a mark waits, and whichever runs first serves all marks.
    HookHandle* connect_hook = nullptr;
    HookHandle* frame_hook = nullptr;
};
PendingAuthorisations Pending;

// The player slots the table tracks: none when the server has more than the table holds, so
// that no player of such a server ever designates an AMX Mod X word.
int TrackedClients() {
    // With 32 slots all 32 are tracked; with 33 the result is 0, not 32.
    const int max_clients = ServerGlobals != nullptr ? ServerGlobals->maxClients : 0;
    return max_clients >= 1 && max_clients <= kMaxPlayers ? max_clients : 0;
}

// The word is cleared too, because the table hands out writable pointers to it.
void PointAtZero(int index) {
    PlayerAccess.zero_words[index] = 0;
    PlayerAccess.flag_pointers[index] = &PlayerAccess.zero_words[index];
}

// Null when AMX Mod X's function was not obtained; PointAtAmxx then falls back to the zero word.
int32_t* AmxxFlagWord(int index) {
    return Amxx.PlayerPropAddr != nullptr ? static_cast<int32_t*>(Amxx.PlayerPropAddr(index, Player_Flags)) : nullptr;
}

void PointAtAmxx(int index) {
    int32_t* word = AmxxFlagWord(index);
    if (word != nullptr) {
        PlayerAccess.flag_pointers[index] = word;
    } else {
        PointAtZero(index);
    }
}

void RefreshFlagPointers() {
    // Entries beyond the tracked slots get their zero word as well, so none stays null or keeps an
    // AMX Mod X pointer from an earlier call.
    for (int i = 0; i <= kMaxPlayers; ++i) {
        PointAtZero(i);
    }
    const int tracked = TrackedClients();
    for (int i = 1; i <= tracked; ++i) {
        PointAtAmxx(i);
    }
}

void RefreshEdictBase() {
    if (EngineFunctions.pfnPEntityOfEntIndex != nullptr) {
        PlayerAccess.edict_base = EngineFunctions.pfnPEntityOfEntIndex(0);
    }
}

using SpawnChain = DllSpawnPoint::ChainType;
using VoidChain = DllServerDeactivatePoint::ChainType;
using ActivateChain = DllServerActivatePoint::ChainType;
using ConnectChain = DllClientConnectPoint::ChainType;

// The engine allocates the entity array anew for every map; its first successful spawn tells
// us where the new one is.
int OnSpawnPost(void*, SpawnChain* chain, edict_t* entity) {
    // A result of 0 from the game's spawn means the entity stays. The hook then turns itself off,
    // so the remaining spawns of the map don't pay for it.
    if (MetaOriginalResult<int>() == 0 && IsValidEdict(entity)) {
        PlayerAccess.spawn_tracking->disable();
        RefreshEdictBase();
    }
    return call_next(chain, entity);
}

void OnServerDeactivatePost(void*, VoidChain* chain) {
    // The next map brings a new entity array, so the spawn hook has to look for it again.
    PlayerAccess.spawn_tracking->enable();
    call_next(chain);
}

void OnServerActivatePost(void*, ActivateChain* chain, edict_t* edicts, int count, int max_clients) {
    RefreshFlagPointers();
    call_next(chain, edicts, count, max_clients);
}

// Runs before the game sees the connect: a new player in a reused slot reads as having no flags
// until he is authorised, whatever the previous one had.
qboolean OnClientConnect(void*, ConnectChain* chain, edict_t* entity, const char* name, const char* address,
                         char* reject_reason) {
    if (IsValidEdict(entity)) {
        const int index = IndexOfEdict(entity);
        if (index >= 1 && index <= TrackedClients()) {
            PointAtZero(index);
        }
    }
    return call_next(chain, entity, name, address, reject_reason);
}

void OnClientAuthorized(int index, const char* auth_id) {
    if (index < 1 || index > TrackedClients()) {
        return;
    }
    int flags = 0;
    // While the entity array is unknown the flags stay 0 and the authentication ID alone decides.
    if (PlayerAccess.edict_base != nullptr) {
        flags = PlayerAccess.edict_base[index].v.flags;
    }
    // A null or empty ID counts as a bot, as does "BOT" in any case; bots and proxies read zero
    // flags.
    const bool bot =
        (flags & FL_FAKECLIENT) != 0 || auth_id == nullptr || auth_id[0] == '\0' || strcasecmp(auth_id, "BOT") == 0;
    const bool proxy = (flags & FL_PROXY) != 0 || (auth_id != nullptr && strcasecmp(auth_id, "HLTV") == 0);
    if (bot || proxy) {
        PointAtZero(index);
    } else {
        PointAtAmxx(index);
    }
    // Only marks the player; calling the handlers here would be too early for his flags.
    if (AuthorizedHandlers && Pending.connect_hook != nullptr && Pending.frame_hook != nullptr) {
        Pending.players[index] = true;
        Pending.connect_hook->enable();
        Pending.frame_hook->enable();
    }
}

// The hooks are disabled before the loop and each mark is cleared before its dispatch, so an
// authorisation arriving from inside a handler is not lost. If the handler for player 5 causes one
// for player 3, the loop has passed 3, but the mark and the re-enabled hooks bring it at the next
// connect or frame.
void DispatchPendingAuthorisations() {
    Pending.connect_hook->disable();
    Pending.frame_hook->disable();
    for (int i = 1; i <= kMaxPlayers; ++i) {
        if (Pending.players[i]) {
            Pending.players[i] = false;
            if (AuthorizedHandlers) {
                AuthorizedHandlers->dispatch(i);
            }
        }
    }
}

using StartFrameChain = DllStartFramePoint::ChainType;

qboolean OnClientConnectPost(void*, ConnectChain* chain, edict_t* entity, const char* name, const char* address,
                             char* reject_reason) {
    DispatchPendingAuthorisations();
    return call_next(chain, entity, name, address, reject_reason);
}

void OnStartFramePost(void*, StartFrameChain* chain) {
    DispatchPendingAuthorisations();
    call_next(chain);
}

// Forgets a destroyed handle, so that EnsurePendingHooks makes a new one instead of using a
// dangling pointer. Waiting marks are dropped with it.
void OnPendingHookState(void*, HookHandle* handle, HookEvent event) {
    if (event != HookEvent::Destroyed) {
        return;
    }
    for (bool& player : Pending.players) {
        player = false;
    }
    if (Pending.connect_hook == handle) {
        Pending.connect_hook = nullptr;
    }
    if (Pending.frame_hook == handle) {
        Pending.frame_hook = nullptr;
    }
}

// Made with the first handler, so that a server without one runs no hook for it.
void EnsurePendingHooks() {
    // Each hook is tested separately, so losing one recreates just that one. Both start disabled,
    // until an authorisation is pending.
    if (Pending.connect_hook == nullptr) {
        Pending.connect_hook = hook_dll_ClientConnect(&OnClientConnectPost, nullptr, MetaPhase::Post,
                                                      HC_PRIORITY_UNINTERRUPTABLE, HookState::Disabled);
        Pending.connect_hook->add_listener(&OnPendingHookState, nullptr);
    }
    if (Pending.frame_hook == nullptr) {
        Pending.frame_hook = hook_dll_StartFrame(&OnStartFramePost, nullptr, MetaPhase::Post,
                                                 HC_PRIORITY_UNINTERRUPTABLE, HookState::Disabled);
        Pending.frame_hook->add_listener(&OnPendingHookState, nullptr);
    }
}

int32_t OnDetachAccess(void*, ModuleChain* chain) {
    // AMX Mod X must not keep a callback into a module that is being detached.
    if (Amxx.UnregAuthFunc != nullptr) {
        Amxx.UnregAuthFunc(&OnClientAuthorized);
    }
    return call_next(chain);
}

// Meta_Detach deletes the handle; a later attach must set the tracking up again.
void OnSpawnTrackingState(void*, HookHandle* handle, HookEvent event) {
    if (event == HookEvent::Destroyed && PlayerAccess.spawn_tracking == handle) {
        PlayerAccess.spawn_tracking = nullptr;
    }
}

}  // namespace

// Can be called repeatedly: a non-null spawn_tracking means the hooks are in place. The base is
// read at once too, for an entity array that already exists.
void EnsureEdictTracking() {
    if (PlayerAccess.spawn_tracking != nullptr) {
        return;
    }
    RefreshEdictBase();
    // Unclaimed, as all of these: Meta_Detach deletes them with the unowned list.
    static_cast<void>(hook_dll_ServerDeactivate(&OnServerDeactivatePost, nullptr, MetaPhase::Post,
                                                HC_PRIORITY_UNINTERRUPTABLE, HookState::Enabled));
    PlayerAccess.spawn_tracking =
        hook_dll_Spawn(&OnSpawnPost, nullptr, MetaPhase::Post, HC_PRIORITY_UNINTERRUPTABLE, HookState::Enabled);
    PlayerAccess.spawn_tracking->add_listener(&OnSpawnTrackingState, nullptr);
}

// RefreshFlagPointers fills entry 0, so a second call returns at once and registers nothing twice.
void InitPlayerAccess() {
    if (PlayerAccess.flag_pointers[0] != nullptr) {
        return;
    }
    RefreshFlagPointers();
    EnsureEdictTracking();
    if (Amxx.RegAuthFunc != nullptr) {
        Amxx.RegAuthFunc(&OnClientAuthorized);
    }
    static_cast<void>(hook_dll_ServerActivate(&OnServerActivatePost, nullptr, MetaPhase::Post,
                                              HC_PRIORITY_UNINTERRUPTABLE, HookState::Enabled));
    static_cast<void>(hook_dll_ClientConnect(&OnClientConnect, nullptr, MetaPhase::Pre, HC_PRIORITY_UNINTERRUPTABLE,
                                             HookState::Enabled));
    static_cast<void>(hook_module_detach(&OnDetachAccess, nullptr, HC_PRIORITY_DEFAULT, HookState::Enabled));
}

// The handler is stored as an untyped pointer beside its handle, and the chain is created with the
// first one. The pending hooks must exist beforehand, since OnClientAuthorized marks nobody
// without them.
HookHandle* hook_player_authorized(AuthorizedChain::Handler handler, void* user_data, int32_t priority,
                                   HookState state) {
    EnsurePendingHooks();
    auto* handle = new HookHandle(priority, state == HookState::Enabled);
    AuthorizedHandlers.get_or_create(&DeleteAuthorizedHandlers)
        .add(handle, reinterpret_cast<void*>(handler), user_data);
    CountHook(handle, HookKind::AmxxAuthorization);
    return handle;
}
