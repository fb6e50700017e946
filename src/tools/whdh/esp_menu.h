// Each admin's choices of what the ESP shows him, made in a key menu opened with the reload key.
#pragma once

#include "hooks/hook_handle.h"
#include "services/language_file.h"
#include "services/menus.h"
#include "services/players.h"
#include "tools/whdh/esp_state.h"

namespace esp {

class EspMenu {
public:
    explicit EspMenu(EspResources& resources);
    EspMenu(const EspMenu&) = delete;
    EspMenu& operator=(const EspMenu&) = delete;

    const EspSettings& settings(int index) const { return settings_[index]; }
    EspSettings& settings(int index) { return settings_[index]; }

    // For the hook handlers.
    void reload_pressed(edict_t* player);
    void item_chosen(edict_t* player, int item);
    // A player's think: the reload key opens or closes the menu.
    void think(CBasePlayer* player) {
        if ((sdk::field<CBasePlayer::m_afButtonPressed>(player) & IN_RELOAD) != 0) {
            reload_pressed(EdictOf(player));
        }
    }
    // Off while the renderer's think calls think() itself: one handler in the game's chain is
    // called without a dispatch.
    void think_in_own_hook(bool own);

private:
    void show(edict_t* player);
    const char* text(const char* key, edict_t* player) const;

    LanguageDictionary language_;
    EspResources& resources_;
    EspSettings settings_[kSlots] = {};
    PlayerMenu menu_;
    // Destroyed bottom up: the think hook first.
    HookSet connect_hooks_;
    HookSet think_hooks_;
};

}  // namespace esp
