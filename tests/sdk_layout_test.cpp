// Our declarations of the platforms against the published binary interface: the vtable slot of
// every virtual the module calls (Linux, decoded from pointer-to-member values), the game-class
// member offsets on both systems and the constants the hosts compare.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "amxx/amxx.h"
#include "hlsdk/engine.h"
#include "metamod/metamod.h"
#include "regamedll/regamedll_api.h"
#include "rehlds/rehlds_api.h"

namespace {

// Checks hand-written interface declarations against fixed numbers, since a wrong slot or offset
// would still compile and only go wrong when a call or a member access lands in the wrong place.
// Vtable checks run slot_of on a pointer to member and hand the results to expect_slots; member
// checks read two offsets out of a field's type through offsets and compare them as a pair. Sizes,
// version strings and return codes are compared directly. No test creates one of the declared
// objects or needs a running server. The decoding in slot_of holds for the Itanium layout alone,
// so a build for another ABI has to stop here.
static_assert(sdk::kAbi == sdk::Abi::Itanium, "the tests run on the Linux build");

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the slot's byte offset in
// the vtable, followed by the this-adjustment; a non-virtual one holds the function's address.
template <typename MemberFunction>
long slot_of(MemberFunction function) {
    // Mirrors the two words of a pointer to member, so the copy below can be read as plain
    // integers. The template deduces one function type, so an overloaded method can't be passed
    // without a cast that selects the overload.
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    };
    // The memcpy below copies exactly this many bytes; an ABI with a pointer to member of another
    // size would leave words unset or overrun the struct.
    static_assert(sizeof(MemberFunction) == sizeof(Representation));
    Representation representation;
    // Copying the bytes avoids a cast the language doesn't allow between a pointer to member and
    // an integer type.
    std::memcpy(&representation, &function, sizeof(representation));
    // An even first word is a plain function address, so the method isn't virtual. A non-zero
    // adjustment means the method lives in a base that isn't at the start of the object, so its
    // slot would belong to another vtable. Both give -1, which no expected value equals, so the
    // row fails under its own name.
    if ((representation.pointer & 1u) == 0 || representation.adjustment != 0) {
        return -1;
    }
    // Removes the tag bit, then turns bytes into entries. With 4-byte pointers a stored 9 becomes
    // 8 / 4 = slot 2; dividing by the pointer size keeps the result the same on a 64-bit build.
    return static_cast<long>((representation.pointer - 1) / sizeof(void*));
}

// One row of a slot table; the name serves only to identify the row in a failure message.
struct Slot {
    const char* name;
    long actual;
    long expected;
};

void expect_slots(std::initializer_list<Slot> slots) {
    for (const Slot& slot : slots) {
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run shows where a
        // shift begins and which later rows it moves.
        EXPECT_EQ(slot.actual, slot.expected) << slot.name;
    }
}

// The Itanium ABI gives a virtual destructor two vtable entries, so an interface that declares one
// first has its first method at slot 2. The rows cover slots 2 to 9 without a gap, so two methods
// swapped in this range fail in two rows.
TEST(SdkLayout, RehldsApiSlots) {
    expect_slots({
        {"GetMajorVersion", slot_of(&IRehldsApi::GetMajorVersion), 2},
        {"GetMinorVersion", slot_of(&IRehldsApi::GetMinorVersion), 3},
        {"GetFuncs", slot_of(&IRehldsApi::GetFuncs), 4},
        {"GetHookchains", slot_of(&IRehldsApi::GetHookchains), 5},
        {"GetServerStatic", slot_of(&IRehldsApi::GetServerStatic), 6},
        {"GetServerData", slot_of(&IRehldsApi::GetServerData), 7},
        {"GetFlightRecorder", slot_of(&IRehldsApi::GetFlightRecorder), 8},
        {"GetMessageManager", slot_of(&IRehldsApi::GetMessageManager), 9},
    });
}

// The rows are samples, but slots add up: one virtual too many between ClientConnected (17) and
// SV_WriteFullClientUpdate (27) leaves 17 right and moves 27 and the three rows after it. The
// first failing row therefore bounds the place to look.
TEST(SdkLayout, RehldsHookchainsSlots) {
    expect_slots({
        {"Steam_NotifyClientConnect", slot_of(&IRehldsHookchains::Steam_NotifyClientConnect), 2},
        {"ClientConnected", slot_of(&IRehldsHookchains::ClientConnected), 17},
        {"SV_WriteFullClientUpdate", slot_of(&IRehldsHookchains::SV_WriteFullClientUpdate), 27},
        {"SV_DropClient", slot_of(&IRehldsHookchains::SV_DropClient), 29},
        {"Cvar_DirectSet", slot_of(&IRehldsHookchains::Cvar_DirectSet), 35},
        {"SV_SendResources", slot_of(&IRehldsHookchains::SV_SendResources), 57},
    });
}

TEST(SdkLayout, RehldsServerStaticSlots) {
    expect_slots({
        {"GetMaxClients", slot_of(&IRehldsServerStatic::GetMaxClients), 2},
        {"IsLogActive", slot_of(&IRehldsServerStatic::IsLogActive), 3},
        {"GetClient", slot_of(&IRehldsServerStatic::GetClient), 4},
        {"GetClient_t", slot_of(&IRehldsServerStatic::GetClient_t), 5},
        {"GetIndexOfClient_t", slot_of(&IRehldsServerStatic::GetIndexOfClient_t), 6},
        {"GetMaxClientsLimit", slot_of(&IRehldsServerStatic::GetMaxClientsLimit), 7},
    });
}

// Numbering starts at 0 here, so nothing may be declared ahead of GetId, not even a virtual
// destructor. GetUserID at 66 and GetUserInfo at 68 also depend on the count of all the virtuals
// before them.
TEST(SdkLayout, GameClientSlots) {
    expect_slots({
        {"GetId", slot_of(&IGameClient::GetId), 0},
        {"IsActive", slot_of(&IGameClient::IsActive), 1},
        {"IsSpawned", slot_of(&IGameClient::IsSpawned), 3},
        {"GetEdict", slot_of(&IGameClient::GetEdict), 7},
        {"GetName", slot_of(&IGameClient::GetName), 9},
        {"IsConnected", slot_of(&IGameClient::IsConnected), 10},
        {"IsProxy", slot_of(&IGameClient::IsProxy), 17},
        {"IsFakeClient", slot_of(&IGameClient::IsFakeClient), 19},
        {"IsFullyConnected", slot_of(&IGameClient::IsFullyConnected), 21},
        {"GetUserID", slot_of(&IGameClient::GetUserID), 66},
        {"GetUserInfo", slot_of(&IGameClient::GetUserInfo), 68},
    });
}

// Slots 2 to 6 are checked one by one; BGetICSEntity at 16 then fixes that nine entries, 7 to 15,
// lie between GetGameRules and it.
TEST(SdkLayout, ReGameApiSlots) {
    expect_slots({
        {"GetMajorVersion", slot_of(&IReGameApi::GetMajorVersion), 2},
        {"GetMinorVersion", slot_of(&IReGameApi::GetMinorVersion), 3},
        {"GetFuncs", slot_of(&IReGameApi::GetFuncs), 4},
        {"GetHookchains", slot_of(&IReGameApi::GetHookchains), 5},
        {"GetGameRules", slot_of(&IReGameApi::GetGameRules), 6},
        {"BGetICSEntity", slot_of(&IReGameApi::BGetICSEntity), 16},
        {"BGetIGameRules", slot_of(&IReGameApi::BGetIGameRules), 17},
    });
}

TEST(SdkLayout, ReGameHookchainsSlots) {
    expect_slots({
        {"CBasePlayer_Spawn", slot_of(&IReGameHookchains::CBasePlayer_Spawn), 2},
        {"CBasePlayer_TakeDamage", slot_of(&IReGameHookchains::CBasePlayer_TakeDamage), 7},
        {"CBasePlayer_Killed", slot_of(&IReGameHookchains::CBasePlayer_Killed), 9},
        {"CBasePlayer_PreThink", slot_of(&IReGameHookchains::CBasePlayer_PreThink), 18},
        {"CBasePlayer_PostThink", slot_of(&IReGameHookchains::CBasePlayer_PostThink), 19},
        {"GetForceCamera", slot_of(&IReGameHookchains::GetForceCamera), 43},
        {"InstallGameRules", slot_of(&IReGameHookchains::InstallGameRules), 47},
        {"HandleMenu_ChooseTeam", slot_of(&IReGameHookchains::HandleMenu_ChooseTeam), 52},
        {"ShowVGUIMenu", slot_of(&IReGameHookchains::ShowVGUIMenu), 54},
    });
}

TEST(SdkLayout, GameRulesChangePlayerTeamSlot) {
    EXPECT_EQ(slot_of(&CGameRules::ChangePlayerTeam), 57);
}

// Template arguments don't influence how a template's virtuals are numbered, so one instantiation
// of each is enough. Chains start at slot 2, while registries have registerHook at slot 0 with
// nothing before it.
TEST(SdkLayout, HookChainAndRegistrySlots) {
    using Chain = IHookChain<int, CBasePlayer*>;
    using VoidChain = IVoidHookChain<cvar_t*, const char*>;
    using ClassChain = IHookChainClass<BOOL, CBasePlayer, entvars_t*, entvars_t*, float&, int>;
    using Registry = IHookChainRegistry<int, CBasePlayer*>;
    using VoidRegistry = IVoidHookChainRegistry<cvar_t*, const char*>;
    using ClassRegistry = IHookChainRegistryClass<void, CBasePlayer>;
    expect_slots({
        {"IHookChain::callNext", slot_of(&Chain::callNext), 2},
        {"IHookChain::callOriginal", slot_of(&Chain::callOriginal), 3},
        {"IVoidHookChain::callNext", slot_of(&VoidChain::callNext), 2},
        {"IVoidHookChain::callOriginal", slot_of(&VoidChain::callOriginal), 3},
        {"IHookChainClass::callNext", slot_of(&ClassChain::callNext), 2},
        {"IHookChainClass::callOriginal", slot_of(&ClassChain::callOriginal), 3},
        {"IHookChainRegistry::registerHook", slot_of(&Registry::registerHook), 0},
        {"IHookChainRegistry::unregisterHook", slot_of(&Registry::unregisterHook), 1},
        {"IVoidHookChainRegistry::registerHook", slot_of(&VoidRegistry::registerHook), 0},
        {"IVoidHookChainRegistry::unregisterHook", slot_of(&VoidRegistry::unregisterHook), 1},
        {"IHookChainRegistryClass::registerHook", slot_of(&ClassRegistry::registerHook), 0},
        {"IHookChainRegistryClass::unregisterHook", slot_of(&ClassRegistry::unregisterHook), 1},
    });
    // The objects are nothing but their vtable pointer.
    EXPECT_EQ(sizeof(Chain), sizeof(void*));
    // A data member added to one of these interfaces would make it larger than one pointer, even
    // with every slot still right.
    EXPECT_EQ(sizeof(Registry), sizeof(void*));
    EXPECT_EQ(sizeof(IRehldsApi), sizeof(void*));
    EXPECT_EQ(sizeof(IReGameApi), sizeof(void*));
    EXPECT_EQ(sizeof(IGameClient), sizeof(void*));
}

// ---- game-class members --------------------------------------------------------------------

// Both offsets a field declares, whatever system we build for.
template <typename T, std::size_t Linux, std::size_t Windows>
constexpr std::size_t linux_offset(const sdk::FieldAt<T, Linux, Windows>*) {
    // The value comes from template deduction alone; the pointer argument is unnamed and never
    // read.
    return Linux;
}
template <typename T, std::size_t Linux, std::size_t Windows>
constexpr std::size_t windows_offset(const sdk::FieldAt<T, Linux, Windows>*) {
    return Windows;
}
template <typename Field>
std::pair<std::size_t, std::size_t> offsets() {
    // The null pointers carry only the field's type into deduction, so no object is needed.
    // Deduction also accepts a class derived from FieldAt. Both numbers come from the type, which
    // lets a Linux build check the Windows offset too.
    return {linux_offset(static_cast<const Field*>(nullptr)), windows_offset(static_cast<const Field*>(nullptr))};
}

struct Member {
    const char* name;
    // Both pairs hold Linux first and Windows second; offsets fills this one in that order, and
    // the published pair has to be written the same way.
    std::pair<std::size_t, std::size_t> declared;
    std::pair<std::size_t, std::size_t> published;  // Linux, Windows
};

TEST(SdkLayout, GameClassMembersOnBothSystems) {
    // The gap between the systems is constant over long runs, which helps when adding a row. The
    // CBasePlayer members sit 20 bytes lower on Windows (m_iTeam 476 and 456), while the
    // CHalfLifeMultiplay ones sit 8 bytes higher (m_iRoundTime 60 and 68). The observer target
    // takes two rows, with its serial 4 bytes after the first part.
    const Member members[] = {
        {"CBaseEntity::pev", offsets<CBaseEntity::pev>(), {4, 4}},
        {"CBaseEntity::m_pGoalEnt", offsets<CBaseEntity::m_pGoalEnt>(), {8, 8}},
        {"CBaseEntity::m_pLink", offsets<CBaseEntity::m_pLink>(), {12, 12}},
        {"CBaseEntity::m_pEntity", offsets<CBaseEntity::m_pEntity>(), {48, 32}},
        {"CBaseEntity::has_disconnected", offsets<CBaseEntity::has_disconnected>(), {148, 132}},
        {"CBasePlayer::random_seed", offsets<CBasePlayer::random_seed>(), {404, 384}},
        {"CBasePlayer::m_hObserverTarget", offsets<CBasePlayer::m_hObserverTarget>(), {412, 392}},
        {"CBasePlayer::m_hObserverTarget serial", offsets<CBasePlayer::m_hObserverTargetSerial>(), {416, 396}},
        {"CBasePlayer::m_flNextObserverInput", offsets<CBasePlayer::m_flNextObserverInput>(), {420, 400}},
        {"CBasePlayer::m_iObserverLastMode", offsets<CBasePlayer::m_iObserverLastMode>(), {436, 416}},
        {"CBasePlayer::m_iTeam", offsets<CBasePlayer::m_iTeam>(), {476, 456}},
        {"CBasePlayer::m_bJustConnected", offsets<CBasePlayer::m_bJustConnected>(), {500, 480}},
        {"CBasePlayer::m_iJoiningState", offsets<CBasePlayer::m_iJoiningState>(), {504, 484}},
        {"CBasePlayer::m_bTeamChanged", offsets<CBasePlayer::m_bTeamChanged>(), {521, 501}},
        {"CBasePlayer::m_iIgnoreGlobalChat", offsets<CBasePlayer::m_iIgnoreGlobalChat>(), {532, 512}},
        {"CBasePlayer::m_iMenu", offsets<CBasePlayer::m_iMenu>(), {840, 820}},
        {"CBasePlayer::m_afButtonLast", offsets<CBasePlayer::m_afButtonLast>(), {1000, 980}},
        {"CBasePlayer::m_afButtonPressed", offsets<CBasePlayer::m_afButtonPressed>(), {1004, 984}},
        {"CBasePlayer::m_afButtonReleased", offsets<CBasePlayer::m_afButtonReleased>(), {1008, 988}},
        {"CBasePlayer::m_afPhysicsFlags", offsets<CBasePlayer::m_afPhysicsFlags>(), {1048, 1028}},
        {"CCSEntity::m_pContainingEntity", offsets<CCSEntity::m_pContainingEntity>(), {4, 4}},
        {"CGameRules::m_bFreezePeriod", offsets<CGameRules::m_bFreezePeriod>(), {4, 4}},
        {"CHalfLifeMultiplay::m_iRoundTime", offsets<CHalfLifeMultiplay::m_iRoundTime>(), {60, 68}},
        {"CHalfLifeMultiplay::m_flForceCameraValue", offsets<CHalfLifeMultiplay::m_flForceCameraValue>(), {640, 648}},
        {"CHalfLifeMultiplay::m_flForceChaseCamValue", offsets<CHalfLifeMultiplay::m_flForceChaseCamValue>(),
         {644, 652}},
        {"CHalfLifeMultiplay::m_flFadeToBlackValue", offsets<CHalfLifeMultiplay::m_flFadeToBlackValue>(), {648, 656}},
    };
    for (const Member& member : members) {
        // Comparing whole pairs makes a mistake on either system fail the row, and the message
        // shows both offsets.
        EXPECT_EQ(member.declared, member.published) << member.name;
    }
    // Sizes are pinned apart from the members, because the member rows say nothing about what
    // follows the last one checked: has_disconnected is at Linux offset 148, inside the 152 bytes
    // here.
    EXPECT_EQ(CBaseEntity::kSize, 152u);
    EXPECT_EQ(CBasePlayer::kSize, 2512u);
    EXPECT_EQ(CGameRules::kSize, 20u);
    EXPECT_EQ(CHalfLifeMultiplay::kSize, 732u);
    EXPECT_EQ(CCSPlayer::kSize003, 21204u);
}

TEST(SdkLayout, PlayerExtensionMembersFollowTheEntityInterface) {
    using sdk::CsEntityVersion;
    // Here the offset depends on a version passed at run time, not on the system. Both members
    // move by the same 20480 bytes from V002 to V003 (8 to 20488, 40 to 20520), so the distance of
    // 32 between them stays.
    EXPECT_EQ(CCSPlayer::m_szModel::offset(CsEntityVersion::V002), 8u);
    EXPECT_EQ(CCSPlayer::m_szModel::offset(CsEntityVersion::V003), 20488u);
    EXPECT_EQ(CCSPlayer::m_bForceShowMenu::offset(CsEntityVersion::V002), 40u);
    EXPECT_EQ(CCSPlayer::m_bForceShowMenu::offset(CsEntityVersion::V003), 20520u);
}

// ---- constants -----------------------------------------------------------------------------

TEST(SdkLayout, VersionsAndCodesTheHostsCompare) {
    // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(META_INTERFACE_VERSION, "5:13");
    EXPECT_EQ(ENGINE_INTERFACE_VERSION, 138);
    EXPECT_EQ(INTERFACE_VERSION, 140);
    EXPECT_EQ(NEW_DLL_FUNCTIONS_VERSION, 1);
    EXPECT_EQ(AMXX_INTERFACE_VERSION, 4);
    EXPECT_EQ(AMXX_OK, 0);
    EXPECT_EQ(AMXX_IFVERS, 1);
    EXPECT_EQ(AMXX_PARAM, 2);
    EXPECT_EQ(AMXX_FUNC_NOT_PRESENT, 3);
    EXPECT_EQ(AMXX_GAME_OK, 0);
    EXPECT_EQ(PT_ANYTIME, 3);
    // Metamod keeps the highest result its plugins return for a call, so the order of these values
    // matters as well as the numbers.
    EXPECT_EQ(MRES_IGNORED, 1);
    EXPECT_EQ(MRES_SUPERCEDE, 4);
    EXPECT_EQ(at_logged, 5);
    EXPECT_STREQ(VREHLDS_HLDS_API_VERSION, "VREHLDS_HLDS_API_VERSION001");
    EXPECT_STREQ(VRE_GAMEDLL_API_VERSION, "VRE_GAMEDLL_API_VERSION001");
    // This string and the next differ only in their last digit, and the player extension offsets
    // checked above likewise come in a V002 and a V003 set.
    EXPECT_STREQ(CSENTITY_API_INTERFACE_VERSION002, "CSENTITY_API_INTERFACE_VERSION002");
    EXPECT_STREQ(CSENTITY_API_INTERFACE_VERSION003, "CSENTITY_API_INTERFACE_VERSION003");
    EXPECT_STREQ(GAMERULES_API_INTERFACE_VERSION, "GAMERULES_API_INTERFACE_VERSION001");
    // Priorities order the hooks on a chain, so the default of 128 leaves room on both sides, up
    // to 255.
    EXPECT_EQ(HC_PRIORITY_UNINTERRUPTABLE, 255);
    EXPECT_EQ(HC_PRIORITY_DEFAULT, 128);
}

}  // namespace
