// Module-wide records set by the entry points and kept for the life of the library.
#pragma once

#include "sdk/hlsdk/engine.h"
#include "sdk/hlsdk/game.h"
#include "sdk/metamod/metamod.h"

extern enginefuncs_t EngineFunctions;
extern globalvars_t* ServerGlobals;
extern mutil_funcs_t* MetaUtil;
extern plugin_info_t PluginInfo;
extern plid_t PluginId;
extern meta_globals_t* MetaGlobals;
extern DLL_FUNCTIONS GameDllFunctions;

inline constexpr const char* kLogTag = "VANTOREL";
inline constexpr const char* kModuleName = "Vantorel";
// The project's version, given by the build.
inline constexpr const char* kModuleVersion = VANTOREL_VERSION;
