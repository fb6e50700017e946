#include "tools/uct/uct.h"

#include <iterator>

#include "hooks/server_hooks.h"
#include "server/server_apis.h"
#include "services/player_access.h"
#include "services/tool_setup.h"

namespace {

cvar_t* uct_enable = nullptr;
cvar_t* uct_access = nullptr;

constexpr int kTeamSelectMenu = 2;
constexpr int kSpectatorSlot = 6;
// Keys 1, 2, 5, 6 and 0.
constexpr int kTeamSelectSpectKeys = 563;

// Follows uct_access from the end of the tool's set-up on; starts as the mask of "d".
AccessMask UctAccessMask = 1u << 3;

// The game may write into the menu name it is given, so it gets a writable copy of ours.
char TeamSelectSpectMenu[22] = "#IG_Team_Select_Spect";

bool IsAdmin(CBasePlayer* player) {
    if (player == nullptr) {
        return false;
    }
    entvars_t* vars = sdk::field<CBaseEntity::pev>(player);
    return vars != nullptr && HasAccess(IndexOfEdict(vars->pContainingEntity), UctAccessMask);
}

using ShowVGUIMenuChain = regamedllShowVGUIMenuPoint::ChainType;
using ChooseTeamChain = regamedllHandleMenu_ChooseTeamPoint::ChainType;
using PostThinkChain = regamedllCBasePlayer_PostThinkPoint::ChainType;

void OnShowVGUIMenu(void*, ShowVGUIMenuChain* chain, CBasePlayer* player, int menu_type, int key_mask,
                    char* menu_name) {
    if (menu_type == kTeamSelectMenu && IsAdmin(player)) {
        if (CCSEntity* extension = sdk::field<CBaseEntity::m_pEntity>(player)) {
            sdk::field<CCSPlayer::m_bForceShowMenu>(extension, ServerApis.csentity_version) = true;
        }
        call_next(chain, player, kTeamSelectMenu, kTeamSelectSpectKeys, TeamSelectSpectMenu);
        return;
    }
    call_next(chain, player, menu_type, key_mask, menu_name);
}

int OnHandleMenuChooseTeam(void*, ChooseTeamChain* chain, CBasePlayer* player, int slot) {
    if (slot == kSpectatorSlot && IsAdmin(player)) {
        if (IsAlive(sdk::field<CBaseEntity::pev>(player)->pContainingEntity)) {
            if (CGameRules* rules = ServerApis.regamedll->GetGameRules()) {
                rules->ChangePlayerTeam(player, "SPECTATOR", 1, 0);
                return 1;
            }
        }
    }
    return call_next(chain, player, slot);
}

void OnPlayerPostThink(void*, PostThinkChain* chain, CBasePlayer* player) {
    call_next(chain, player);
    if (IsAdmin(player)) {
        sdk::field<CBasePlayer::m_bTeamChanged>(player) = false;
    }
}

class UnrestrictedTeamChange {
public:
    UnrestrictedTeamChange() {
        hooks_.add(hook_regamedll_ShowVGUIMenu(&OnShowVGUIMenu, nullptr, 128, true));
        hooks_.add(hook_regamedll_HandleMenu_ChooseTeam(&OnHandleMenuChooseTeam, nullptr, 128, true));
        hooks_.add(hook_regamedll_CBasePlayer_PostThink(&OnPlayerPostThink, nullptr, 128, true));
    }

private:
    HookSet hooks_;
};

FeatureSlot<UnrestrictedTeamChange> UctHooks;

void OnUctEnableChanged(void*, cvar_t*, const char*, std::size_t, Text& proposed) {
    ToolSwitchHandler(proposed, UctHooks);
}

void OnUctAccessChanged(void*, cvar_t*, const char*, std::size_t, Text& proposed) {
    AccessHandler(proposed, UctAccessMask);
}

bool access_hook_installed = false;

const ToolVariable kVariables[] = {
    {"uct_enable", "0", &uct_enable},
    {"uct_access", "d", &uct_access},
};

const ToolValueHandler kValueHandlers[] = {
    {&uct_access, &OnUctAccessChanged},
};

}  // namespace

int32_t UctStartup(void*, ModuleChain* chain) {
    static const ToolStartupPlan plan{
        kVariables,  std::size(kVariables), kValueHandlers, std::size(kValueHandlers), &access_hook_installed,
        &uct_enable, &OnUctEnableChanged};
    return RunToolStartup(chain, plan);
}

void UctShutdown() {
    UctHooks.reset();
}
