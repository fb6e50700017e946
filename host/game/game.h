// The game library behind DLL_FUNCTIONS: player objects laid out as ReGameDLL's, the
// multiplayer game rules, map start, clients, teams, spawning, dying and thinking.
// Counter-Strike's finer rules (menus, spectating, rounds) grow in game/cs_*.{h,cpp}: they add
// client commands (add_client_command), replace a registry's original (the regamedll registries'
// set_original) or the rules' ChangePlayerTeam (set_change_player_team).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/engine/engine.h"
#include "host/platform/abi_check.h"
#include "host/regamedll/regamedll.h"
#include "host/rehlds/rehlds.h"
#include "sdk/regamedll/game_classes.h"
#include "sdk/regamedll/game_constants.h"
#include "sdk/regamedll/regamedll_api.h"

namespace host {

class Game;

enum class Team : int { Unassigned = UNASSIGNED, T = TERRORIST, CT = ::CT, Spectator = SPECTATOR };
const char* team_name(Team team);  // "TERRORIST", "CT", "SPECTATOR", "UNASSIGNED"

// The player's sizes (the game's VEC_* hulls and eye heights).
inline constexpr Vector kHullMin{-16, -16, -36}, kHullMax{16, 16, 36}, kView{0, 0, 17};
inline constexpr Vector kDuckHullMin{-16, -16, -18}, kDuckHullMax{16, 16, 18}, kDuckView{0, 0, 12};

// The game rules object: CGameRules' vtable (ChangePlayerTeam in its slot) and storage in which
// CHalfLifeMultiplay's members lie at their offsets.
class HostGameRules final : public CGameRules {
public:
    explicit HostGameRules(Game& game) : game_(&game) {}
    void SDK_THISCALL ChangePlayerTeam(CBasePlayer* player, const char* team_name, int kill, int gib) override;

    template <typename Field>
    typename Field::type& member() {
        return sdk::field<Field>(this);
    }
    void refresh_camera_values();  // from mp_forcecamera, mp_forcechasecam, mp_fadetoblack
    Game& game() { return *game_; }

    // The game deletes the previous map's rules and still points at them while it installs the
    // new ones. The storage stays, filled with a freed-memory pattern, so a reader of the old
    // rules gets garbage in every build and a call on them is fatal.
    void release();
    bool released() const { return released_; }

private:
    std::byte storage_[CHalfLifeMultiplay::kSize - sizeof(void*)]{};
    Game* game_;
    bool released_ = false;
    abi::Offered offered_{this};
};

// What the host knows about a player beyond the game's object.
struct PlayerView {
    bool vgui_menus = true;
    std::vector<int> camera_restrictions;  // each GetForceCamera answer this observer received
    int requested_mode = 0;
    std::vector<BOOL> team_choices;  // what HandleMenu_ChooseTeam answered each of his choices
    std::string name_at_spawn;       // a new name he asked for while not alive
};

class Game final : public EntityClasses {
public:
    // engine_table: the engine as the game sees it (Metamod's table for the game). The game
    // serves the ReGameDLL API and puts its own functions behind the API's hook chains.
    Game(Engine& engine, Rehlds& rehlds, Regamedll& regamedll, enginefuncs_t& engine_table,
         sdk::CsEntityVersion layout);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    const DLL_FUNCTIONS& functions() const { return dll_; }
    const NEW_DLL_FUNCTIONS& new_functions() const { return new_dll_; }
    enginefuncs_t& eng() { return engine_table_; }  // the engine as the game sees it (through Metamod)
    // The engine's own records the game reads (clients, strings, command arguments, time).
    Engine& engine() const { return engine_; }
    Regamedll& regamedll() const { return regamedll_; }
    sdk::CsEntityVersion layout() const { return layout_; }

    CGameRules* rules() const { return rules_; }
    HostGameRules* host_rules() const;  // the rules in force; none while new ones are installed

    CBasePlayer* player(int index) const;
    edict_t* edict_of(CBasePlayer* player) const;
    int index_of(CBasePlayer* player) const;
    CCSPlayer* cs_player(CBasePlayer* player) const;
    PlayerView& view(int index);
    bool alive(CBasePlayer* player) const;
    Team team(CBasePlayer* player) const;

    // The game's own behaviour (through the ReGameDLL chains where the game has a hook).
    // The entity's class function: its object exists before the engine asks the game to spawn it.
    void construct_entity(edict_t* entity) override;
    void world_spawn();
    void put_in_server(edict_t* entity);
    void spawn(CBasePlayer* player);
    void kill(CBasePlayer* player, entvars_t* attacker, int gib);
    BOOL take_damage(CBasePlayer* player, entvars_t* inflictor, entvars_t* attacker, float damage, int bits);
    void set_team(CBasePlayer* player, Team team);
    void start_observer(CBasePlayer* player);
    void new_round();
    void think();
    void client_command(edict_t* entity);
    // TeamInfo, ScoreInfo and ScoreAttrib of a player, to everybody or to one receiver.
    void send_team_info(CBasePlayer* player, edict_t* receiver = nullptr);
    void send_score_info(CBasePlayer* player, edict_t* receiver = nullptr);
    void send_score_attrib(CBasePlayer* player, edict_t* receiver = nullptr);
    // CHalfLifeMultiplay::InitHUD: the newcomer to everybody, everybody else to the newcomer.
    void init_hud(CBasePlayer* player);
    void user_info_changed(edict_t* entity, char* info);

    using ClientCommandHandler = std::function<bool(CBasePlayer* player, const std::vector<std::string>& argv)>;
    void add_client_command(const std::string& name, ClientCommandHandler handler) {
        client_commands_[name] = std::move(handler);
    }
    using ChangePlayerTeamFn = std::function<void(CBasePlayer*, const char*, BOOL kill, BOOL gib)>;
    void set_change_player_team(ChangePlayerTeamFn function) { change_player_team_ = std::move(function); }
    void change_player_team(CBasePlayer* player, const char* team, BOOL kill, BOOL gib) {
        change_player_team_(player, team, kill, gib);
    }

    // Originals of the game's hook points (replaceable through the registries).
    CGameRules* install_game_rules_original();
    int get_force_camera_original(CBasePlayer* observer);
    void show_vgui_menu_original(CBasePlayer* player, int type, int keys, char* old_menu);
    BOOL handle_menu_choose_team_original(CBasePlayer* player, int slot);
    void show_menu(CBasePlayer* player, int keys, int time, int more, const char* text);
    void text_message(CBasePlayer* player, const char* text, int destination = HUD_PRINTCENTER);

    void free_player(edict_t* entity);

    // The game keeps sending an entity for a second after it was last in a client's visibility set.
    void note_seen(const edict_t* host, const edict_t* entity);
    bool seen_lately(const edict_t* host, const edict_t* entity) const;

    // Whether the game library exports a class function of that name (what the engine's
    // CreateNamedEntity looks for); construct_entity is what it does.
    bool has_class(const char* class_name) const override;
    std::set<std::string> refused_spawns;  // classes whose Spawn marks the entity for removal

private:
    void link_user_messages();
    void basic_change_player_team(CBasePlayer* player, const char* team, BOOL kill, BOOL gib);

    Engine& engine_;
    Rehlds& rehlds_;
    Regamedll& regamedll_;
    enginefuncs_t& engine_table_;
    sdk::CsEntityVersion layout_;
    DLL_FUNCTIONS dll_{};
    NEW_DLL_FUNCTIONS new_dll_{};
    CGameRules* rules_ = nullptr;
    std::vector<std::unique_ptr<HostGameRules>> owned_rules_;
    std::vector<PlayerView> views_;
    std::map<std::string, ClientCommandHandler> client_commands_;
    ChangePlayerTeamFn change_player_team_;
    bool messages_linked_ = false;
    struct Seen {
        int serial = 0;  // the entity's serial number when it was seen; 0: never
        float time = 0.0f;
    };
    std::vector<Seen> seen_;  // per client and entity

public:
    // The game's console variables (the engine links these records).
    cvar_t forcecamera{const_cast<char*>("mp_forcecamera"), const_cast<char*>("0"), FCVAR_SERVER, 0, nullptr};
    cvar_t forcechasecam{const_cast<char*>("mp_forcechasecam"), const_cast<char*>("0"), FCVAR_SERVER, 0, nullptr};
    cvar_t fadetoblack{const_cast<char*>("mp_fadetoblack"), const_cast<char*>("0"), FCVAR_SERVER, 0, nullptr};
    cvar_t allow_spectators{const_cast<char*>("allow_spectators"), const_cast<char*>("1"), FCVAR_SERVER, 0, nullptr};
    cvar_t restart{const_cast<char*>("sv_restart"), const_cast<char*>("0"), 0, 0, nullptr};
    cvar_t restart_round{const_cast<char*>("sv_restartround"), const_cast<char*>("0"), 0, 0, nullptr};
    float restart_round_time = 0.0f;  // when a restart asked for through sv_restart happens

    // User message ids as the game registered them.
    // As the game registers it at its first map; a game may spell it otherwise.
    std::string team_info_name = "TeamInfo";
    int msg_show_menu = 0, msg_vgui_menu = 0, msg_text_msg = 0, msg_say_text = 0, msg_team_info = 0, msg_death_msg = 0,
        msg_force_cam = 0, msg_score_info = 0, msg_score_attrib = 0;
};

Game& game();

}  // namespace host
