// ReGameDLL's public API, as far as the module uses it.
#pragma once

#include <cstddef>

#include "sdk/abi.h"
#include "sdk/hlsdk/engine.h"
#include "sdk/hlsdk/game.h"
#include "sdk/hookchains/hookchains.h"
#include "sdk/regamedll/game_classes.h"

// Describes the game library's binary interface, so the module can reach its hook registries,
// helper functions and rules object without linking against it. The version string is what the
// game module's CreateInterface is asked for, and the pointer it gives is used as an IReGameApi.
// From there GetHookchains leads to the registries, GetFuncs to a table of plain function pointers
// and GetGameRules to the rules object. Calls work only while slot order and pointer order match
// the running game, so the major version has to be compared before the rest is used.
inline constexpr const char* VRE_GAMEDLL_API_VERSION = "VRE_GAMEDLL_API_VERSION001";
// The slot and table orders below belong to this major number. With another one, the later slots
// and offsets can't be relied on. A minor step can still matter: 5.22 brought the 003 entity
// interface under the same major number.
inline constexpr int REGAMEDLL_API_VERSION_MAJOR = 5;

// Entity-interface versions: 002 up to API 5.21, 003 from 5.22 on (different CCSPlayer layout).
inline constexpr const char* CSENTITY_API_INTERFACE_VERSION002 = "CSENTITY_API_INTERFACE_VERSION002";
// Which of the two strings the game accepts decides the CsEntityVersion to hand to field<>(). For
// a player's m_pEntity object, m_bForceShowMenu is at byte 40 under 002 but at 20520 under 003, so
// the wrong version reads or writes unrelated memory without any error.
inline constexpr const char* CSENTITY_API_INTERFACE_VERSION003 = "CSENTITY_API_INTERFACE_VERSION003";
// Asked through BGetIGameRules. It is versioned apart from CCSEntity, so an answer about one
// interface says nothing about the other.
inline constexpr const char* GAMERULES_API_INTERFACE_VERSION = "GAMERULES_API_INTERFACE_VERSION001";

using BOOL = int;
using QString = unsigned int;  // a one-member string_t wrapper, passed like an unsigned int

// CGrenade, CGib, CWeaponBox and CBasePlayerItem appear below only behind pointers, so incomplete
// types are enough. The compiler then rejects member access and sizeof on them, which keeps the
// module from depending on a layout that is not declared.
class CGrenade;
class CGib;
class CWeaponBox;
class CBasePlayerItem;
struct WeaponInfoStruct;
struct WeaponSlotInfo;
struct ItemInfo;
struct AmmoInfo;
struct AmmoInfoStruct;
// The fixed int type makes the enum complete without enumerators, so it can be passed by value in
// the function table with a known size. A value has to be made with a cast from int.
enum hash_types_e : int {};
enum WeaponIdType : int {};

using IReGameHook_InstallGameRules = IHookChain<CGameRules*>;
using IReGameHookRegistry_InstallGameRules = IHookChainRegistry<CGameRules*>;
using IReGameHook_CBasePlayer_Spawn = IHookChainClass<void, CBasePlayer>;
using IReGameHookRegistry_CBasePlayer_Spawn = IHookChainRegistryClass<void, CBasePlayer>;
using IReGameHook_CBasePlayer_PreThink = IHookChainClass<void, CBasePlayer>;
using IReGameHookRegistry_CBasePlayer_PreThink = IHookChainRegistryClass<void, CBasePlayer>;
using IReGameHook_CBasePlayer_PostThink = IHookChainClass<void, CBasePlayer>;
using IReGameHookRegistry_CBasePlayer_PostThink = IHookChainRegistryClass<void, CBasePlayer>;
using IReGameHook_CBasePlayer_TakeDamage = IHookChainClass<BOOL, CBasePlayer, entvars_t*, entvars_t*, float&, int>;
using IReGameHookRegistry_CBasePlayer_TakeDamage =
    IHookChainRegistryClass<BOOL, CBasePlayer, entvars_t*, entvars_t*, float&, int>;
using IReGameHook_CBasePlayer_Killed = IHookChainClass<void, CBasePlayer, entvars_t*, int>;
using IReGameHookRegistry_CBasePlayer_Killed = IHookChainRegistryClass<void, CBasePlayer, entvars_t*, int>;
using IReGameHook_ShowVGUIMenu = IHookChain<void, CBasePlayer*, int, int, char*>;
using IReGameHookRegistry_ShowVGUIMenu = IHookChainRegistry<void, CBasePlayer*, int, int, char*>;
using IReGameHook_HandleMenu_ChooseTeam = IHookChain<BOOL, CBasePlayer*, int>;
using IReGameHookRegistry_HandleMenu_ChooseTeam = IHookChainRegistry<BOOL, CBasePlayer*, int>;
using IReGameHook_GetForceCamera = IHookChain<int, CBasePlayer*>;
using IReGameHookRegistry_GetForceCamera = IHookChainRegistry<int, CBasePlayer*>;

// Calls go by vtable position, so the methods must keep this order and the unused ones must stay
// declared. Counting CBasePlayer_Spawn as position 0, position n is slot n + 1 on Windows and n +
// 2 on Linux. The typed accessors are pure; the void* ones have a body, so a derived class has to
// implement only the typed ones. On the game's own object the call runs the game's function, not
// the nullptr body.
class IReGameHookchains {
protected:
    // Takes one slot on Windows and two on Linux, as the numbering of CGameRules shows: there 55
    // placeholders follow it and ChangePlayerTeam lands at 56 or 57. Without it the accessors
    // below would be called one or two slots too early.
    SDK_DESTRUCTOR_SLOTS

public:
    // Slot 1 on Windows, 2 on Linux. The accessor installs nothing itself: it returns the
    // registry, where a hook function is registered, and the same function pointer is needed later
    // to unregister it.
    virtual IReGameHookRegistry_CBasePlayer_Spawn* SDK_THISCALL CBasePlayer_Spawn() = 0;
    // Holds position 1. Removing a placeholder like this one would move CBasePlayer_TakeDamage
    // from position 5 to 4, and the call would return another function's registry, used under the
    // wrong type.
    virtual void* SDK_THISCALL CBasePlayer_Precache() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_ObjectCaps() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_Classify() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_TraceAttack() { return nullptr; }
    // Position 5, so slot 6 on Windows and 7 on Linux. The chain carries the damage as a float&,
    // so a hook that changes it and passes it on changes the amount for the hooks and the game
    // function after it.
    virtual IReGameHookRegistry_CBasePlayer_TakeDamage* SDK_THISCALL CBasePlayer_TakeDamage() = 0;
    virtual void* SDK_THISCALL CBasePlayer_TakeHealth() { return nullptr; }
    // Position 7: slot 8 or 9. The chain's entvars_t* is the attacker and its int is one of the
    // GIB_ values.
    virtual IReGameHookRegistry_CBasePlayer_Killed* SDK_THISCALL CBasePlayer_Killed() = 0;
    virtual void* SDK_THISCALL CBasePlayer_AddPoints() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_AddPointsToTeam() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_AddPlayerItem() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_RemovePlayerItem() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_GiveAmmo() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_ResetMaxSpeed() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_Jump() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_Duck() { return nullptr; }
    // Position 16, after eight placeholders: slot 17 or 18. PreThink runs before a player's
    // movement and PostThink after it, many times a second for a connected player, so hooks on
    // these two have to be cheap.
    virtual IReGameHookRegistry_CBasePlayer_PreThink* SDK_THISCALL CBasePlayer_PreThink() = 0;
    virtual IReGameHookRegistry_CBasePlayer_PostThink* SDK_THISCALL CBasePlayer_PostThink() = 0;
    virtual void* SDK_THISCALL CBasePlayer_UpdateClientData() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_ImpulseCommands() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_RoundRespawn() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_Blind() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_Observer_IsValidTarget() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_SetAnimation() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_GiveDefaultItems() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_GiveNamedItem() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_AddAccount() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_GiveShield() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_SetClientUserInfoModel() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_SetClientUserInfoName() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_HasRestrictItem() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_DropPlayerItem() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_DropShield() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_OnSpawnEquip() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_Radio() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_Disappear() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_MakeVIP() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_MakeBomber() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_StartObserver() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_GetIntoGame() { return nullptr; }
    virtual void* SDK_THISCALL CBaseAnimating_ResetSequenceInfo() { return nullptr; }
    // Position 41: slot 42 or 43. The hook returns one of the CAMERA_MODE_SPEC_ values, and since
    // the player is an argument the answer can differ from player to player.
    virtual IReGameHookRegistry_GetForceCamera* SDK_THISCALL GetForceCamera() = 0;
    virtual void* SDK_THISCALL PlayerBlind() { return nullptr; }
    virtual void* SDK_THISCALL RadiusFlash_TraceLine() { return nullptr; }
    virtual void* SDK_THISCALL RoundEnd() { return nullptr; }
    // Position 45: slot 46 or 47. The chain has no arguments, only a result: a hook that wants the
    // game's own rules object has to call the next one and return the pointer it got.
    virtual IReGameHookRegistry_InstallGameRules* SDK_THISCALL InstallGameRules() = 0;
    virtual void* SDK_THISCALL PM_Init() { return nullptr; }
    virtual void* SDK_THISCALL PM_Move() { return nullptr; }
    virtual void* SDK_THISCALL PM_AirMove() { return nullptr; }
    virtual void* SDK_THISCALL HandleMenu_ChooseAppearance() { return nullptr; }
    // Position 50: slot 51 or 52. The chain's int is a MENU_SLOT_ number, not a key bit: the
    // spectator slot is 6, while MENU_KEY_6 is 1 << 5, or 32.
    virtual IReGameHookRegistry_HandleMenu_ChooseTeam* SDK_THISCALL HandleMenu_ChooseTeam() = 0;
    virtual void* SDK_THISCALL ShowMenu() { return nullptr; }
    // Position 52: slot 53 or 54. The chain's two ints are the VGUI menu id and the key mask, in
    // that order. The mask adds up key bits, so keys 1 and 2 together give 3. The char* is the
    // text of the old-style menu.
    virtual IReGameHookRegistry_ShowVGUIMenu* SDK_THISCALL ShowVGUIMenu() = 0;
    // Only placeholders follow from here to the end of the class, so their order has no effect on
    // the typed accessors above.
    virtual void* SDK_THISCALL BuyGunAmmo() { return nullptr; }
    virtual void* SDK_THISCALL BuyWeaponByWeaponID() { return nullptr; }
    virtual void* SDK_THISCALL InternalCommand() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_FShouldSwitchWeapon() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_GetNextBestWeapon() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_FlPlayerFallDamage() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_FPlayerCanTakeDamage() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_PlayerSpawn() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_FPlayerCanRespawn() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_GetPlayerSpawnSpot() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_ClientUserInfoChanged() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_PlayerKilled() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_DeathNotice() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_CanHavePlayerItem() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_DeadPlayerWeapons() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_ServerDeactivate() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_CheckMapConditions() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_CleanUpMap() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_RestartRound() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_CheckWinConditions() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_RemoveGuns() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_GiveC4() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_ChangeLevel() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_GoToIntermission() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_BalanceTeams() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_OnRoundFreezeEnd() { return nullptr; }
    virtual void* SDK_THISCALL PM_UpdateStepSound() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_StartDeathCam() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_SwitchTeam() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_CanSwitchTeam() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_ThrowGrenade() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_CanPlayerHearPlayer() { return nullptr; }
    virtual void* SDK_THISCALL CWeaponBox_SetModel() { return nullptr; }
    virtual void* SDK_THISCALL CGrenade_DefuseBombStart() { return nullptr; }
    virtual void* SDK_THISCALL CGrenade_DefuseBombEnd() { return nullptr; }
    virtual void* SDK_THISCALL CGrenade_ExplodeHeGrenade() { return nullptr; }
    virtual void* SDK_THISCALL CGrenade_ExplodeFlashbang() { return nullptr; }
    virtual void* SDK_THISCALL CGrenade_ExplodeSmokeGrenade() { return nullptr; }
    virtual void* SDK_THISCALL CGrenade_ExplodeBomb() { return nullptr; }
    virtual void* SDK_THISCALL ThrowHeGrenade() { return nullptr; }
    virtual void* SDK_THISCALL ThrowFlashbang() { return nullptr; }
    virtual void* SDK_THISCALL ThrowSmokeGrenade() { return nullptr; }
    virtual void* SDK_THISCALL PlantBomb() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_RemoveSpawnProtection() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_SetSpawnProtection() { return nullptr; }
    virtual void* SDK_THISCALL IsPenetrableEntity() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_HintMessageEx() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_UseEmpty() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayerWeapon_CanDeploy() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayerWeapon_DefaultDeploy() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayerWeapon_DefaultReload() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayerWeapon_DefaultShotgunReload() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_DropIdlePlayer() { return nullptr; }
    virtual void* SDK_THISCALL CreateWeaponBox() { return nullptr; }
    virtual void* SDK_THISCALL SpawnHeadGib() { return nullptr; }
    virtual void* SDK_THISCALL SpawnRandomGibs() { return nullptr; }
    virtual void* SDK_THISCALL CGib_Spawn() { return nullptr; }
    virtual void* SDK_THISCALL CGib_BounceGibTouch() { return nullptr; }
    virtual void* SDK_THISCALL CGib_WaitTillLand() { return nullptr; }
    virtual void* SDK_THISCALL CBaseEntity_FireBullets() { return nullptr; }
    virtual void* SDK_THISCALL CBaseEntity_FireBuckshots() { return nullptr; }
    virtual void* SDK_THISCALL CBaseEntity_FireBullets3() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_Observer_SetMode() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_Observer_FindNextPlayer() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_Pain() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_DeathSound() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_JoiningThink() { return nullptr; }
    virtual void* SDK_THISCALL FreeGameRules() { return nullptr; }
    virtual void* SDK_THISCALL PM_LadderMove() { return nullptr; }
    virtual void* SDK_THISCALL PM_WaterJump() { return nullptr; }
    virtual void* SDK_THISCALL PM_CheckWaterJump() { return nullptr; }
    virtual void* SDK_THISCALL PM_Jump() { return nullptr; }
    virtual void* SDK_THISCALL PM_Duck() { return nullptr; }
    virtual void* SDK_THISCALL PM_UnDuck() { return nullptr; }
    virtual void* SDK_THISCALL PM_PlayStepSound() { return nullptr; }
    virtual void* SDK_THISCALL PM_AirAccelerate() { return nullptr; }
    virtual void* SDK_THISCALL ClearMultiDamage() { return nullptr; }
    virtual void* SDK_THISCALL AddMultiDamage() { return nullptr; }
    virtual void* SDK_THISCALL ApplyMultiDamage() { return nullptr; }
    virtual void* SDK_THISCALL BuyItem() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_Think() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_TeamFull() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_TeamStacked() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_PlayerGotWeapon() { return nullptr; }
    virtual void* SDK_THISCALL CBotManager_OnEvent() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_CheckTimeBasedDamage() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_EntSelectSpawnPoint() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayerWeapon_ItemPostFrame() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayerWeapon_KickBack() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayerWeapon_SendWeaponAnim() { return nullptr; }
    virtual void* SDK_THISCALL CSGameRules_SendDeathMessage() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_PlayerDeathThink() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_Observer_Think() { return nullptr; }
    virtual void* SDK_THISCALL CBasePlayer_RemoveAllItems() { return nullptr; }
};

// Read by offset from a table the game fills, so the order of the pointers is the contract and a
// new entry can only go where the game has it. These are plain functions, not methods: they take
// no object and don't use the thiscall convention of the virtuals.
struct ReGameFuncs_t {
    // Takes a string_t value, not a char pointer, so a class name has to be turned into a game
    // string first.
    edict_t* (*CREATE_NAMED_ENTITY2)(QString);
    // Takes the pointer itself by reference, so the call can make the caller's variable point to
    // another string. A copy of the old pointer should not be used afterwards.
    void (*ChangeString)(char*&, const char*);
    // The Vector goes by value, three floats on the stack, while PlantBomb and SpawnGrenade take
    // theirs by reference. Mixing up the two forms would shift or misread the arguments.
    void (*RadiusDamage)(Vector, entvars_t*, entvars_t*, float, float, int, int);
    // Damage from several hits is gathered in shared game state: clear first, then AddMultiDamage
    // for a hit, then ApplyMultiDamage to deal the sum. Adding for a different entity first deals
    // what was gathered for the previous one.
    void (*ClearMultiDamage)();
    void (*ApplyMultiDamage)(entvars_t*, entvars_t*);
    void (*AddMultiDamage)(entvars_t*, CBaseEntity*, float, int);
    // The first argument is where the search goes on from: null starts at the beginning, and
    // passing the last result finds the next match until null comes back.
    CBaseEntity* (*UTIL_FindEntityByString)(CBaseEntity*, const char*, const char*);
    void (*AddEntityHashValue)(entvars_t*, const char*, hash_types_e);
    void (*RemoveEntityHashValue)(entvars_t*, const char*, hash_types_e);
    // Valid indexes for Cmd_Argv run from 0, the command's name, to Cmd_Argc() - 1. Both read the
    // command being handled at the moment.
    int (*Cmd_Argc)();
    const char* (*Cmd_Argv)(int);
    CGrenade* (*PlantBomb)(entvars_t*, Vector&, Vector&);
    CGib* (*SpawnHeadGib)(entvars_t*);
    void (*SpawnRandomGibs)(entvars_t*, int, int);
    void (*UTIL_RestartOther)(const char*);
    void (*UTIL_ResetEntities)();
    void (*UTIL_RemoveOther)(const char*, int);
    void (*UTIL_DecalTrace)(TraceResult*, int);
    // Marks the entity for removal; the engine frees it later, so the pointer must not be kept
    // past the current frame.
    void (*UTIL_Remove)(CBaseEntity*);
    int (*AddAmmoNameToAmmoRegistry)(const char*);
    void (*TextureTypePlaySound)(TraceResult*, Vector, Vector, int);
    CWeaponBox* (*CreateWeaponBox)(CBasePlayerItem*, CBasePlayer*, const char*, Vector&, Vector&, Vector&, float, bool);
    CGrenade* (*SpawnGrenade)(WeaponIdType, entvars_t*, Vector&, Vector&, float, int, unsigned short);
};
// 23 pointers of 4 bytes make 92. A lost or added entry, or a 64-bit build, stops compilation
// here; the order of the entries is not covered and has to be kept by hand.
static_assert(sizeof(ReGameFuncs_t) == 92);
static_assert(offsetof(ReGameFuncs_t, CREATE_NAMED_ENTITY2) == 0);

// Entry point to the rest. After the destructor come five methods, nine placeholders and two
// version queries, which puts BGetICSEntity at slot 15 on Windows and 16 on Linux. The placeholder
// numbers here only make the names unique; they are not slot numbers.
class IReGameApi {
protected:
    SDK_DESTRUCTOR_SLOTS

public:
    // Slot 1 on Windows, 2 on Linux. Has to be asked before the other methods, since their slots
    // are known only for REGAMEDLL_API_VERSION_MAJOR.
    virtual int SDK_THISCALL GetMajorVersion() = 0;
    virtual int SDK_THISCALL GetMinorVersion() = 0;
    // The table belongs to the game and is const: the module calls through it but neither changes
    // nor frees it.
    virtual const ReGameFuncs_t* SDK_THISCALL GetFuncs() = 0;
    virtual IReGameHookchains* SDK_THISCALL GetHookchains() = 0;
    // The object is the one made through the InstallGameRules chain, so before that has run there
    // are no rules to use. Its fields are read with field<>(), as its members are not declared.
    virtual CGameRules* SDK_THISCALL GetGameRules() = 0;
    // Overloaded weapon, slot, item and ammo queries; their order differs between the two
    // systems, but the count (nine) does not, and the module calls none of them.
    SDK_UNUSED_SLOT(0)
    SDK_UNUSED_SLOT(1)
    SDK_UNUSED_SLOT(2)
    SDK_UNUSED_SLOT(3)
    SDK_UNUSED_SLOT(4)
    SDK_UNUSED_SLOT(5)
    SDK_UNUSED_SLOT(6)
    SDK_UNUSED_SLOT(7)
    SDK_UNUSED_SLOT(8)
    virtual bool SDK_THISCALL BGetICSEntity(const char* version) const = 0;
    // Slot 16 on Windows, 17 on Linux: five methods and nine placeholders come before
    // BGetICSEntity, and this one follows it. Takes GAMERULES_API_INTERFACE_VERSION.
    virtual bool SDK_THISCALL BGetIGameRules(const char* version) const = 0;
};
