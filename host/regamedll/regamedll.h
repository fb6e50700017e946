// ReGameDLL as the module sees it: the API object handed out by the game module's
// CreateInterface, its function table, the interface-version checks and the hook-chain
// registries of the hooks the module uses. The game's own functions are the originals.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/hookchain/registry.h"
#include "sdk/regamedll/regamedll_api.h"

namespace host {

// The registries, one row each (see HOST_REGISTRY_ACCESSOR), in the order they are listed.
#define HOST_REGAMEDLL_REGISTRIES(X)                  \
    X(InstallGameRules, install_game_rules)           \
    X(CBasePlayer_Spawn, player_spawn)                \
    X(CBasePlayer_PreThink, player_pre_think)         \
    X(CBasePlayer_PostThink, player_post_think)       \
    X(CBasePlayer_TakeDamage, player_take_damage)     \
    X(CBasePlayer_Killed, player_killed)              \
    X(ShowVGUIMenu, show_vgui_menu)                   \
    X(HandleMenu_ChooseTeam, handle_menu_choose_team) \
    X(GetForceCamera, get_force_camera)

#define HOST_REGAMEDLL_REGISTRY_TYPE(published, ours) \
    using published##Registry = RegistryFor<#published, IReGameHookRegistry_##published>::type;
HOST_REGAMEDLL_REGISTRIES(HOST_REGAMEDLL_REGISTRY_TYPE)
#undef HOST_REGAMEDLL_REGISTRY_TYPE

class Regamedll {
public:
    // entity_interface: the CCSEntity interface text the game offers ("" for none).
    Regamedll(int major, int minor, std::string entity_interface, bool game_rules_interface);
    ~Regamedll();
    Regamedll(const Regamedll&) = delete;
    Regamedll& operator=(const Regamedll&) = delete;

    IReGameApi* api();
    const ReGameFuncs_t& funcs() const { return funcs_; }
    const std::string& entity_interface() const { return entity_interface_; }
    bool game_rules_interface() const { return game_rules_interface_; }

    HOST_REGAMEDLL_REGISTRIES(HOST_REGISTRY_ACCESSOR)
    std::vector<RegistryBase*> registries();

    // The game library the API belongs to: its rules in force, and the engine table it calls
    // (the one Metamod gave it), through which its own entity creation goes.
    using RulesInForce = std::function<CGameRules*()>;
    void set_game(RulesInForce rules, enginefuncs_t* engine_table) {
        rules_ = std::move(rules);
        game_engine_ = engine_table;
    }
    CGameRules* rules() const { return rules_ ? rules_() : nullptr; }
    enginefuncs_t* game_engine() const { return game_engine_; }

private:
    class Api;
    class Hookchains;

    RulesInForce rules_;
    enginefuncs_t* game_engine_ = nullptr;
    int major_;
    int minor_;
    std::string entity_interface_;
    bool game_rules_interface_;
    ReGameFuncs_t funcs_{};
    HOST_REGAMEDLL_REGISTRIES(HOST_REGISTRY_MEMBER)
    std::unique_ptr<Api> api_;
    std::unique_ptr<Hookchains> hookchains_;
};

Regamedll& regamedll();

}  // namespace host
