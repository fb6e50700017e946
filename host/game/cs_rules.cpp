#include "host/game/cs_rules.h"

#include <strings.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/engine/engine.h"
#include "host/game/game.h"
#include "host/regamedll/regamedll.h"

namespace host::cs {

namespace {

entvars_t* pev_of(CBasePlayer* player) {
    return sdk::field<CBaseEntity::pev>(player);
}

bool in_a_team(Team team) {
    return team == Team::T || team == Team::CT;
}

bool freeze_period(Game& game) {
    HostGameRules* rules = game.host_rules();
    return rules && rules->member<CGameRules::m_bFreezePeriod>() != 0;
}

bool may_spectate(Game& game, CBasePlayer* player) {
    return game.allow_spectators.value != 0.0f || (pev_of(player)->flags & FL_PROXY) != 0;
}

// CHalfLifeMultiplay::SelectDefaultTeam: the smaller team; on a tie the terrorists (the game
// breaks ties by score, then at random).
Team select_default_team(Game& game) {
    int terrorists = 0, cts = 0;
    for (int i = 1; i <= engine().max_clients(); ++i) {
        CBasePlayer* other = game.player(i);
        if (!other || sdk::field<CBaseEntity::has_disconnected>(other)) continue;
        if (game.team(other) == Team::T) ++terrorists;
        if (game.team(other) == Team::CT) ++cts;
    }
    return cts < terrorists ? Team::CT : Team::T;
}

// ClientKill: the player kills himself through CBasePlayer::Killed.
void client_kill(Game& game, CBasePlayer* player) {
    pev_of(player)->health = 0;
    game.kill(player, pev_of(player), GIB_NEVER);
}

bool show_team_menu(Game& game, CBasePlayer* player) {
    if (sdk::field<CBasePlayer::m_iMenu>(player) == Menu_ChooseAppearance) return true;
    if (in_a_team(game.team(player)) && sdk::field<CBasePlayer::m_bTeamChanged>(player)) {
        game.text_message(player, "#Only_1_Team_Change");
        return true;
    }
    const bool joined = sdk::field<CBasePlayer::m_iJoiningState>(player) == JOINED;
    sdk::field<CBasePlayer::m_iMenu>(player) = joined ? Menu_IGChooseTeam : Menu_ChooseTeam;
    // The spectator choice is offered only to those who may take it now.
    const bool spectator = may_spectate(game, player) && (freeze_period(game) || !game.alive(player));
    char name[32];
    std::strcpy(name, joined ? "#IG_Team_Select" : "#Team_Select");
    if (spectator) std::strcat(name, "_Spect");
    const int keys = MENU_KEY_1 | MENU_KEY_2 | MENU_KEY_5 | MENU_KEY_0 | (spectator ? MENU_KEY_6 : 0);
    regamedll().show_vgui_menu().call(player, VGUI_Menu_Team, keys, name);
    return true;
}

int slot_of(const std::vector<std::string>& argv) {
    return argv.size() < 2 ? 0 : std::atoi(argv[1].c_str());
}

bool valid_target(Game& game, CBasePlayer* observer, CBasePlayer* target, bool same_team) {
    if (!target || target == observer || sdk::field<CBaseEntity::has_disconnected>(target)) return false;
    entvars_t* pev = pev_of(target);
    if (pev->iuser1 != OBS_NONE || (pev->effects & EF_NODRAW) || !game.alive(target)) return false;
    if (game.team(target) == Team::Unassigned) return false;
    return !same_team || game.team(target) == game.team(observer);
}

}  // namespace

void add_client_commands(Game& game) {
    game.add_client_command("chooseteam", [&game](CBasePlayer* player, const std::vector<std::string>&) {
        return show_team_menu(game, player);
    });
    // An old-style menu's answer; only the team menu is modelled.
    game.add_client_command("menuselect", [&game](CBasePlayer* player, const std::vector<std::string>& argv) {
        const int menu = sdk::field<CBasePlayer::m_iMenu>(player);
        if (argv.size() < 2 || (menu != Menu_ChooseTeam && menu != Menu_IGChooseTeam)) return true;
        sdk::field<CBasePlayer::m_iMenu>(player) = Menu_OFF;
        regamedll().handle_menu_choose_team().call(player, slot_of(argv));
        return true;
    });
    // The VGUI team menu's answer.
    game.add_client_command("jointeam", [&game](CBasePlayer* player, const std::vector<std::string>& argv) {
        if (argv.size() < 2 || sdk::field<CBasePlayer::m_iMenu>(player) == Menu_ChooseAppearance) return true;
        sdk::field<CBasePlayer::m_iMenu>(player) = Menu_OFF;
        regamedll().handle_menu_choose_team().call(player, slot_of(argv));
        return true;
    });
}

int get_force_camera(Game& game, CBasePlayer*) {
    if (game.fadetoblack.value != 0.0f) return CAMERA_MODE_SPEC_ONLY_FIRST_PERSON;
    int mode = static_cast<int>(game.eng().pfnCVarGetFloat("mp_forcechasecam"));
    if (mode == CAMERA_MODE_SPEC_ANYONE) mode = static_cast<int>(game.eng().pfnCVarGetFloat("mp_forcecamera"));
    return mode;
}

void show_vgui_menu(Game& game, CBasePlayer* player, int type, int keys, char* old_menu) {
    bool& force = sdk::field<CCSPlayer::m_bForceShowMenu>(game.cs_player(player), game.layout());
    if (force || !game.view(game.index_of(player)).vgui_menus) {
        force = false;
        game.show_menu(player, keys, -1, 0, old_menu);
        return;
    }
    enginefuncs_t& e = game.eng();
    e.pfnMessageBegin(MSG_ONE, game.msg_vgui_menu, nullptr, game.edict_of(player));
    e.pfnWriteByte(type);
    e.pfnWriteShort(keys);
    e.pfnWriteChar(-1);
    e.pfnWriteByte(0);
    e.pfnWriteString(" ");
    e.pfnMessageEnd();
}

BOOL handle_menu_choose_team(Game& game, CBasePlayer* player, int slot) {
    const Team current = game.team(player);
    Team wanted = Team::Unassigned;
    switch (slot) {
    case MENU_SLOT_TEAM_TERRORIST:
        wanted = Team::T;
        break;
    case MENU_SLOT_TEAM_CT:
        wanted = Team::CT;
        break;
    case MENU_SLOT_TEAM_RANDOM:
        wanted = select_default_team(game);
        break;
    case MENU_SLOT_TEAM_SPECT: {
        if (!may_spectate(game, player)) {
            game.text_message(player, "#Cannot_Be_Spectator");
            return 0;
        }
        if (current == Team::Spectator) return 1;
        // Only the dead, or anyone during the freeze period, may join the spectators.
        if (game.alive(player) && !freeze_period(game)) {
            game.text_message(player, "#Cannot_Be_Spectator");
            return 0;
        }
        if (current != Team::Unassigned && game.alive(player)) client_kill(game, player);
        game.set_team(player, Team::Spectator);
        sdk::field<CBasePlayer::m_iJoiningState>(player) = JOINED;
        game.start_observer(player);
        return 1;
    }
    default:
        return 0;
    }
    if (in_a_team(current) && sdk::field<CBasePlayer::m_bTeamChanged>(player)) {
        game.text_message(player, "#Only_1_Team_Change");
        return 0;
    }
    if (wanted == current) return 0;
    if (game.alive(player)) client_kill(game, player);
    if (in_a_team(current)) sdk::field<CBasePlayer::m_bTeamChanged>(player) = true;
    game.set_team(player, wanted);
    if (!in_a_team(current)) game.spawn(player);
    return 1;
}

void change_player_team(Game& game, CBasePlayer* player, const char* name, BOOL kill, BOOL gib) {
    if (!player || !name || !name[0]) return;
    if (!game.alive(player) || sdk::field<CBasePlayer::m_iJoiningState>(player) != JOINED) return;
    Team wanted;
    if (strcasecmp(name, "TERRORIST") == 0)
        wanted = Team::T;
    else if (strcasecmp(name, "CT") == 0)
        wanted = Team::CT;
    else if (strcasecmp(name, "SPECTATOR") == 0)
        wanted = Team::Spectator;
    else
        return;
    if (wanted == game.team(player)) return;
    if (kill) {
        pev_of(player)->health = 0;
        game.kill(player, pev_of(player), gib ? GIB_ALWAYS : GIB_NEVER);
    }
    game.set_team(player, wanted);
    // The dead spectator's death cam ends in the observer's free choice of target.
    if (wanted == Team::Spectator && !game.alive(player)) game.start_observer(player);
}

void observer_set_mode(Game& game, CBasePlayer* observer, int target, int mode) {
    PlayerView& seen = game.view(game.index_of(observer));
    seen.requested_mode = mode;
    const int restriction = regamedll().get_force_camera().call(observer);
    seen.camera_restrictions.push_back(restriction);
    // The living only ask; their camera is their own.
    if (game.alive(observer)) return;

    if (mode < OBS_CHASE_LOCKED || mode > OBS_MAP_CHASE) mode = OBS_IN_EYE;
    const bool free_roaming = mode == OBS_ROAMING || mode == OBS_MAP_FREE;
    if (restriction == CAMERA_MODE_SPEC_ONLY_FIRST_PERSON || (restriction != CAMERA_MODE_SPEC_ANYONE && free_roaming))
        mode = OBS_IN_EYE;

    CBasePlayer* watched = nullptr;
    if (mode != OBS_ROAMING) {
        // The spectators' own team may watch anyone; the dead are kept to their team.
        const bool same_team = restriction != CAMERA_MODE_SPEC_ANYONE && game.team(observer) != Team::Spectator;
        watched = game.player(target);
        if (!valid_target(game, observer, watched, same_team)) {
            watched = nullptr;
            const int slots = engine().max_clients();
            for (int step = 1; step <= slots && !watched; ++step) {
                CBasePlayer* next = game.player((std::max(target, 0) + step - 1) % slots + 1);
                if (valid_target(game, observer, next, same_team)) watched = next;
            }
        }
        if (!watched) {
            game.text_message(observer, "#Spec_NoTarget");
            if (restriction == CAMERA_MODE_SPEC_ANYONE) mode = OBS_ROAMING;
        }
    }

    entvars_t* pev = pev_of(observer);
    edict_t* watched_edict = game.edict_of(watched);
    pev->iuser1 = mode;
    pev->iuser2 = watched ? game.index_of(watched) : 0;
    sdk::field<CBasePlayer::m_hObserverTarget>(observer) = watched_edict;
    sdk::field<CBasePlayer::m_hObserverTargetSerial>(observer) = watched_edict ? watched_edict->serialnumber : 0;
    sdk::field<CBasePlayer::m_iObserverLastMode>(observer) = mode;
}

void think(Game& game) {
    HostGameRules* rules = game.host_rules();
    if (!rules) return;
    float& force_camera = rules->member<CHalfLifeMultiplay::m_flForceCameraValue>();
    float& force_chase_cam = rules->member<CHalfLifeMultiplay::m_flForceChaseCamValue>();
    float& fade_to_black = rules->member<CHalfLifeMultiplay::m_flFadeToBlackValue>();
    if (force_camera == game.forcecamera.value && force_chase_cam == game.forcechasecam.value &&
        fade_to_black == game.fadetoblack.value)
        return;
    // The clients' spectator menus follow the new settings.
    enginefuncs_t& e = game.eng();
    e.pfnMessageBegin(MSG_ALL, game.msg_force_cam, nullptr, nullptr);
    e.pfnWriteByte(game.forcecamera.value != 0.0f);
    e.pfnWriteByte(game.forcechasecam.value != 0.0f);
    e.pfnWriteByte(game.fadetoblack.value != 0.0f);
    e.pfnMessageEnd();
    rules->refresh_camera_values();
}

}  // namespace host::cs
