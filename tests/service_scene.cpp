// The module-wide records the services compiled into the tests read; ServiceScene fills them.
#include "bindings/amxx_services.h"
#include "bindings/server_state.h"

enginefuncs_t EngineFunctions{};
globalvars_t* ServerGlobals = nullptr;
mutil_funcs_t* MetaUtil = nullptr;
plid_t PluginId = nullptr;
meta_globals_t* MetaGlobals = nullptr;
plugin_info_t PluginInfo{};
AmxxServiceSlots Amxx{};
