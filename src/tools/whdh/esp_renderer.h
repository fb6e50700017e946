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
    void think(CBasePlayer* player);
    void admin_update(CBasePlayer* admin, int admin_index);
    void create_marker(CBasePlayer* player);
    void remove_marker(int index);
    // A client's packet begins: the markers and the module's pfnAddToFullPack entry are there for it
    // only when he may see markers.
    void packet_begins(edict_t* host);
    void player_left(int index);
    // Boxes and lines are renewed once an update period and markers every frame, so an admin to
    // whom something went within the last two periods is still being sent to.
    bool sending_to(int index) const;
    // The arguments of one pfnAddToFullPack call, handed on as one record: the hook handler then
    // need not keep a copy of each for a tail call.
    struct Offer {
        entity_state_t* state;
        int number;
        edict_t* entity;
        edict_t* host;
        int host_flags;
        int player;
        unsigned char* visibility;
    };

    // For a marker offered to a host who is not alive; the result code is raised already.
    int transmit(const Offer& offer);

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

    bool draw_box(edict_t* admin, const Target& target);
    void draw_line(edict_t* admin, const Target& target);
    const Viewer& viewer_of(edict_t* host);
    int place(const Offer& offer, const Viewer& viewer, edict_t* owner);

    EspState& state_;
    EspResources& resources_;
    EspMenu& menu_;
    void show_markers(bool shown);

    // The markers are drawn (EF_NODRAW clear) exactly while a packet for a host who may see them is built.
    bool markers_shown_ = false;
    uint32_t packet_ = 0;  // counts the packets begun
    Viewer viewer_;
    // Enabled exactly while the sprites are ready.
    HookSet hooks_;
};

}  // namespace esp
