// The engine: server globals, the entity array, strings, console variables and the command
// buffer, the log, user messages and the message stream, clients and their info buffers.
// Its own enginefuncs_t is what Metamod hands to plug-ins; the game reaches it through Metamod.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/engine/world.h"
#include "sdk/hlsdk/engine.h"
#include "sdk/hlsdk/entity.h"
#include "sdk/hlsdk/game.h"
#include "sdk/hlsdk/globals.h"

namespace host {

struct LogLine {
    int level = 0;
    std::string text;
};

struct MessageArg {
    enum class Kind { Byte, Char, Short, Long, Angle, Coord, String, Entity };
    Kind kind = Kind::Byte;
    int i = 0;
    float f = 0.0f;
    std::string s;
};

// One message as a client received it.
struct ReceivedMessage {
    int dest = 0;
    int type = 0;
    std::string name;
    std::vector<MessageArg> args;
    bool has_origin = false;
    std::array<float, 3> origin{};
};

// A full client update (svc_updateuserinfo) as a receiver got it. Described 0 stands for a new
// map's server info, with which the client starts its player list afresh.
struct ClientUpdate {
    int described = 0;  // entity index of the described client
    std::string info;
};

// What the engine writes into a client's channel; handed to hooks as an opaque sizebuf_t*.
struct ClientChannel {
    int receiver = 0;
    std::vector<ClientUpdate> updates;
};

// What one frame's packet brought a client: the state of every entity the game let through.
struct Packet {
    int frame = 0;
    std::vector<entity_state_t> entities;
};

inline constexpr int kMaxInfoString = 256;
inline constexpr int kMaxUserMessageData = 192;  // MAX_USER_MSG_DATA
inline constexpr int kFirstUserMessage = 64;     // numbers below are the engine's own messages

struct Client {
    bool connected = false;
    bool accepted = false;  // the connection request was accepted (ReHLDS's ClientConnected ran)
    bool active = false;    // put in the game: messages to him are delivered
    bool spawned = false;
    bool fully_connected = false;
    bool fake = false;
    bool proxy = false;
    int user_id = 0;
    std::string name;
    std::string address;
    std::string auth_id;
    std::array<char, kMaxInfoString> userinfo{};
    std::array<char, kMaxInfoString> physinfo{};
    std::vector<ReceivedMessage> received;
    std::vector<std::string> printed;       // pfnClientPrintf
    std::vector<std::string> commands;      // pfnClientCommand (stuffed text)
    std::vector<std::string> cvar_queries;  // pfnQueryClientCvarValue: the variables asked for
    ClientChannel channel;
    int buttons = 0;           // what the client holds down; each user command carries it
    Packet packet;             // his last packet's entities
    double next_update = 0.0;  // when his next packet is due, on the engine's clock
};

struct UserMessage {
    int id = 0;
    int size = 0;
    std::string name;
};

// Commands of a text as the engine's command buffer cuts it (console, exec'd files, ServerCommand).
std::vector<std::string> split_commands(const std::string& text);

// The entity classes the game library exports, as the engine's CreateNamedEntity looks them up.
class EntityClasses {
public:
    virtual bool has_class(const char* class_name) const = 0;
    // The class function's work: the entity's game object.
    virtual void construct_entity(edict_t* entity) = 0;

protected:
    ~EntityClasses() = default;
};

class Engine {
public:
    // root: the server's directory, where the engine's file system looks for the game's files.
    Engine(int max_clients, int max_entities, std::string root);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    globalvars_t& globals() { return globals_; }
    const enginefuncs_t& functions() const { return functions_; }

    // The game library the engine loaded (Metamod, in front of the game): the table it calls
    // and the classes it exports.
    void load_game(DLL_FUNCTIONS* functions, EntityClasses* classes) {
        game_ = functions;
        classes_ = classes;
    }
    DLL_FUNCTIONS* game_interface() const { return game_; }
    EntityClasses* entity_classes() const { return classes_; }
    // A map runs: from its activation to its deactivation.
    bool map_running() const { return map_running_; }
    void set_map_running(bool running) { map_running_ = running; }
    // SV_ExtractFromUserinfo: the game's ClientUserInfoChanged, then the engine takes the name
    // the information holds (the game may have put the old one back).
    void extract_user_info(int index);
    // pfnCreateFakeClient: a bot connects the way the server connects any client.
    using FakeClientConnect = std::function<edict_t*(const std::string& name)>;
    void on_create_fake_client(FakeClientConnect connect) { fake_client_connect_ = std::move(connect); }
    edict_t* create_fake_client(const std::string& name) {
        return fake_client_connect_ ? fake_client_connect_(name) : nullptr;
    }

    // Strings (string_t offsets from pStringBase).
    string_t alloc_string(const char* text);
    // Offsets wrap around the 32-bit address space, as the engine's do.
    const char* string(string_t offset) const {
        return reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(globals_.pStringBase) + offset);
    }

    // Entities.
    void new_entity_array();  // a new allocation every map
    edict_t* edict(int index);
    int index_of(const edict_t* edict) const;
    int edict_count() const { return static_cast<int>(edict_count_); }
    edict_t* edicts() { return edicts_.get(); }
    edict_t* create_entity();
    void remove_entity(edict_t* edict);
    void* alloc_private_data(edict_t* edict, int size);
    void free_private_data(edict_t* edict);
    void free_all_private_data();
    void free_killed_entities();  // those marked FL_KILLME, at the end of the frame's physics
    using PrivateDataFreed = std::function<void(edict_t*)>;
    void on_private_data_freed(PrivateDataFreed callback) { private_data_freed_ = std::move(callback); }

    // The world: its boxes, traces and visibility sets (the engine's fat PVS and PAS buffers).
    World& world() { return world_; }
    unsigned char* set_fat_visibility(const float* origin, bool audible);
    bool check_visibility(const edict_t* entity, const unsigned char* set) const;

    // Console variables.
    cvar_t* find_cvar(const char* name) const;
    void register_cvar(cvar_t* variable);                  // links the caller's record
    void set_cvar(cvar_t* variable, const char* value);    // through the Cvar_DirectSet route
    void store_cvar(cvar_t* variable, const char* value);  // Cvar_DirectSet's own work
    // ReHLDS runs Cvar_DirectSet through its hook chain; without a route a set is stored at once.
    using CvarSet = std::function<void(cvar_t* variable, const char* value)>;
    void route_cvar_sets(CvarSet route) { cvar_route_ = std::move(route); }
    std::vector<cvar_t*> cvars() const { return cvar_list_; }

    // Server command buffer.
    void queue_command(const std::string& text);
    void execute_commands();
    void run_command(const std::string& line);
    // Host-defined console commands; return true when handled.
    using CommandHandler = std::function<bool(const std::vector<std::string>& argv)>;
    void add_command(const std::string& name, CommandHandler handler) { commands_[name] = std::move(handler); }
    bool has_command(const std::string& name) const { return commands_.count(name) != 0; }
    void remove_command(const std::string& name) { commands_.erase(name); }
    // The console commands defined now, in name order.
    std::vector<std::string> command_names() const {
        std::vector<std::string> names;
        for (const auto& [name, handler] : commands_)
            names.push_back(name);
        return names;
    }

    void print_console(const std::string& text) { console_.push_back(text); }
    void alert(int level, const std::string& text) { log_.push_back({level, text}); }
    const std::vector<std::string>& console_lines() const { return console_; }
    const std::vector<LogLine>& log() const { return log_; }

    // Client command arguments (pfnCmd_Argc/Argv/Args) for the command being run.
    void set_command_args(const std::string& line);
    int argc() const { return static_cast<int>(argv_.size()); }
    const char* argv(int i) const;
    const char* args() const { return args_.c_str(); }

    // Precaching: new names only while a map loads (from its first spawn to the end of activation).
    enum class Precache { Model, Sound, Generic };
    void begin_map_loading();  // a new map: empty tables, precaching open
    void end_map_loading() { loading_ = false; }
    bool map_loading() const { return loading_; }
    // While a client is put in the game the engine counts as loading too.
    void set_putting_in(bool putting_in) { putting_in_ = putting_in; }
    // A file of the game through the engine's file system: the mod directory, then valve's.
    bool read_game_file(const std::string& path, std::string& bytes) const;
    int precache(Precache kind, const char* name);
    int precached_index(Precache kind, const char* name) const;  // -1 when not precached
    // The original engine keeps the pointer it is given: whether the name came as one of the
    // engine's own strings (pfnAllocString), which live as long as the map.
    bool precached_from_engine_string(Precache kind, const char* name) const;

    // User messages and the message stream.
    int register_user_message(const char* name, int size);
    const UserMessage* user_message(const std::string& name) const;
    const UserMessage* user_message(int id) const;
    const std::vector<UserMessage>& user_messages() const { return user_messages_; }
    void message_begin(int dest, int type, const float* origin, edict_t* entity);
    void message_write(MessageArg arg);
    void message_end();

    // Clients (slot i is entity i + 1).
    int max_clients() const { return globals_.maxClients; }
    Client* client(int index);  // by entity index 1..maxClients
    std::vector<Client>& clients() { return clients_; }
    char* info_buffer(edict_t* edict);
    char* server_info() { return server_info_.data(); }

    static const char* info_value(const char* buffer, const char* key);
    static void info_set(char* buffer, const char* key, const char* value);
    static void info_remove(char* buffer, const char* key);

private:
    void build_functions();
    void exec_file(const std::string& path);

    std::string root_;
    DLL_FUNCTIONS* game_ = nullptr;
    EntityClasses* classes_ = nullptr;
    bool map_running_ = false;
    FakeClientConnect fake_client_connect_;
    CvarSet cvar_route_;
    globalvars_t globals_{};
    enginefuncs_t functions_{};
    std::deque<std::string> strings_;
    std::map<std::string, string_t> string_index_;
    std::unique_ptr<edict_t[]> edicts_;
    std::size_t edict_count_ = 0;
    int next_serial_ = 1;
    std::vector<std::unique_ptr<edict_t[]>> retired_arrays_;
    PrivateDataFreed private_data_freed_;
    World world_;
    VisibilitySet fat_pvs_{}, fat_pas_{};

    std::vector<cvar_t*> cvar_list_;
    // The engine's own variables that the server's behaviour reads.
    cvar_t client_trace_{const_cast<char*>("sv_clienttrace"), const_cast<char*>("1"), 0, 0, nullptr};
    cvar_t max_update_rate_{const_cast<char*>("sv_maxupdaterate"), const_cast<char*>("30"), 0, 0, nullptr};
    cvar_t min_update_rate_{const_cast<char*>("sv_minupdaterate"), const_cast<char*>("10"), 0, 0, nullptr};
    std::map<const cvar_t*, std::unique_ptr<char[]>> cvar_strings_;
    std::deque<std::string> command_queue_;
    int exec_depth_ = 0;
    std::map<std::string, CommandHandler> commands_;
    std::vector<std::string> console_;
    std::vector<LogLine> log_;
    std::vector<std::string> argv_;
    std::string args_;

    bool loading_ = false;
    bool putting_in_ = false;
    std::array<std::vector<std::string>, 3> precached_;
    std::array<std::vector<bool>, 3> precached_engine_string_;

    std::vector<UserMessage> user_messages_;
    struct Pending {
        bool open = false;
        int dest = 0;
        int type = 0;
        int entity = 0;
        std::vector<MessageArg> args;
        bool has_origin = false;
        std::array<float, 3> origin{};
    } pending_;

    std::vector<Client> clients_;
    std::array<char, kMaxInfoString> server_info_{};
};

// The engine of the server that is running now (the engine's C entry points find it here).
Engine& engine();

}  // namespace host
