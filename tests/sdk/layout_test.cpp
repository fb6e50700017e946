// Our declarations of the platforms against the published binary interface: the vtable slot of
// every virtual the module calls (decoded from pointer-to-member values, for the system built:
// the Windows slots lack the second destructor slot), the game-class member offsets on both
// systems and the constants the hosts compare (these two at compile time).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "sdk/amxx/amxx.h"
#include "sdk/hlsdk/engine.h"
#include "sdk/metamod/metamod.h"
#include "sdk/regamedll/regamedll_api.h"
#include "sdk/rehlds/rehlds_api.h"

namespace {

// GCC represents member pointers the Itanium way on both systems: a pointer to a virtual member function holds 1 + the
// slot's byte offset in the vtable, followed by the this-adjustment; a non-virtual one holds the function's address.
template <typename MemberFunction>
long slot_of(MemberFunction function) {
    // The two words of a member pointer in the order the ABI lays them down.
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    };
    // A compiler whose member pointers have another size is stopped here, since the copy below
    // would not yield these two fields.
    static_assert(sizeof(MemberFunction) == sizeof(Representation));
    Representation representation;
    // A member pointer cannot be cast to an integer, so its bytes are copied out.
    std::memcpy(&representation, &function, sizeof(representation));
    // An even first word is a plain function address, so the function is not virtual. A non-zero
    // adjustment means the function is reached through a base at another offset, whose slots count
    // from a different vtable. The -1 for both cases equals no expected slot, so such a row fails.
    if ((representation.pointer & 1u) == 0 || representation.adjustment != 0) {
        return -1;
    }
    // With four-byte pointers, slot 17 is held as 1 + 17 * 4 = 69, and (69 - 1) / 4 gives 17 back.
    return static_cast<long>((representation.pointer - 1) / sizeof(void*));
}

// One row: the slot decoded from our declaration and the published slot for each system. A build
// compares only the number of its own system.
struct Slot {
    const char* name;
    long actual;
    long linux_slot;
    long windows_slot;
};

// A mismatch is reported under the row's name and the loop goes on, so one run lists all the
// shifted slots. A run of failures that are all off by the same amount points to a virtual added
// or dropped ahead of the first of them.
void expect_slots(std::initializer_list<Slot> slots) {
    for (const Slot& slot : slots) {
        EXPECT_EQ(slot.actual, sdk::kWindows ? slot.windows_slot : slot.linux_slot) << slot.name;
    }
}

// The first function sits at 2 on Linux and 1 on Windows because the destructor ahead of it takes
// two slots in one ABI and one in the other. Every later row keeps that difference of one.
TEST(SdkLayout, RehldsApiSlots) {
    expect_slots({
        {"GetMajorVersion", slot_of(&IRehldsApi::GetMajorVersion), 2, 1},
        {"GetMinorVersion", slot_of(&IRehldsApi::GetMinorVersion), 3, 2},
        {"GetFuncs", slot_of(&IRehldsApi::GetFuncs), 4, 3},
        {"GetHookchains", slot_of(&IRehldsApi::GetHookchains), 5, 4},
        {"GetServerStatic", slot_of(&IRehldsApi::GetServerStatic), 6, 5},
        {"GetServerData", slot_of(&IRehldsApi::GetServerData), 7, 6},
        {"GetFlightRecorder", slot_of(&IRehldsApi::GetFlightRecorder), 8, 7},
        {"GetMessageManager", slot_of(&IRehldsApi::GetMessageManager), 9, 8},
    });
}

// The rows are a selection, yet each also guards the virtuals declared before it. Dropping one
// declaration between ClientConnected and SV_WriteFullClientUpdate would move the latter from 27
// to 26, and the rows after it too. Virtuals that the module does not call must therefore stay
// declared, in order.
TEST(SdkLayout, RehldsHookchainsSlots) {
    expect_slots({
        {"Steam_NotifyClientConnect", slot_of(&IRehldsHookchains::Steam_NotifyClientConnect), 2, 1},
        {"ClientConnected", slot_of(&IRehldsHookchains::ClientConnected), 17, 16},
        {"SV_WriteFullClientUpdate", slot_of(&IRehldsHookchains::SV_WriteFullClientUpdate), 27, 26},
        {"SV_DropClient", slot_of(&IRehldsHookchains::SV_DropClient), 29, 28},
        {"Cvar_DirectSet", slot_of(&IRehldsHookchains::Cvar_DirectSet), 35, 34},
        {"SV_SendResources", slot_of(&IRehldsHookchains::SV_SendResources), 57, 56},
    });
}

// These rows leave no gap from 2 to 7, so swapping neighbours such as GetClient and GetClient_t
// fails too.
TEST(SdkLayout, RehldsServerStaticSlots) {
    expect_slots({
        {"GetMaxClients", slot_of(&IRehldsServerStatic::GetMaxClients), 2, 1},
        {"IsLogActive", slot_of(&IRehldsServerStatic::IsLogActive), 3, 2},
        {"GetClient", slot_of(&IRehldsServerStatic::GetClient), 4, 3},
        {"GetClient_t", slot_of(&IRehldsServerStatic::GetClient_t), 5, 4},
        {"GetIndexOfClient_t", slot_of(&IRehldsServerStatic::GetIndexOfClient_t), 6, 5},
        {"GetMaxClientsLimit", slot_of(&IRehldsServerStatic::GetMaxClientsLimit), 7, 6},
    });
}

// Here the first function has slot 0 and both systems share every number: no destructor slots come
// first. GetUserID at 66 holds the long stretch of declarations after slot 21 in place.
TEST(SdkLayout, GameClientSlots) {
    expect_slots({
        {"GetId", slot_of(&IGameClient::GetId), 0, 0},
        {"IsActive", slot_of(&IGameClient::IsActive), 1, 1},
        {"IsSpawned", slot_of(&IGameClient::IsSpawned), 3, 3},
        {"GetEdict", slot_of(&IGameClient::GetEdict), 7, 7},
        {"GetName", slot_of(&IGameClient::GetName), 9, 9},
        {"IsConnected", slot_of(&IGameClient::IsConnected), 10, 10},
        {"IsProxy", slot_of(&IGameClient::IsProxy), 17, 17},
        {"IsFakeClient", slot_of(&IGameClient::IsFakeClient), 19, 19},
        {"IsFullyConnected", slot_of(&IGameClient::IsFullyConnected), 21, 21},
        {"GetUserID", slot_of(&IGameClient::GetUserID), 66, 66},
        {"GetUserInfo", slot_of(&IGameClient::GetUserInfo), 68, 68},
    });
}

// The jump from 6 to 16 means that the declarations between GetGameRules and BGetICSEntity are
// checked only by their count.
TEST(SdkLayout, ReGameApiSlots) {
    expect_slots({
        {"GetMajorVersion", slot_of(&IReGameApi::GetMajorVersion), 2, 1},
        {"GetMinorVersion", slot_of(&IReGameApi::GetMinorVersion), 3, 2},
        {"GetFuncs", slot_of(&IReGameApi::GetFuncs), 4, 3},
        {"GetHookchains", slot_of(&IReGameApi::GetHookchains), 5, 4},
        {"GetGameRules", slot_of(&IReGameApi::GetGameRules), 6, 5},
        {"BGetICSEntity", slot_of(&IReGameApi::BGetICSEntity), 16, 15},
        {"BGetIGameRules", slot_of(&IReGameApi::BGetIGameRules), 17, 16},
    });
}

TEST(SdkLayout, ReGameHookchainsSlots) {
    expect_slots({
        {"CBasePlayer_Spawn", slot_of(&IReGameHookchains::CBasePlayer_Spawn), 2, 1},
        {"CBasePlayer_TakeDamage", slot_of(&IReGameHookchains::CBasePlayer_TakeDamage), 7, 6},
        {"CBasePlayer_Killed", slot_of(&IReGameHookchains::CBasePlayer_Killed), 9, 8},
        {"CBasePlayer_PreThink", slot_of(&IReGameHookchains::CBasePlayer_PreThink), 18, 17},
        {"CBasePlayer_PostThink", slot_of(&IReGameHookchains::CBasePlayer_PostThink), 19, 18},
        {"GetForceCamera", slot_of(&IReGameHookchains::GetForceCamera), 43, 42},
        {"InstallGameRules", slot_of(&IReGameHookchains::InstallGameRules), 47, 46},
        {"HandleMenu_ChooseTeam", slot_of(&IReGameHookchains::HandleMenu_ChooseTeam), 52, 51},
        {"ShowVGUIMenu", slot_of(&IReGameHookchains::ShowVGUIMenu), 54, 53},
    });
}

// As in the tables above, the function's name must not be overloaded, or slot_of could not deduce
// which member is meant.
TEST(SdkLayout, GameRulesChangePlayerTeamSlot) {
    EXPECT_EQ(slot_of(&CGameRules::ChangePlayerTeam), sdk::kWindows ? 56 : 57);
}

// One instantiation stands for each template, since the template arguments change the signatures
// but not the order of the virtuals.
TEST(SdkLayout, HookChainAndRegistrySlots) {
    using Chain = IHookChain<int, CBasePlayer*>;
    using VoidChain = IVoidHookChain<cvar_t*, const char*>;
    using ClassChain = IHookChainClass<BOOL, CBasePlayer, entvars_t*, entvars_t*, float&, int>;
    using Registry = IHookChainRegistry<int, CBasePlayer*>;
    using VoidRegistry = IVoidHookChainRegistry<cvar_t*, const char*>;
    using ClassRegistry = IHookChainRegistryClass<void, CBasePlayer>;
    // The chains start at 2 and 1, behind a destructor, while the registries start at 0 on both
    // systems. Giving a registry a virtual destructor would shift both of its functions.
    expect_slots({
        {"IHookChain::callNext", slot_of(&Chain::callNext), 2, 1},
        {"IHookChain::callOriginal", slot_of(&Chain::callOriginal), 3, 2},
        {"IVoidHookChain::callNext", slot_of(&VoidChain::callNext), 2, 1},
        {"IVoidHookChain::callOriginal", slot_of(&VoidChain::callOriginal), 3, 2},
        {"IHookChainClass::callNext", slot_of(&ClassChain::callNext), 2, 1},
        {"IHookChainClass::callOriginal", slot_of(&ClassChain::callOriginal), 3, 2},
        {"IHookChainRegistry::registerHook", slot_of(&Registry::registerHook), 0, 0},
        {"IHookChainRegistry::unregisterHook", slot_of(&Registry::unregisterHook), 1, 1},
        {"IVoidHookChainRegistry::registerHook", slot_of(&VoidRegistry::registerHook), 0, 0},
        {"IVoidHookChainRegistry::unregisterHook", slot_of(&VoidRegistry::unregisterHook), 1, 1},
        {"IHookChainRegistryClass::registerHook", slot_of(&ClassRegistry::registerHook), 0, 0},
        {"IHookChainRegistryClass::unregisterHook", slot_of(&ClassRegistry::unregisterHook), 1, 1},
    });
    // The objects are nothing but their vtable pointer.
    EXPECT_EQ(sizeof(Chain), sizeof(void*));
    EXPECT_EQ(sizeof(Registry), sizeof(void*));
    EXPECT_EQ(sizeof(IRehldsApi), sizeof(void*));
    EXPECT_EQ(sizeof(IReGameApi), sizeof(void*));
    EXPECT_EQ(sizeof(IGameClient), sizeof(void*));
}

// ---- game-class members and constants -------------------------------------------------------

// The published numbers (Linux, Windows) against what our declarations say; both systems are
// checked whatever the build, so the Windows layout is held here too.
template <typename T, std::size_t Linux, std::size_t Windows>
constexpr bool at(const sdk::FieldAt<T, Linux, Windows>*, std::size_t linux_offset, std::size_t windows_offset) {
    // The offsets are template arguments of the field's type, deduced from the pointer's type. The
    // pointer itself is unnamed and never read.
    return Linux == linux_offset && Windows == windows_offset;
}

// The null pointer only carries the type, so no object is needed and the check can run at compile
// time. Field has to be a sdk::FieldAt or derive from one, otherwise the deduction fails and the
// build stops. The Linux offset comes first, as in the slot tables.
template <typename Field>
constexpr bool declared_at(std::size_t linux_offset, std::size_t windows_offset) {
    return at(static_cast<const Field*>(nullptr), linux_offset, windows_offset);
}

// Both systems agree up to offset 12; from m_pEntity on, the checked Windows offsets are 16 lower,
// as in 48 against 32.
static_assert(declared_at<CBaseEntity::pev>(4, 4), "CBaseEntity::pev");
static_assert(declared_at<CBaseEntity::m_pGoalEnt>(8, 8), "CBaseEntity::m_pGoalEnt");
static_assert(declared_at<CBaseEntity::m_pLink>(12, 12), "CBaseEntity::m_pLink");
static_assert(declared_at<CBaseEntity::m_pEntity>(48, 32), "CBaseEntity::m_pEntity");
static_assert(declared_at<CBaseEntity::has_disconnected>(148, 132), "CBaseEntity::has_disconnected");
// Each CBasePlayer member checked here lies 20 bytes lower on Windows, for example 404 - 20 = 384.
// That is a quick test for a new row.
static_assert(declared_at<CBasePlayer::random_seed>(404, 384), "CBasePlayer::random_seed");
static_assert(declared_at<CBasePlayer::m_hObserverTarget>(412, 392), "CBasePlayer::m_hObserverTarget");
// The serial is declared as a field of its own, four bytes after the target: 412 + 4 = 416.
static_assert(declared_at<CBasePlayer::m_hObserverTargetSerial>(416, 396), "CBasePlayer::m_hObserverTarget serial");
static_assert(declared_at<CBasePlayer::m_flNextObserverInput>(420, 400), "CBasePlayer::m_flNextObserverInput");
static_assert(declared_at<CBasePlayer::m_iObserverLastMode>(436, 416), "CBasePlayer::m_iObserverLastMode");
static_assert(declared_at<CBasePlayer::m_iTeam>(476, 456), "CBasePlayer::m_iTeam");
static_assert(declared_at<CBasePlayer::m_bJustConnected>(500, 480), "CBasePlayer::m_bJustConnected");
static_assert(declared_at<CBasePlayer::m_iJoiningState>(504, 484), "CBasePlayer::m_iJoiningState");
// The offset is odd, so this member is not aligned to a word and must not be rounded to a multiple
// of four.
static_assert(declared_at<CBasePlayer::m_bTeamChanged>(521, 501), "CBasePlayer::m_bTeamChanged");
static_assert(declared_at<CBasePlayer::m_iIgnoreGlobalChat>(532, 512), "CBasePlayer::m_iIgnoreGlobalChat");
static_assert(declared_at<CBasePlayer::m_iMenu>(840, 820), "CBasePlayer::m_iMenu");
static_assert(declared_at<CBasePlayer::m_afButtonLast>(1000, 980), "CBasePlayer::m_afButtonLast");
static_assert(declared_at<CBasePlayer::m_afButtonPressed>(1004, 984), "CBasePlayer::m_afButtonPressed");
static_assert(declared_at<CBasePlayer::m_afButtonReleased>(1008, 988), "CBasePlayer::m_afButtonReleased");
static_assert(declared_at<CBasePlayer::m_afPhysicsFlags>(1048, 1028), "CBasePlayer::m_afPhysicsFlags");
static_assert(declared_at<CCSEntity::m_pContainingEntity>(4, 4), "CCSEntity::m_pContainingEntity");
static_assert(declared_at<CGameRules::m_bFreezePeriod>(4, 4), "CGameRules::m_bFreezePeriod");
// The shift runs the other way in this class: the Windows offsets are 8 higher, as in 60 against
// 68.
static_assert(declared_at<CHalfLifeMultiplay::m_iRoundTime>(60, 68), "CHalfLifeMultiplay::m_iRoundTime");
static_assert(declared_at<CHalfLifeMultiplay::m_flForceCameraValue>(640, 648),
              "CHalfLifeMultiplay::m_flForceCameraValue");
static_assert(declared_at<CHalfLifeMultiplay::m_flForceChaseCamValue>(644, 652),
              "CHalfLifeMultiplay::m_flForceChaseCamValue");
static_assert(declared_at<CHalfLifeMultiplay::m_flFadeToBlackValue>(648, 656),
              "CHalfLifeMultiplay::m_flFadeToBlackValue");

// Object sizes measured on Linux.
static_assert(sdk::kWindows || CBaseEntity::kSize == 152);
// On a Windows build the left side is true and the size is not checked, because the number holds
// for Linux only.
static_assert(sdk::kWindows || CBasePlayer::kSize == 2512);
// This one has no exemption for Windows, so the declared size must be 20 in both builds.
static_assert(CGameRules::kSize == 20);
static_assert(sdk::kWindows || CHalfLifeMultiplay::kSize == 732);
static_assert(sdk::kWindows || CCSPlayer::kSize003 == 21204);

// These offsets depend on the version of the entity interface, not on the system. Going from V002
// to V003 moves both members by 20480 (8 to 20488, 40 to 20520) and keeps them 32 bytes apart.
static_assert(CCSPlayer::m_szModel::offset(sdk::CsEntityVersion::V002) == 8);
static_assert(CCSPlayer::m_szModel::offset(sdk::CsEntityVersion::V003) == 20488);
static_assert(CCSPlayer::m_bForceShowMenu::offset(sdk::CsEntityVersion::V002) == 40);
static_assert(CCSPlayer::m_bForceShowMenu::offset(sdk::CsEntityVersion::V003) == 20520);

// Comparing two literals with == would compare addresses, and strcmp is not usable in a portable
// constant expression. The characters are compared first, so the recursion stops at the first
// difference or at the common end and never reads past the shorter text: "5:1" against "5:13" ends
// at the terminator.
constexpr bool same_text(const char* a, const char* b) {
    return *a == *b && (*a == '\0' || same_text(a + 1, b + 1));
}

// The hosts compare these names and numbers at run time, when a wrong one would show only as a
// refused interface; here it stops the build.
static_assert(same_text(META_INTERFACE_VERSION, "5:13"));
static_assert(ENGINE_INTERFACE_VERSION == 138);
static_assert(INTERFACE_VERSION == 140);
static_assert(NEW_DLL_FUNCTIONS_VERSION == 1);
static_assert(AMXX_INTERFACE_VERSION == 4);
static_assert(AMXX_OK == 0);
static_assert(AMXX_IFVERS == 1);
static_assert(AMXX_PARAM == 2);
static_assert(AMXX_FUNC_NOT_PRESENT == 3);
static_assert(AMXX_GAME_OK == 0);
static_assert(PT_ANYTIME == 3);
// Ignoring a call is 1, not 0, so a result left at zero does not mean MRES_IGNORED.
static_assert(MRES_IGNORED == 1);
static_assert(MRES_SUPERCEDE == 4);
// An enumerator without a value of its own takes its number from its position, so one inserted or
// removed ahead of it would show here.
static_assert(at_logged == 5);
static_assert(same_text(VREHLDS_HLDS_API_VERSION, "VREHLDS_HLDS_API_VERSION001"));
static_assert(same_text(VRE_GAMEDLL_API_VERSION, "VRE_GAMEDLL_API_VERSION001"));
// Both entity interface names are pinned, since they differ only in the last digit and the member
// offsets above differ between the two versions.
static_assert(same_text(CSENTITY_API_INTERFACE_VERSION002, "CSENTITY_API_INTERFACE_VERSION002"));
static_assert(same_text(CSENTITY_API_INTERFACE_VERSION003, "CSENTITY_API_INTERFACE_VERSION003"));
static_assert(same_text(GAMERULES_API_INTERFACE_VERSION, "GAMERULES_API_INTERFACE_VERSION001"));
// The priorities reach the hosts as bare numbers, so a changed value would still compile but alter
// a hook's place among the others.
static_assert(HC_PRIORITY_UNINTERRUPTABLE == 255);
static_assert(HC_PRIORITY_DEFAULT == 128);

}  // namespace
