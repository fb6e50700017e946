// Boxes and lines drawn for dead or spectating admins, and the wall markers that stand in front
// of hidden players.
#pragma once

#include "hooks/hook_handle.h"
#include "sdk/regamedll/game_classes.h"
#include "tools/whdh/esp_menu.h"
#include "tools/whdh/esp_state.h"

namespace esp {

class EspRenderer {
public:
    EspRenderer(EspState& state, EspResources& resources, EspMenu& menu);
    EspRenderer(const EspRenderer&) = delete;
    EspRenderer& operator=(const EspRenderer&) = delete;
    ~EspRenderer();

    // For the hook handlers.
    void readiness_changed();
    // The players' think is hooked only while it may have work: while some player is not alive
    // (only such a one is drawn for or answered the reload key). Set on at every event that may
    // leave one so; off once a spawn or a leave finds none.
    void may_need_think() { set_think(true); }
    void check_think();
    void think(CBasePlayer* player);
    void admin_update(CBasePlayer* admin, int admin_index);
    void create_marker(CBasePlayer* player);
    void remove_marker(int index);
    // A client's packet begins: the markers he sees are placed for him, the others hidden.
    void packet_begins(edict_t* host);
    void player_left(int index);
    // Boxes and lines are renewed once an update period and markers every frame, so an admin to
    // whom something went within the last two periods is still being sent to.
    bool sending_to(int index) const;

private:
    struct Target {
        edict_t* watched;
        int watched_index;
        edict_t* entity;
        int team;
        float distance;
        float last_hit;
    };

    // Who a packet is built for, as the markers see him: resolved at the packet's first marker
    // and used for each of its others.
    struct Viewer {
        const edict_t* host = nullptr;
        uint32_t packet = 0;
        float time = 0.0f;
        bool sees = false;  // he is shown markers at all; the rest holds only then
        int index = 0;
        int32_t mode = 0;
        edict_t* viewpoint = nullptr;
        int viewing_team = 0;
        Vector eye{};
    };

    void set_think(bool on);
    bool needs_think() const;
    bool draw_box(edict_t* admin, const Target& target);
    void draw_line(edict_t* admin, const Target& target);
    const Viewer& viewer_of(edict_t* host);
    void place_markers(const edict_t* host, const Viewer& viewer);
    void hide_markers();
    // The engine's functions the placement calls.
    struct EngineCalls {
        decltype(enginefuncs_t::pfnVecToAngles) vec_to_angles;
        decltype(enginefuncs_t::pfnAngleVectors) angle_vectors;
        decltype(enginefuncs_t::pfnTraceLine) trace_line;
    };
    bool place(edict_t* marker, const edict_t* host, const Viewer& viewer, const EngineCalls& engine);

    EspState& state_;
    EspResources& resources_;
    EspMenu& menu_;

    // Some marker may be drawn (EF_NODRAW clear): the last packet begun was for a host who sees
    // markers. Each packet places or hides every marker as it begins.
    bool markers_shown_ = false;
    uint32_t packet_ = 0;  // counts the packets begun
    Viewer viewer_;
    bool think_on_ = false;
    // Enabled exactly while the sprites are ready; the think only then and while set_think says.
    HookSet hooks_;
    HookSet think_hooks_;
};

}  // namespace esp
