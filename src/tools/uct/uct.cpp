#include "tools/uct/uct.h"

#include <cstring>

#include "bindings/server_apis.h"
#include "hooks/metamod_hooks.h"
#include "hooks/server_hooks.h"
#include "sdk/regamedll/game_constants.h"
#include "services/client_commands.h"
#include "services/player_access.h"
#include "services/players.h"
#include "services/tool_setup.h"

namespace {

cvar_t* uct_enable = nullptr;
cvar_t* uct_access = nullptr;

// The team menu with the spectator choice: keys 1, 2, 5, 6 and 0.
constexpr int kTeamSelectSpectKeys = MENU_KEY_1 | MENU_KEY_2 | MENU_KEY_5 | MENU_KEY_6 | MENU_KEY_0;

// Follows uct_access from its reset at start-up on (its change handler computes it).
AccessMask UctAccessMask = 0;

// The game may write into the menu name it is given, so it gets a writable copy of ours.
char TeamSelectSpectMenu[22] = "#IG_Team_Select_Spect";

bool IsAdmin(CBasePlayer* player) {
    edict_t* entity = EdictOf(player);
    return entity != nullptr && HasAccess(IndexOfEdict(entity), UctAccessMask);
}

using ShowVGUIMenuChain = ReGameDllShowVGUIMenuPoint::ChainType;
using ChooseTeamChain = ReGameDllHandleMenu_ChooseTeamPoint::ChainType;
using ClientCommandChain = DllClientCommandPoint::ChainType;

// The game refuses a dead player's second team change of a round by this flag, read only where a
// team is chosen and where the team menu is asked for.
void ForgetTeamChange(CBasePlayer* player) {
    if (player == nullptr) {
        return;
    }
    bool& changed = sdk::field<CBasePlayer::m_bTeamChanged>(player);
    if (changed && IsAdmin(player)) {
        changed = false;
    }
}

void OnShowVGUIMenu(void*, ShowVGUIMenuChain* chain, CBasePlayer* player, int menu_type, int key_mask,
                    char* menu_name) {
    if (menu_type == VGUI_Menu_Team && IsAdmin(player)) {
        // The flag lies in the player's extension object. Without one the menu is still replaced,
        // only the flag is not set.
        if (CCSEntity* extension = sdk::field<CBaseEntity::m_pEntity>(player)) {
            sdk::field<CCSPlayer::m_bForceShowMenu>(extension, ServerApis.csentity_version) = true;
        }
        call_next(chain, player, VGUI_Menu_Team, kTeamSelectSpectKeys, TeamSelectSpectMenu);
        return;
    }
    call_next(chain, player, menu_type, key_mask, menu_name);
}

int OnHandleMenuChooseTeam(void*, ChooseTeamChain* chain, CBasePlayer* player, int slot) {
    if (slot == MENU_SLOT_TEAM_SPECT && IsAdmin(player)) {
        if (IsAlive(EdictOf(player))) {
            if (CGameRules* rules = ServerApis.regamedll->GetGameRules()) {
                rules->ChangePlayerTeam(player, "SPECTATOR", 1, 0);
                return 1;
            }
        }
    }
    // Set by someone else since (a plug-in moving him, or before he was an admin), then by the game
    // itself for this change.
    ForgetTeamChange(player);
    const int result = call_next(chain, player, slot);
    ForgetTeamChange(player);
    return result;
}

// The team menu asked for: the game refuses it by the same flag.
void OnClientCommand(void*, ClientCommandChain* chain, edict_t* entity) {
    if (IsValidEdict(entity) && std::strcmp(CommandArgument(0), "chooseteam") == 0) {
        ForgetTeamChange(PlayerOf(entity));
    }
    call_next(chain, entity);
}

class UnrestrictedTeamChange {
public:
    UnrestrictedTeamChange() {
        hooks_.add(hook_regamedll_ShowVGUIMenu(&OnShowVGUIMenu, nullptr, HC_PRIORITY_DEFAULT, HookState::Enabled));
        hooks_.add(hook_regamedll_HandleMenu_ChooseTeam(&OnHandleMenuChooseTeam, nullptr, HC_PRIORITY_DEFAULT,
                                                        HookState::Enabled));
        hooks_.add(
            hook_dll_ClientCommand(&OnClientCommand, nullptr, MetaPhase::Pre, HC_PRIORITY_DEFAULT, HookState::Enabled));
    }

private:
    HookSet hooks_;
};

StaticOwner<UnrestrictedTeamChange> Tool;

void OnUctAccessChanged(void*, cvar_t*, const char*, std::size_t, Text& proposed) {
    AccessHandler(proposed, UctAccessMask);
}

constexpr ToolVariable kVariables[] = {
    {"uct_enable", "0", &uct_enable},
    {"uct_access", "d", &uct_access, &OnUctAccessChanged},
};

}  // namespace

const ToolControls UctTool = ToolSwitch<UnrestrictedTeamChange, Tool, kVariables>::kControls;
