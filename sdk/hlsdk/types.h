// Basic HLSDK types as the engine and game pass them on i386.
#pragma once

#include <cstddef>
#include <cstdint>

using qboolean = int;
using byte = unsigned char;
using string_t = unsigned int;  // offset from globalvars_t::pStringBase
using vec_t = float;
using CRC32_t = unsigned int;
using int32 = int;
using uint32 = unsigned int;

// Kept a plain aggregate because it crosses the engine boundary by value. A user-written copy
// constructor or destructor would make the compiler pass it by hidden address instead.
struct Vector {
    vec_t x, y, z;
};
static_assert(sizeof(Vector) == 12);

using vec3_t = Vector;

struct color24 {
    byte r, g, b;
};
// Byte members have alignment 1, so no padding follows the third one.
static_assert(sizeof(color24) == 3);

struct link_s {
    link_s* prev;
    link_s* next;
};
static_assert(sizeof(link_s) == 8);

// Pointers to these types are enough for the function tables; code that reads a member must
// include the full definition.
struct edict_t;
struct entvars_t;
struct entity_state_t;
struct cvar_t;
struct TraceResult;
struct netadr_t;
struct sizebuf_t;
struct KeyValueData;
struct SAVERESTOREDATA;
struct TYPEDESCRIPTION;
struct customization_t;
struct playermove_s;
struct clientdata_s;
struct weapon_data_s;
struct usercmd_s;
struct delta_s;
struct sequenceEntry_s;
struct sentenceEntry_s;

// The fixed int base keeps arguments of this type 4 bytes wide, whatever values are listed.
enum ALERT_TYPE : int {
    at_notice = 0,
    at_console = 1,
    at_aiconsole = 2,
    at_warning = 3,
    at_error = 4,
    at_logged = 5,
};

enum PRINT_TYPE : int { print_console = 0, print_center = 1, print_chat = 2 };

enum FORCE_TYPE : int {
    force_exactfile = 0,
    force_model_samebounds = 1,
    force_model_specifybounds = 2,
    force_model_specifybounds_if_avail = 3,
};

static_assert(sizeof(ALERT_TYPE) == 4 && sizeof(PRINT_TYPE) == 4 && sizeof(FORCE_TYPE) == 4);

// Message destinations.
inline constexpr int MSG_BROADCAST = 0;
// By HLSDK convention the MSG_ONE kinds need the receiving client's edict, while the PVS and PAS
// kinds select clients by an origin.
inline constexpr int MSG_ONE = 1;
inline constexpr int MSG_ALL = 2;
inline constexpr int MSG_INIT = 3;
inline constexpr int MSG_PVS = 4;
inline constexpr int MSG_PAS = 5;
// The _R kinds choose recipients as their namesakes do, but send reliably.
inline constexpr int MSG_PVS_R = 6;
inline constexpr int MSG_PAS_R = 7;
inline constexpr int MSG_ONE_UNRELIABLE = 8;
inline constexpr int MSG_SPEC = 9;

inline constexpr int SVC_TEMPENTITY = 23;
inline constexpr int SVC_INTERMISSION = 30;
inline constexpr int SVC_DIRECTOR = 51;

// Written as the first byte after SVC_TEMPENTITY; it decides which fields the client reads next.
inline constexpr int TE_BEAMPOINTS = 0;
inline constexpr int TE_BEAMENTPOINT = 1;
inline constexpr int TE_TEXTMESSAGE = 29;

// entvars_t::flags
inline constexpr int FL_CLIENT = 1 << 3;
inline constexpr int FL_SKIPLOCALHOST = 1 << 8;
inline constexpr int FL_FAKECLIENT = 1 << 13;
inline constexpr int FL_DUCKING = 1 << 14;
inline constexpr int FL_PROXY = 1 << 20;
inline constexpr int FL_SPECTATOR = 1 << 26;
inline constexpr int FL_CUSTOMENTITY = 1 << 29;
inline constexpr int FL_KILLME = 1 << 30;
// The shift is done unsigned because 1 << 31 does not fit an int. The result is negative, so test
// it with (flags & FL_DORMANT) != 0; a > 0 test would fail.
inline constexpr int FL_DORMANT = static_cast<int>(1u << 31);

// Button values are single bits to combine and mask, though some are in decimal: 32 is 1 << 5 and
// 2048 is 1 << 11.
inline constexpr int IN_ATTACK = 1;
inline constexpr int IN_JUMP = 2;
inline constexpr int IN_DUCK = 4;
inline constexpr int IN_USE = 32;
inline constexpr int IN_ATTACK2 = 2048;
inline constexpr int IN_RELOAD = 1 << 13;

inline constexpr int EF_NODRAW = 1 << 7;
inline constexpr int EF_FORCEVISIBILITY = 1 << 11;  // game-library flag, not the engine's
inline constexpr int EF_OWNER_VISIBILITY = 1 << 12;
inline constexpr int EF_OWNER_NO_VISIBILITY = 1 << 13;
inline constexpr int EF_NOSLERP = 1 << 14;
inline constexpr int EF_FOLLOWKEEPRENDER = 1 << 15;

// Observer modes are consecutive numbers, not bits, so compare them with ==. Masking misleads:
// OBS_ROAMING (3) contains both 1 and 2.
inline constexpr int OBS_NONE = 0;
inline constexpr int OBS_CHASE_LOCKED = 1;
inline constexpr int OBS_CHASE_FREE = 2;
inline constexpr int OBS_ROAMING = 3;
inline constexpr int OBS_IN_EYE = 4;
inline constexpr int OBS_MAP_FREE = 5;
inline constexpr int OBS_MAP_CHASE = 6;

inline constexpr int DEAD_NO = 0;
inline constexpr int DEAD_DYING = 1;
inline constexpr int DEAD_DEAD = 2;
inline constexpr int DEAD_RESPAWNABLE = 3;
inline constexpr int DEAD_DISCARDBODY = 4;

inline constexpr int SOLID_NOT = 0;
inline constexpr int SOLID_TRIGGER = 1;
inline constexpr int SOLID_BBOX = 2;
inline constexpr int SOLID_SLIDEBOX = 3;
inline constexpr int SOLID_BSP = 4;

// These differ from PRINT_TYPE: centre printing is 4 here but 1 there, so the two sets cannot be
// exchanged.
inline constexpr int HUD_PRINTNOTIFY = 1;
inline constexpr int HUD_PRINTCONSOLE = 2;
inline constexpr int HUD_PRINTTALK = 3;
inline constexpr int HUD_PRINTCENTER = 4;

// Equal to FL_CLIENT (8) but part of a different flag set, so it must not be tested against
// entvars_t::flags.
inline constexpr int PFLAG_DUCKING = 1 << 3;

// Cvar flags combine with |: archive plus server is 1 | 4 = 5.
inline constexpr int FCVAR_ARCHIVE = 1;
inline constexpr int FCVAR_USERINFO = 2;
inline constexpr int FCVAR_SERVER = 4;
inline constexpr int FCVAR_EXTDLL = 8;
inline constexpr int FCVAR_CLIENTDLL = 16;
inline constexpr int FCVAR_PROTECTED = 32;
inline constexpr int FCVAR_SPONLY = 64;
inline constexpr int FCVAR_PRINTABLEONLY = 128;
inline constexpr int FCVAR_UNLOGGED = 256;
inline constexpr int FCVAR_NOEXTRAWHITEPACE = 512;

inline constexpr int ignore_monsters = 1;
inline constexpr int dont_ignore_monsters = 0;
inline constexpr int missile = 2;

// pfnTraceLine's flags: the game's IGNORE_GLASS helper value and the engine's own bit for it.
inline constexpr int dont_ignore_glass = 0;
inline constexpr int ignore_glass = 1;
// Or this bit into the monster argument: ignore_monsters with glass ignored is 1 | 0x100 = 0x101.
// Using ignore_glass there would give 1 | 1 = 1 and lose the glass request.
inline constexpr int FMOVE_IGNORE_GLASS = 0x100;

inline constexpr int kRenderNormal = 0;
inline constexpr int kRenderTransColor = 1;
inline constexpr int kRenderTransTexture = 2;
inline constexpr int kRenderGlow = 3;
inline constexpr int kRenderTransAlpha = 4;
inline constexpr int kRenderTransAdd = 5;

// Damage bits (CBasePlayer::TakeDamage's bitsDamageType).
inline constexpr int DMG_GENERIC = 0;
inline constexpr int DMG_BULLET = 1 << 1;
inline constexpr int DMG_BLAST = 1 << 6;
inline constexpr int DMG_NEVERGIB = 1 << 12;

// Belongs with PFLAG_DUCKING; a player with both has 8 | 32 = 40.
inline constexpr int PFLAG_OBSERVER = 1 << 5;
