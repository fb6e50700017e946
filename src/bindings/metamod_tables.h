// The six function tables handed to Metamod. Each pointer designates the module's own table
// until Metamod asks for it, Metamod's table after the hand-over, or nothing once declined.
#pragma once

#include "sdk/hlsdk/engine.h"
#include "sdk/hlsdk/game.h"

extern enginefuncs_t* EngineHooks;
extern enginefuncs_t* EngineHooksPost;
extern DLL_FUNCTIONS* GameDllHooks;
extern DLL_FUNCTIONS* GameDllHooksPost;
extern NEW_DLL_FUNCTIONS* GameDllNewHooks;
extern NEW_DLL_FUNCTIONS* GameDllNewHooksPost;

int GetEntityAPI2(DLL_FUNCTIONS* table, int* version);
int GetEntityAPI2_Post(DLL_FUNCTIONS* table, int* version);
int GetNewDLLFunctions(NEW_DLL_FUNCTIONS* table, int* version);
int GetNewDLLFunctions_Post(NEW_DLL_FUNCTIONS* table, int* version);
int GetEngineFunctions(enginefuncs_t* table, int* version);
int GetEngineFunctions_Post(enginefuncs_t* table, int* version);

// Drops the tables the module still owns (a Metamod interface it cannot work with): their pointers
// become null for the rest of the load; the storage is static and stays.
void ReleaseMetamodTables();
// Zero-fills every table still designated, so Metamod calls nothing of the module any more.
void ClearMetamodTables();
// After a detach: Metamod frees its tables with the plug-in, so a later load (Metamod-r's
// "meta load" re-enters the image AMX Mod X keeps) must start from the module's own empty tables,
// never from the freed ones.
void ForgetMetamodTables();

template <typename Table>
Table* HookTable(bool post);

template <>
inline enginefuncs_t* HookTable<enginefuncs_t>(bool post) {
    return post ? EngineHooksPost : EngineHooks;
}

template <>
inline DLL_FUNCTIONS* HookTable<DLL_FUNCTIONS>(bool post) {
    return post ? GameDllHooksPost : GameDllHooks;
}

template <>
inline NEW_DLL_FUNCTIONS* HookTable<NEW_DLL_FUNCTIONS>(bool post) {
    return post ? GameDllNewHooksPost : GameDllNewHooks;
}
