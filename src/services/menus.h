// Key menus for players: the game's menu text sent in pieces, the keys it accepts, the answer
// ("menuselect") handed to the owner, and the menu counted closed as soon as anything else may
// cover it (any other menu, an AMX Mod X menu, a bot or proxy reading none).
#pragma once

#include <cstddef>
#include <cstdint>

#include "hooks/hook_handle.h"
#include "sdk/hlsdk/entity.h"
#include "services/player_access.h"

// The item is the key pressed: 1 to 9, or 0 for key 0. Every menu has one.
using MenuItemFunction = void (*)(void* user_data, edict_t* player, int item);

class PlayerMenu {
public:
    PlayerMenu(MenuItemFunction function, void* user_data);
    PlayerMenu(const PlayerMenu&) = delete;
    PlayerMenu& operator=(const PlayerMenu&) = delete;

    // Bit 0 is key 1, ..., bit 8 key 9, bit 9 key 0; 0: no menu of this one open for the player.
    uint32_t keys_open(int index) const { return index >= 1 && index <= kMaxPlayers ? key_mask[index] : 0; }

    // Written only through set_keys, which keeps the think hook enabled exactly while some
    // player has this menu open.
    void set_keys(int index, uint32_t keys);

    MenuItemFunction function;
    void* user_data;
    HookSet hooks;
    HookSet think_hooks;
    uint32_t key_mask[kMaxPlayers + 1] = {};
    // AMX Mod X's properties of each player: his old-style menu, his new-style menu and the keys
    // of the menu last sent to him; null when AMX Mod X gave no address (then he has none).
    int32_t* amxx_menu_state[kMaxPlayers + 1] = {};
    int32_t* amxx_newmenu_state[kMaxPlayers + 1] = {};
    int32_t* amxx_keys_state[kMaxPlayers + 1] = {};

    void fetch_amxx_states();
};

inline constexpr int kMenuNoTimeout = -1;

// False when the player cannot be shown a menu now or the menu cannot be sent; the game's own
// menu state is left alone then.
bool ShowPlayerMenu(PlayerMenu& menu, edict_t* player, uint32_t keys, const char* text, std::size_t length,
                    int display_time);
// Sends nothing when this menu is not open for the player.
void ClosePlayerMenu(PlayerMenu& menu, edict_t* player);
// The ShowMenu pieces through Metamod's hooked engine table.
bool SendMenuText(edict_t* player, uint32_t keys, int display_time, const char* text, std::size_t length);
