// AMX Mod X's module interface.
#pragma once

#include <cstddef>

// Declares what passes between a module and the AMX Mod X core: result codes, plain records and
// function-pointer types. The core calls the module through the AMXX_*_FN signatures, and the
// attach call hands over a PFN_REQ_FNPTR. The module asks that function for core services by name
// and converts each returned address to the matching PFN_ type, so a wrong pairing is not caught
// by the compiler. The size checks assume 4-byte pointers, which ties the header to 32-bit builds.
inline constexpr int AMXX_INTERFACE_VERSION = 4;

inline constexpr int AMXX_OK = 0;
inline constexpr int AMXX_IFVERS = 1;
inline constexpr int AMXX_PARAM = 2;
inline constexpr int AMXX_FUNC_NOT_PRESENT = 3;

// A separate code set from the one above: 1 here means a bad game, while 1 there is AMXX_IFVERS.
inline constexpr int AMXX_GAME_OK = 0;
inline constexpr int AMXX_GAME_BAD = 1;

struct amxx_module_info_s {
    const char* name;
    const char* author;
    const char* version;
    int reload;
    const char* logtag;
    const char* library;
    const char* libclass;
};
static_assert(sizeof(amxx_module_info_s) == 28);
static_assert(offsetof(amxx_module_info_s, reload) == 12);
static_assert(offsetof(amxx_module_info_s, logtag) == 16);
static_assert(offsetof(amxx_module_info_s, library) == 20);
static_assert(offsetof(amxx_module_info_s, libclass) == 24);

// The core's function-request function: a name in, an address (or null) out.
using PFN_REQ_FNPTR = void* (*)(const char* name);

using AMXX_QUERY_FN = int (*)(int* interface_version, amxx_module_info_s* info);
using AMXX_CHECKGAME_FN = int (*)(const char* game);
using AMXX_ATTACH_FN = int (*)(PFN_REQ_FNPTR request);
using AMXX_DETACH_FN = int (*)();
using AMXX_PLUGINSLOADED_FN = int (*)();
using AMXX_PLUGINSUNLOADED_FN = void (*)();
using AMXX_PLUGINSUNLOADING_FN = void (*)();

// The core services the module calls.
using AUTHORIZEFUNC = void (*)(int player, const char* auth_id);
using PFN_BUILD_PATHNAME = char* (*)(const char* format, ...);
using PFN_GET_LOCALINFO = const char* (*)(const char* name, const char* default_value);
using PFN_MESSAGE_BLOCK = void (*)(int mode, int message, int* value);
using PFN_PLAYER_PROP_ADDR = void* (*)(int player, int property);
using PFN_REG_AUTH_FUNC = void (*)(AUTHORIZEFUNC function);
using PFN_UNREG_AUTH_FUNC = void (*)(AUTHORIZEFUNC function);

inline constexpr int MSGBLOCK_SET = 0;
inline constexpr int MSGBLOCK_GET = 1;
inline constexpr int BLOCK_NOT = 0;
inline constexpr int BLOCK_ONCE = 1;
inline constexpr int BLOCK_SET = 2;

// Argument of PlayerPropAddr.
enum PlayerProp : int {
    // The property picks what the returned void* points at, so the caller must cast to suit the
    // value it passed.
    Player_Name = 0,
    Player_Ip = 1,
    Player_Team = 2,
    Player_Ingame = 3,
    Player_Authorized = 4,
    Player_Vgui = 5,
    Player_Time = 6,
    Player_Playtime = 7,
    Player_MenuExpire = 8,
    Player_Weapons = 9,
    Player_CurrentWeapon = 10,
    Player_TeamID = 11,
    Player_Deaths = 12,
    Player_Aiming = 13,
    Player_Menu = 14,
    Player_Keys = 15,
    Player_Flags = 16,
    Player_Newmenu = 17,
    Player_NewmenuPage = 18,
};

using cell = int;
static_assert(sizeof(cell) == 4);

// One row of a native table. AMX Mod X reads rows until it meets a null name, so a table needs a
// closing row of nulls.
struct AMX_NATIVE_INFO {
    const char* name;
    void* func;
};
static_assert(sizeof(AMX_NATIVE_INFO) == 8);
