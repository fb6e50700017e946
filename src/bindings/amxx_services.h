// AMX Mod X's core functions, requested by name when the module is attached.
#pragma once

#include "sdk/amxx/amxx.h"

struct AmxxServiceSlots {
    PFN_BUILD_PATHNAME BuildPathname;
    PFN_GET_LOCALINFO GetLocalInfo;
    PFN_MESSAGE_BLOCK MessageBlock;
    PFN_PLAYER_PROP_ADDR PlayerPropAddr;
    PFN_REG_AUTH_FUNC RegAuthFunc;
    PFN_UNREG_AUTH_FUNC UnregAuthFunc;
    // For the plug-ins' natives and forward.
    PFN_ADD_NATIVES AddNatives;
    PFN_GET_AMXSTRING GetAmxString;
    PFN_LOG_ERROR LogError;
    PFN_REGISTER_FORWARD RegisterForward;
    PFN_EXECUTE_FORWARD ExecuteForward;
};

extern AmxxServiceSlots Amxx;

// Requests every entry in order; false at the first missing one (the rest stay unrequested).
bool RequestAmxxFunctions(PFN_REQ_FNPTR request);
