#include "tools/afl/afl.h"

#include <iterator>

#include "hooks/server_hooks.h"
#include "server/server_apis.h"
#include "services/player_access.h"
#include "services/tool_setup.h"

namespace {

cvar_t* afl_enable = nullptr;
cvar_t* afl_access = nullptr;

// The multiplayer rules the camera values are read from; kept across switches.
CGameRules* CapturedGameRules = nullptr;

using InstallGameRulesChain = regamedllInstallGameRulesPoint::ChainType;
using GetForceCameraChain = regamedllGetForceCameraPoint::ChainType;

CGameRules* OnInstallGameRules(void*, InstallGameRulesChain* chain) {
    CGameRules* rules = call_next(chain);
    CapturedGameRules = rules;
    return rules;
}

int OnGetForceCamera(void*, GetForceCameraChain* chain, CBasePlayer* observer) {
    // The game (and every other hook) decides first; admins only get the restriction lifted.
    const int restriction = call_next(chain, observer);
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
    entvars_t* vars = sdk::field<CBaseEntity::pev>(observer);
    if (vars == nullptr) {
        return restriction;
    }
    const AccessMask mask = ParseAccessLetters(afl_access != nullptr ? afl_access->string : "");
    return HasAccess(IndexOfEdict(vars->pContainingEntity), mask) ? 0 : restriction;
}

class AdminFreeLook {
public:
    AdminFreeLook() {
        if (CGameRules* rules = ServerApis.regamedll->GetGameRules()) {
            CapturedGameRules = rules;
        }
        hooks_.add(hook_regamedll_InstallGameRules(&OnInstallGameRules, nullptr, 128, true));
        hooks_.add(hook_regamedll_GetForceCamera(&OnGetForceCamera, nullptr, 128, true));
    }

private:
    HookSet hooks_;
};

FeatureSlot<AdminFreeLook> AflHooks;

void OnAflEnableChanged(void*, cvar_t*, const char*, std::size_t, Text& proposed) {
    ToolSwitchHandler(proposed, AflHooks);
}

bool value_handlers_installed = false;

const ToolVariable kVariables[] = {
    {"afl_enable", "0", &afl_enable},
    {"afl_access", "d", &afl_access},
};

}  // namespace

int32_t AflStartup(void*, ModuleChain* chain) {
    static const ToolStartupPlan plan{kVariables,  std::size(kVariables), nullptr, 0, &value_handlers_installed,
                                      &afl_enable, &OnAflEnableChanged};
    return RunToolStartup(chain, plan);
}

void AflShutdown() {
    AflHooks.reset();
}
