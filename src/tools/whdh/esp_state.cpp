/*
 * Notes when each player's bullets last hurt another, and settles once per map whether the beam
 * and marker sprites can be used. The map's own events drive the second job: installing the game
 * rules forgets the old model indices and arms the spawn hook, the first valid entity to spawn
 * triggers the load, activation closes the time for precaching, and deactivation resets it all for
 * the next map. The hooks switch one another on and off, so the spawn hook costs nothing once
 * loading is settled. Listeners get no result with their call and must ask ready() themselves.
 */
#include "tools/whdh/esp_state.h"

#include <cstdint>
#include <cstring>

#include "bindings/log.h"
#include "bindings/server_state.h"
#include "hooks/metamod_hooks.h"
#include "hooks/server_hooks.h"
#include "support/text.h"

namespace esp {

namespace {

constexpr int kBulletDamage = 1 << 1;

using TakeDamageChain = ReGameDllCBasePlayer_TakeDamagePoint::ChainType;
using InstallGameRulesChain = ReGameDllInstallGameRulesPoint::ChainType;
using SpawnChain = DllSpawnPoint::ChainType;
using ServerActivateChain = DllServerActivatePoint::ChainType;
using ServerDeactivateChain = DllServerDeactivatePoint::ChainType;

// The rest of the chain runs first, because only its result tells whether the damage counted; a
// hit that returns 0 leaves no record. Self-inflicted damage is left out too. If player 3 shoots
// player 7 at time 120.5, last_hit[3][7] becomes 120.5 and last_hit[7][3] stays as it was.
BOOL RecordHit(void* user_data, TakeDamageChain* chain, CBasePlayer* victim, entvars_t* inflictor, entvars_t* attacker,
               float* damage, int damage_bits) {
    const BOOL result = call_next(chain, victim, inflictor, attacker, damage, damage_bits);
    if (result == 0 || (damage_bits & kBulletDamage) == 0 || attacker == nullptr || victim == nullptr) {
        return result;
    }
    entvars_t* victim_vars = sdk::field<CBaseEntity::pev>(victim);
    if (attacker == victim_vars || victim_vars == nullptr || !IsValidEdict(attacker->pContainingEntity)) {
        return result;
    }
    const int from = IndexOfEdict(attacker->pContainingEntity);
    const int to = IndexOfEdict(victim_vars->pContainingEntity);
    // The table has slots for player indices only, so an attacker that is some other entity must
    // be dropped before indexing.
    if (IsPlayerIndex(from) && IsPlayerIndex(to)) {
        static_cast<EspState*>(user_data)->last_hit[from][to] = ServerGlobals->time;
    }
    return result;
}

CGameRules* OnInstallGameRules(void* user_data, InstallGameRulesChain* chain) {
    static_cast<EspResources*>(user_data)->map_starts();
    return call_next(chain);
}

int OnSpawn(void* user_data, SpawnChain* chain, edict_t* entity) {
    static_cast<EspResources*>(user_data)->load(entity);
    return call_next(chain, entity);
}

void OnServerActivate(void* user_data, ServerActivateChain* chain, edict_t* edicts, int count, int max_clients) {
    static_cast<EspResources*>(user_data)->map_loaded();
    call_next(chain, edicts, count, max_clients);
}

void OnServerDeactivate(void* user_data, ServerDeactivateChain* chain) {
    static_cast<EspResources*>(user_data)->map_ends();
    call_next(chain);
}

// A string of the engine's, alive as long as the map: the original engine keeps the pointer
// a precache is given.
string_t EngineString(const char* text) {
    return EngineFunctions.pfnAllocString != nullptr ? static_cast<string_t>(EngineFunctions.pfnAllocString(text)) : 0;
}

// The engine's offsets wrap around the address space (a string may lie below the base), so the
// sum is taken as an address, not as pointer arithmetic.
const char* StringOf(string_t text) {
    if (ServerGlobals == nullptr || ServerGlobals->pStringBase == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(ServerGlobals->pStringBase) + text);
}

// A sprite file of the format the engine loads ("IDSP", version 2), read through the engine's file
// system, where the engine will look for it.
bool IsSpriteFile(const char* path) {
    if (EngineFunctions.pfnLoadFileForMe == nullptr) {
        return false;
    }
    int length = 0;
    byte* bytes = EngineFunctions.pfnLoadFileForMe(path, &length);
    if (bytes == nullptr) {
        return false;
    }
    // The length is tested first so that the eight bytes read here exist: four of tag, then the
    // version as a little-endian 32-bit number, 2 being stored as 2, 0, 0, 0. The answer is worked
    // out before the buffer goes back to the engine.
    const bool sprite = length >= 8 && std::memcmp(bytes, "IDSP", 4) == 0 && bytes[4] == 2 && bytes[5] == 0 &&
                        bytes[6] == 0 && bytes[7] == 0;
    if (EngineFunctions.pfnFreeFile != nullptr) {
        EngineFunctions.pfnFreeFile(bytes);
    }
    return sprite;
}

// The engine loads a precached model at once and ends the server when the file is missing or not
// of its kind, so a path is precached only once it is known to be a sprite.
int PrecacheSprite(const char* variable, string_t path) {
    // Each refusal returns -1, the value ready() takes as not loaded.
    const char* name = StringOf(path);
    if (name == nullptr || *name == '\0' || EngineFunctions.pfnPrecacheModel == nullptr) {
        return -1;
    }
    if (!IsSpriteFile(name)) {
        Text message;
        message.format(
            "%s \"%s\" is missing or not a sprite file: whdh draws nothing on this map; put the "
            "sprite there or set %s to one that exists\n",
            variable, name, variable);
        LogError("%s", message.c_str());
        LogToServer(message.c_str());
        return -1;
    }
    return EngineFunctions.pfnPrecacheModel(name);
}

}  // namespace

EspValues Values;

// Until the variable is registered the rate falls back to 0.2, the same as its registered default.
float BeamUpdateRate() {
    return Values.beam_update_rate != nullptr ? Values.beam_update_rate->value : 0.2f;
}

EspState::EspState() {
    // The arrays have no initializers, so they are zeroed before the hook that writes to them is
    // enabled.
    clear();
    hooks_.add(hook_regamedll_CBasePlayer_TakeDamage(&RecordHit, this, HC_PRIORITY_DEFAULT, HookState::Enabled));
}

// Marker pointers are only forgotten here and their entities stay in the world, so whoever wants
// them gone must remove them before this call.
void EspState::clear() {
    std::memset(last_draw, 0, sizeof last_draw);
    std::memset(marker, 0, sizeof marker);
    std::memset(last_hit, 0, sizeof last_hit);
    std::memset(last_sent, 0, sizeof last_sent);
    marker_numbers.clear();
}

EspResources::EspResources() {
    rules_hooks_.add(
        hook_regamedll_InstallGameRules(&OnInstallGameRules, this, HC_PRIORITY_DEFAULT, HookState::Enabled));
    // Starts disabled, since entities also spawn in the middle of a map; map_starts() arms it. It
    // runs in the pre phase, so loading comes before the entity's own spawn.
    spawn_hooks_.add(hook_dll_Spawn(&OnSpawn, this, MetaPhase::Pre, HC_PRIORITY_DEFAULT, HookState::Disabled));
    map_hooks_.add(
        hook_dll_ServerActivate(&OnServerActivate, this, MetaPhase::Post, HC_PRIORITY_DEFAULT, HookState::Enabled));
    map_hooks_.add(
        hook_dll_ServerDeactivate(&OnServerDeactivate, this, MetaPhase::Post, HC_PRIORITY_DEFAULT, HookState::Enabled));
}

// There is no way to unsubscribe, so user_data must stay valid as long as this object can notify.
// A listener must not add another while being called, as that could reallocate the vector being
// walked.
void EspResources::add_listener(Listener listener, void* user_data) {
    listeners_.push_back({listener, user_data});
}

void EspResources::notify() {
    for (const Subscriber& subscriber : listeners_) {
        subscriber.listener(subscriber.user_data);
    }
}

void EspResources::set_not_ready() {
    beam_model = -1;
    marker_model = -1;
    tried_ = false;
}

void EspResources::map_starts() {
    // Taken before the reset wipes it. Normally map_ends() has already cleared readiness and told
    // the listeners, so they are called again only if it was still set.
    const bool was_ready = ready();
    set_not_ready();
    rules_hooks_.disable();
    spawn_hooks_.enable();
    if (was_ready) {
        notify();
    }
}

void EspResources::load(edict_t* entity) {
    if (activated_) {
        // Precaching a new name once the map is loaded is fatal: this map goes without.
        spawn_hooks_.disable();
        return;
    }
    if (!IsValidEdict(entity)) {
        return;
    }
    tried_ = true;
    // The settings are read only here, so a sprite variable changed during a map takes effect at
    // the next load.
    beam_path_.assign(Values.beam_sprite != nullptr ? Values.beam_sprite->string : "");
    marker_path_.assign(Values.marker_sprite != nullptr ? Values.marker_sprite->string : "");
    const string_t beam_name = EngineString(beam_path_.c_str());
    marker_model_name = EngineString(marker_path_.c_str());
    // Both sprites are tried even if the first is refused, so one map's log names both problems.
    // With a beam index of 12 and a marker index of -1, ready() stays false.
    beam_model = PrecacheSprite("whdh_beam_sprite", beam_name);
    marker_model = PrecacheSprite("whdh_marker_sprite", marker_model_name);
    class_name = EngineString("whdh");
    entity_class = EngineString("info_target");
    spawn_hooks_.disable();
    // Sent on failure as well, after the indices and strings are all set.
    notify();
}

void EspResources::map_loaded() {
    activated_ = true;
    spawn_hooks_.disable();
}

// State is reset before the listeners run, so they see ready() as false. The string fields keep
// the ended map's values and may be used only while ready() holds.
void EspResources::map_ends() {
    activated_ = false;
    set_not_ready();
    rules_hooks_.enable();
    spawn_hooks_.disable();
    notify();
}

}  // namespace esp
