// What the ESP's parts share: the tool's settings and their parsed values, each admin's choices,
// the state block with its hit recorder, and the sprite resources with their per-map readiness.
#pragma once

#include <cstdint>
#include <vector>

#include "bindings/server_state.h"
#include "hooks/hook_handle.h"
#include "sdk/hlsdk/entity.h"
#include "sdk/hlsdk/globals.h"
#include "sdk/regamedll/game_classes.h"
#include "services/cvars.h"
#include "services/player_access.h"
#include "services/players.h"
#include "support/entity_set.h"
#include "support/text.h"

namespace esp {

enum class ColorSlot { BoxBlocked, BoxT, BoxCt, BoxHit, LineT, LineCt, LineHit };
inline constexpr int kColorSlots = static_cast<int>(ColorSlot::LineHit) + 1;

// The tool's variables and what their change handlers parsed; kept for the life of the library.
struct EspValues {
    cvar_t* spec_only = nullptr;
    cvar_t* beam_sprite = nullptr;
    cvar_t* marker_sprite = nullptr;
    cvar_t* beam_update_rate = nullptr;
    AccessMask access = 0;
    ColorBytes colors[kColorSlots] = {};
};

extern EspValues Values;

inline bool HasEspAccess(int index) {
    return HasAccess(index, Values.access);
}
// whdh_spec_only: only admins among the spectators see anything.
inline bool SpectatorsOnly() {
    return Values.spec_only != nullptr && Values.spec_only->value != 0.0f;
}
float BeamUpdateRate();
inline ColorBytes Color(ColorSlot slot) {
    return Values.colors[static_cast<int>(slot)];
}
inline bool IsSet(ColorBytes color) {
    return color.red != 0 || color.green != 0 || color.blue != 0;
}

enum EspMode : int32_t { TURN_OFF = 0, OPPONENTS = 1, TEAMMATES = 2, OPP_TEAM = 3 };

struct EspSettings {
    int32_t mode;
    uint8_t marker;
    uint8_t lines;
    uint8_t boxes;
};

inline bool ShowsPlayers(int32_t mode) {
    return mode >= OPPONENTS && mode <= OPP_TEAM;
}

// Tables by player index 1..32 have a slot 0 that no player uses.
inline constexpr int kSlots = kMaxPlayers + 1;

// Zeroed whenever readiness changes; the hit recorder runs for the block's whole life.
class EspState {
public:
    EspState();
    EspState(const EspState&) = delete;
    EspState& operator=(const EspState&) = delete;

    void clear();

    float last_draw[kSlots];
    edict_t* marker[kSlots];
    float last_hit[kSlots][kSlots];  // by attacker, then victim
    float last_sent[kSlots];         // a box, line or marker to each admin; 0: nothing since the clear
    // The entity numbers markers were made at since the last clear (removed ones stay in: an
    // entity that is no marker any more is told by its tag, as before).
    EntitySet marker_numbers;

private:
    HookSet hooks_;
};

// The sprites and engine strings of one map; ready when both sprites have a model index.
class EspResources {
public:
    using Listener = void (*)(void* user_data);

    EspResources();
    EspResources(const EspResources&) = delete;
    EspResources& operator=(const EspResources&) = delete;

    bool ready() const { return beam_model != -1 && marker_model != -1; }
    // Not ready because this map loaded no sprites (switched on after the map's start), or
    // because it tried and a sprite was refused.
    bool tried_this_map() const { return tried_; }
    void add_listener(Listener listener, void* user_data);

    int beam_model = -1;
    int marker_model = -1;
    string_t class_name = 0;    // "whdh"
    string_t entity_class = 0;  // "info_target"
    string_t marker_model_name = 0;

    // For the hook handlers.
    void map_starts();
    void load(edict_t* entity);
    void map_loaded();
    void map_ends();

private:
    void set_not_ready();
    void notify();

    struct Subscriber {
        Listener listener;
        void* user_data;
    };

    // Between the end of a map's activation and its deactivation nothing may be precached.
    bool activated_ = false;
    bool tried_ = false;
    Text beam_path_;
    Text marker_path_;
    std::vector<Subscriber> listeners_;
    // Destroyed bottom up: the rules hook first.
    HookSet map_hooks_;
    HookSet spawn_hooks_;
    HookSet rules_hooks_;
};

}  // namespace esp
