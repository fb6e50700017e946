// The substitute server as tests and the simulator speak to it: a server root, the module loaded
// the way AMX Mod X and Metamod load it, maps, players and frames, and what everyone received.
//
//   host::Server server;
//   server.write_config("vantorel.cfg", "afl_enable 1\n");
//   server.load_module();
//   server.start_map("de_dust2");
//   auto ann = server.connect("ann", {.flags = "d"});
//   server.join_team(ann, host::Team::CT);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/amxx/amxx.h"
#include "host/engine/engine.h"
#include "host/engine/messages.h"
#include "host/game/game.h"
#include "host/loader/game_dir.h"
#include "host/loader/module_loader.h"
#include "host/metamod/metamod.h"
#include "host/platform/module_activity.h"
#include "host/platform/os.h"
#include "host/regamedll/regamedll.h"
#include "host/rehlds/rehlds.h"

namespace host {

inline std::string default_module_path() {
#ifdef VANTOREL_MODULE_PATH
    return VANTOREL_MODULE_PATH;
#else
    return {};
#endif
}

enum class EntityInterface { V002, V003, None };

struct FactoryOptions {
    bool present = true;   // the module file exists
    bool exported = true;  // it exports CreateInterface
    int return_code = 0;   // what CreateInterface reports for the known name
    bool object = true;    // whether it hands out the object with that code
};

struct ServerOptions {
    std::string module_path = default_module_path();
    FactoryOptions engine_factory{};
    FactoryOptions game_factory{};
    int rehlds_major = 3;
    int rehlds_minor = 14;
    int regamedll_major = 5;
    int regamedll_minor = 28;
    // Unset: "...002" up to ReGameDLL 5.22 (its release), "...003" from 5.23 on; a later 5.22 build
    // offering "...003" is chosen explicitly.
    std::optional<EntityInterface> entity_interface{};
    bool game_rules_interface = true;
    int max_clients = 32;
    int max_entities = 512;
    // What every map spawns after its world.
    std::vector<std::string> map_entities{"info_player_start", "info_player_deathmatch", "func_buyzone"};
    // The real engine calls the entity's class function, which builds the game object, before it
    // asks the game to spawn it; off, the object appears only inside the game's spawn.
    bool objects_before_spawn = false;
    LoaderOptions loader{};
    std::set<std::string> missing_amxx_functions{};
};

// A connected client, by entity index.
struct Player {
    int index = 0;
    explicit operator bool() const { return index > 0; }
    bool operator==(const Player&) const = default;
};

struct ConnectOptions {
    std::string flags{};  // AMX Mod X admin flag letters given at authorisation
    bool bot = false;
    bool hltv = false;
    std::optional<std::string> auth{};  // default: "STEAM_0:0:<n>", "BOT" or "HLTV"
    bool authorize = true;
    std::string lang{};  // the client's "lang" info key
    bool vgui_menus = true;
    std::string address = "127.0.0.1:27005";
    // The info keys a client sends: his packets a second ("cl_updaterate"; none: the slowest the
    // server allows) and whether he predicts his weapons ("cl_lw", the host flags of his packets).
    std::optional<int> update_rate = 30;
    std::optional<int> lw = 1;
};

// A menu as the client received it (old-style ShowMenu or a VGUI menu).
struct MenuShown {
    bool old_style = false;
    int type = 0;  // VGUI menu type
    int keys = 0;
    std::string name;
};

// A chat line (SayText) as a client received it.
struct ChatLine {
    int sender = 0;                    // entity index of the speaker
    std::vector<std::string> strings;  // the format ("#Cstrike_Chat_All", ...), the place, the text
    std::string text;                  // the said text with its line end
};

// A line of a client's player list, as that client knows it from what it received.
struct ListedPlayer {
    int index = 0;
    std::string name;
    std::string team;    // the last TeamInfo for him, empty before any
    int attributes = 0;  // the last ScoreAttrib flags for him (1 dead, 2 bomb, 4 VIP)
    bool operator==(const ListedPlayer&) const = default;
};

class Server;
Server& current_server();

class Server {
public:
    explicit Server(ServerOptions options = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const ServerOptions& options() const { return options_; }
    const std::string& root() const { return dir_.root(); }
    const GameDir& game_dir() const { return dir_; }
    void write_config(const std::string& name, const std::string& text);         // configs directory
    void write_file(const std::string& relative_path, const std::string& text);  // from the root
    // AMX Mod X's data directory, "lang/<name>", as an operator installs a language file.
    void install_language_file(const std::string& name, const std::string& text);

    // The module.
    const LoadReport& load_module();
    UnloadReport unload_module();
    bool module_loaded() const { return loader_->loaded(); }
    const LoadReport& load_report() const { return loader_->report(); }
    const std::string& module_output() const { return capture_.text(); }
    bool is_module_function(const void* address) const { return loader_->is_module_address(address); }
    // Calls made into the module's code so far: table entries, hooks, callbacks, its exports.
    std::size_t calls_into_module() const { return os::calls_into_modules(); }
    // Calls an export of the loaded module as a host would (null when not loaded or not exported).
    template <typename Fn>
    Fn module_export(const char* name) const {
        return reinterpret_cast<Fn>(loader_->symbol(name));
    }
    // Runs such a call the way the server's own calls run: this server current, output captured.
    void in_server(const std::function<void()>& action);
    // The module's six tables as Metamod holds them (null: not handed over).
    void* module_table(TableKind kind) const;
    const enginefuncs_t* module_engine_table(bool post) const;
    const DLL_FUNCTIONS* module_dll_table(bool post) const;
    const NEW_DLL_FUNCTIONS* module_new_dll_table(bool post) const;
    const plugin_info_t* plugin_info() const { return loader_->report().plugin_info; }
    const amxx_module_info_s& module_info() const { return loader_->report().module_info; }

    // Hook registries of ReHLDS and ReGameDLL, by published hook name.
    std::vector<RegistryBase*> registries();
    RegistryBase* registry(const std::string& name);
    std::vector<HookEntryInfo> module_hooks(const std::string& name);

    // Maps and time.
    void start_map(const std::string& name);
    void change_map(const std::string& name) { start_map(name); }
    bool map_running() const { return engine_->map_running(); }
    // Server time advances by 1/rate per frame (100 frames a second unless told otherwise).
    void set_frame_rate(float frames_per_second);
    void run_frames(int count);
    void new_round();

    // Players.
    Player connect(const std::string& name, ConnectOptions options = {});
    void authorize(Player player, const std::string& auth_id);
    void disconnect(Player player, const std::string& reason = "Client sent 'drop'");
    // Scene steps go the way the client's commands go: engine, Metamod, the game.
    // Joins a team as a client does ("jointeam", the appearance, the next think).
    void join_team(Player player, Team team);
    void spawn(Player player);
    // Without an attacker: the client's "kill" (pfnClientKill); otherwise the game's own damage.
    void kill(Player player, std::optional<Player> attacker = std::nullopt, int gib = GIB_NEVER);
    // "specmode <mode>", then "follow <target>" when the game chose another player to watch.
    void spectate(Player observer, Player target, int mode);
    // A team choice ("jointeam <slot>"); what the game's HandleMenu_ChooseTeam answered (0 if not asked).
    int choose_team(Player player, int slot);
    // "say" or "say_team" with the text quoted, as the client's chat sends it.
    void say(Player player, const std::string& text, bool team_only = false);
    void client_command(Player player, const std::string& line);
    int joining_state(Player player) const;  // CBasePlayer::m_iJoiningState
    int open_menu(Player player) const;      // CBasePlayer::m_iMenu
    void update_user_info(Player player);
    // The client's "setinfo KEY VALUE": the game's ClientUserInfoChanged, then his full update to all.
    void set_info(Player player, const std::string& key, const std::string& value);
    std::vector<Player> players() const;
    CBasePlayer* player_object(Player player) const;
    edict_t* edict(Player player);
    Team team(Player player) const;
    bool alive(Player player) const;
    int observer_mode(Player player) const;    // OBS_*, OBS_NONE for the living
    int observer_target(Player player) const;  // entity index of the watched player, 0 for none
    bool team_changed(Player player) const;    // the game's once-per-round record
    int flags(Player player);

    // The world and the players' bodies (see README: "The world").
    World& world() { return engine_->world(); }
    // A box of the running map and the next ones; a glass pane becomes a brush entity of its own.
    int add_box(Solid kind, Vector mins, Vector maxs);
    TraceResult trace_line(Vector start, Vector end, int flags = dont_ignore_monsters, edict_t* skip = nullptr);
    void move(Player player, Vector origin);  // pfnSetOrigin, as the player's movement ends
    void look(Player player, Vector angles);  // the view angles his commands carry (v_angle)
    void duck(Player player, bool ducking);   // ducks on the ground: smaller box, lower origin and eyes
    // Keys held down from the next user command on (IN_* bits); the game reads them in its thinks.
    void hold_buttons(Player player, int buttons);
    void press(Player player, int buttons, int frames = 1);  // held that many frames, then a frame let go
    // The game's damage path: a bullet from the attacker, or a grenade's blast he threw.
    BOOL shoot(Player attacker, Player victim, float damage);
    BOOL blast(Player victim, std::optional<Player> thrower, float damage);
    // Entities: the game's creation by class name (ReGameDLL's CREATE_NAMED_ENTITY2).
    edict_t* create_entity(const std::string& class_name);
    int frame() const { return frame_; }
    // His last packet: every entity the game let through to him, with its state. A client gets one
    // only when his update interval has passed (1/cl_updaterate, between 1/sv_maxupdaterate and
    // 1/sv_minupdaterate), not every frame.
    const Packet& packet(Player player);
    // Frames pass until his next packet is built (at most 5 seconds of them); that packet.
    const Packet& run_until_packet(Player player);
    // The interval between his packets, as the engine takes it from his information.
    float update_interval(Player player);
    const entity_state_t* sent(Player player, int entity_index);  // null when not sent
    // Called as each client's packet begins to be built (true) and once it is (false), so that a
    // measurement can tell the packets apart from the rest of the frame.
    void watch_packets(std::function<void(Player, bool)> watch) { packet_watch_ = std::move(watch); }
    std::vector<Beam> beams(Player player);  // temporary entities received
    void clear_received(Player player);

    // What clients received.
    std::vector<ReceivedMessage> received(Player player, const std::string& message_name = {});
    std::vector<MenuShown> menus(Player player);
    // Old-style menus as the player sees them: the pieces of one ShowMenu joined (each but the
    // last says more follows), with the keys and display time of the last.
    struct MenuText {
        int keys = 0;
        int time = 0;
        int pieces = 0;
        std::string text;
    };
    std::vector<MenuText> menu_texts(Player player);
    std::vector<ChatLine> chat_lines(Player player);
    const std::vector<int>& camera_restrictions(Player player);
    std::vector<ClientUpdate> client_updates(Player player);
    // A player is listed while the last full update the viewer received for him carries a name.
    std::vector<ListedPlayer> player_list(Player viewer);
    std::optional<ListedPlayer> listed(Player viewer, Player other);

    // Console and log.
    void console(const std::string& line);
    cvar_t* cvar(const std::string& name) const;
    const std::vector<LogLine>& log() const { return engine_->log(); }
    const std::vector<std::string>& console_output() const { return engine_->console_lines(); }

    // Components.
    Engine& engine() { return *engine_; }
    Metamod& metamod() { return *metamod_; }
    Amxx& amxx() { return *amxx_; }
    Rehlds& rehlds() { return *rehlds_; }
    Regamedll& regamedll() { return *regamedll_; }
    Game& game() { return *game_; }

private:
    class Scope;
    struct Components;
    Components make_current();
    static void restore(const Components& previous);
    void drop_client(int index, bool crash, const std::string& reason);
    void bind_shim(const std::string& path, void* (*factory)(const char*, int*));
    void connect_client(int index);
    void run_frame();
    void send_packets();
    void spawn_glass(WorldBox& box, bool loading);
    void send_command(int index, const std::string& line);
    int free_slot() const;

    ServerOptions options_;
    GameDir dir_;
    os::StdoutCapture capture_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Rehlds> rehlds_;
    std::unique_ptr<Regamedll> regamedll_;
    std::unique_ptr<Metamod> metamod_;
    std::unique_ptr<Amxx> amxx_;
    std::unique_ptr<Game> game_;
    std::unique_ptr<ModuleLoader> loader_;
    std::vector<void*> shims_;
    std::vector<ConnectOptions> plans_;  // per slot, kept for reconnects at map changes
    int next_user_id_ = 1;
    int frame_ = 0;
    double realtime_ = 0.0;                 // the engine's clock, which goes on across maps
    std::vector<int> release_at_;           // per slot: the frame after which pressed keys are let go
    std::unique_ptr<Components> previous_;  // what was current before this server
    std::function<void(Player, bool)> packet_watch_;
};

// Letters to AMX Mod X flag bits (a = bit 0).
int access_bits(const std::string& letters);

}  // namespace host
