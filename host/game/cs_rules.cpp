/*
 * Runs the game's rules around a player's own choices: team and appearance, chat, spectator
 * camera, and the timed round restart. add_client_commands ties console commands to handlers,
 * which check the menu the player has open (m_iMenu) before they act. A new player advances
 * through m_iJoiningState: joining_think opens the team menu, handle_menu_choose_team sets the
 * team and opens the appearance menu, choose_appearance marks him ready, and the next
 * joining_think spawns him. Both fields live in the player object and link these separate calls,
 * so the order in which they are written matters. think covers what is not tied to one player.
 */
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

// Without a rules object there is no freeze period, so a living player is then refused the
// spectators.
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
    // The asking player is counted too, with his present team. With 3 terrorists against 2 the
    // answer is CT; at 2 against 2 it is T, and a terrorist who asked then gets his own team,
    // which handle_menu_choose_team refuses as no change.
    int terrorists = 0, cts = 0;
    for (int i = 1; i <= game.engine().max_clients(); ++i) {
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

// Answers true on every path, so the chooseteam handler can return it directly. An open appearance
// menu is left alone, because replacing m_iMenu then would make joinclass refuse the answer that
// is still due.
bool show_team_menu(Game& game, CBasePlayer* player) {
    if (sdk::field<CBasePlayer::m_iMenu>(player) == Menu_ChooseAppearance) return true;
    if (sdk::field<CBasePlayer::m_bTeamChanged>(player) && pev_of(player)->deadflag != DEAD_NO) {
        game.text_message(player, "#Only_1_Team_Change");
        return true;
    }
    const bool joined = sdk::field<CBasePlayer::m_iJoiningState>(player) == JOINED;
    // Records which of the two team menus is open. menuselect relies on the difference: a refused
    // choice reopens Menu_ChooseTeam but not Menu_IGChooseTeam.
    sdk::field<CBasePlayer::m_iMenu>(player) = joined ? Menu_IGChooseTeam : Menu_ChooseTeam;
    // The spectator choice is offered only to those who may take it now.
    const bool spectator = may_spectate(game, player) && (freeze_period(game) || !game.alive(player));
    // A writable array, since the menu call takes a plain char pointer. The longest text,
    // "#IG_Team_Select_Spect", needs 22 bytes with its terminator.
    char name[32];
    std::strcpy(name, joined ? "#IG_Team_Select" : "#Team_Select");
    if (spectator) std::strcat(name, "_Spect");
    // The keys only tell the client what it may press; handle_menu_choose_team checks the right to
    // spectate again when the answer arrives.
    const int keys = MENU_KEY_1 | MENU_KEY_2 | MENU_KEY_5 | MENU_KEY_0 | (spectator ? MENU_KEY_6 : 0);
    game.regamedll().show_vgui_menu().call(player, VGUI_Menu_Team, keys, name);
    return true;
}

// A missing or non-numeric argument gives 0, which choose_appearance rejects as out of range.
int slot_of(const std::vector<std::string>& argv) {
    return argv.size() < 2 ? 0 : std::atoi(argv[1].c_str());
}

// A choice from the team menu; the game remembers what it answered.
BOOL choose_team(Game& game, CBasePlayer* player, int slot) {
    const BOOL result = game.regamedll().handle_menu_choose_team().call(player, slot);
    game.view(game.index_of(player)).team_choices.push_back(result);
    return result;
}

// HandleMenu_ChooseAppearance: the model is taken (1-4, 5 for a random one); a player still
// joining gets into the game at his next think.
void choose_appearance(Game& game, CBasePlayer* player, int slot) {
    // A slot out of range returns before m_iMenu is cleared, so the appearance menu still counts
    // as open and the player can answer again.
    if (slot < 1 || slot > 5) return;
    sdk::field<CBasePlayer::m_iMenu>(player) = Menu_OFF;
    // Only a player in PICKINGTEAM moves on to spawning. One who has already joined keeps JOINED,
    // so picking a model after a team change does not spawn him.
    if (sdk::field<CBasePlayer::m_iJoiningState>(player) == PICKINGTEAM)
        sdk::field<CBasePlayer::m_iJoiningState>(player) = GETINTOGAME;
    (void)game;
}

// Host_Say: the chat line goes to everyone (or the sender's team) who may read it, the sender
// included, and into the log.
void host_say(Game& game, CBasePlayer* sender, bool team_only) {
    if (game.engine().argc() < 2) return;
    // The game trims the blanks, takes off a leading quote with the last byte, then drops control
    // bytes and the blanks again.
    auto trim = [](std::string& t) {
        // Text made only of blanks has no first position and becomes empty, which keeps npos out
        // of the length arithmetic.
        const std::size_t first = t.find_first_not_of(" \t\n\v\f\r");
        t = first == std::string::npos ? std::string() : t.substr(first, t.find_last_not_of(" \t\n\v\f\r") - first + 1);
    };
    std::string text = game.engine().args();
    trim(text);
    if (!text.empty() && text.front() == '"') {
        text.erase(0, 1);
        if (!text.empty()) text.pop_back();
    }
    // The cast matters where char is signed: the bytes of a multi-byte character would be
    // negative, compare below 0x20 and be dropped with the control bytes.
    std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    trim(text);
    if (text.empty()) return;
    // The game's line buffer holds 128 bytes with the line end.
    if (text.size() > 126) text.resize(126);
    const Team team = game.team(sender);
    const bool dead = !game.alive(sender);
    const char* format;
    if (team_only) {
        format = team == Team::CT  ? (dead ? "#Cstrike_Chat_CT_Dead" : "#Cstrike_Chat_CT")
                 : team == Team::T ? (dead ? "#Cstrike_Chat_T_Dead" : "#Cstrike_Chat_T")
                                   : "#Cstrike_Chat_Spec";
    } else {
        format = team == Team::Spectator ? "#Cstrike_Chat_AllSpec"
                 : dead                  ? "#Cstrike_Chat_AllDead"
                                         : "#Cstrike_Chat_All";
    }
    const std::string line = text + "\n";
    enginefuncs_t& e = game.eng();
    // One byte and three strings. decode_chat_text accepts exactly one byte and one string, so it
    // does not mistake the game's own chat for a line sent by the module.
    auto send = [&](CBasePlayer* receiver) {
        e.pfnMessageBegin(MSG_ONE, game.msg_say_text, nullptr, game.edict_of(receiver));
        e.pfnWriteByte(game.index_of(sender));
        e.pfnWriteString(format);
        e.pfnWriteString("");
        e.pfnWriteString(line.c_str());
        e.pfnMessageEnd();
    };
    // The sender is left out of the loop and served after it, so he gets his line exactly once and
    // none of the filters can withhold it from him.
    for (int i = 1; i <= game.engine().max_clients(); ++i) {
        CBasePlayer* receiver = game.player(i);
        if (!receiver || receiver == sender || sdk::field<CBaseEntity::has_disconnected>(receiver)) continue;
        if (!game.engine().client(i)->connected) continue;
        if (team_only && game.team(receiver) != team) continue;
        // The living do not read the dead.
        if (dead && game.alive(receiver)) continue;
        send(receiver);
    }
    send(sender);
    edict_t* entity = game.edict_of(sender);
    const char* team_text = team == Team::Unassigned ? "" : team_name(team);
    e.pfnAlertMessage(at_logged, "\"%s<%i><%s><%s>\" %s \"%s\"%s\n", game.engine().string(entity->v.netname),
                      e.pfnGetPlayerUserId(entity), e.pfnGetPlayerAuthId(entity), team_text,
                      team_only ? "say_team" : "say", text.c_str(), dead ? " (dead)" : "");
}

// The name must match exactly, including case. If two connected players share a name, the one in
// the lower slot is found.
CBasePlayer* player_named(Game& game, const std::string& name) {
    for (int i = 1; i <= game.engine().max_clients(); ++i) {
        CBasePlayer* p = game.player(i);
        if (p && !sdk::field<CBaseEntity::has_disconnected>(p) && name == game.engine().string(pev_of(p)->netname))
            return p;
    }
    return nullptr;
}

// Tells whether the observer may watch this target. A null target is allowed and refused, so
// callers can pass a slot lookup unchecked. The target must be alive, drawn, on some team and not
// observing himself; same_team further limits him to the observer's team.
bool valid_target(Game& game, CBasePlayer* observer, CBasePlayer* target, bool same_team) {
    if (!target || target == observer || sdk::field<CBaseEntity::has_disconnected>(target)) return false;
    entvars_t* pev = pev_of(target);
    if (pev->iuser1 != OBS_NONE || (pev->effects & EF_NODRAW) || !game.alive(target)) return false;
    if (game.team(target) == Team::Unassigned) return false;
    return !same_team || game.team(target) == game.team(observer);
}

}  // namespace

// Registers the handlers. Each one captures game by reference, so the Game must outlive the
// commands registered in it.
void add_client_commands(Game& game) {
    game.add_client_command("chooseteam", [&game](CBasePlayer* player, const std::vector<std::string>&) {
        return show_team_menu(game, player);
    });
    // The VGUI team menu's answer.
    game.add_client_command("jointeam", [&game](CBasePlayer* player, const std::vector<std::string>& argv) {
        if (sdk::field<CBasePlayer::m_iMenu>(player) == Menu_ChooseAppearance) {
            game.text_message(player, "#Command_Not_Available", HUD_PRINTCONSOLE);
            return true;
        }
        // Cleared before the choice is made: a successful choice sets m_iMenu to
        // Menu_ChooseAppearance, and clearing it afterwards would lose that and make joinclass
        // refuse the answer.
        sdk::field<CBasePlayer::m_iMenu>(player) = Menu_OFF;
        choose_team(game, player, slot_of(argv));
        return true;
    });
    // The VGUI appearance menu's answer.
    game.add_client_command("joinclass", [&game](CBasePlayer* player, const std::vector<std::string>& argv) {
        if (sdk::field<CBasePlayer::m_iMenu>(player) != Menu_ChooseAppearance) {
            game.text_message(player, "#Command_Not_Available", HUD_PRINTCONSOLE);
            return true;
        }
        choose_appearance(game, player, slot_of(argv));
        return true;
    });
    // An old-style menu's answer: the team menu and the appearance menu are the game's.
    game.add_client_command("menuselect", [&game](CBasePlayer* player, const std::vector<std::string>& argv) {
        // Any menuselect counts as an answer and ends the forced text menu, even one without an
        // argument, which goes no further.
        sdk::field<CCSPlayer::m_bForceShowMenu>(game.cs_player(player), game.layout()) = false;
        // Kept in a local because m_iMenu is overwritten below, while the refusal test still needs
        // to know which menu was answered.
        const int menu = sdk::field<CBasePlayer::m_iMenu>(player);
        if (argv.size() < 2) return true;
        if (menu == Menu_ChooseTeam || menu == Menu_IGChooseTeam) {
            sdk::field<CBasePlayer::m_iMenu>(player) = Menu_OFF;
            // A refused first choice brings the menu back: the joining player must pick a team.
            if (!choose_team(game, player, slot_of(argv)) && menu == Menu_ChooseTeam) show_team_menu(game, player);
        } else if (menu == Menu_ChooseAppearance) {
            choose_appearance(game, player, slot_of(argv));
        }
        return true;
    });
    // The spectator's camera mode, and the player to follow by name.
    game.add_client_command("specmode", [&game](CBasePlayer* player, const std::vector<std::string>& argv) {
        // specmode keeps the current target (iuser2) and changes the mode; follow does the
        // reverse, keeping the mode in iuser1.
        observer_set_mode(game, player, pev_of(player)->iuser2, slot_of(argv));
        return true;
    });
    game.add_client_command("follow", [&game](CBasePlayer* player, const std::vector<std::string>& argv) {
        CBasePlayer* target = argv.size() < 2 ? nullptr : player_named(game, argv[1]);
        // An unknown or missing name becomes target 0, which makes observer_set_mode search from
        // slot 1.
        observer_set_mode(game, player, target ? game.index_of(target) : 0, pev_of(player)->iuser1);
        return true;
    });
    // HLTV proxies join the spectators by command.
    game.add_client_command("spectate", [&game](CBasePlayer* player, const std::vector<std::string>&) {
        if ((pev_of(player)->flags & FL_PROXY) == 0 || game.team(player) == Team::Spectator) return true;
        game.set_team(player, Team::Spectator);
        // JOINED takes the proxy out of the joining steps, so joining_think does not open a team
        // menu for him.
        sdk::field<CBasePlayer::m_iJoiningState>(player) = JOINED;
        sdk::field<CBasePlayer::m_iMenu>(player) = Menu_OFF;
        game.start_observer(player);
        return true;
    });
    game.add_client_command("say", [&game](CBasePlayer* player, const std::vector<std::string>&) {
        host_say(game, player, false);
        return true;
    });
    game.add_client_command("say_team", [&game](CBasePlayer* player, const std::vector<std::string>&) {
        host_say(game, player, true);
        return true;
    });
}

// Takes at most one step per call. PICKINGTEAM falls to the default branch and waits there until
// choose_appearance sets GETINTOGAME.
void joining_think(Game& game, CBasePlayer* player) {
    int& state = sdk::field<CBasePlayer::m_iJoiningState>(player);
    switch (state) {
    case SHOWLTEXT:
    case READINGLTEXT:
        // No message of the day to read here.
        state = SHOWTEAMSELECT;
        break;
    case SHOWTEAMSELECT:
        // Moving on before the menu is shown means it is opened once, not again at each think
        // while the player decides.
        state = PICKINGTEAM;
        show_team_menu(game, player);
        break;
    case GETINTOGAME:
        // GetIntoGame: in the game; a player of a team spawns (the host's rounds always admit him).
        state = JOINED;
        if (in_a_team(game.team(player))) game.spawn(player);
        break;
    default:
        break;
    }
}

// A nonzero fadetoblack overrides both cvars. Otherwise mp_forcechasecam decides, and
// mp_forcecamera is consulted only when the first leaves the camera unrestricted.
int get_force_camera(Game& game, CBasePlayer*) {
    if (game.fadetoblack.value != 0.0f) return CAMERA_MODE_SPEC_ONLY_FIRST_PERSON;
    int mode = static_cast<int>(game.eng().pfnCVarGetFloat("mp_forcechasecam"));
    if (mode == CAMERA_MODE_SPEC_ANYONE) mode = static_cast<int>(game.eng().pfnCVarGetFloat("mp_forcecamera"));
    return mode;
}

// Shows a menu in the form this client can use: the VGUI message, or the text menu when it is
// forced or the client has no VGUI menus. old_menu is used only for the text form.
void show_vgui_menu(Game& game, CBasePlayer* player, int type, int keys, char* old_menu) {
    if (pev_of(player)->flags & FL_FAKECLIENT) return;  // bots read no menus
    bool& force = sdk::field<CCSPlayer::m_bForceShowMenu>(game.cs_player(player), game.layout());
    // The forced text menu stays forced until the player answers a menu.
    if (force || !game.view(game.index_of(player)).vgui_menus) {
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

// Returns 1 when the choice stands and 0 when it is refused; menuselect uses the 0 to reopen the
// first team menu. Choosing the spectators while already one counts as accepted, but choosing
// one's present team is refused.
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
        // The kill comes before set_team, so the death happens while he still belongs to his old
        // team.
        if (current != Team::Unassigned && game.alive(player)) client_kill(game, player);
        sdk::field<CBasePlayer::m_bTeamChanged>(player) = true;
        game.set_team(player, Team::Spectator);
        sdk::field<CBasePlayer::m_iJoiningState>(player) = JOINED;
        sdk::field<CBasePlayer::m_iMenu>(player) = Menu_OFF;
        game.start_observer(player);
        return 1;
    }
    default:
        return 0;
    }
    // A second change in a round is refused only to those who are not alive.
    if (sdk::field<CBasePlayer::m_bTeamChanged>(player) && pev_of(player)->deadflag != DEAD_NO) {
        game.text_message(player, "#Only_1_Team_Change");
        return 0;
    }
    if (wanted == current) return 0;
    if (game.alive(player)) client_kill(game, player);
    sdk::field<CBasePlayer::m_bTeamChanged>(player) = true;
    game.set_team(player, wanted);
    // A spectator joining a team goes through the joining again, to get into the game.
    if (!in_a_team(current) && sdk::field<CBasePlayer::m_iJoiningState>(player) == JOINED)
        sdk::field<CBasePlayer::m_iJoiningState>(player) = PICKINGTEAM;
    char menu[32];
    std::strcpy(menu, wanted == Team::T ? "#Terrorist_Select" : "#CT_Select");
    game.regamedll().show_vgui_menu().call(player, wanted == Team::T ? VGUI_Menu_Class_T : VGUI_Menu_Class_CT,
                                           kAppearanceKeys, menu);
    // Opens the way for joinclass and for the appearance branch of menuselect, and makes jointeam
    // refuse until the model is chosen.
    sdk::field<CBasePlayer::m_iMenu>(player) = Menu_ChooseAppearance;
    return 1;
}

// Moves a living player who has fully joined; other players and unknown team names are ignored.
// Names compare without regard to case. Unlike the menu choice, it neither sets m_bTeamChanged nor
// asks for an appearance.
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

// Applies a requested camera mode and target within the camera restriction. The request and the
// restriction are recorded in the player's view first, so they are noted for living players too,
// whose camera stays unchanged.
void observer_set_mode(Game& game, CBasePlayer* observer, int target, int mode) {
    PlayerView& seen = game.view(game.index_of(observer));
    seen.requested_mode = mode;
    const int restriction = game.regamedll().get_force_camera().call(observer);
    seen.camera_restrictions.push_back(restriction);
    // The living only ask; their camera is their own.
    if (game.alive(observer)) return;

    // Modes outside the known range become the first-person view. Under any restriction the free
    // modes do too, since they would let a player look around without following anyone.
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
            const int slots = game.engine().max_clients();
            // The search starts at the slot after the target, wraps round and ends at the target
            // itself. With 8 slots and target 3 it tries 4, 5, 6, 7, 8, 1, 2, 3; with target 0 it
            // starts at 1.
            for (int step = 1; step <= slots && !watched; ++step) {
                CBasePlayer* next = game.player((std::max(target, 0) + step - 1) % slots + 1);
                if (valid_target(game, observer, next, same_team)) watched = next;
            }
        }
        if (!watched) {
            game.text_message(observer, "#Spec_NoTarget");
            // With nobody to watch, free roaming is the fallback only where it is permitted; under
            // a restriction the mode stays and the target is 0.
            if (restriction == CAMERA_MODE_SPEC_ANYONE) mode = OBS_ROAMING;
        }
    }

    entvars_t* pev = pev_of(observer);
    edict_t* watched_edict = game.edict_of(watched);
    pev->iuser1 = mode;
    pev->iuser2 = watched ? game.index_of(watched) : 0;
    sdk::field<CBasePlayer::m_hObserverTarget>(observer) = watched_edict;
    // An edict can be reused for another entity, so the serial number is stored with it to tell
    // the original occupant from a later one.
    sdk::field<CBasePlayer::m_hObserverTargetSerial>(observer) = watched_edict ? watched_edict->serialnumber : 0;
    sdk::field<CBasePlayer::m_iObserverLastMode>(observer) = mode;
    sdk::field<CBasePlayer::m_afPhysicsFlags>(observer) |= PFLAG_OBSERVER;
}

// sv_restart / sv_restartround: the round restarts that many seconds later.
void restart_think(Game& game) {
    enginefuncs_t& e = game.eng();
    // The larger cvar wins and is cut to whole seconds, so 0.5 does nothing. With sv_restart 3 and
    // sv_restartround 1 at time 100, the round restarts at 103.
    const int delay = static_cast<int>(std::max(e.pfnCVarGetFloat("sv_restart"), e.pfnCVarGetFloat("sv_restartround")));
    if (delay > 0) {
        game.restart_round_time = game.engine().globals().time + static_cast<float>(delay);
        // Both cvars are zeroed at once; left set, they would push the restart time forward at
        // every think and the round would not restart.
        e.pfnCVarSetFloat("sv_restart", 0);
        e.pfnCVarSetFloat("sv_restartround", 0);
        const std::string seconds = std::to_string(delay);
        for (int i = 1; i <= game.engine().max_clients(); ++i) {
            CBasePlayer* p = game.player(i);
            if (!p || sdk::field<CBaseEntity::has_disconnected>(p)) continue;
            e.pfnMessageBegin(MSG_ONE, game.msg_text_msg, nullptr, game.edict_of(p));
            e.pfnWriteByte(HUD_PRINTCENTER);
            e.pfnWriteString("#Game_will_restart_in");
            e.pfnWriteString(seconds.c_str());
            e.pfnWriteString(delay == 1 ? "SECOND" : "SECONDS");
            e.pfnMessageEnd();
        }
    }
    // Zero means that no restart is pending. The time is cleared before new_round, so one request
    // starts one round.
    if (game.restart_round_time > 0.0f && game.restart_round_time <= game.engine().globals().time) {
        game.restart_round_time = 0.0f;
        game.new_round();
    }
}

void think(Game& game) {
    restart_think(game);
    HostGameRules* rules = game.host_rules();
    if (!rules) return;
    // The values stored in the rules are compared with the current cvars, so the message is sent
    // on a change and not at every think.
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
    // Nothing else in this function updates the stored values; without this call the comparison
    // would still find a difference next time and the message would be repeated.
    rules->refresh_camera_values();
}

}  // namespace host::cs
