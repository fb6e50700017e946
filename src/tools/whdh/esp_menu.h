// Each admin's choices of what the ESP shows him, made in a key menu opened with the reload key.
#pragma once

#include "hooks/hook_handle.h"
#include "services/language_file.h"
#include "services/menus.h"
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

private:
    void show(edict_t* player);
    const char* text(const char* key, edict_t* player) const;

    LanguageDictionary language_;
    EspResources& resources_;
    EspSettings settings_[kSlots] = {};
    PlayerMenu menu_;
    HookSet hooks_;
};

}  // namespace esp
