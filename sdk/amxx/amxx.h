// AMX Mod X's module interface.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The head of a plug-in's image; the data segment starts dat bytes after it.
struct AMX_HEADER {
    int32_t size;
    uint16_t magic;
    char file_version;
    char amx_version;
    int16_t flags;
    int16_t defsize;
    int32_t cod;
    int32_t dat;
    int32_t hea;
    int32_t stp;
    int32_t cip;
    int32_t publics;
    int32_t natives;
    int32_t libraries;
    int32_t pubvars;
    int32_t tags;
    int32_t nametable;
};
static_assert(sizeof(AMX_HEADER) == 56);
static_assert(offsetof(AMX_HEADER, dat) == 16);

inline constexpr int AMX_USERNUM = 4;

// A running plug-in's abstract machine. Its addresses (hea, stk, stp and what natives receive)
// count bytes from the start of the data segment.
struct AMX {
    unsigned char* base;
    unsigned char* data;
    void* callback;
    void* debug;
    cell cip;
    cell frm;
    cell hea;
    cell hlw;
    cell stk;
    cell stp;
    int flags;
    long usertags[AMX_USERNUM];
    void* userdata[AMX_USERNUM];
    int error;
    int paramcount;
    cell pri;
    cell alt;
    cell reset_stk;
    cell reset_hea;
    cell sysreq_d;
    int reloc_size;
    long code_size;
};
static_assert(sizeof(long) == 4);
static_assert(offsetof(AMX, hea) == 24);
static_assert(offsetof(AMX, stk) == 32);
static_assert(offsetof(AMX, stp) == 36);
static_assert(offsetof(AMX, error) == 76);
static_assert(sizeof(AMX) == 112);

inline constexpr int AMX_ERR_NONE = 0;
inline constexpr int AMX_ERR_NATIVE = 10;

// A native: params[0] is the byte count of the arguments that follow.
using AMX_NATIVE = cell (*)(AMX* amx, cell* params);

struct AMX_NATIVE_INFO {
    const char* name;
    AMX_NATIVE func;
};
static_assert(sizeof(AMX_NATIVE_INFO) == 8);

enum ForwardExecType : int { ET_IGNORE = 0, ET_STOP = 1, ET_STOP2 = 2, ET_CONTINUE = 3 };

enum ForwardParam : int {
    FP_DONE = -1,
    FP_CELL = 0,
    FP_FLOAT = 1,
    FP_STRING = 2,
    FP_STRINGEX = 3,
    FP_ARRAY = 4,
    FP_CELL_BYREF = 5,
    FP_FLOAT_BYREF = 6,
};

// The list is kept by the core, not copied; it ends with a null name.
using PFN_ADD_NATIVES = int (*)(const AMX_NATIVE_INFO* list);
using PFN_GET_AMXSTRING = char* (*)(AMX* amx, cell amx_addr, int buffer_id, int* length);
using PFN_LOG_ERROR = void (*)(AMX* amx, int error, const char* format, ...);
// The parameter types follow, ended by FP_DONE; the result is the forward's id (-1: none).
using PFN_REGISTER_FORWARD = int (*)(const char* name, ForwardExecType type, ...);
using PFN_EXECUTE_FORWARD = cell (*)(int id, ...);
