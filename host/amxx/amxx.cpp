/*
 * Plays the part of the AMX Mod X core towards a module: it answers requests for functions by
 * name, keeps a record per player slot and runs the core's Metamod hooks. The hooks are plain
 * functions that find the current Amxx through amxx(). A game message passes the pre hooks, which
 * may block it or hold it for plug-in hooks, and the post hooks, which track menus and fire
 * events; both rely on begin, writes and end coming in that order. At a map's first spawn the
 * module is notified, activation starts the plug-ins, and deactivation drops what they registered.
 */
#include "host/amxx/amxx.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/current.h"
#include "host/engine/engine.h"
#include "host/format.h"
#include "host/metamod/metamod.h"
#include "host/platform/abi_check.h"
#include "host/platform/os.h"

namespace host {

// request() goes through this list last: a name found here but implemented nowhere gets StubZero,
// and a name missing here gets null. The size must match the number of entries, since a spare slot
// would hold a null pointer that strcmp then reads.
const std::array<const char*, 72> kAmxxFunctionNames = {"amx_Allot",
                                                        "amx_Exec",
                                                        "amx_Execv",
                                                        "amx_FindNative",
                                                        "amx_FindPublic",
                                                        "amx_Push",
                                                        "AddLibraries",
                                                        "AddNatives",
                                                        "AddNewNatives",
                                                        "AmxReregister",
                                                        "BuildPathname",
                                                        "BuildPathnameR",
                                                        "CopyAmxMemory",
                                                        "ExecuteForward",
                                                        "FindAmxScriptByAmx",
                                                        "FindAmxScriptByName",
                                                        "FindLibrary",
                                                        "Format",
                                                        "FormatAmxString",
                                                        "GetAmxScript",
                                                        "GetAmxScriptName",
                                                        "GetAmxString",
                                                        "GetAmxStringLen",
                                                        "GetLocalInfo",
                                                        "GetModname",
                                                        "GetPlayerArmor",
                                                        "GetPlayerCurweapon",
                                                        "GetPlayerDeaths",
                                                        "GetPlayerEdict",
                                                        "GetPlayerFlags",
                                                        "GetPlayerFrags",
                                                        "GetPlayerHealth",
                                                        "GetPlayerIP",
                                                        "GetPlayerKeys",
                                                        "GetPlayerMenu",
                                                        "GetPlayerName",
                                                        "GetPlayerPlayTime",
                                                        "GetPlayerTeam",
                                                        "GetPlayerTeamID",
                                                        "GetPlayerTime",
                                                        "IsPlayerAlive",
                                                        "IsPlayerAuthorized",
                                                        "IsPlayerBot",
                                                        "IsPlayerConnecting",
                                                        "IsPlayerHLTV",
                                                        "IsPlayerInGame",
                                                        "IsPlayerValid",
                                                        "LoadAmxScript",
                                                        "Log",
                                                        "LogError",
                                                        "MergeDefinitionFile",
                                                        "MessageBlock",
                                                        "OverrideNatives",
                                                        "PlayerPropAddr",
                                                        "PrepareCellArray",
                                                        "PrepareCellArrayA",
                                                        "PrepareCharArray",
                                                        "PrepareCharArrayA",
                                                        "PrintSrvConsole",
                                                        "RaiseAmxError",
                                                        "RegAuthFunc",
                                                        "RegisterForward",
                                                        "RegisterFunction",
                                                        "RegisterFunctionEx",
                                                        "RegisterSPForward",
                                                        "RegisterSPForwardByName",
                                                        "RemoveLibraries",
                                                        "SetAmxString",
                                                        "SetPlayerTeamInfo",
                                                        "UnloadAmxScript",
                                                        "UnregAuthFunc",
                                                        "UnregisterSPForward"};

namespace {

// ---- the services the module uses ----
char* BuildPathname(const char* format, ...) {
    // The result lives in this one static buffer, so it holds until the next call, and a path
    // longer than 4095 bytes is cut.
    static char buffer[4096];
    va_list args;
    va_start(args, format);
    std::string text = amxx().build_pathname(vformat(format, args));
    va_end(args);
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    return buffer;
}
char* BuildPathnameR(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = amxx().build_pathname(vformat(format, args));
    va_end(args);
    // With no buffer or a size of zero nothing is written, and out is still returned as it came.
    if (out && size) std::snprintf(out, size, "%s", text.c_str());
    return out;
}
const char* GetLocalInfo(const char* key, const char* default_value) {
    return amxx().local_info(key, default_value);
}
void MessageBlock(int mode, int message, int* value) {
    amxx().message_block(mode, message, value);
}
// Hands out the address of the live field, so what the caller writes there changes the record that
// the hooks and the other services read. The type behind the pointer depends on the property, and
// the caller must cast it to match. A bad index or an unlisted property gives null.
void* PlayerPropAddr(int index, int property) {
    AmxxPlayer* p = amxx().player(index);
    if (!p) return nullptr;
    switch (property) {
    case Player_Name:
        return &p->name;
    case Player_Ip:
        return &p->ip;
    case Player_Team:
        return &p->team;
    case Player_Ingame:
        return &p->ingame;
    case Player_Authorized:
        return &p->authorized;
    case Player_Vgui:
        return &p->vgui;
    case Player_Time:
        return &p->time;
    case Player_Playtime:
        return &p->playtime;
    case Player_MenuExpire:
        return &p->menu_expire;
    case Player_Weapons:
        // The address of the first cell of a two-dimensional array; the rows lie one after
        // another, so the caller can reach the rest from it.
        return &p->weapons[0][0];
    case Player_CurrentWeapon:
        return &p->current_weapon;
    case Player_TeamID:
        return &p->team_id;
    case Player_Deaths:
        return &p->deaths;
    case Player_Aiming:
        return &p->aiming;
    case Player_Menu:
        return &p->menu;
    case Player_Keys:
        return &p->keys;
    case Player_Flags:
        return &p->flags[0];
    case Player_Newmenu:
        return &p->newmenu;
    case Player_NewmenuPage:
        return &p->newmenu_page;
    default:
        return nullptr;
    }
}
void RegAuthFunc(AUTHORIZEFUNC function) {
    amxx().add_auth_function(function);
}
void UnregAuthFunc(AUTHORIZEFUNC function) {
    amxx().remove_auth_function(function);
}

// ---- a few working extras, the rest are stubs ----
const char* GetModname() {
    return "cstrike";
}
void PrintSrvConsole(const char* format, ...) {
    va_list args;
    va_start(args, format);
    engine().print_console(vformat(format, args));
    va_end(args);
}
void Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    engine().alert(at_logged, "L " + vformat(format, args) + "\n");
    va_end(args);
}
int GetPlayerFlags(int index) {
    AmxxPlayer* p = amxx().player(index);
    // An index outside the slots gives 0, the same answer as a player without flags.
    return p ? p->flags[0] : 0;
}
int IsPlayerInGame(int index) {
    AmxxPlayer* p = amxx().player(index);
    return p && p->ingame ? 1 : 0;
}
int IsPlayerAuthorized(int index) {
    AmxxPlayer* p = amxx().player(index);
    return p && p->authorized ? 1 : 0;
}
edict_t* GetPlayerEdict(int index) {
    // The slot check comes first, so index 0 (the world) and entities beyond the player slots give
    // null and not their edict.
    return amxx().player(index) ? engine().edict(index) : nullptr;
}
int IsPlayerBot(int index) {
    edict_t* e = GetPlayerEdict(index);
    // Read from the entity's flags and not from AmxxPlayer, whose record stays blank for a bot at
    // connect.
    return e && (e->v.flags & FL_FAKECLIENT) ? 1 : 0;
}
int IsPlayerHLTV(int index) {
    edict_t* e = GetPlayerEdict(index);
    return e && (e->v.flags & FL_PROXY) ? 1 : 0;
}
// Serves the names the core is known to export but which have no code here. It reads no arguments,
// whatever the caller passes, and answers 0.
int StubZero() {
    return 0;
}

// The function's type is lost in the void pointer; whoever receives it from request() must cast it
// back to the exact signature.
struct Named {
    const char* name;
    void* function;
};

// Searched before kAmxxFunctionNames, which lists these names too; in the other order they would
// all resolve to StubZero.
const Named kWorking[] = {
    {"BuildPathname", reinterpret_cast<void*>(&BuildPathname)},
    {"BuildPathnameR", reinterpret_cast<void*>(&BuildPathnameR)},
    {"GetLocalInfo", reinterpret_cast<void*>(&GetLocalInfo)},
    {"MessageBlock", reinterpret_cast<void*>(&MessageBlock)},
    {"PlayerPropAddr", reinterpret_cast<void*>(&PlayerPropAddr)},
    {"RegAuthFunc", reinterpret_cast<void*>(&RegAuthFunc)},
    {"UnregAuthFunc", reinterpret_cast<void*>(&UnregAuthFunc)},
    {"GetModname", reinterpret_cast<void*>(&GetModname)},
    {"PrintSrvConsole", reinterpret_cast<void*>(&PrintSrvConsole)},
    {"Log", reinterpret_cast<void*>(&Log)},
    {"GetPlayerFlags", reinterpret_cast<void*>(&GetPlayerFlags)},
    {"IsPlayerInGame", reinterpret_cast<void*>(&IsPlayerInGame)},
    {"IsPlayerAuthorized", reinterpret_cast<void*>(&IsPlayerAuthorized)},
    {"GetPlayerEdict", reinterpret_cast<void*>(&GetPlayerEdict)},
    {"IsPlayerBot", reinterpret_cast<void*>(&IsPlayerBot)},
    {"IsPlayerHLTV", reinterpret_cast<void*>(&IsPlayerHLTV)},
};

// The module is given a plain function pointer, which cannot carry an object, so the current Amxx
// is looked up at each call.
void* Request(const char* name) {
    return amxx().request(name);
}

// ---- the core's Metamod hooks ----
void HookMessageBegin(int dest, int type, const float* origin, edict_t* entity) {
    amxx().message_begin(dest, type, origin, entity);
}
// The writers of the pre hooks (message blocking and hooking) and of the post hooks (the event
// parser).
using Sink = void (Amxx::*)(MessageArg);
// The engine's table takes plain function pointers, and several writers share one signature, so
// the kind and the receiving method are fixed as template arguments. For example, pfnWriteByte(5)
// in the pre table becomes message_write({Byte, 5, 0, {}}).
template <Sink S, MessageArg::Kind K>
void HookWriteInt(int value) {
    (amxx().*S)({K, value, 0, {}});
}
// The value goes into the float field and the integer field stays 0, which is why message_end
// chooses the field by kind.
template <Sink S, MessageArg::Kind K>
void HookWriteFloat(float value) {
    (amxx().*S)({K, 0, value, {}});
}
// A null string is recorded as an empty one, because a std::string cannot be built from null.
template <Sink S>
void HookWriteString(const char* value) {
    (amxx().*S)({MessageArg::Kind::String, 0, 0, value ? value : ""});
}
// Fills the eight argument writers of one table. The constructor uses it twice, with message_write
// for the pre hooks and parse_write for the post hooks, so both see the same kinds of argument.
template <Sink S>
void SetWriters(enginefuncs_t& table) {
    using Kind = MessageArg::Kind;
    table.pfnWriteByte = HookWriteInt<S, Kind::Byte>;
    table.pfnWriteChar = HookWriteInt<S, Kind::Char>;
    table.pfnWriteShort = HookWriteInt<S, Kind::Short>;
    table.pfnWriteLong = HookWriteInt<S, Kind::Long>;
    table.pfnWriteAngle = HookWriteFloat<S, Kind::Angle>;
    table.pfnWriteCoord = HookWriteFloat<S, Kind::Coord>;
    table.pfnWriteString = HookWriteString<S>;
    table.pfnWriteEntity = HookWriteInt<S, Kind::Entity>;
}
void HookMessageEnd() {
    amxx().message_end();
}
void HookMessageBeginPost(int dest, int type, const float*, edict_t* entity) {
    amxx().parse_begin(dest, type, entity);
}
void HookMessageEndPost() {
    amxx().parse_end();
}
// Called for each entity spawned; the flag in plugins_loaded() lets only the first one of a map
// count.
int HookSpawn(edict_t*) {
    amxx().plugins_loaded();
    return 0;
}
void HookServerActivatePost(edict_t*, int, int) {
    amxx().plugins_started();
}
void HookServerDeactivatePost() {
    amxx().plugins_unloading();
}
// A client whose id is known at connect is authorised here, before he is put in the game; the
// others when the id arrives. Bots are the core's at their first information change.
qboolean HookClientConnectPost(edict_t* e, const char* name, const char* address, char*) {
    int index = engine().index_of(e);
    // The slot is wiped before it is filled, so nothing of its previous player remains. A bot
    // leaves with the blank record.
    amxx().reset_player(index);
    AmxxPlayer* p = amxx().player(index);
    if (!p || (e->v.flags & FL_FAKECLIENT)) return 1;
    p->name = name ? name : "";
    p->ip = address ? address : "";
    const char* id = engine().functions().pfnGetPlayerAuthId(e);
    // Comes after the name and address are stored, so that an authorisation callback asking for
    // them finds them.
    if (id && *id && std::strcmp(id, "STEAM_ID_PENDING") != 0) amxx().authorize(index, id);
    return 1;
}
void HookClientPutInServerPost(edict_t* e) {
    if (AmxxPlayer* p = amxx().player(engine().index_of(e))) p->ingame = true;
}
// A pre hook: the record is already blank when the game handles the disconnect.
void HookClientDisconnect(edict_t* e) {
    amxx().reset_player(engine().index_of(e));
}
// The key of a plug-in's menu is the core's: the game never sees it.
void HookClientCommand(edict_t* e) {
    Engine& eng = engine();
    if (eng.argc() < 2 || std::strcmp(eng.argv(0), "menuselect") != 0) return;
    // Text that is no number becomes 0, which menu_select refuses as below 1. Superseding is what
    // keeps an accepted key from the game.
    if (amxx().menu_select(eng.index_of(e), std::atoi(eng.argv(1)))) metamod().set_result(MRES_SUPERCEDE);
}

}  // namespace

Amxx::Amxx(Engine& engine, Metamod& metamod) : engine_(engine), metamod_(metamod), scripts_(engine) {
    int max_clients = engine_.max_clients();
    // The clamp matters because a negative count turned into size_t would ask for an enormous
    // vector.
    players_.resize(static_cast<std::size_t>(std::max(max_clients, 0)));
    // Runs parallel to players_, so an index accepted by player() is valid here as well.
    admin_flags_.resize(players_.size());
    local_info_["amxx_configsdir"] = "addons/amxmodx/configs";
    local_info_["amxx_datadir"] = "addons/amxmodx/data";
    local_info_["amxx_basedir"] = "addons/amxmodx";

    // The pre table can swallow a message or hold it back; the post table below only reads what
    // was sent.
    engine_pre_.pfnMessageBegin = HookMessageBegin;
    SetWriters<&Amxx::message_write>(engine_pre_);
    engine_pre_.pfnMessageEnd = HookMessageEnd;
    engine_post_.pfnMessageBegin = HookMessageBeginPost;
    SetWriters<&Amxx::parse_write>(engine_post_);
    engine_post_.pfnMessageEnd = HookMessageEndPost;
    dll_pre_.pfnClientDisconnect = HookClientDisconnect;
    dll_pre_.pfnClientCommand = HookClientCommand;
    dll_pre_.pfnSpawn = HookSpawn;
    dll_post_.pfnServerActivate = HookServerActivatePost;
    dll_post_.pfnServerDeactivate = HookServerDeactivatePost;
    dll_post_.pfnClientConnect = HookClientConnectPost;
    dll_post_.pfnClientPutInServer = HookClientPutInServerPost;
    MetaPlugin& plugin = metamod_.amxx_plugin();
    // Metamod's plug-in entry receives the addresses of this object's own tables, so the object
    // must stay where it is for as long as the hooks can run.
    plugin.engine = {&engine_pre_, &engine_post_};
    plugin.dll = {&dll_pre_, &dll_post_};
}

PFN_REQ_FNPTR Amxx::request_function() const {
    return &Request;
}

void* Amxx::request(const char* name) {
    if (!name) return nullptr;
    // Noted before the lookup, so refused and unknown names are recorded too, and a name asked for
    // twice appears twice.
    requested_.emplace_back(name);
    // A name in missing_ is refused before any lookup, even one that kWorking implements.
    if (missing_.count(name)) return nullptr;
    if (void* function = AmxxScripts::function(name)) return function;
    for (const auto& entry : kWorking)
        if (std::strcmp(entry.name, name) == 0) return entry.function;
    for (const char* known : kAmxxFunctionNames)
        if (std::strcmp(known, name) == 0) return reinterpret_cast<void*>(&StubZero);
    return nullptr;
}

const char* Amxx::local_info(const char* key, const char* default_value) {
    if (!key) return default_value;
    auto found = local_info_.find(key);
    // An empty value counts as absent. If a key is first asked for with default "a", then "a" is
    // stored, and a later call with default "b" still gets "a". A null default stores an empty
    // string, so the next call may still supply one.
    if (found == local_info_.end() || found->second.empty()) {
        // The core stores the default under the key and hands that out.
        local_info_[key] = default_value ? default_value : "";
        found = local_info_.find(key);
    }
    // The caller gets a pointer into this copy, which the next successful lookup overwrites,
    // whatever its key.
    local_info_value_ = found->second;
    return local_info_value_.c_str();
}

AmxxPlayer* Amxx::player(int index) {
    // Slots count from 1: index 1 is players_[0], and with 32 slots both 0 and 33 give null. The
    // callers in this file rely on that null as their range check.
    if (index < 1 || index > static_cast<int>(players_.size())) return nullptr;
    return &players_[static_cast<std::size_t>(index) - 1];
}

void Amxx::reset_player(int index) {
    // Flags set with set_admin_flags lie outside the record and survive the reset, so they can be
    // set before the player connects.
    if (AmxxPlayer* p = player(index)) *p = AmxxPlayer{};
}

void Amxx::authorize(int index, const std::string& auth_id) {
    AmxxPlayer* p = player(index);
    if (!p) return;
    p->authorized = true;
    // The list may change while it runs (a callback unregistering itself).
    std::vector<AUTHORIZEFUNC> callbacks = auth_functions_;
    // The loop runs over the copy, so a callback removed by an earlier one is still called this
    // time.
    for (AUTHORIZEFUNC callback : callbacks)
        abi::call_cdecl("an authorisation callback", callback, index, auth_id.c_str());
    // Set after the callbacks: during them a newly connected player still has flags 0, and a value
    // a callback writes to flags[0] is replaced here.
    p->flags[0] = admin_flags_[static_cast<std::size_t>(index) - 1];
}

void Amxx::set_admin_flags(int index, int flags) {
    // Only the stored value changes; the player's current flags follow at his next authorize().
    if (player(index)) admin_flags_[static_cast<std::size_t>(index) - 1] = flags;
}

void Amxx::add_auth_function(AUTHORIZEFUNC function) {
    // Duplicates are kept, so a function registered twice is called twice per player.
    if (function) auth_functions_.push_back(function);
}

void Amxx::remove_auth_function(AUTHORIZEFUNC function) {
    auto found = std::find(auth_functions_.begin(), auth_functions_.end(), function);
    // Removes one registration, the earliest; a function added twice stays registered once.
    if (found != auth_functions_.end()) auth_functions_.erase(found);
}

int Amxx::block_state(int message) const {
    // An id out of range reads as not blocked. message_end depends on this: blocking_ can be set
    // only for an id that fits blocks_, so it indexes without a check.
    return message >= 0 && message < static_cast<int>(blocks_.size()) ? blocks_[static_cast<std::size_t>(message)]
                                                                      : BLOCK_NOT;
}

void Amxx::message_block(int mode, int message, int* value) {
    if (!value || message < 0 || message >= static_cast<int>(blocks_.size())) return;
    int& state = blocks_[static_cast<std::size_t>(message)];
    // Setting is an exchange: with the state at BLOCK_NOT and *value at BLOCK_ONCE, the state
    // becomes BLOCK_ONCE and *value BLOCK_NOT. The old state is saved first, or the assignment
    // would lose it. Other modes than set and get change nothing.
    if (mode == MSGBLOCK_SET) {
        int previous = state;
        state = *value;
        *value = previous;
    } else if (mode == MSGBLOCK_GET) {
        *value = state;
    }
}

void Amxx::set_msg_block(int message, int state) {
    // The previous state comes back into the local parameter and is dropped with it.
    message_block(MSGBLOCK_SET, message, &state);
}

void Amxx::register_message(int message, MessageHook hook) {
    // An id of 0 or less, or beyond the block table, is ignored without notice.
    if (message > 0 && message < static_cast<int>(blocks_.size())) message_hooks_[message].push_back(std::move(hook));
}

void Amxx::register_event(int message, EventHandler handler) {
    if (message > 0 && message < static_cast<int>(blocks_.size())) events_[message].push_back(std::move(handler));
}

int Amxx::register_menu_id(const std::string& title) {
    // An id is the title's position plus one, which leaves 0 free to mean no menu. Registering
    // "A", "B" and "A" again gives 1, 2 and 1.
    for (std::size_t i = 0; i < menu_titles_.size(); ++i)
        if (menu_titles_[i] == title) return static_cast<int>(i) + 1;
    menu_titles_.push_back(title);
    return static_cast<int>(menu_titles_.size());
}

// The core's parsers of ShowMenu and VGUIMenu keep the player's menu and keys as sent to him:
// the id of the first registered title inside a ShowMenu text (0: none of them), minus the type
// of a VGUI menu.
void Amxx::parse_begin(int dest, int type, edict_t* entity) {
    parsed_ = ReceivedMessage{dest, type, {}, {}, false, {}};
    if (const UserMessage* user = engine_.user_message(type)) parsed_.name = user->name;
    // A message addressed to no entity gets receiver 0. No player record matches it, so
    // parse_write changes no menu, yet its event handlers still run.
    parsed_player_ = entity ? engine_.index_of(entity) : 0;
    parse_state_ = 0;
}

void Amxx::parse_write(MessageArg arg) {
    parsed_.args.push_back(std::move(arg));
    const MessageArg& written = parsed_.args.back();
    // The zero-based position of this argument. It tells the fields of a menu message apart, since
    // the writers themselves carry no names.
    const int state = parse_state_++;
    AmxxPlayer* p = player(parsed_player_);
    if (!p) return;
    if (parsed_.name == "ShowMenu") {
        p->vgui = true;
        if (state == 0) p->keys = written.i;
        // The fourth argument is the text, in the order send_menu_text writes them: keys, time,
        // more-to-come, text. The search stops at the first title in order of registration, so
        // with "Vote" as 1 and "Vote Map" as 2, the text "Vote Map" gives 1.
        if (state == 3) {
            p->menu = 0;
            for (std::size_t i = 0; i < menu_titles_.size() && p->menu == 0; ++i)
                if (written.s.find(menu_titles_[i]) != std::string::npos) p->menu = static_cast<int>(i) + 1;
            p->newmenu = -1;
        }
    } else if (parsed_.name == "VGUIMenu") {
        p->vgui = true;
        // Type 2 gives menu -2, which cannot collide with a registered id and which menu_select
        // does not take. The subtraction is unsigned because negating the lowest int would
        // overflow.
        if (state == 0) {
            // Negated as the processor does it, whatever the plug-in wrote.
            p->menu = static_cast<int>(0u - static_cast<unsigned>(written.i));
            p->newmenu = -1;
        }
        if (state == 1) p->keys = written.i;
    }
}

void Amxx::parse_end() {
    auto found = events_.find(parsed_.type);
    if (found == events_.end()) return;
    // Message, receiver and handlers are copied because a handler may send a message or register
    // an event, which could change parsed_ or the list while it is in use.
    const ReceivedMessage message = parsed_;
    const int receiver = parsed_player_;
    std::vector<EventHandler> handlers = found->second;
    for (EventHandler& handler : handlers)
        handler(message, receiver);
}

void Amxx::add_plugin(PluginInit plugin_init) {
    plugins_.push_back(std::move(plugin_init));
    // A plug-in added while a map runs starts at once.
    if (engine_.map_running()) plugins_.back()(*this);
}

// A blocked message is swallowed whole; a hooked one is kept, shown to the plug-ins' hooks at its
// end and then written by the core straight to the engine, unless a hook blocked it.
void Amxx::message_begin(int dest, int type, const float* origin, edict_t* entity) {
    // Decided once for the whole message; a change of the block state between begin and end does
    // not split it.
    blocking_ = block_state(type) != BLOCK_NOT;
    // Kept because the end of a message arrives without its type.
    blocking_type_ = type;
    hooking_ = false;
    // Blocking comes before hooking, so the plug-ins' hooks do not see a blocked message.
    if (blocking_) {
        metamod_.set_result(MRES_SUPERCEDE);
        return;
    }
    auto hooks = message_hooks_.find(type);
    if (hooks == message_hooks_.end() || hooks->second.empty()) return;
    hooking_ = true;
    hooked_ = ReceivedMessage{dest, type, {}, {}, origin != nullptr, {}};
    // The three values are copied, as the message is written again only at its end, when the
    // sender's pointer may no longer hold.
    if (origin) hooked_.origin = {origin[0], origin[1], origin[2]};
    if (const UserMessage* user = engine_.user_message(type)) hooked_.name = user->name;
    hooked_entity_ = entity;
    metamod_.set_result(MRES_SUPERCEDE);
}

void Amxx::message_write(MessageArg arg) {
    if (!swallowing()) return;
    // The arguments of a blocked message are dropped; those of a hooked one are kept for the hooks
    // and for writing it again.
    if (hooking_) hooked_.args.push_back(std::move(arg));
    metamod_.set_result(MRES_SUPERCEDE);
}

void Amxx::message_end() {
    if (blocking_) {
        metamod_.set_result(MRES_SUPERCEDE);
        // A one-time block is lifted here and not at the begin, after the whole message has been
        // swallowed.
        if (blocks_[static_cast<std::size_t>(blocking_type_)] == BLOCK_ONCE)
            blocks_[static_cast<std::size_t>(blocking_type_)] = BLOCK_NOT;
        blocking_ = false;
        return;
    }
    if (!hooking_) return;
    // Cleared before the hooks run, and the message copied, so that a hook which sends a message
    // of its own does not find this one still open.
    hooking_ = false;
    metamod_.set_result(MRES_SUPERCEDE);
    ReceivedMessage message = hooked_;
    bool handled = false;
    std::vector<MessageHook> hooks = message_hooks_[message.type];
    // The call stands left of the || so that each hook runs even after one has claimed the
    // message; the other way round, the first true would skip the rest.
    for (MessageHook& hook : hooks)
        handled = hook(message) || handled;
    if (handled) return;
    const enginefuncs_t& e = engine_.functions();
    e.pfnMessageBegin(message.dest, message.type, message.has_origin ? message.origin.data() : nullptr, hooked_entity_);
    using Kind = MessageArg::Kind;
    // Replays the arguments in their order through the writer of their kind, since the client
    // reads the message by position and size.
    for (const MessageArg& arg : message.args) {
        switch (arg.kind) {
        case Kind::Byte:
            e.pfnWriteByte(arg.i);
            break;
        case Kind::Char:
            e.pfnWriteChar(arg.i);
            break;
        case Kind::Short:
            e.pfnWriteShort(arg.i);
            break;
        case Kind::Long:
            e.pfnWriteLong(arg.i);
            break;
        case Kind::Angle:
            e.pfnWriteAngle(arg.f);
            break;
        case Kind::Coord:
            e.pfnWriteCoord(arg.f);
            break;
        case Kind::String:
            e.pfnWriteString(arg.s.c_str());
            break;
        case Kind::Entity:
            e.pfnWriteEntity(arg.i);
            break;
        }
    }
    e.pfnMessageEnd();
}

namespace {
void send_menu_text(Engine& eng, int index, int keys, const std::string& text) {
    const enginefuncs_t& e = eng.functions();
    const UserMessage* show_menu = eng.user_message("ShowMenu");
    // Without a registered ShowMenu nothing is sent, although the caller has already recorded the
    // menu as open.
    if (!show_menu) return;
    std::size_t offset = 0;
    // The loop tests at its end so that an empty text still sends one message. A text of 400 bytes
    // goes out as 175, 175 and 50, with the more-to-come byte 1, 1 and 0.
    do {
        const std::string piece = text.substr(offset, 175);
        offset += piece.size();
        e.pfnMessageBegin(MSG_ONE, show_menu->id, nullptr, eng.edict(index));
        e.pfnWriteShort(keys);
        e.pfnWriteChar(-1);
        e.pfnWriteByte(offset < text.size() ? 1 : 0);
        e.pfnWriteString(piece.c_str());
        e.pfnMessageEnd();
    } while (offset < text.size());
}
}  // namespace

void Amxx::show_menu(int index, int menu_id, int keys, const std::string& text) {
    AmxxPlayer* p = player(index);
    if (!p) return;
    // The record is set directly and not read back from the text, so the id need not match a
    // title. With an id of 0 or less, menu_select will close the menu but leave the key to the
    // game.
    p->menu = menu_id;
    p->keys = keys;
    p->newmenu = -1;
    p->vgui = false;
    send_menu_text(engine_, index, keys, text);
}

void Amxx::show_new_menu(int index, int newmenu_id, int keys, const std::string& text) {
    AmxxPlayer* p = player(index);
    if (!p) return;
    // One more than the new-style id, so that id 0 does not look like no menu; newmenu holds the
    // id itself.
    p->menu = newmenu_id + 1;
    p->keys = keys;
    p->newmenu = newmenu_id;
    p->vgui = false;
    send_menu_text(engine_, index, keys, text);
}

// A key of the keys last sent ends the player's menu; the core takes it only for a menu of its
// plug-ins (a new-style one, or a registered id).
bool Amxx::menu_select(int index, int key) {
    AmxxPlayer* p = player(index);
    // Key k is bit k - 1. With keys 5 (bits 0 and 2) the keys 1 and 3 pass and 2 is refused, and
    // key 10 needs bit 9. A refused key leaves the menu open.
    if (!p || p->keys == 0 || key < 1 || key > 10 || (p->keys & (1 << (key - 1))) == 0) return false;
    const int menu = p->menu;
    const bool new_style = p->newmenu != -1;
    // Closed before the kind is examined, so a menu of the game ends here too. A repeated press
    // then finds menu 0 and is not taken, although its key bit is still set.
    p->menu = 0;
    p->newmenu = -1;
    if (!new_style && menu <= 0) return false;
    // The keys stay as they were sent.
    menu_choices_.push_back({index, menu, key});
    // The choice has been recorded either way; menu_handlers_continue decides whether the game
    // sees the key as well.
    return !menu_handlers_continue;
}

void Amxx::reset_blocks() {
    blocks_.fill(BLOCK_NOT);
}

void Amxx::notify_module(const char* name) {
    if (!module_) return;
    // The notice is recorded and the watcher told before the call, and also when the module
    // exports no such function. Without a module nothing is recorded.
    notices_.emplace_back(name);
    if (notice_watch_) notice_watch_(name);
    if (auto notice = reinterpret_cast<void (*)()>(os::find_symbol(module_, name))) abi::call_cdecl(name, notice);
}

// The core loads its plug-ins at the first spawn of every map (the world's), before the game
// spawns it, then tells the modules; the plug-ins start once the map is activated.
void Amxx::plugins_loaded() {
    // The flag is cleared in plugins_unloading(), so the first spawn of the next map notifies the
    // module again.
    if (plugins_loaded_) return;
    plugins_loaded_ = true;
    notify_module("AMXX_PluginsLoaded");
}

void Amxx::plugins_started() {
    // Runs in the order of adding, at each activation, because the map end has dropped the events,
    // menu titles and message hooks the plug-ins registered.
    for (PluginInit& plugin_init : plugins_)
        plugin_init(*this);
}

// At every map end the core tells the modules, drops its plug-ins' events, commands and menus,
// tells them again, and only then drops the message hooks and block states.
void Amxx::plugins_unloading() {
    notify_module("AMXX_PluginsUnloading");
    events_.clear();
    menu_titles_.clear();
    plugins_loaded_ = false;
    scripts_.release_forwards();
    notify_module("AMXX_PluginsUnloaded");
    // Since this follows both notices, a block the module sets while handling either of them is
    // wiped as well and must be set anew on the next map.
    message_hooks_.clear();
    // A message held at this moment is given up, so message_end does not go on to look for hooks
    // that are gone.
    hooking_ = false;
    reset_blocks();
}

Amxx& amxx() {
    return Current<Amxx>::get();
}

}  // namespace host
