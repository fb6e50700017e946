// ReHLDS's public API, as far as the module uses it.
#pragma once

#include <cstddef>

#include "sdk/abi.h"
#include "sdk/hlsdk/engine.h"
#include "sdk/hlsdk/game.h"
#include "sdk/hookchains/hookchains.h"

// Describes the engine's binary interface, so the module can inspect clients, hook engine
// functions and call engine helpers without linking against it. CreateInterface turns the version
// string into an IRehldsApi, which hands out the hook registries, a table of function pointers and
// the server's client list. Clients travel through all three as IGameClient pointers: hooks
// receive them, GetClient looks them up by slot and table functions such as DropClient accept
// them. Slot and pointer order must match the running engine, so the major version is to be
// compared first.
inline constexpr const char* VREHLDS_HLDS_API_VERSION = "VREHLDS_HLDS_API_VERSION001";
// The layouts below hold for this major number only, so it is to be compared with GetMajorVersion
// before the hook registries or the function table are used.
inline constexpr int REHLDS_API_VERSION_MAJOR = 3;

// CreateInterface return codes.
inline constexpr int IFACE_OK = 0;
// Written through return_code when the module does not offer the named interface; CreateInterface
// then returns null, so the pointer has to be checked before it is cast.
inline constexpr int IFACE_FAILED = 1;

// Exported by the engine module and the game module alike.
using CreateInterfaceFn = void* (*)(const char* name, int* return_code);

// Its layout is the engine's business; the module only passes it on.
struct sizebuf_t;

// Left incomplete, so the module can't index or step through an array of clients. GetClient_t and
// GetIndexOfClient_t do the conversion between slot and pointer inside the engine, which knows the
// real size.
struct client_t;
struct cmd_source_t;
struct consistency_s;
struct event_args_s;
struct ObjectList;
struct USERID_t;
struct cmd_function_s;
struct server_log_s;
// The fixed int type lets SV_AddResource take it by value without any enumerators being declared.
enum resourcetype_t : int {};
using ENTITYINIT = void (*)(entvars_t*);
using cvar_callback_t = void (*)(const char* value);
// These three are only returned as pointers by IRehldsApi. To call a method on one, its full slot
// list would have to be declared first.
class IRehldsServerData;
class IRehldsFlightRecorder;
class IMessageManager;

// Virtual slots are the same on both systems (no virtual destructor).
class IGameClient {
public:
    // Slot 0, as no destructor comes first. The id is the client's 0-based slot, the number
    // GetClient takes; the player's entity index is one higher, so id 0 belongs to entity 1.
    virtual int SDK_THISCALL GetId() = 0;
    virtual bool SDK_THISCALL IsActive() = 0;
    // In this class the macro's number is the slot index, so the order can be checked by counting:
    // GetId 0, IsActive 1, this one 2, IsSpawned 3.
    SDK_UNUSED_SLOT(2)
    virtual bool SDK_THISCALL IsSpawned() = 0;
    // Slots 4 to 6 keep GetEdict at slot 7.
    SDK_UNUSED_SLOT(4)
    SDK_UNUSED_SLOT(5)
    SDK_UNUSED_SLOT(6)
    virtual edict_t* SDK_THISCALL GetEdict() = 0;
    SDK_UNUSED_SLOT(8)
    virtual const char* SDK_THISCALL GetName() = 0;
    // Slot 10. A client passes through several states while joining, so IsConnected, IsSpawned and
    // IsFullyConnected are separate questions and one can't stand in for another.
    virtual bool SDK_THISCALL IsConnected() = 0;
    // Six placeholders, 11 to 16, put IsProxy at slot 17; the single ones after it put
    // IsFakeClient at 19 and IsFullyConnected at 21.
    SDK_UNUSED_SLOT(11)
    SDK_UNUSED_SLOT(12)
    SDK_UNUSED_SLOT(13)
    SDK_UNUSED_SLOT(14)
    SDK_UNUSED_SLOT(15)
    SDK_UNUSED_SLOT(16)
    virtual bool SDK_THISCALL IsProxy() = 0;
    SDK_UNUSED_SLOT(18)
    virtual bool SDK_THISCALL IsFakeClient() = 0;
    SDK_UNUSED_SLOT(20)
    virtual bool SDK_THISCALL IsFullyConnected() = 0;
    // 44 placeholders, 22 to 65, so that GetUserID is slot 66. One too few or too many would make
    // GetUserID and GetUserInfo run some other method of the engine.
    SDK_UNUSED_SLOT(22)
    SDK_UNUSED_SLOT(23)
    SDK_UNUSED_SLOT(24)
    SDK_UNUSED_SLOT(25)
    SDK_UNUSED_SLOT(26)
    SDK_UNUSED_SLOT(27)
    SDK_UNUSED_SLOT(28)
    SDK_UNUSED_SLOT(29)
    SDK_UNUSED_SLOT(30)
    SDK_UNUSED_SLOT(31)
    SDK_UNUSED_SLOT(32)
    SDK_UNUSED_SLOT(33)
    SDK_UNUSED_SLOT(34)
    SDK_UNUSED_SLOT(35)
    SDK_UNUSED_SLOT(36)
    SDK_UNUSED_SLOT(37)
    SDK_UNUSED_SLOT(38)
    SDK_UNUSED_SLOT(39)
    SDK_UNUSED_SLOT(40)
    SDK_UNUSED_SLOT(41)
    SDK_UNUSED_SLOT(42)
    SDK_UNUSED_SLOT(43)
    SDK_UNUSED_SLOT(44)
    SDK_UNUSED_SLOT(45)
    SDK_UNUSED_SLOT(46)
    SDK_UNUSED_SLOT(47)
    SDK_UNUSED_SLOT(48)
    SDK_UNUSED_SLOT(49)
    SDK_UNUSED_SLOT(50)
    SDK_UNUSED_SLOT(51)
    SDK_UNUSED_SLOT(52)
    SDK_UNUSED_SLOT(53)
    SDK_UNUSED_SLOT(54)
    SDK_UNUSED_SLOT(55)
    SDK_UNUSED_SLOT(56)
    SDK_UNUSED_SLOT(57)
    SDK_UNUSED_SLOT(58)
    SDK_UNUSED_SLOT(59)
    SDK_UNUSED_SLOT(60)
    SDK_UNUSED_SLOT(61)
    SDK_UNUSED_SLOT(62)
    SDK_UNUSED_SLOT(63)
    SDK_UNUSED_SLOT(64)
    SDK_UNUSED_SLOT(65)
    virtual int SDK_THISCALL GetUserID() = 0;
    // Slot 67 separates GetUserID at 66 from GetUserInfo at 68. The latter returns a writable
    // char*, the client's info string itself, so text written there changes the client's data.
    SDK_UNUSED_SLOT(67)
    virtual char* SDK_THISCALL GetUserInfo() = 0;
    // Nothing named follows, so 69 to 92 don't affect the calls above; they bring the class to 93
    // slots.
    SDK_UNUSED_SLOT(69)
    SDK_UNUSED_SLOT(70)
    SDK_UNUSED_SLOT(71)
    SDK_UNUSED_SLOT(72)
    SDK_UNUSED_SLOT(73)
    SDK_UNUSED_SLOT(74)
    SDK_UNUSED_SLOT(75)
    SDK_UNUSED_SLOT(76)
    SDK_UNUSED_SLOT(77)
    SDK_UNUSED_SLOT(78)
    SDK_UNUSED_SLOT(79)
    SDK_UNUSED_SLOT(80)
    SDK_UNUSED_SLOT(81)
    SDK_UNUSED_SLOT(82)
    SDK_UNUSED_SLOT(83)
    SDK_UNUSED_SLOT(84)
    SDK_UNUSED_SLOT(85)
    SDK_UNUSED_SLOT(86)
    SDK_UNUSED_SLOT(87)
    SDK_UNUSED_SLOT(88)
    SDK_UNUSED_SLOT(89)
    SDK_UNUSED_SLOT(90)
    SDK_UNUSED_SLOT(91)
    SDK_UNUSED_SLOT(92)
};

using IRehldsHook_ClientConnected = IVoidHookChain<IGameClient*>;
using IRehldsHookRegistry_ClientConnected = IVoidHookChainRegistry<IGameClient*>;
using IRehldsHook_SV_DropClient = IVoidHookChain<IGameClient*, bool, const char*>;
using IRehldsHookRegistry_SV_DropClient = IVoidHookChainRegistry<IGameClient*, bool, const char*>;
using IRehldsHook_SV_WriteFullClientUpdate = IVoidHookChain<IGameClient*, char*, size_t, sizebuf_t*, IGameClient*>;
using IRehldsHookRegistry_SV_WriteFullClientUpdate =
    IVoidHookChainRegistry<IGameClient*, char*, size_t, sizebuf_t*, IGameClient*>;
using IRehldsHook_Cvar_DirectSet = IVoidHookChain<cvar_t*, const char*>;
using IRehldsHookRegistry_Cvar_DirectSet = IVoidHookChainRegistry<cvar_t*, const char*>;

// Works like IReGameHookchains: position n, counted from Steam_NotifyClientConnect as 0, is slot n
// + 1 on Windows and n + 2 on Linux. Four accessors are typed and pure; the others only hold their
// place and must not be removed or reordered.
class IRehldsHookchains {
protected:
    SDK_DESTRUCTOR_SLOTS

public:
    virtual void* SDK_THISCALL Steam_NotifyClientConnect() { return nullptr; }
    virtual void* SDK_THISCALL SV_ConnectClient() { return nullptr; }
    virtual void* SDK_THISCALL SV_GetIDString() { return nullptr; }
    virtual void* SDK_THISCALL SV_SendServerinfo() { return nullptr; }
    virtual void* SDK_THISCALL SV_CheckProtocol() { return nullptr; }
    virtual void* SDK_THISCALL SVC_GetChallenge_mod() { return nullptr; }
    virtual void* SDK_THISCALL SV_CheckKeyInfo() { return nullptr; }
    virtual void* SDK_THISCALL SV_CheckIPRestrictions() { return nullptr; }
    virtual void* SDK_THISCALL SV_FinishCertificateCheck() { return nullptr; }
    virtual void* SDK_THISCALL Steam_NotifyBotConnect() { return nullptr; }
    virtual void* SDK_THISCALL SerializeSteamId() { return nullptr; }
    virtual void* SDK_THISCALL SV_CompareUserID() { return nullptr; }
    virtual void* SDK_THISCALL Steam_NotifyClientDisconnect() { return nullptr; }
    virtual void* SDK_THISCALL PreprocessPacket() { return nullptr; }
    virtual void* SDK_THISCALL ValidateCommand() { return nullptr; }
    // Position 15, so slot 16 on Windows and 17 on Linux. The chain is a void one, so a hook acts
    // by what it does before and after calling the next one, not by a result.
    virtual IRehldsHookRegistry_ClientConnected* SDK_THISCALL ClientConnected() = 0;
    virtual void* SDK_THISCALL HandleNetCommand() { return nullptr; }
    virtual void* SDK_THISCALL Mod_LoadBrushModel() { return nullptr; }
    virtual void* SDK_THISCALL Mod_LoadStudioModel() { return nullptr; }
    virtual void* SDK_THISCALL ExecuteServerStringCmd() { return nullptr; }
    virtual void* SDK_THISCALL SV_EmitEvents() { return nullptr; }
    virtual void* SDK_THISCALL EV_PlayReliableEvent() { return nullptr; }
    virtual void* SDK_THISCALL SV_StartSound() { return nullptr; }
    virtual void* SDK_THISCALL PF_Remove_I() { return nullptr; }
    virtual void* SDK_THISCALL PF_BuildSoundMsg_I() { return nullptr; }
    // Position 25: slot 26 or 27. The chain's char* is a writable info string and the size_t its
    // capacity, so a hook may edit it in place within that size. The first client is the one
    // described, the last the one who receives it.
    virtual IRehldsHookRegistry_SV_WriteFullClientUpdate* SDK_THISCALL SV_WriteFullClientUpdate() = 0;
    virtual void* SDK_THISCALL SV_CheckConsistencyResponse() { return nullptr; }
    // Position 27: slot 28 or 29. Here the reason is one finished string, while DropClient in
    // RehldsFuncs_t takes a format and arguments.
    virtual IRehldsHookRegistry_SV_DropClient* SDK_THISCALL SV_DropClient() = 0;
    virtual void* SDK_THISCALL SV_ActivateServer() { return nullptr; }
    virtual void* SDK_THISCALL SV_WriteVoiceCodec() { return nullptr; }
    virtual void* SDK_THISCALL Steam_GSGetSteamID() { return nullptr; }
    virtual void* SDK_THISCALL SV_TransferConsistencyInfo() { return nullptr; }
    virtual void* SDK_THISCALL Steam_GSBUpdateUserData() { return nullptr; }
    // Position 33: slot 34 or 35. If a hook does not call the next one, the engine's function does
    // not run and the cvar keeps its value. Setting a cvar through the engine inside the hook can
    // enter the chain again.
    virtual IRehldsHookRegistry_Cvar_DirectSet* SDK_THISCALL Cvar_DirectSet() = 0;
    virtual void* SDK_THISCALL SV_EstablishTimeBase() { return nullptr; }
    virtual void* SDK_THISCALL SV_Spawn_f() { return nullptr; }
    virtual void* SDK_THISCALL SV_CreatePacketEntities() { return nullptr; }
    virtual void* SDK_THISCALL SV_EmitSound2() { return nullptr; }
    virtual void* SDK_THISCALL CreateFakeClient() { return nullptr; }
    virtual void* SDK_THISCALL SV_CheckConnectionLessRateLimits() { return nullptr; }
    virtual void* SDK_THISCALL SV_Frame() { return nullptr; }
    virtual void* SDK_THISCALL SV_ShouldSendConsistencyList() { return nullptr; }
    virtual void* SDK_THISCALL GetEntityInit() { return nullptr; }
    virtual void* SDK_THISCALL SV_EmitPings() { return nullptr; }
    virtual void* SDK_THISCALL ED_Alloc() { return nullptr; }
    virtual void* SDK_THISCALL ED_Free() { return nullptr; }
    virtual void* SDK_THISCALL Con_Printf() { return nullptr; }
    virtual void* SDK_THISCALL SV_CheckUserInfo() { return nullptr; }
    virtual void* SDK_THISCALL PF_precache_generic_I() { return nullptr; }
    virtual void* SDK_THISCALL PF_precache_model_I() { return nullptr; }
    virtual void* SDK_THISCALL PF_precache_sound_I() { return nullptr; }
    virtual void* SDK_THISCALL EV_Precache() { return nullptr; }
    virtual void* SDK_THISCALL SV_AddResource() { return nullptr; }
    virtual void* SDK_THISCALL SV_ClientPrintf() { return nullptr; }
    virtual void* SDK_THISCALL SV_AllowPhysent() { return nullptr; }
    virtual void* SDK_THISCALL SV_SendResources() { return nullptr; }
};

// The engine fills this table, and a call reads a pointer at a fixed offset: the entry at position
// n, counted from 0, is at byte 4 * n. An entry the module never calls still has to stay, since
// removing it would move those after it.
struct RehldsFuncs_t {
    // The string is a printf-style format, so a reason that may contain a percent sign has to be
    // passed as an argument to "%s". The bool tells whether the client is dropped as crashed.
    void (*DropClient)(IGameClient*, bool, const char*, ...);
    void (*RejectConnection)(netadr_t*, char*, ...);
    qboolean (*SteamNotifyBotConnect)(IGameClient*);
    sizebuf_t* (*GetNetMessage)();
    // Gives the client whose message the engine is handling at the moment, so it means something
    // only during such a call.
    IGameClient* (*GetHostClient)();
    // Returns a pointer to the engine's own counter, not a copy: writing through it moves the read
    // position in the current message. GetMsgBadRead gives its error flag in the same way.
    int* (*GetMsgReadCount)();
    qboolean (*FilterUser)(USERID_t*);
    void (*NET_SendPacket)(unsigned int, void*, const netadr_t&);
    void (*TokenizeString)(char*);
    bool (*CheckChallenge)(const netadr_t&, int);
    void (*SendUserReg)(sizebuf_t*);
    void (*WriteDeltaDescriptionsToClient)(sizebuf_t*);
    void (*SetMoveVars)();
    void (*WriteMovevarsToClient)(sizebuf_t*);
    char* (*GetClientFallback)();
    int* (*GetAllowCheats)();
    bool (*GSBSecure)();
    int (*GetBuildNumber)();
    double (*GetRealTime)();
    int* (*GetMsgBadRead)();
    cmd_source_t* (*GetCmdSource)();
    void (*Log)(const char*, const char*);
    DLL_FUNCTIONS* (*GetEntityInterface)();
    void (*EV_PlayReliableEvent)(IGameClient*, int, unsigned short, float, event_args_s*);
    int (*SV_LookupSoundIndex)(const char*);
    // Opens bit mode on a buffer. The bit writers take no sizebuf_t because they use the one given
    // here, and MSG_EndBitWriting has to follow to flush the last partial byte before ordinary
    // byte writes go on.
    void (*MSG_StartBitWriting)(sizebuf_t*);
    void (*MSG_WriteBits)(uint32, int);
    void (*MSG_WriteBitVec3Coord)(const float*);
    void (*MSG_EndBitWriting)(sizebuf_t*);
    void* (*SZ_GetSpace)(sizebuf_t*, int);
    cvar_t* (*GetCvarVars)();
    int (*SV_GetChallenge)(const netadr_t&);
    void (*SV_AddResource)(resourcetype_t, const char*, int, unsigned char, int);
    int (*MSG_ReadShort)();
    int (*MSG_ReadBuf)(int, void*);
    void (*MSG_WriteBuf)(sizebuf_t*, int, void*);
    void (*MSG_WriteByte)(sizebuf_t*, int);
    void (*MSG_WriteShort)(sizebuf_t*, int);
    void (*MSG_WriteString)(sizebuf_t*, const char*);
    void* (*GetPluginApi)(const char*);
    void (*RegisterPluginApi)(const char*, void*);
    qboolean (*SV_FileInConsistencyList)(const char*, consistency_s**);
    qboolean (*Steam_NotifyClientConnect)(IGameClient*, const void*, unsigned int);
    void (*Steam_NotifyClientDisconnect)(IGameClient*);
    void (*SV_StartSound)(int, edict_t*, int, const char*, int, float, int, int);
    bool (*SV_EmitSound2)(edict_t*, IGameClient*, int, const char*, float, float, int, int, int, const float*);
    void (*SV_UpdateUserInfo)(IGameClient*);
    bool (*StripUnprintableAndSpace)(char*);
    void (*Cmd_RemoveCmd)(const char*);
    void (*GetCommandMatches)(const char*, ObjectList*);
    bool (*AddExtDll)(void*);
    // The callback is tied to the cvar's name; RemoveCvarListener needs the same name and function
    // pointer, and has to be called before the module holding the callback is unloaded.
    void (*AddCvarListener)(const char*, cvar_callback_t);
    void (*RemoveExtDll)(void*);
    void (*RemoveCvarListener)(const char*, cvar_callback_t);
    ENTITYINIT (*GetEntityInit)(char*);
    int (*MSG_ReadChar)();
    int (*MSG_ReadByte)();
    int (*MSG_ReadLong)();
    float (*MSG_ReadFloat)();
    // Returns a buffer the engine reuses, so the text has to be copied before the next string is
    // read.
    char* (*MSG_ReadString)();
    char* (*MSG_ReadStringLine)();
    float (*MSG_ReadAngle)();
    float (*MSG_ReadHiresAngle)();
    void (*MSG_ReadUsercmd)(usercmd_s*, usercmd_s*);
    float (*MSG_ReadCoord)();
    void (*MSG_ReadVec3Coord)(sizebuf_t*, Vector);
    bool (*MSG_IsBitReading)();
    // The reading side of bit mode: MSG_ReadBits and its relatives are valid between this call and
    // MSG_EndBitReading, which moves on to the next whole byte.
    void (*MSG_StartBitReading)(sizebuf_t*);
    void (*MSG_EndBitReading)(sizebuf_t*);
    uint32 (*MSG_PeekBits)(int);
    int (*MSG_ReadOneBit)();
    uint32 (*MSG_ReadBits)(int);
    int (*MSG_ReadSBits)(int);
    float (*MSG_ReadBitCoord)();
    void (*MSG_ReadBitVec3Coord)(vec_t*);
    float (*MSG_ReadBitAngle)(int);
    int (*MSG_ReadBitData)(void*, int);
    char* (*MSG_ReadBitString)();
    int (*MSG_CurrentBit)();
    void (*MSG_WriteLong)(sizebuf_t*, int);
    void (*MSG_WriteFloat)(sizebuf_t*, float);
    void (*MSG_WriteAngle)(sizebuf_t*, float);
    void (*MSG_WriteHiresAngle)(sizebuf_t*, float);
    void (*MSG_WriteUsercmd)(sizebuf_t*, usercmd_s*, usercmd_s*);
    void (*MSG_WriteCoord)(sizebuf_t*, float);
    void (*MSG_WriteVec3Coord)(sizebuf_t*, const Vector);
    bool (*MSG_IsBitWriting)();
    void (*MSG_WriteOneBit)(int);
    void (*MSG_WriteSBits)(uint32, int);
    void (*MSG_WriteBitCoord)(float);
    void (*MSG_WriteBitAngle)(float, int);
    void (*MSG_WriteBitData)(void*, int);
    void (*MSG_WriteBitString)(const char*);
    void (*SZ_Write)(sizebuf_t*, const void*, int);
    void (*SZ_Print)(sizebuf_t*, const char*);
    void (*SZ_Clear)(sizebuf_t*);
    // Sets the read position back to the start of the message and clears the bad-read flag.
    void (*MSG_BeginReading)();
    double (*GetHostFrameTime)();
    cmd_function_s* (*GetFirstCmdFunctionHandle)();
};
// 99 pointers of 4 bytes make 396, which also ties the header to a 32-bit build.
static_assert(sizeof(RehldsFuncs_t) == 396);
static_assert(offsetof(RehldsFuncs_t, DropClient) == 0);
// Spot checks on the order, which the size alone can't show. Four pointers come before
// GetHostClient, and 4 * 4 is 16; in the same way GetRealTime at position 18 gives 72 and
// GetHostFrameTime at 97 gives 388.
static_assert(offsetof(RehldsFuncs_t, GetHostClient) == 16);
static_assert(offsetof(RehldsFuncs_t, GetRealTime) == 72);
static_assert(offsetof(RehldsFuncs_t, MSG_WriteString) == 152);
static_assert(offsetof(RehldsFuncs_t, SV_UpdateUserInfo) == 184);
static_assert(offsetof(RehldsFuncs_t, GetHostFrameTime) == 388);

class IRehldsServerStatic {
protected:
    SDK_DESTRUCTOR_SLOTS

public:
    // The bound for slot loops: with 32 clients the valid slots are 0 to 31. GetClient must not be
    // tried beyond it.
    virtual int SDK_THISCALL GetMaxClients() = 0;
    virtual bool SDK_THISCALL IsLogActive() = 0;
    // 0-based slot; ReHLDS ends the process for a slot out of range.
    virtual IGameClient* SDK_THISCALL GetClient(int slot) = 0;
    virtual client_t* SDK_THISCALL GetClient_t(int slot) = 0;
    virtual int SDK_THISCALL GetIndexOfClient_t(client_t* client) = 0;
    // The largest count the server could be set to, which may be above GetMaxClients(), so it is
    // no bound for GetClient.
    virtual int SDK_THISCALL GetMaxClientsLimit() = 0;
};

// The first four methods have the same slots as in IReGameApi, 1 to 4 on Windows and 2 to 5 on
// Linux. The fifth differs: GetServerStatic here, GetGameRules there, so the two pointers must not
// be mixed up.
class IRehldsApi {
protected:
    SDK_DESTRUCTOR_SLOTS

public:
    virtual int SDK_THISCALL GetMajorVersion() = 0;
    virtual int SDK_THISCALL GetMinorVersion() = 0;
    virtual const RehldsFuncs_t* SDK_THISCALL GetFuncs() = 0;
    virtual IRehldsHookchains* SDK_THISCALL GetHookchains() = 0;
    // Leads to the client list. The object belongs to the engine, like the others handed out here,
    // and is not freed by the module.
    virtual IRehldsServerStatic* SDK_THISCALL GetServerStatic() = 0;
    virtual IRehldsServerData* SDK_THISCALL GetServerData() = 0;
    virtual IRehldsFlightRecorder* SDK_THISCALL GetFlightRecorder() = 0;
    virtual IMessageManager* SDK_THISCALL GetMessageManager() = 0;
};
