// The game library's function tables, called by the engine.
#pragma once

#include <cstddef>

#include "sdk/hlsdk/entity.h"
#include "sdk/hlsdk/types.h"

// Version the engine passes to the game's entity-API getter.
inline constexpr int INTERFACE_VERSION = 140;
// This version reaches the getter through an int*, as GETNEWDLLFUNCTIONS_FN in metamod.h shows.
inline constexpr int NEW_DLL_FUNCTIONS_VERSION = 1;

// The engine finds each function by its position, not by its name. Inserting, removing or moving
// an entry shifts the ones after it, and a changed signature breaks the call even when the offsets
// still match.
struct DLL_FUNCTIONS {
    void (*pfnGameInit)();
    // By HLSDK convention a return of -1 tells the engine that the entity should be removed.
    int (*pfnSpawn)(edict_t*);
    void (*pfnThink)(edict_t*);
    // The first edict is the one being used and the second is the other party; touch and blocked
    // follow the same order. Both have one type, so a swap compiles silently.
    void (*pfnUse)(edict_t*, edict_t*);
    void (*pfnTouch)(edict_t*, edict_t*);
    void (*pfnBlocked)(edict_t*, edict_t*);
    void (*pfnKeyValue)(edict_t*, KeyValueData*);
    void (*pfnSave)(edict_t*, SAVERESTOREDATA*);
    int (*pfnRestore)(edict_t*, SAVERESTOREDATA*, int);
    void (*pfnSetAbsBox)(edict_t*);
    void (*pfnSaveWriteFields)(SAVERESTOREDATA*, const char*, void*, TYPEDESCRIPTION*, int);
    void (*pfnSaveReadFields)(SAVERESTOREDATA*, const char*, void*, TYPEDESCRIPTION*, int);
    void (*pfnSaveGlobalState)(SAVERESTOREDATA*);
    void (*pfnRestoreGlobalState)(SAVERESTOREDATA*);
    void (*pfnResetGlobalState)();
    // The strings are the client's name and address. Returning zero refuses the connection, and
    // the last argument is a writable buffer for the reason, 128 bytes in the HLSDK.
    qboolean (*pfnClientConnect)(edict_t*, const char*, const char*, char*);
    void (*pfnClientDisconnect)(edict_t*);
    void (*pfnClientKill)(edict_t*);
    void (*pfnClientPutInServer)(edict_t*);
    void (*pfnClientCommand)(edict_t*);
    void (*pfnClientUserInfoChanged)(edict_t*, char*);
    // The ints are the edict count, then the client maximum; the edict pointer is the start of the
    // entity array.
    void (*pfnServerActivate)(edict_t*, int, int);
    void (*pfnServerDeactivate)();
    void (*pfnPlayerPreThink)(edict_t*);
    void (*pfnPlayerPostThink)(edict_t*);
    void (*pfnStartFrame)();
    void (*pfnParmsNewLevel)();
    void (*pfnParmsChangeLevel)();
    const char* (*pfnGetGameDescription)();
    void (*pfnPlayerCustomization)(edict_t*, customization_t*);
    void (*pfnSpectatorConnect)(edict_t*);
    void (*pfnSpectatorDisconnect)(edict_t*);
    void (*pfnSpectatorThink)(edict_t*);
    void (*pfnSys_Error)(const char*);
    void (*pfnPM_Move)(playermove_s*, qboolean);
    void (*pfnPM_Init)(playermove_s*);
    char (*pfnPM_FindTextureType)(char*);
    // The edicts are the view entity, then the client. The double pointers are outputs: the
    // visible set first, the audible set second.
    void (*pfnSetupVisibility)(edict_t*, edict_t*, unsigned char**, unsigned char**);
    void (*pfnUpdateClientData)(const edict_t*, int, clientdata_s*);
    // A nonzero return puts the entity in the client's packet, with its state written to the first
    // argument. Of the two edicts, the first is the candidate entity and the second is the
    // receiving client.
    int (*pfnAddToFullPack)(entity_state_t*, int, edict_t*, edict_t*, int, int, unsigned char*);
    // Both vectors (player mins, then maxs) go by value, 12 bytes each on the i386 stack. Taking
    // them by reference would move the arguments and break the call.
    void (*pfnCreateBaseline)(int, int, entity_state_t*, edict_t*, int, Vector, Vector);
    void (*pfnRegisterEncoders)();
    int (*pfnGetWeaponData)(edict_t*, weapon_data_s*);
    void (*pfnCmdStart)(const edict_t*, const usercmd_s*, unsigned int);
    void (*pfnCmdEnd)(const edict_t*);
    // The last int is read and written: it comes in as the capacity of the response buffer and
    // goes out as the reply length, so a handler that sends no reply has to set it to zero.
    int (*pfnConnectionlessPacket)(const netadr_t*, const char*, char*, int*);
    int (*pfnGetHullBounds)(int, float*, float*);
    void (*pfnCreateInstancedBaselines)();
    // A nonzero return drops the client, and the last argument receives the message shown to it.
    int (*pfnInconsistentFile)(const edict_t*, const char*, char*);
    int (*pfnAllowLagCompensation)();
};
inline constexpr int kDllFunctionCount = 50;
// 50 entries of 4 bytes give 200, so a missing or extra entry stops the build.
static_assert(sizeof(DLL_FUNCTIONS) == 200);
// The total size cannot reveal two swapped entries, so each offset is checked too. An offset is
// the zero-based slot times 4: pfnStartFrame is slot 25, hence 100.
static_assert(offsetof(DLL_FUNCTIONS, pfnGameInit) == 0);
static_assert(offsetof(DLL_FUNCTIONS, pfnSpawn) == 4);
static_assert(offsetof(DLL_FUNCTIONS, pfnThink) == 8);
static_assert(offsetof(DLL_FUNCTIONS, pfnUse) == 12);
static_assert(offsetof(DLL_FUNCTIONS, pfnTouch) == 16);
static_assert(offsetof(DLL_FUNCTIONS, pfnBlocked) == 20);
static_assert(offsetof(DLL_FUNCTIONS, pfnKeyValue) == 24);
static_assert(offsetof(DLL_FUNCTIONS, pfnSave) == 28);
static_assert(offsetof(DLL_FUNCTIONS, pfnRestore) == 32);
static_assert(offsetof(DLL_FUNCTIONS, pfnSetAbsBox) == 36);
static_assert(offsetof(DLL_FUNCTIONS, pfnSaveWriteFields) == 40);
static_assert(offsetof(DLL_FUNCTIONS, pfnSaveReadFields) == 44);
static_assert(offsetof(DLL_FUNCTIONS, pfnSaveGlobalState) == 48);
static_assert(offsetof(DLL_FUNCTIONS, pfnRestoreGlobalState) == 52);
static_assert(offsetof(DLL_FUNCTIONS, pfnResetGlobalState) == 56);
static_assert(offsetof(DLL_FUNCTIONS, pfnClientConnect) == 60);
static_assert(offsetof(DLL_FUNCTIONS, pfnClientDisconnect) == 64);
static_assert(offsetof(DLL_FUNCTIONS, pfnClientKill) == 68);
static_assert(offsetof(DLL_FUNCTIONS, pfnClientPutInServer) == 72);
static_assert(offsetof(DLL_FUNCTIONS, pfnClientCommand) == 76);
static_assert(offsetof(DLL_FUNCTIONS, pfnClientUserInfoChanged) == 80);
static_assert(offsetof(DLL_FUNCTIONS, pfnServerActivate) == 84);
static_assert(offsetof(DLL_FUNCTIONS, pfnServerDeactivate) == 88);
static_assert(offsetof(DLL_FUNCTIONS, pfnPlayerPreThink) == 92);
static_assert(offsetof(DLL_FUNCTIONS, pfnPlayerPostThink) == 96);
static_assert(offsetof(DLL_FUNCTIONS, pfnStartFrame) == 100);
static_assert(offsetof(DLL_FUNCTIONS, pfnParmsNewLevel) == 104);
static_assert(offsetof(DLL_FUNCTIONS, pfnParmsChangeLevel) == 108);
static_assert(offsetof(DLL_FUNCTIONS, pfnGetGameDescription) == 112);
static_assert(offsetof(DLL_FUNCTIONS, pfnPlayerCustomization) == 116);
static_assert(offsetof(DLL_FUNCTIONS, pfnSpectatorConnect) == 120);
static_assert(offsetof(DLL_FUNCTIONS, pfnSpectatorDisconnect) == 124);
static_assert(offsetof(DLL_FUNCTIONS, pfnSpectatorThink) == 128);
static_assert(offsetof(DLL_FUNCTIONS, pfnSys_Error) == 132);
static_assert(offsetof(DLL_FUNCTIONS, pfnPM_Move) == 136);
static_assert(offsetof(DLL_FUNCTIONS, pfnPM_Init) == 140);
static_assert(offsetof(DLL_FUNCTIONS, pfnPM_FindTextureType) == 144);
static_assert(offsetof(DLL_FUNCTIONS, pfnSetupVisibility) == 148);
static_assert(offsetof(DLL_FUNCTIONS, pfnUpdateClientData) == 152);
static_assert(offsetof(DLL_FUNCTIONS, pfnAddToFullPack) == 156);
static_assert(offsetof(DLL_FUNCTIONS, pfnCreateBaseline) == 160);
static_assert(offsetof(DLL_FUNCTIONS, pfnRegisterEncoders) == 164);
static_assert(offsetof(DLL_FUNCTIONS, pfnGetWeaponData) == 168);
static_assert(offsetof(DLL_FUNCTIONS, pfnCmdStart) == 172);
static_assert(offsetof(DLL_FUNCTIONS, pfnCmdEnd) == 176);
static_assert(offsetof(DLL_FUNCTIONS, pfnConnectionlessPacket) == 180);
static_assert(offsetof(DLL_FUNCTIONS, pfnGetHullBounds) == 184);
static_assert(offsetof(DLL_FUNCTIONS, pfnCreateInstancedBaselines) == 188);
static_assert(offsetof(DLL_FUNCTIONS, pfnInconsistentFile) == 192);
static_assert(offsetof(DLL_FUNCTIONS, pfnAllowLagCompensation) == 196);

// An extension table with its own getter and version, kept apart so that DLL_FUNCTIONS keeps its
// size.
struct NEW_DLL_FUNCTIONS {
    // Runs just before the engine frees the entity's private data, which makes it the last point
    // where that object can still be read.
    void (*pfnOnFreeEntPrivateData)(edict_t*);
    void (*pfnGameShutdown)();
    // Zero lets the two entities pass through each other.
    int (*pfnShouldCollide)(edict_t*, edict_t*);
    void (*pfnCvarValue)(const edict_t*, const char*);
    // The int is the request id given when the cvar was queried, which lets a reply be matched to
    // its question; pfnCvarValue has no such id.
    void (*pfnCvarValue2)(const edict_t*, int, const char*, const char*);
};
static_assert(sizeof(NEW_DLL_FUNCTIONS) == 20);
static_assert(offsetof(NEW_DLL_FUNCTIONS, pfnOnFreeEntPrivateData) == 0);
static_assert(offsetof(NEW_DLL_FUNCTIONS, pfnGameShutdown) == 4);
static_assert(offsetof(NEW_DLL_FUNCTIONS, pfnShouldCollide) == 8);
static_assert(offsetof(NEW_DLL_FUNCTIONS, pfnCvarValue) == 12);
static_assert(offsetof(NEW_DLL_FUNCTIONS, pfnCvarValue2) == 16);
