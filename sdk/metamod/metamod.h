// Metamod's plug-in interface.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "sdk/abi.h"
#include "sdk/hlsdk/engine.h"
#include "sdk/hlsdk/game.h"

// Describes how Metamod and a plug-in exchange function tables. The query call gives the plug-in
// the utility table and takes back its plugin_info_t, whose address then identifies it in utility
// calls. The attach call follows: the plug-in fills META_FUNCTIONS with getters, and keeps the
// meta_globals_t pointer through which its hooks report results. Metamod calls those getters to
// collect the hook tables, and the detach call ends the exchange. Records are matched by layout,
// so field order and 4-byte pointers are part of the interface.
inline constexpr const char* META_INTERFACE_VERSION = "5:13";
// Table versions Metamod passes to the getters.
inline constexpr int ENGINE_INTERFACE_VERSION = 138;

// Used in two ways: plugin_info_t states the latest phase at which loading or unloading is
// allowed, and the attach and detach calls pass the current phase.
enum PLUG_LOADTIME : int {
    PT_NEVER = 0,
    PT_STARTUP = 1,
    PT_CHANGELEVEL = 2,
    PT_ANYTIME = 3,
    PT_ANYPAUSE = 4,
};

enum PL_UNLOAD_REASON : int {
    PNL_NULL = 0,
    PNL_INI_DELETED = 1,
    PNL_FILE_NEWER = 2,
    PNL_COMMAND = 3,
    PNL_CMD_FORCED = 4,
    PNL_DELAYED = 5,
    PNL_PLUGIN = 6,
    PNL_PLG_FORCED = 7,
    PNL_RELOAD = 8,
};

// Ordered: the highest result of all plug-ins wins.
enum META_RES : int {
    // Metamod complains when a hook leaves this value, so a hook that does nothing should still
    // set MRES_IGNORED.
    MRES_UNSET = 0,
    MRES_IGNORED = 1,
    // The plug-in acted, but the original function still runs and its return value stands.
    MRES_HANDLED = 2,
    // The original still runs, but the caller receives the plug-in's return value.
    MRES_OVERRIDE = 3,
    // The original is skipped and the plug-in's return value is used, so any side effects of the
    // original are lost too.
    MRES_SUPERCEDE = 4,
};

enum ginfo_t : int {
    GINFO_NAME = 0,
    GINFO_DESC = 1,
    GINFO_GAMEDIR = 2,
    GINFO_DLL_FULLPATH = 3,
    GINFO_DLL_FILENAME = 4,
    GINFO_REALDLL_FULLPATH = 5,
};

static_assert(sizeof(PLUG_LOADTIME) == 4 && sizeof(PL_UNLOAD_REASON) == 4 && sizeof(META_RES) == 4);

// Needs static lifetime: Metamod keeps the pointer, and the strings are held by address. Seven
// pointers fill bytes 0 to 27, then the two phases follow.
struct plugin_info_t {
    const char* ifvers;
    const char* name;
    const char* version;
    const char* date;
    const char* author;
    const char* url;
    const char* logtag;
    PLUG_LOADTIME loadable;
    PLUG_LOADTIME unloadable;
};
static_assert(sizeof(plugin_info_t) == 36);
static_assert(offsetof(plugin_info_t, logtag) == 24);
static_assert(offsetof(plugin_info_t, loadable) == 28);
static_assert(offsetof(plugin_info_t, unloadable) == 32);

// A plug-in is identified by the address of its own plugin_info_t.
using plid_t = plugin_info_t*;

// The part of Metamod's per-call globals a plug-in may touch; Metamod's own record is longer.
struct meta_globals_t {
    // Set by the running hook before it returns.
    META_RES mres;
    // Result of the plug-in called just before this one.
    META_RES prev_mres;
    // Highest result so far among the plug-ins called for this hook.
    META_RES status;
    // Points to the original's return value, so cast it to that function's return type. It is
    // meaningful in post hooks, after the original has run.
    void* orig_ret;
    void* override_ret;
};
// Covers the five fields declared here, so use the record through Metamod's pointer and do not
// take this size as that of the whole.
static_assert(sizeof(meta_globals_t) == 20);
static_assert(offsetof(meta_globals_t, mres) == 0);
static_assert(offsetof(meta_globals_t, status) == 8);
static_assert(offsetof(meta_globals_t, orig_ret) == 12);
static_assert(offsetof(meta_globals_t, override_ret) == 16);

using GETENTITYAPI_FN = int (*)(DLL_FUNCTIONS* table, int version);
using GETENTITYAPI2_FN = int (*)(DLL_FUNCTIONS* table, int* version);
using GETNEWDLLFUNCTIONS_FN = int (*)(NEW_DLL_FUNCTIONS* table, int* version);
using GET_ENGINE_FUNCTIONS_FN = int (*)(enginefuncs_t* table, int* version);

// Getters come in pairs: the plain one supplies hooks run before the original function, the _Post
// one hooks run after it. A null entry means the plug-in has no hooks of that kind.
struct META_FUNCTIONS {
    GETENTITYAPI_FN pfnGetEntityAPI;
    GETENTITYAPI_FN pfnGetEntityAPI_Post;
    // Unlike pfnGetEntityAPI, this form gets the version by pointer, so the getter can write back
    // its own version on a mismatch.
    GETENTITYAPI2_FN pfnGetEntityAPI2;
    GETENTITYAPI2_FN pfnGetEntityAPI2_Post;
    GETNEWDLLFUNCTIONS_FN pfnGetNewDLLFunctions;
    GETNEWDLLFUNCTIONS_FN pfnGetNewDLLFunctions_Post;
    GET_ENGINE_FUNCTIONS_FN pfnGetEngineFunctions;
    GET_ENGINE_FUNCTIONS_FN pfnGetEngineFunctions_Post;
};
static_assert(sizeof(META_FUNCTIONS) == 32);
static_assert(offsetof(META_FUNCTIONS, pfnGetEntityAPI2) == 8);
static_assert(offsetof(META_FUNCTIONS, pfnGetNewDLLFunctions) == 16);
static_assert(offsetof(META_FUNCTIONS, pfnGetEngineFunctions) == 24);
static_assert(offsetof(META_FUNCTIONS, pfnGetEngineFunctions_Post) == 28);

// The game library's own tables; a call through them goes straight to the game without passing
// other plug-ins' hooks.
struct gamedll_funcs_t {
    DLL_FUNCTIONS* dllapi_table;
    NEW_DLL_FUNCTIONS* newapi_table;
};
static_assert(sizeof(gamedll_funcs_t) == 8);

// Called by slot position, like the game tables. The first argument is the plug-in's own id.
struct mutil_funcs_t {
    // The log calls take a printf-style format, so text that may contain % belongs behind a "%s".
    void (*pfnLogConsole)(plid_t, const char*, ...);
    void (*pfnLogMessage)(plid_t, const char*, ...);
    void (*pfnLogError)(plid_t, const char*, ...);
    void (*pfnLogDeveloper)(plid_t, const char*, ...);
    void (*pfnCenterSay)(plid_t, const char*, ...);
    // hudtextparms_t goes by value, so its size decides where the format argument sits on the
    // stack.
    void (*pfnCenterSayParms)(plid_t, hudtextparms_t, const char*, ...);
    void (*pfnCenterSayVarargs)(plid_t, hudtextparms_t, const char*, va_list);
    qboolean (*pfnCallGameEntity)(plid_t, const char*, entvars_t*);
    // Looks up a registered message by name; the int* receives its size and the return value is
    // its id, zero if none matches.
    int (*pfnGetUserMsgID)(plid_t, const char*, int*);
    const char* (*pfnGetUserMsgName)(plid_t, int, int*);
    const char* (*pfnGetPluginPath)(plid_t);
    const char* (*pfnGetGameInfo)(plid_t, ginfo_t);
    // The void** receives the loaded plug-in's handle, the kind of value pfnUnloadPluginByHandle
    // takes.
    int (*pfnLoadPlugin)(plid_t, const char*, PLUG_LOADTIME, void**);
    int (*pfnUnloadPlugin)(plid_t, const char*, PLUG_LOADTIME, PL_UNLOAD_REASON);
    int (*pfnUnloadPluginByHandle)(plid_t, void*, PLUG_LOADTIME, PL_UNLOAD_REASON);
    const char* (*pfnIsQueryingClientCvar)(plid_t, const edict_t*);
    // Gives an id to send with a cvar query; the same id comes back as the int of pfnCvarValue2.
    int (*pfnMakeRequestId)(plid_t);
    // All three double pointers are outputs that receive table addresses.
    void (*pfnGetHookTables)(plid_t, enginefuncs_t**, DLL_FUNCTIONS**, NEW_DLL_FUNCTIONS**);
};
// 18 entries of 4 bytes give 72; the offsets below also catch swapped entries.
static_assert(sizeof(mutil_funcs_t) == 72);
static_assert(offsetof(mutil_funcs_t, pfnLogConsole) == 0);
static_assert(offsetof(mutil_funcs_t, pfnLogMessage) == 4);
static_assert(offsetof(mutil_funcs_t, pfnLogError) == 8);
static_assert(offsetof(mutil_funcs_t, pfnLogDeveloper) == 12);
static_assert(offsetof(mutil_funcs_t, pfnCenterSay) == 16);
static_assert(offsetof(mutil_funcs_t, pfnCenterSayParms) == 20);
static_assert(offsetof(mutil_funcs_t, pfnCenterSayVarargs) == 24);
static_assert(offsetof(mutil_funcs_t, pfnCallGameEntity) == 28);
static_assert(offsetof(mutil_funcs_t, pfnGetUserMsgID) == 32);
static_assert(offsetof(mutil_funcs_t, pfnGetUserMsgName) == 36);
static_assert(offsetof(mutil_funcs_t, pfnGetPluginPath) == 40);
static_assert(offsetof(mutil_funcs_t, pfnGetGameInfo) == 44);
static_assert(offsetof(mutil_funcs_t, pfnLoadPlugin) == 48);
static_assert(offsetof(mutil_funcs_t, pfnUnloadPlugin) == 52);
static_assert(offsetof(mutil_funcs_t, pfnUnloadPluginByHandle) == 56);
static_assert(offsetof(mutil_funcs_t, pfnIsQueryingClientCvar) == 60);
static_assert(offsetof(mutil_funcs_t, pfnMakeRequestId) == 64);
static_assert(offsetof(mutil_funcs_t, pfnGetHookTables) == 68);

// Exported entry points of a plug-in.
using META_INIT_FN = void (*)();
using META_QUERY_FN = int (*)(const char* interface_version, plugin_info_t** info, mutil_funcs_t* utilities);
using META_ATTACH_FN = int (*)(PLUG_LOADTIME now, META_FUNCTIONS* functions, meta_globals_t* globals,
                               gamedll_funcs_t* game_functions);
using META_DETACH_FN = int (*)(PLUG_LOADTIME now, PL_UNLOAD_REASON reason);
using GIVE_ENGINE_FUNCTIONS_FN = void(SDK_STDCALL*)(enginefuncs_t* engine_functions, globalvars_t* globals);
