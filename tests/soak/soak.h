// The soak game: its model of what the module promises, the random steps that drive the
// substitute server, the checks after each step and what a failure prints to replay it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "registrations.h"
#include "support.h"

namespace soak {

using host::Player;
using host::Team;

// The same numbers from the same seed on every system (splitmix64).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int count) { return count > 0 ? static_cast<int>(next() % static_cast<std::uint64_t>(count)) : 0; }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(static_cast<int>(N))];
    }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
    }

private:
    std::uint64_t state_;
};

inline constexpr const char* kTools[] = {"afl", "ispec", "sstats", "uct", "whdh"};
inline constexpr const char* kMaps[] = {"de_dust2", "de_aztec", "de_inferno", "de_nuke", "cs_office"};

constexpr int kBlockedTypes = 4;
inline constexpr const char* kBlockable[kBlockedTypes] = {"TeamInfo", "SayText", "ShowMenu", "ScoreInfo"};

// What the model knows of the module's wish to hide a player.
enum class Wish { Unknown, Hide, Show };

struct TeamInfoSent {
    int index = 0;
    std::string team;
};

class Soak;
// The running soak, for the hook functions the server calls without a context.
extern Soak* g_soak;

class Soak {
public:
    Soak(std::uint64_t seed, int frames);
    ~Soak();

    bool loaded() const { return loaded_; }

    void run();

private:
    // ---- failures ----

    void report_failure();

    void fail(const std::string& what);

    // ---- what the model reads from the server ----

    // A switch is on while its text (trimmed as it is stored) is not empty and does not begin with 0.
    bool tool_on(const char* tool) const;
    bool set(const char* name) const;
    std::string text(const char* name) const { return support::cvar_text(server_, name); }

    // The module's reading of its access letters: each byte picks a flag (a = bit 0).
    static unsigned access_mask(const std::string& letters);
    bool ispec_access(Player player);
    bool in_game(Player player) const { return server_.map_running() && server_.player_object(player) != nullptr; }
    bool spectating(Player player) const;
    bool human(Player player);
    bool hide_worthy(Player player);
    bool allowed(Player viewer, Player player);
    // Hidden from this viewer, as far as the model can tell; none when it cannot.
    std::optional<bool> expect_hidden(Player viewer, Player player);

    // ---- the model's events ----

    static void OnConnected(IVoidHookChain<IGameClient*>* chain, IGameClient* client);
    void on_first_connection(int index);

    // The game registers its messages at the first map, before the plug-ins start.
    void plugin_init(host::Amxx& amxx);

    // The game's own messages as the plug-in after the module sees them: a message begun while
    // another is open is the module's re-send of that one.
    void observe_game_messages();

    void game_team_info();

    // ---- the steps ----

    void begin_step();

    void note(std::string what);

    std::string name_of(Player p) const {
        const host::Client* c = const_cast<host::Server&>(server_).engine().client(p.index);
        return c != nullptr ? c->name : "?";
    }
    std::string who(Player p) const { return "#" + std::to_string(p.index) + " " + name_of(p); }

    std::optional<Player> any_player(bool humans_only = false);

    void act();

    bool alive(Player p) const { return server_.alive(p); }

    void connect();

    void deaths();

    void spectate();

    void say();
    void say_nothing(Player p);

    void menus();

    void variable();

    void switch_tools();

    // The invisible spectator starts afresh whenever it is switched on.
    void after_switches();

    void change_map();

    void blocks();

    static std::string printable(const std::string& value);

    // ---- the checks ----

    void check();

    void check_team_info();

    void check_chat_reply();

    // Whether the viewer's player list has the player: a name in the last full update he received
    // for him since the last new map's server info (as Server::player_list reads it), read from
    // the new updates only, since a long game gives a client many thousands.
    bool lists(Player viewer, Player player);

    // Stays hidden: whoever was hidden from a viewer at the last exact check and still should be
    // is missing from that viewer's list. Every few steps (and after every map start) an exact
    // check sends everybody's information again and compares every list with the rule.
    void check_hiding();

    void check_registrations();

    // ---- memory ----

    std::size_t record_bytes();

    // The full updates a client received, down to what his player list is built from (the last
    // one for each player since the last new map's server info), so the record stays small.
    void forget_old_updates();

    // At a map start the module holds what the new map needs and nothing of the old one. The
    // players' objects differ with the number of players, so the reading is taken with the same
    // players as before: the map's first frame, before anyone acts.
    void check_heap();

    static constexpr int kSlots = 33;
    static constexpr int kWarmUpMaps = 2;
    // The engine's string table and the server's other small per-name records the count above
    // leaves out, bounded by the soak's names and maps (within 60 KiB of the first over 400 maps, measured);
    // a leak of one block per map adds up past it in a long run.
    static constexpr long long kHeapSlack = 96 * 1024;

    struct Said {
        Player speaker{};
        std::string text;
        bool command = false;
    };
    struct Listing {
        int connection = 0;
        std::size_t read = 0;
        std::array<bool, kSlots> named{};
    };
    struct Verified {
        int viewer = 0;
        int player = 0;
        int epoch = 0;
        int viewer_connection = 0;
        int player_connection = 0;
    };

    std::uint64_t seed_;
    int frames_;
    Random random_;
    host::Server server_;
    bool loaded_ = false;
    int step_ = 0;
    int maps_ = 0;
    int exact_checks_ = 0;
    int commands_checked_ = 0;
    std::string action_ = "start";
    std::deque<std::string> history_;
    support::Registrations baseline_;
    int team_info_ = 0;
    int block_ids_[kBlockedTypes] = {};
    int block_wanted_[kBlockedTypes] = {};
    int block_now_[kBlockedTypes] = {};
    bool hook_blocks_ = false;
    int depth_ = 0;
    bool capturing_ = false;
    bool blocked_ = false;
    int dest_ = 0;
    int receiver_ = 0;
    TeamInfoSent sent_;
    std::array<std::vector<TeamInfoSent>, kSlots> expected_team_info_{};
    std::array<Wish, kSlots> wishes_{};
    std::array<int, kSlots> connection_{};
    int ispec_epoch_ = 0;
    bool was_ispec_on_ = false;
    Said said_;
    std::vector<Verified> verified_;
    std::array<Listing, kSlots> listings_{};
    std::array<std::optional<long long>, kSlots + 1> heap_reference_{};
    long long worst_heap_excess_ = 0;
};

}  // namespace soak
