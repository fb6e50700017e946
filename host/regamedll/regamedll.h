// ReGameDLL as the module sees it: the API object handed out by the game module's
// CreateInterface, its function table, the interface-version checks and the hook-chain
// registries of the hooks the module uses. The game's own functions are the originals.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/hookchain/registry.h"
#include "sdk/regamedll/regamedll_api.h"

namespace host {

class Server;

using InstallGameRulesRegistry = PlainRegistry<11, CGameRules*>;
using PlayerSpawnRegistry = ClassRegistry<12, void, CBasePlayer>;
using PlayerPreThinkRegistry = ClassRegistry<13, void, CBasePlayer>;
using PlayerPostThinkRegistry = ClassRegistry<14, void, CBasePlayer>;
using PlayerTakeDamageRegistry = ClassRegistry<15, BOOL, CBasePlayer, entvars_t*, entvars_t*, float&, int>;
using PlayerKilledRegistry = ClassRegistry<16, void, CBasePlayer, entvars_t*, int>;
using ShowVGUIMenuRegistry = PlainRegistry<17, void, CBasePlayer*, int, int, char*>;
using HandleMenuChooseTeamRegistry = PlainRegistry<18, BOOL, CBasePlayer*, int>;
using GetForceCameraRegistry = PlainRegistry<19, int, CBasePlayer*>;

class Regamedll {
public:
    // entity_interface: the CCSEntity interface text the game offers ("" for none).
    Regamedll(Server& server, int major, int minor, std::string entity_interface, bool game_rules_interface);
    ~Regamedll();
    Regamedll(const Regamedll&) = delete;
    Regamedll& operator=(const Regamedll&) = delete;

    IReGameApi* api();
    const ReGameFuncs_t& funcs() const { return funcs_; }
    const std::string& entity_interface() const { return entity_interface_; }
    bool game_rules_interface() const { return game_rules_interface_; }

    InstallGameRulesRegistry& install_game_rules() { return install_game_rules_; }
    PlayerSpawnRegistry& player_spawn() { return player_spawn_; }
    PlayerPreThinkRegistry& player_pre_think() { return player_pre_think_; }
    PlayerPostThinkRegistry& player_post_think() { return player_post_think_; }
    PlayerTakeDamageRegistry& player_take_damage() { return player_take_damage_; }
    PlayerKilledRegistry& player_killed() { return player_killed_; }
    ShowVGUIMenuRegistry& show_vgui_menu() { return show_vgui_menu_; }
    HandleMenuChooseTeamRegistry& handle_menu_choose_team() { return handle_menu_choose_team_; }
    GetForceCameraRegistry& get_force_camera() { return get_force_camera_; }
    std::vector<RegistryBase*> registries();

private:
    class Api;
    class Hookchains;

    Server& server_;
    int major_;
    int minor_;
    std::string entity_interface_;
    bool game_rules_interface_;
    ReGameFuncs_t funcs_{};
    InstallGameRulesRegistry install_game_rules_;
    PlayerSpawnRegistry player_spawn_;
    PlayerPreThinkRegistry player_pre_think_;
    PlayerPostThinkRegistry player_post_think_;
    PlayerTakeDamageRegistry player_take_damage_;
    PlayerKilledRegistry player_killed_;
    ShowVGUIMenuRegistry show_vgui_menu_;
    HandleMenuChooseTeamRegistry handle_menu_choose_team_;
    GetForceCameraRegistry get_force_camera_;
    std::unique_ptr<Api> api_;
    std::unique_ptr<Hookchains> hookchains_;
};

Regamedll& regamedll();

}  // namespace host
