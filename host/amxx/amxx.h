// AMX Mod X as the module sees it: the core's function-request function serving all 72 names,
// per-player records, authorisation callbacks, message blocking and hooking (through the core's
// own Metamod pre hooks), the event parser of its post hooks, local info and paths.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/amxx/scripts.h"
#include "host/engine/engine.h"
#include "host/metamod/metamod.h"
#include "sdk/abi.h"
#include "sdk/amxx/amxx.h"
#include "sdk/hlsdk/engine.h"
#include "sdk/hlsdk/game.h"

namespace host {

// The core's per-player record; PlayerPropAddr hands out addresses of these fields.
struct AmxxPlayer {
    std::string name;
    std::string ip;
    std::string team;
    bool ingame = false;
    bool authorized = false;
    bool vgui = false;
    float time = 0.0f;
    float playtime = 0.0f;
    float menu_expire = 0.0f;
    int weapons[32][2]{};
    int current_weapon = 0;
    int team_id = 0;
    int deaths = 0;
    int aiming = 0;
    int menu = 0;
    int keys = 0;
    int flags[32]{};
    int newmenu = -1;
    int newmenu_page = 0;
};

// All names the module requests, in the order it requests them.
extern const std::array<const char*, 72> kAmxxFunctionNames;

class Amxx {
public:
    // The core joins Metamod as its first plug-in.
    Amxx(Engine& engine, Metamod& metamod);
    Amxx(const Amxx&) = delete;
    Amxx& operator=(const Amxx&) = delete;

    PFN_REQ_FNPTR request_function() const;
    void* request(const char* name);
    const std::vector<std::string>& requested() const { return requested_; }
    void clear_requested() { requested_.clear(); }
    std::set<std::string>& missing_functions() { return missing_; }

    // Server local info ("amxx_configsdir", ...); unset keys take the caller's default.
    void set_local_info(const std::string& key, const std::string& value) { local_info_[key] = value; }
    void unset_local_info(const std::string& key) { local_info_.erase(key); }
    const char* local_info(const char* key, const char* default_value);

    AmxxPlayer* player(int index);
    void reset_player(int index);
    // The core's authorisation: the modules' callbacks, then its plug-ins' client_authorized, where
    // the admin plug-in gives the flags it holds for him (set_admin_flags).
    void authorize(int index, const std::string& auth_id);
    void set_admin_flags(int index, int flags);
    const std::vector<AUTHORIZEFUNC>& auth_functions() const { return auth_functions_; }
    void add_auth_function(AUTHORIZEFUNC function);
    void remove_auth_function(AUTHORIZEFUNC function);

    int block_state(int message) const;
    void message_block(int mode, int message, int* value);

    // What a plug-in does: set_msg_block, and register_message with a hook that may change the
    // message's arguments and returns true to block it (PLUGIN_HANDLED). A plug-in registers in
    // its plugin_init, at every map start; the core drops the hooks at every map end.
    using MessageHook = std::function<bool(ReceivedMessage& message)>;
    void set_msg_block(int message, int state);
    void register_message(int message, MessageHook hook);
    // register_event: the core's post hooks parse every message that passes Metamod, blocked,
    // hooked or superseded by anyone; the handler gets it at its end with the player it was
    // addressed to (0: none).
    using EventHandler = std::function<void(const ReceivedMessage& message, int player)>;
    void register_event(int message, EventHandler handler);
    // register_menuid: a title the ShowMenu parser looks for in what is sent; ids from 1.
    int register_menu_id(const std::string& title);
    using PluginInit = std::function<void(Amxx&)>;
    void add_plugin(PluginInit plugin_init);

    // A plug-in's menus as the core shows them (straight to the engine, in 175-byte pieces) with
    // the player properties it keeps: an old-style menu (Player_Menu, Player_Keys) or a new-style
    // one (Player_Newmenu as well). The player's "menuselect" of one of its keys is the core's.
    void show_menu(int index, int menu_id, int keys, const std::string& text);
    void show_new_menu(int index, int newmenu_id, int keys, const std::string& text);
    struct MenuChoice {
        int index = 0;
        int menu = 0;
        int key = 0;
    };
    const std::vector<MenuChoice>& menu_choices() const { return menu_choices_; }
    bool menu_select(int index, int key);  // the core's ClientCommand hook: true when it took the key
    // The plug-ins' menu handlers answer PLUGIN_CONTINUE: the core runs them and lets the key go on.
    bool menu_handlers_continue = false;

    // The core's own Metamod hooks.
    void message_begin(int dest, int type, const float* origin, edict_t* entity);
    void message_write(MessageArg arg);
    bool swallowing() const { return blocking_ || hooking_; }
    void message_end();
    void parse_begin(int dest, int type, edict_t* entity);
    void parse_write(MessageArg arg);
    void parse_end();
    void reset_blocks();
    void plugins_loaded();     // the core's pfnSpawn pre hook, at the map's first spawn (the world)
    void plugins_started();    // its pfnServerActivate post hook: the plug-ins' plugin_init
    void plugins_unloading();  // its pfnServerDeactivate post hook
    // The module notifications made so far ("AMXX_PluginsLoaded", ...), in order; a test may watch
    // each as it is made, before the module hears it.
    const std::vector<std::string>& notices() const { return notices_; }
    void on_notice(std::function<void(const std::string&)> watch) { notice_watch_ = std::move(watch); }
    // The module library the core attached, whose notification exports it calls (null: none).
    void set_module(void* library) { module_ = library; }

    // The core's build_pathname: "<mod>/<text>", with the system's separator throughout.
    std::string build_pathname(const std::string& relative) const {
        std::string path = "cstrike/" + relative;
        if constexpr (sdk::kWindows)
            for (char& c : path)
                if (c == '/') c = '\\';
        return path;
    }

    // Plug-ins with memory of their own, the modules' natives and forwards (scripts.h).
    AmxxScripts& scripts() { return scripts_; }

    // The server language AMX Mod X registers; the engine links this record.
    cvar_t language{const_cast<char*>("amx_language"), const_cast<char*>("en"), 0, 0, nullptr};

private:
    void notify_module(const char* name);

    Engine& engine_;
    Metamod& metamod_;
    void* module_ = nullptr;
    std::vector<std::string> requested_;
    std::set<std::string> missing_;
    std::map<std::string, std::string> local_info_;
    std::string local_info_value_;
    std::vector<AmxxPlayer> players_;
    std::vector<int> admin_flags_;
    std::vector<AUTHORIZEFUNC> auth_functions_;
    std::array<int, 256> blocks_{};
    std::vector<std::string> notices_;
    std::function<void(const std::string&)> notice_watch_;
    bool plugins_loaded_ = false;  // this map's plug-ins: from the world's spawn to the map's end
    bool blocking_ = false;
    int blocking_type_ = 0;
    std::map<int, std::vector<MessageHook>> message_hooks_;
    bool hooking_ = false;
    ReceivedMessage hooked_;
    edict_t* hooked_entity_ = nullptr;
    std::vector<PluginInit> plugins_;
    std::vector<MenuChoice> menu_choices_;
    std::map<int, std::vector<EventHandler>> events_;
    std::vector<std::string> menu_titles_;
    ReceivedMessage parsed_;
    int parsed_player_ = 0;
    int parse_state_ = 0;
    AmxxScripts scripts_;
    enginefuncs_t engine_pre_{};
    enginefuncs_t engine_post_{};
    DLL_FUNCTIONS dll_pre_{};
    DLL_FUNCTIONS dll_post_{};
};

Amxx& amxx();

}  // namespace host
