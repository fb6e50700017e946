#include "tools/afl/afl.h"

#include "bindings/server_apis.h"
#include "hooks/server_hooks.h"
#include "sdk/regamedll/game_constants.h"
#include "services/player_access.h"
#include "services/players.h"
#include "services/tool_setup.h"

namespace {

cvar_t* afl_enable = nullptr;
cvar_t* afl_access = nullptr;

// The letters of afl_access as parsed at its every change (its change handler keeps it; the text
// itself is stored as given, untrimmed), so the camera hook tests one mask.
AccessMask AflAccessMask = 0;

void OnAflAccessChanged(void*, cvar_t*, const char*, std::size_t, Text& proposed) {
    AflAccessMask = ParseLetterFlags(proposed.c_str());
}

// The multiplayer rules the camera values are read from; null means "ask the game at the next
// use". The game deletes a map's rules before it installs the next map's and still answers
// GetGameRules with them meanwhile, so a pointer is only taken from InstallGameRules' result or
// asked for during play, never while rules are being installed.
CGameRules* CapturedGameRules = nullptr;

using InstallGameRulesChain = ReGameDllInstallGameRulesPoint::ChainType;
using GetForceCameraChain = ReGameDllGetForceCameraPoint::ChainType;

CGameRules* OnInstallGameRules(void*, InstallGameRulesChain* chain) {
    CapturedGameRules = nullptr;  // already deleted by the game
    CGameRules* rules = call_next(chain);
    CapturedGameRules = rules;
    return rules;
}

int OnGetForceCamera(void*, GetForceCameraChain* chain, CBasePlayer* observer) {
    // The game (and every other hook) decides first; admins only get the restriction lifted.
    const int restriction = call_next(chain, observer);
    if (CapturedGameRules == nullptr) {
        CapturedGameRules = ServerApis.regamedll->GetGameRules();
    }
    if (CapturedGameRules == nullptr || observer == nullptr) {
        return restriction;
    }
    auto* rules = static_cast<CHalfLifeMultiplay*>(CapturedGameRules);
    const float force_camera = sdk::field<CHalfLifeMultiplay::m_flForceCameraValue>(rules);
    const float force_chase_cam = sdk::field<CHalfLifeMultiplay::m_flForceChaseCamValue>(rules);
    const float fade_to_black = sdk::field<CHalfLifeMultiplay::m_flFadeToBlackValue>(rules);
    if (!(force_camera > 0 || force_chase_cam > 0)) {
        return restriction;
    }
    if (!(fade_to_black <= 0)) {
        return restriction;
    }
    edict_t* entity = EdictOf(observer);
    if (entity == nullptr) {
        return restriction;
    }
    return HasAccess(IndexOfEdict(entity), AflAccessMask) ? CAMERA_MODE_SPEC_ANYONE : restriction;
}

class AdminFreeLook {
public:
    AdminFreeLook() {
        // Switched on from inside the game's InstallGameRules (game.cfg, say), GetGameRules would
        // answer with the deleted rules of the previous map: ask at the first use instead.
        CapturedGameRules = nullptr;
        hooks_.add(
            hook_regamedll_InstallGameRules(&OnInstallGameRules, nullptr, HC_PRIORITY_DEFAULT, HookState::Enabled));
        hooks_.add(hook_regamedll_GetForceCamera(&OnGetForceCamera, nullptr, HC_PRIORITY_DEFAULT, HookState::Enabled));
    }

private:
    HookSet hooks_;
};

StaticOwner<AdminFreeLook> Tool;

constexpr ToolVariable kVariables[] = {
    {"afl_enable", "0", &afl_enable},
    {"afl_access", "d", &afl_access, &OnAflAccessChanged},
};

}  // namespace

const ToolControls AflTool = ToolSwitch<AdminFreeLook, Tool, kVariables>::kControls;
