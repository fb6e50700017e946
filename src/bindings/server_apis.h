// The ReHLDS and ReGameDLL interfaces, bound once at start-up.
#pragma once

#include "sdk/regamedll/regamedll_api.h"
#include "sdk/rehlds/rehlds_api.h"

struct ServerApiRecord {
    IRehldsApi* rehlds = nullptr;
    const RehldsFuncs_t* rehlds_funcs = nullptr;
    IRehldsHookchains* rehlds_hookchains = nullptr;
    IRehldsServerStatic* rehlds_server_static = nullptr;
    IReGameApi* regamedll = nullptr;
    const ReGameFuncs_t* regamedll_funcs = nullptr;
    IReGameHookchains* regamedll_hookchains = nullptr;
    // The entity interface the game accepted; it decides where CCSPlayer's members are.
    sdk::CsEntityVersion csentity_version = sdk::CsEntityVersion::V002;
};

extern ServerApiRecord ServerApis;

bool BindReHlds();
bool BindReGameDll();
