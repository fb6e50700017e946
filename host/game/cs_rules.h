// Counter-Strike's own rules behind the game's hook points: the camera restriction, the
// spectator's mode and target, the team-selection menu and the choice made in it, the
// multiplayer rules' ChangePlayerTeam and the camera values its Think keeps.
#pragma once

#include <string>
#include <vector>

#include "sdk/regamedll/game_classes.h"
#include "sdk/regamedll/regamedll_api.h"

namespace host {

class Game;

namespace cs {

// CBasePlayer::m_iJoiningState: a connected player goes through these until he is in the game.
inline constexpr int JOINED = 0, SHOWLTEXT = 1, READINGLTEXT = 2, SHOWTEAMSELECT = 3, PICKINGTEAM = 4, GETINTOGAME = 5;
inline constexpr int Menu_OFF = 0, Menu_ChooseTeam = 1, Menu_IGChooseTeam = 2, Menu_ChooseAppearance = 3;
inline constexpr int VGUI_Menu_Class_T = 26, VGUI_Menu_Class_CT = 27;
inline constexpr int kAppearanceKeys = 0x1F | (1 << 9);  // keys 1-5 (5: auto-select) and 0
inline constexpr int MENU_SLOT_TEAM_TERRORIST = 1, MENU_SLOT_TEAM_CT = 2, MENU_SLOT_TEAM_RANDOM = 5,
                     MENU_SLOT_TEAM_SPECT = 6;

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
