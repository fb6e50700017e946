// The exports through which Metamod and AMX Mod X enter the module.
#include <cstring>

#include "bindings/amxx_services.h"
#include "bindings/metamod_tables.h"
#include "bindings/server_state.h"
#include "hooks/hook_chain.h"
#include "hooks/hook_handle.h"
#include "module/plugin_interface.h"
#include "module/startup.h"
#include "module/status_command.h"
#include "platform/export.h"
#include "sdk/amxx/amxx.h"
#include "sdk/metamod/metamod.h"

// Filled by GiveFnptrsToDll as a copy of the engine's table. Until then its entries are null,
// which is why LogTableMessage tests pfnAlertMessage before it logs.
enginefuncs_t EngineFunctions{};
globalvars_t* ServerGlobals = nullptr;
mutil_funcs_t* MetaUtil = nullptr;
plid_t PluginId = nullptr;
meta_globals_t* MetaGlobals = nullptr;
DLL_FUNCTIONS GameDllFunctions{};

namespace {

// __DATE__ is "Mmm dd yyyy", with a blank for the tens of a one-digit day; the record says "Mmm d yyyy".
struct BuildDate {
    // Eleven characters and the terminator. The buffer starts zeroed, so a date shortened to ten
    // characters is still terminated.
    char text[12] = {};
    constexpr BuildDate() {
        const char* date = __DATE__;
        int out = 0;
        for (int i = 0; date[i] != '\0' && out < 11; ++i) {
            // Index 4 is the tens place of the day: "Mmm  5 yyyy" loses one blank and becomes "Mmm
            // 5 yyyy", while "Mmm 15 yyyy" passes unchanged.
            if (!(i == 4 && date[i] == ' ')) {
                text[out++] = date[i];
            }
        }
    }
};

// PluginInfo keeps a pointer into this text, so it needs static storage.
constexpr BuildDate kBuildDate{};

const amxx_module_info_s ModuleInfo{kModuleName, "oakrune", kModuleVersion, 0, kLogTag, "vantorel", "vantorel"};

}  // namespace

plugin_info_t PluginInfo{
    META_INTERFACE_VERSION,
    kModuleName,
    kModuleVersion,
    kBuildDate.text,
    "oakrune",
    "https://github.com/oakrune/vantorel",
    kLogTag,
    PT_ANYTIME,
    PT_ANYTIME,
};

extern "C" {

VANTOREL_EXPORT void SDK_STDCALL GiveFnptrsToDll(enginefuncs_t* engine_functions, globalvars_t* globals) {
    // A null table leaves the present copy alone, while the globals pointer is stored in either
    // case.
    if (engine_functions != nullptr) {
        std::memcpy(&EngineFunctions, engine_functions, sizeof(EngineFunctions));
    }
    ServerGlobals = globals;
}

VANTOREL_EXPORT void Meta_Init() {}

VANTOREL_EXPORT int Meta_Query(const char* interface_version, plugin_info_t** info, mutil_funcs_t* utilities) {
    // The version must match to the character. A refusal also drops the hook tables still owned,
    // which sets their hook pointers to null.
    if (interface_version == nullptr || std::strcmp(interface_version, META_INTERFACE_VERSION) != 0) {
        ReleaseMetamodTables();
        return 0;
    }
    if (info != nullptr) {
        *info = &PluginInfo;
    }
    MetaUtil = utilities;
    PluginId = &PluginInfo;
    return 1;
}

VANTOREL_EXPORT int Meta_Attach(PLUG_LOADTIME, META_FUNCTIONS* functions, meta_globals_t* globals,
                                gamedll_funcs_t* game_functions) {
    MetaGlobals = globals;
    if (functions != nullptr) {
        // The plain GetEntityAPI entries stay null. The API2 forms take the version by pointer, so
        // HandOver can write ours back on a mismatch.
        functions->pfnGetEntityAPI = nullptr;
        functions->pfnGetEntityAPI_Post = nullptr;
        functions->pfnGetEntityAPI2 = &GetEntityAPI2;
        functions->pfnGetEntityAPI2_Post = &GetEntityAPI2_Post;
        functions->pfnGetNewDLLFunctions = &GetNewDLLFunctions;
        functions->pfnGetNewDLLFunctions_Post = &GetNewDLLFunctions_Post;
        functions->pfnGetEngineFunctions = &GetEngineFunctions;
        functions->pfnGetEngineFunctions_Post = &GetEngineFunctions_Post;
    }
    if (game_functions != nullptr && game_functions->dllapi_table != nullptr) {
        // A copy taken at attach: later changes to the source table do not show in
        // GameDllFunctions.
        std::memcpy(&GameDllFunctions, game_functions->dllapi_table, sizeof(GameDllFunctions));
    }
    return 1;
}

VANTOREL_EXPORT int Meta_Detach(PLUG_LOADTIME, PL_UNLOAD_REASON) {
    // The detach chain runs first, while the tools, the handles and the hook tables are still in
    // place.
    RunDetachChain();
    RemoveStatusCommand();
    // A module unloaded while the server runs on must leave nothing registered: the tools'
    // own handles are claimed, so switch them off before the unowned ones go.
    ShutdownTools();
    ReleaseStartupHandlers();
    DeleteUnownedHandles();
    // Zeroes the tables through the hook pointers, so those must still be set at this point.
    ClearMetamodTables();
    ForgetMetamodTables();
    return 1;
}

VANTOREL_EXPORT int AMXX_Query(int* interface_version, amxx_module_info_s* info) {
    if (interface_version == nullptr || info == nullptr) {
        return AMXX_PARAM;
    }
    // On a mismatch the caller gets our version back through the same pointer, and info stays
    // unwritten.
    if (*interface_version != AMXX_INTERFACE_VERSION) {
        *interface_version = AMXX_INTERFACE_VERSION;
        return AMXX_IFVERS;
    }
    info->name = ModuleInfo.name;
    info->author = ModuleInfo.author;
    info->version = ModuleInfo.version;
    info->reload = ModuleInfo.reload;
    info->logtag = ModuleInfo.logtag;
    info->library = ModuleInfo.library;
    info->libclass = ModuleInfo.libclass;
    // Reached only by an accepted query, and ahead of AMXX_Attach, which runs the startup chain.
    RegisterStartupHandlers();
    return AMXX_OK;
}

VANTOREL_EXPORT int AMXX_CheckGame(const char*) {
    return AMXX_GAME_OK;
}

VANTOREL_EXPORT int AMXX_Attach(PFN_REQ_FNPTR request) {
    if (request == nullptr) {
        return AMXX_PARAM;
    }
    // The natives and forwards call the core through the functions fetched here, so nothing else
    // is attached without them.
    if (!RequestAmxxFunctions(request)) {
        return AMXX_FUNC_NOT_PRESENT;
    }
    // Even an inert module answers its plug-ins, so that they load.
    AttachPluginInterface();
    // The chain's result becomes the status the core receives for the whole attach.
    return RunStartupChain();
}

VANTOREL_EXPORT int AMXX_Detach() {
    ReleasePluginForwards();
    return AMXX_OK;
}

VANTOREL_EXPORT int AMXX_PluginsLoaded() {
    // The core looks up the plug-ins' public functions when a forward is registered, so this has
    // to wait until they are loaded.
    RegisterPluginForwards();
    return AMXX_OK;
}

// The core frees its forwards between these two notifications.
VANTOREL_EXPORT void AMXX_PluginsUnloading() {
    ReleasePluginForwards();
}

VANTOREL_EXPORT void AMXX_PluginsUnloaded() {
    // Repeating the release is harmless: it only sets the forward's id to -1 again.
    ReleasePluginForwards();
}

// The module offers no interfaces of its own.
VANTOREL_EXPORT void* CreateInterface(const char*, int* return_code) {
    if (return_code != nullptr) {
        *return_code = 1;
    }
    return nullptr;
}

}  // extern "C"
