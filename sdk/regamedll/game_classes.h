// The game library's classes, as far as the module touches them.
// Their layout differs between the Linux and Windows builds of the game, so members are not
// declared as C++ data members: each one is a named field type that knows its offset on both
// systems, read and written through field<>().
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/abi.h"
#include "sdk/hlsdk/entity.h"

namespace sdk {

template <typename T, std::size_t LinuxOffset, std::size_t WindowsOffset>
struct FieldAt {
    using type = T;
    static constexpr std::size_t offset = kWindows ? WindowsOffset : LinuxOffset;
};

// Which CCSEntity interface the running game offers; it decides the CCSPlayer layout.
enum class CsEntityVersion { V002, V003 };

template <typename T, std::size_t Offset002, std::size_t Offset003>
struct CsEntityFieldAt {
    using type = T;
    static constexpr std::size_t offset(CsEntityVersion version) {
        return version == CsEntityVersion::V002 ? Offset002 : Offset003;
    }
};

template <typename Field, typename Object>
inline typename Field::type& field(Object* object) {
    return *reinterpret_cast<typename Field::type*>(reinterpret_cast<std::byte*>(object) + Field::offset);
}

template <typename Field, typename Object>
inline typename Field::type& field(Object* object, CsEntityVersion version) {
    return *reinterpret_cast<typename Field::type*>(reinterpret_cast<std::byte*>(object) + Field::offset(version));
}

}  // namespace sdk

class CCSEntity;

class CBaseEntity {
public:
    CBaseEntity() = delete;

    // No virtual destructor, so the slots are the same on both systems. Slots 0 to 39 are not
    // called; virtuals are called through this declaration, never through a cast function pointer
    // (on Windows they are thiscall).
#define SDK_ENTITY_UNUSED(n) SDK_UNUSED_SLOT(entity_##n)
    // clang-format off
    SDK_ENTITY_UNUSED(0) SDK_ENTITY_UNUSED(1) SDK_ENTITY_UNUSED(2) SDK_ENTITY_UNUSED(3) SDK_ENTITY_UNUSED(4) SDK_ENTITY_UNUSED(5) SDK_ENTITY_UNUSED(6) SDK_ENTITY_UNUSED(7)
    SDK_ENTITY_UNUSED(8) SDK_ENTITY_UNUSED(9) SDK_ENTITY_UNUSED(10) SDK_ENTITY_UNUSED(11) SDK_ENTITY_UNUSED(12) SDK_ENTITY_UNUSED(13) SDK_ENTITY_UNUSED(14) SDK_ENTITY_UNUSED(15)
    SDK_ENTITY_UNUSED(16) SDK_ENTITY_UNUSED(17) SDK_ENTITY_UNUSED(18) SDK_ENTITY_UNUSED(19) SDK_ENTITY_UNUSED(20) SDK_ENTITY_UNUSED(21) SDK_ENTITY_UNUSED(22) SDK_ENTITY_UNUSED(23)
    SDK_ENTITY_UNUSED(24) SDK_ENTITY_UNUSED(25) SDK_ENTITY_UNUSED(26) SDK_ENTITY_UNUSED(27) SDK_ENTITY_UNUSED(28) SDK_ENTITY_UNUSED(29) SDK_ENTITY_UNUSED(30) SDK_ENTITY_UNUSED(31)
    SDK_ENTITY_UNUSED(32) SDK_ENTITY_UNUSED(33) SDK_ENTITY_UNUSED(34) SDK_ENTITY_UNUSED(35) SDK_ENTITY_UNUSED(36) SDK_ENTITY_UNUSED(37) SDK_ENTITY_UNUSED(38) SDK_ENTITY_UNUSED(39)
#undef SDK_ENTITY_UNUSED
    virtual int SDK_THISCALL IsPlayer() = 0;     // slot 40
    virtual int SDK_THISCALL IsNetClient() = 0;  // slot 41; bots answer false
    // clang-format on

    struct pev : sdk::FieldAt<entvars_t*, 4, 4> {};
    struct m_pGoalEnt : sdk::FieldAt<CBaseEntity*, 8, 8> {};
    struct m_pLink : sdk::FieldAt<CBaseEntity*, 12, 12> {};
    // The game library's extension object (for players a CCSPlayer).
    struct m_pEntity : sdk::FieldAt<CCSEntity*, 48, 32> {};
    struct has_disconnected : sdk::FieldAt<bool, 148, 132> {};

    static constexpr std::size_t kSize = sdk::kWindows ? 136 : 152;
};

class CBasePlayer : public CBaseEntity {
public:
    struct random_seed : sdk::FieldAt<int, 404, 384> {};
    struct m_hObserverTarget : sdk::FieldAt<edict_t*, 412, 392> {};  // EHANDLE: edict, then serial
    struct m_hObserverTargetSerial : sdk::FieldAt<int, 416, 396> {};
    struct m_flNextObserverInput : sdk::FieldAt<float, 420, 400> {};
    struct m_iObserverLastMode : sdk::FieldAt<int, 436, 416> {};
    struct m_iTeam : sdk::FieldAt<int, 476, 456> {};
    struct m_bJustConnected : sdk::FieldAt<bool, 500, 480> {};
    struct m_iJoiningState : sdk::FieldAt<int, 504, 484> {};
    struct m_bTeamChanged : sdk::FieldAt<bool, 521, 501> {};
    struct m_iIgnoreGlobalChat : sdk::FieldAt<int, 532, 512> {};
    struct m_iMenu : sdk::FieldAt<int, 840, 820> {};
    struct m_afButtonLast : sdk::FieldAt<int, 1000, 980> {};
    struct m_afButtonPressed : sdk::FieldAt<int, 1004, 984> {};
    struct m_afButtonReleased : sdk::FieldAt<int, 1008, 988> {};
    struct m_afPhysicsFlags : sdk::FieldAt<unsigned int, 1048, 1028> {};

    static constexpr std::size_t kSize = sdk::kWindows ? 2492 : 2512;
};

class CCSEntity {
public:
    CCSEntity() = delete;

    struct m_pContainingEntity : sdk::FieldAt<CBaseEntity*, 4, 4> {};
};

class CCSPlayer : public CCSEntity {
public:
    struct m_szModel : sdk::CsEntityFieldAt<char[32], 8, 20488> {};
    struct m_bForceShowMenu : sdk::CsEntityFieldAt<bool, 40, 20520> {};

    // Size with the 003 interface; the 002 object is smaller (its size is not needed).
    static constexpr std::size_t kSize003 = sdk::kWindows ? 21208 : 21204;
};

class CGameRules {
protected:
    SDK_DESTRUCTOR_SLOTS

public:
    // Slots from RefreshSkillData up to SetDefaultPlayerTeam's predecessor; none is called.
    // clang-format off
#define SDK_GAMERULES_UNUSED(n) SDK_UNUSED_SLOT(gamerules_##n)
    SDK_GAMERULES_UNUSED(1) SDK_GAMERULES_UNUSED(2) SDK_GAMERULES_UNUSED(3) SDK_GAMERULES_UNUSED(4) SDK_GAMERULES_UNUSED(5)
    SDK_GAMERULES_UNUSED(6) SDK_GAMERULES_UNUSED(7) SDK_GAMERULES_UNUSED(8) SDK_GAMERULES_UNUSED(9) SDK_GAMERULES_UNUSED(10)
    SDK_GAMERULES_UNUSED(11) SDK_GAMERULES_UNUSED(12) SDK_GAMERULES_UNUSED(13) SDK_GAMERULES_UNUSED(14) SDK_GAMERULES_UNUSED(15)
    SDK_GAMERULES_UNUSED(16) SDK_GAMERULES_UNUSED(17) SDK_GAMERULES_UNUSED(18) SDK_GAMERULES_UNUSED(19) SDK_GAMERULES_UNUSED(20)
    SDK_GAMERULES_UNUSED(21) SDK_GAMERULES_UNUSED(22) SDK_GAMERULES_UNUSED(23) SDK_GAMERULES_UNUSED(24) SDK_GAMERULES_UNUSED(25)
    SDK_GAMERULES_UNUSED(26) SDK_GAMERULES_UNUSED(27) SDK_GAMERULES_UNUSED(28) SDK_GAMERULES_UNUSED(29) SDK_GAMERULES_UNUSED(30)
    SDK_GAMERULES_UNUSED(31) SDK_GAMERULES_UNUSED(32) SDK_GAMERULES_UNUSED(33) SDK_GAMERULES_UNUSED(34) SDK_GAMERULES_UNUSED(35)
    SDK_GAMERULES_UNUSED(36) SDK_GAMERULES_UNUSED(37) SDK_GAMERULES_UNUSED(38) SDK_GAMERULES_UNUSED(39) SDK_GAMERULES_UNUSED(40)
    SDK_GAMERULES_UNUSED(41) SDK_GAMERULES_UNUSED(42) SDK_GAMERULES_UNUSED(43) SDK_GAMERULES_UNUSED(44) SDK_GAMERULES_UNUSED(45)
    SDK_GAMERULES_UNUSED(46) SDK_GAMERULES_UNUSED(47) SDK_GAMERULES_UNUSED(48) SDK_GAMERULES_UNUSED(49) SDK_GAMERULES_UNUSED(50)
    SDK_GAMERULES_UNUSED(51) SDK_GAMERULES_UNUSED(52) SDK_GAMERULES_UNUSED(53) SDK_GAMERULES_UNUSED(54) SDK_GAMERULES_UNUSED(55)
#undef SDK_GAMERULES_UNUSED
    // Slot 57 on Linux, 56 on Windows. CGameRules' own version does nothing.
    virtual void SDK_THISCALL ChangePlayerTeam(CBasePlayer* player, const char* team_name, int kill, int gib) = 0;
    // clang-format on

    struct m_bFreezePeriod : sdk::FieldAt<int, 4, 4> {};
    static constexpr std::size_t kSize = 20;
};

class CHalfLifeMultiplay : public CGameRules {
public:
    struct m_iRoundTime : sdk::FieldAt<int, 60, 68> {};
    struct m_flForceCameraValue : sdk::FieldAt<float, 640, 648> {};
    struct m_flForceChaseCamValue : sdk::FieldAt<float, 644, 652> {};
    struct m_flFadeToBlackValue : sdk::FieldAt<float, 648, 656> {};

    static constexpr std::size_t kSize = sdk::kWindows ? 744 : 732;
};

// Every field lies inside its object.
static_assert(CBaseEntity::has_disconnected::offset < CBaseEntity::kSize);
static_assert(CBasePlayer::m_afPhysicsFlags::offset + 4 <= CBasePlayer::kSize);
static_assert(CHalfLifeMultiplay::m_flFadeToBlackValue::offset + 4 <= CHalfLifeMultiplay::kSize);
static_assert(CCSPlayer::m_bForceShowMenu::offset(sdk::CsEntityVersion::V003) < CCSPlayer::kSize003);
// The CBasePlayer block sits 20 bytes later on Linux (five 8-byte member-function pointers).
static_assert(sdk::kWindows || CBasePlayer::m_bTeamChanged::offset == 501 + 20);
