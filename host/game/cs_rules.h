// Counter-Strike's own rules behind the game's hook points: the camera restriction, the
// spectator's mode and target, the team-selection menu and the choice made in it, the
// multiplayer rules' ChangePlayerTeam and the camera values its Think keeps.
#pragma once

#include <string>
#include <vector>

#include "sdk/regamedll/game_classes.h"
#include "sdk/regamedll/game_constants.h"
#include "sdk/regamedll/regamedll_api.h"

namespace host {

class Game;

namespace cs {

// Keys 1-5 (5: auto-select) and 0 of the appearance menu.
inline constexpr int kAppearanceKeys = MENU_KEY_1 | MENU_KEY_2 | MENU_KEY_3 | MENU_KEY_4 | MENU_KEY_5 | MENU_KEY_0;

// The client commands the game answers: "chooseteam", "jointeam", "joinclass", "menuselect",
// "specmode", "follow", "spectate", "say" and "say_team".
void add_client_commands(Game& game);

// CBasePlayer::JoiningThink (from PreThink while the player is not yet in the game).
void joining_think(Game& game, CBasePlayer* player);

// Originals of the ReGameDLL hook points.
int get_force_camera(Game& game, CBasePlayer* observer);
void show_vgui_menu(Game& game, CBasePlayer* player, int type, int keys, char* old_menu);
BOOL handle_menu_choose_team(Game& game, CBasePlayer* player, int slot);

// CHalfLifeMultiplay::ChangePlayerTeam.
void change_player_team(Game& game, CBasePlayer* player, const char* team, BOOL kill, BOOL gib);

// CBasePlayer::Observer_SetMode with the target the spectator picked.
void observer_set_mode(Game& game, CBasePlayer* observer, int target, int mode);

// The camera part of CHalfLifeMultiplay::Think, once per frame.
void think(Game& game);

}  // namespace cs
}  // namespace host
