// A long seeded random game on the substitute server with the real module loaded: players come
// and go, bots, names, teams, deaths, spectator cameras, chat commands, menus, hostile variable
// values, tools switched on and off, map changes and AMX Mod X plug-ins blocking messages. After
// every step: the server did not end, every TeamInfo the game wrote reached each reader exactly
// once (the module withholds and re-sends it), a chat command's reply arrived once, a hidden admin
// stayed hidden, nothing of the module was left registered once every tool was off, and at every
// map start the heap was back to its level.
//
// VANTOREL_SOAK_SEED and VANTOREL_SOAK_FRAMES choose the game; a failure names the seed, the step
// and the action to replay (scripts/soak.sh runs a long one).
#include <gtest/gtest.h>

#include <strings.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "heap_in_use.h"
#include "host/engine/messages.h"
#include "host/fatal.h"
#include "module_frame_support.h"
#include "registrations.h"
#include "support.h"

namespace {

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

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

std::string dist_language_file(const std::string& name) {
    std::string text;
    EXPECT_TRUE(host::os::read_file(std::string(VANTOREL_DIST_DIR) + "/data/lang/" + name, text)) << name;
    return text;
}

const char* const kTools[] = {"afl", "ispec", "sstats", "uct", "whdh"};
const char* const kMaps[] = {"de_dust2", "de_aztec", "de_inferno", "de_nuke", "cs_office"};
const char* const kNames[] = {"ann",
                              "bob",
                              "cid",
                              "dora",
                              "eve",
                              "Émile",
                              "zoë",
                              "игрок",
                              "玩家",
                              "[ADM] max",
                              "a_very_long_player_name_of_31ch"};
const char* const kLanguages[] = {"", "en", "de", "xx"};
// Values every variable is given now and then: huge, negative, not numbers, garbage, over-long
// and malformed UTF-8.
const std::vector<std::string>& hostile_values() {
    static const std::vector<std::string> kValues = {"99999999999999999999999999",
                                                     "-1",
                                                     "-2147483649",
                                                     "nan",
                                                     "NaN",
                                                     "inf",
                                                     "-inf",
                                                     "1e40",
                                                     "",
                                                     " ",
                                                     "#$%^&*",
                                                     std::string(300, 'x'),
                                                     "\xff\xfe\xfd",
                                                     "\xc3",
                                                     "\xe2\x82",
                                                     "abc\xe2\x82\xac\xed\xa0\x80",
                                                     "0x10",
                                                     "1 2 3 4 5",
                                                     "\"quoted\"",
                                                     "\t\n",
                                                     "255 255 255 255",
                                                     "-0.5 -0.5",
                                                     "0.5 nan"};
    return kValues;
}
// Values that mean something to one variable or another.
const char* const kValidValues[] = {"0",
                                    "1",
                                    "2",
                                    "d",
                                    "dl",
                                    "z",
                                    "",
                                    "l",
                                    "/is",
                                    "!hide",
                                    "/stats",
                                    "ab",
                                    "abcd",
                                    "0.1",
                                    "1.5",
                                    "5",
                                    "0.5 0.5",
                                    "0.011 0.91",
                                    "255 0 0",
                                    "red",
                                    "green",
                                    "0 0 255",
                                    "server",
                                    "player",
                                    "en",
                                    "de",
                                    "sprites/laserbeam.spr",
                                    "sprites/whdh.spr"};

constexpr int kBlockedTypes = 4;
const char* const kBlockable[kBlockedTypes] = {"TeamInfo", "SayText", "ShowMenu", "ScoreInfo"};

// What the model knows of the module's wish to hide a player.
enum class Wish { Unknown, Hide, Show };

struct TeamInfoSent {
    int index = 0;
    std::string team;
};

class Soak;
Soak* g_soak = nullptr;

class Soak {
public:
    Soak(std::uint64_t seed, int frames) : seed_(seed), frames_(frames), random_(seed) {
        g_soak = this;
        server_.install_language_file("invisible_spectator.txt", dist_language_file("invisible_spectator.txt"));
        server_.install_language_file("whdh.txt", dist_language_file("whdh.txt"));
        host::set_fatal_handler([this](const std::string& message) {
            std::fprintf(stderr, "soak: the server ended: %s\n", message.c_str());
            report_failure();
            std::fflush(stderr);
            std::abort();
        });
        loaded_ = server_.load_module().attached();
        server_.amxx().add_plugin([this](host::Amxx& amxx) { plugin_init(amxx); });
        observe_game_messages();
        server_.rehlds().client_connected().registerHook(&OnConnected, HC_PRIORITY_LOW);
        server_.start_map(kMaps[0]);
        baseline_ = support::registrations(server_);
        server_.console("mp_forcecamera 1");
    }
    ~Soak() {
        server_.rehlds().client_connected().unregisterHook(&OnConnected);
        host::set_fatal_handler(nullptr);
        g_soak = nullptr;
    }

    bool loaded() const { return loaded_; }

    void run() {
        const auto started = std::chrono::steady_clock::now();
        while (server_.frame() < frames_ && !::testing::Test::HasFailure()) {
            ++step_;
            begin_step();
            act();
            check();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf(
            "soak: seed %llu, %d frames, %d steps, %d maps, %d exact hiding checks, %d chat commands, heap at map "
            "starts within "
            "%lld bytes of the first, %.1f s\n",
            static_cast<unsigned long long>(seed_), server_.frame(), step_, maps_, exact_checks_, commands_checked_,
            static_cast<long long>(worst_heap_excess_), seconds);
    }

private:
    // ---- failures ----

    void report_failure() {
        std::fprintf(stderr, "soak: seed %llu, step %d, action: %s\n", static_cast<unsigned long long>(seed_), step_,
                     action_.c_str());
        std::fprintf(stderr, "soak: replay with VANTOREL_SOAK_SEED=%llu VANTOREL_SOAK_FRAMES=%d\n",
                     static_cast<unsigned long long>(seed_), frames_);
        std::fprintf(stderr, "soak: the steps before it:\n");
        for (const std::string& line : history_)
            std::fprintf(stderr, "  %s\n", line.c_str());
    }

    void fail(const std::string& what) {
        report_failure();
        ADD_FAILURE() << "soak seed " << seed_ << ", step " << step_ << " (" << action_ << "): " << what;
    }

    // ---- what the model reads from the server ----

    // A switch is on while its text (trimmed as it is stored) is not empty and does not begin with 0.
    bool tool_on(const char* tool) const {
        const std::string value = text((std::string(tool) + "_enable").c_str());
        return !value.empty() && value[0] != '0';
    }
    bool set(const char* name) const {
        const cvar_t* variable = server_.cvar(name);
        return variable != nullptr && variable->value != 0.0f;
    }
    std::string text(const char* name) const { return support::cvar_text(server_, name); }

    // The module's reading of its access letters: each byte picks a flag (a = bit 0).
    static unsigned access_mask(const std::string& letters) {
        unsigned mask = 0;
        for (char c : letters)
            mask |= 1u << ((static_cast<unsigned char>(c) - static_cast<unsigned>('a')) & 31u);
        return mask;
    }
    bool ispec_access(Player player) {
        const unsigned mask = access_mask(text("ispec_access"));
        return (mask & ~static_cast<unsigned>(server_.flags(player))) == 0;
    }
    bool in_game(Player player) const { return server_.map_running() && server_.player_object(player) != nullptr; }
    bool spectating(Player player) const {
        const Team team = server_.team(player);
        return team == Team::Unassigned || team == Team::Spectator;
    }
    bool human(Player player) {
        const host::Client* c = server_.engine().client(player.index);
        return c != nullptr && c->connected && !c->fake;
    }
    bool hide_worthy(Player player) {
        return tool_on("ispec") && in_game(player) && ispec_access(player) && spectating(player);
    }
    bool allowed(Player viewer, Player player) {
        return viewer == player || (!set("ispec_hide_from_admins") && ispec_access(viewer));
    }
    // Hidden from this viewer, as far as the model can tell; none when it cannot.
    std::optional<bool> expect_hidden(Player viewer, Player player) {
        if (!hide_worthy(player) || allowed(viewer, player)) return false;
        const Wish wish = wishes_[static_cast<std::size_t>(player.index)];
        if (wish == Wish::Unknown) return std::nullopt;
        return wish == Wish::Hide;
    }

    // ---- the model's events ----

    static void OnConnected(IVoidHookChain<IGameClient*>* chain, IGameClient* client) {
        chain->callNext(client);
        if (g_soak != nullptr && client != nullptr) g_soak->on_first_connection(client->GetId() + 1);
    }
    void on_first_connection(int index) {
        wishes_[static_cast<std::size_t>(index)] = set("ispec_auto") ? Wish::Hide : Wish::Show;
        ++connection_[static_cast<std::size_t>(index)];
    }

    // The game registers its messages at the first map, before the plug-ins start.
    void plugin_init(host::Amxx& amxx) {
        team_info_ = server_.engine().user_message("TeamInfo")->id;
        for (int i = 0; i < kBlockedTypes; ++i)
            block_ids_[i] = server_.engine().user_message(kBlockable[i])->id;
        for (int i = 0; i < kBlockedTypes; ++i) {
            block_now_[i] = block_wanted_[i];
            if (block_wanted_[i] != BLOCK_NOT) amxx.set_msg_block(block_ids_[i], block_wanted_[i]);
        }
        amxx.register_message(team_info_, [this](host::ReceivedMessage&) { return hook_blocks_; });
    }

    // The game's own messages as the plug-in after the module sees them: a message begun while
    // another is open is the module's re-send of that one.
    void observe_game_messages() {
        host::Metamod& mm = server_.metamod();
        mm.set_other_hook<&enginefuncs_t::pfnMessageBegin>(false, [this](int dest, int type, const float*, edict_t* e) {
            if (depth_++ != 0) return;
            // AMX Mod X's block of one message.
            blocked_ = false;
            for (int i = 0; i < kBlockedTypes; ++i) {
                if (type != block_ids_[i] || block_now_[i] == BLOCK_NOT) continue;
                blocked_ = true;
                if (block_now_[i] == BLOCK_ONCE) block_now_[i] = BLOCK_NOT;
            }
            capturing_ = type == team_info_;
            sent_ = {};
            dest_ = dest;
            receiver_ = e != nullptr ? server_.engine().index_of(e) : 0;
        });
        mm.set_other_hook<&enginefuncs_t::pfnWriteByte>(false, [this](int value) {
            if (depth_ == 1 && capturing_) sent_.index = value;
        });
        mm.set_other_hook<&enginefuncs_t::pfnWriteString>(false, [this](const char* value) {
            if (depth_ == 1 && capturing_) sent_.team = value != nullptr ? value : "";
        });
        mm.set_other_hook<&enginefuncs_t::pfnMessageEnd>(true, [this]() {
            if (depth_ == 1 && capturing_) game_team_info();
            if (depth_ > 0) --depth_;
        });
    }

    void game_team_info() {
        capturing_ = false;
        if (tool_on("ispec") && set("ispec_auto") && sent_.index >= 1 && sent_.index <= kSlots - 1) {
            const char first = sent_.team.empty() ? '\0' : sent_.team[0];
            wishes_[static_cast<std::size_t>(sent_.index)] = first == 'S' || first == 'U' ? Wish::Hide : Wish::Show;
        }
        if (blocked_ || hook_blocks_) return;
        for (Player p : server_.players()) {
            if (!human(p)) continue;
            // The engine loses what is sent to a client not yet in the game.
            const host::Client* client = server_.engine().client(p.index);
            if (!client->active && !client->spawned) continue;
            if ((dest_ == MSG_ONE || dest_ == MSG_ONE_UNRELIABLE) && p.index != receiver_) continue;
            expected_team_info_[static_cast<std::size_t>(p.index)].push_back(sent_);
        }
    }

    // ---- the steps ----

    void begin_step() {
        for (Player p : server_.players())
            server_.clear_received(p);
        for (auto& list : expected_team_info_)
            list.clear();
        said_ = {};
        was_ispec_on_ = tool_on("ispec");
    }

    void note(std::string what) {
        action_ = std::move(what);
        history_.push_back("step " + std::to_string(step_) + ": " + action_);
        if (history_.size() > 12) history_.pop_front();
    }

    std::string name_of(Player p) const {
        const host::Client* c = const_cast<host::Server&>(server_).engine().client(p.index);
        return c != nullptr ? c->name : "?";
    }
    std::string who(Player p) const { return "#" + std::to_string(p.index) + " " + name_of(p); }

    std::optional<Player> any_player(bool humans_only = false) {
        std::vector<Player> list;
        for (Player p : server_.players())
            if (!humans_only || human(p)) list.push_back(p);
        if (list.empty()) return std::nullopt;
        return random_.pick(list);
    }

    void act() {
        const int roll = random_.below(100);
        const std::vector<Player> players = server_.players();
        if (players.size() < 3 || roll < 6) {
            connect();
        } else if (roll < 8) {
            const Player p = *any_player();
            note("disconnect " + who(p));
            server_.disconnect(p);
        } else if (roll < 11) {
            const Player p = *any_player();
            const std::string name = std::string(random_.pick(kNames)) + std::to_string(random_.below(3));
            note("rename " + who(p) + " to " + name);
            server_.set_info(p, "name", name);
        } else if (roll < 21) {
            const Player p = *any_player();
            static const Team kTeams[] = {Team::T, Team::CT, Team::Spectator};
            const Team team = random_.pick(kTeams);
            note("join " + who(p) + " team " + host::team_name(team));
            if (!alive(p) || team != Team::Spectator || random_.chance(50)) {
                server_.join_team(p, team);
            } else {
                server_.choose_team(p, MENU_SLOT_TEAM_SPECT);
            }
        } else if (roll < 29) {
            deaths();
        } else if (roll < 38) {
            spectate();
        } else if (roll < 50) {
            say();
        } else if (roll < 58) {
            menus();
        } else if (roll < 70) {
            variable();
        } else if (roll < 76) {
            switch_tools();
        } else if (roll < 78) {
            change_map();
        } else if (roll < 81) {
            blocks();
        } else if (roll < 82) {
            note("new round");
            server_.new_round();
        } else if (roll < 84) {
            const Player p = *any_player();
            note("user information of " + who(p) + " sent again");
            server_.update_user_info(p);
        } else {
            const int frames = 1 + random_.below(20);
            note("run " + std::to_string(frames) + " frames");
            server_.run_frames(frames);
            return;
        }
        server_.run_frames(1 + random_.below(3));
    }

    bool alive(Player p) const { return server_.alive(p); }

    void connect() {
        host::ConnectOptions options;
        const int kind = random_.below(10);
        options.bot = kind == 0;
        if (kind >= 1 && kind <= 4) options.flags = random_.chance(50) ? "d" : "dl";
        if (kind == 5) options.flags = "abcdefghijklmnopqrstu";
        options.lang = random_.pick(kLanguages);
        options.vgui_menus = random_.chance(70);
        const std::string name = std::string(random_.pick(kNames)) + std::to_string(random_.below(3));
        note(std::string("connect ") + (options.bot ? "bot " : "") + name + " flags \"" + options.flags + "\"");
        server_.connect(name, options);
    }

    void deaths() {
        const Player victim = *any_player();
        const Player attacker = *any_player();
        const int kind = random_.below(4);
        if (!alive(victim)) {
            note("kill of the dead " + who(victim));
            server_.kill(victim);
        } else if (kind == 0) {
            note("kill " + who(victim));
            server_.kill(victim);
        } else if (kind == 1) {
            note("shot of " + who(victim) + " by " + who(attacker));
            server_.shoot(attacker, victim, static_cast<float>(random_.below(150)));
        } else if (kind == 2) {
            note("grenade at " + who(victim));
            server_.blast(victim, attacker, static_cast<float>(random_.below(150)));
        } else {
            note("kill of " + who(victim) + " by " + who(attacker) + " gibbed");
            server_.kill(victim, attacker, GIB_ALWAYS);
        }
    }

    void spectate() {
        const Player p = *any_player();
        const Player target = *any_player();
        const int kind = random_.below(4);
        if (kind <= 1) {
            const int mode = random_.below(8);
            note("spectate " + who(p) + " watching " + who(target) + " mode " + std::to_string(mode));
            server_.spectate(p, target, mode);
        } else {
            static const char* const kJunk[] = {"specmode 99",        "specmode -1", "specmode",
                                                "specmode abc",       "follow",      "follow \"nobody at all\"",
                                                "follow \"\xff\xfe\""};
            const char* line = random_.pick(kJunk);
            note(std::string("camera command of ") + who(p) + ": " + line);
            server_.client_command(p, line);
        }
    }

    void say() {
        // Mostly an admin, often with the command as it stands.
        std::vector<Player> admins;
        for (Player candidate : server_.players())
            if (server_.flags(candidate) != 0) admins.push_back(candidate);
        const Player p = !admins.empty() && random_.chance(60) ? random_.pick(admins) : *any_player();
        std::vector<std::string> texts = {
            "/is",     "/IS",      text("ispec_command"), "/sstats", text("sstats_command"), "hello", "gg",
            "/is now", "\xe2\x82", std::string(180, 'w')};
        const std::string said = random_.chance(40) ? text("ispec_command") : random_.pick(texts);
        if (said.find('"') != std::string::npos || said.empty()) return say_nothing(p);
        const bool team_only = random_.chance(30);
        note(std::string(team_only ? "say_team" : "say") + " of " + who(p) + ": " + said.substr(0, 40));
        said_ =
            Said{p, said,
                 tool_on("ispec") && ispec_access(p) && strcasecmp(said.c_str(), text("ispec_command").c_str()) == 0};
        server_.say(p, said, team_only);
        // The command turns the wish of a spectating admin around.
        Wish& wish = wishes_[static_cast<std::size_t>(p.index)];
        if (said_.command && in_game(p) && spectating(p) && wish != Wish::Unknown)
            wish = wish == Wish::Hide ? Wish::Show : Wish::Hide;
    }
    void say_nothing(Player p) {
        note("empty say of " + who(p));
        server_.client_command(p, "say");
    }

    void menus() {
        const Player p = *any_player();
        const int kind = random_.below(6);
        if (kind == 0) {
            note("chooseteam of " + who(p));
            server_.client_command(p, "chooseteam");
        } else if (kind == 1) {
            note("reload key of " + who(p));
            server_.press(p, IN_RELOAD);
        } else if (kind == 2) {
            note("a plug-in menu for " + who(p));
            server_.amxx().show_menu(p.index, 7, MENU_KEY_1 | MENU_KEY_2 | MENU_KEY_0, "Vote\n1. yes\n2. no\n0. exit");
        } else {
            static const char* const kSelections[] = {
                "menuselect 1",           "menuselect 2",   "menuselect 3",   "menuselect 5", "menuselect 6",
                "menuselect 10",          "menuselect 0",   "menuselect -1",  "menuselect",   "menuselect abc",
                "menuselect 99999999999", "menuselect 1 2", "menuselect \xff"};
            const char* line = random_.pick(kSelections);
            note(std::string("menu choice of ") + who(p) + ": " + line);
            server_.client_command(p, line);
        }
    }

    void variable() {
        const auto& variables = frame::module_cvars();
        std::string name = variables[static_cast<std::size_t>(random_.below(static_cast<int>(variables.size())))].first;
        if (random_.chance(5)) name = random_.chance(50) ? "mp_forcecamera" : "amx_language";
        const std::string value = random_.chance(40) ? random_.pick(hostile_values()) : random_.pick(kValidValues);
        if (random_.chance(50)) {
            note("set " + name + " to \"" + printable(value) + "\"");
            support::set_cvar(server_, name, value);
        } else {
            note("console: " + name + " \"" + printable(value) + "\"");
            server_.console(name + " \"" + value + "\"");
        }
        after_switches();
    }

    void switch_tools() {
        const int kind = random_.below(10);
        if (kind == 2) {
            note("the operator puts every setting back to its default, the tools on");
            for (const auto& [name, value] : frame::module_cvars())
                if (name.find("_enable") == std::string::npos) server_.console(name + " \"" + value + "\"");
            for (const char* tool : kTools)
                server_.console(std::string(tool) + "_enable 1");
        } else if (kind == 0 || kind == 1) {
            const char* value = kind == 0 ? "0" : "1";
            note(std::string("every tool ") + (kind == 0 ? "off" : "on"));
            for (const char* tool : kTools)
                server_.console(std::string(tool) + "_enable " + value);
        } else {
            const char* tool = random_.pick(kTools);
            const bool on = !tool_on(tool);
            note(std::string(tool) + (on ? " on" : " off"));
            server_.console(std::string(tool) + "_enable " + (on ? "1" : "0"));
        }
        after_switches();
    }

    // The invisible spectator starts afresh whenever it is switched on.
    void after_switches() {
        if (!was_ispec_on_ && tool_on("ispec")) {
            ++ispec_epoch_;
            const Wish wish = set("ispec_auto") ? Wish::Hide : Wish::Show;
            for (Wish& w : wishes_)
                w = wish;
        }
    }

    void change_map() {
        const char* map = random_.pick(kMaps);
        note(std::string("map ") + map);
        for (int i = 0; i < kBlockedTypes; ++i)
            block_now_[i] = BLOCK_NOT;
        server_.change_map(map);
        ++maps_;
        check_heap();
    }

    void blocks() {
        const int kind = random_.below(5);
        if (kind == 0) {
            hook_blocks_ = !hook_blocks_;
            note(std::string("a plug-in's TeamInfo hook ") + (hook_blocks_ ? "blocks" : "lets through"));
            return;
        }
        const int which = random_.below(kBlockedTypes);
        static const int kStates[] = {BLOCK_NOT, BLOCK_ONCE, BLOCK_SET};
        const int state = random_.pick(kStates);
        block_wanted_[which] = state;
        // While the module withholds a type it holds AMX Mod X's setting at BLOCK_SET itself and
        // cannot tell a plug-in's BLOCK_SET made meanwhile from its own (it gives the plug-ins'
        // earlier setting back); the plug-in then sets it at the next map's plugin_init, where the
        // module steps aside.
        bool withheld = false;
        for (const char* tool : kTools)
            withheld = withheld || tool_on(tool);
        if (state == BLOCK_SET && withheld) {
            note(std::string("a plug-in will block ") + kBlockable[which] + " from the next map on");
            return;
        }
        note(std::string("a plug-in sets the block of ") + kBlockable[which] + " to " + std::to_string(state));
        block_now_[which] = state;
        server_.amxx().set_msg_block(block_ids_[which], state);
    }

    static std::string printable(const std::string& value) {
        std::string out;
        for (char raw : value.substr(0, 24)) {
            const auto c = static_cast<unsigned char>(raw);
            if (c >= 0x20 && c < 0x7f) {
                out += raw;
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            }
        }
        return value.size() > 24 ? out + "..." : out;
    }

    // ---- the checks ----

    void check() {
        check_team_info();
        check_chat_reply();
        check_hiding();
        check_registrations();
    }

    void check_team_info() {
        const int msg = team_info_;
        for (Player p : server_.players()) {
            if (!human(p)) continue;
            std::vector<std::string> got, want;
            for (const host::ReceivedMessage& m : server_.received(p)) {
                if (m.type != msg) continue;
                got.push_back(m.args.size() == 2 ? std::to_string(m.args[0].i) + " " + m.args[1].s : "<malformed>");
            }
            for (const TeamInfoSent& sent : expected_team_info_[static_cast<std::size_t>(p.index)])
                want.push_back(std::to_string(sent.index) + " " + sent.team);
            if (got != want) {
                std::string detail = "TeamInfo to " + who(p) + ": received";
                for (const auto& line : got)
                    detail += " [" + line + "]";
                detail += ", the game sent";
                for (const auto& line : want)
                    detail += " [" + line + "]";
                detail += " (the plug-in's TeamInfo block " + std::to_string(block_now_[0]) + ", wanted " +
                          std::to_string(block_wanted_[0]) + ", its hook " + (hook_blocks_ ? "blocks" : "passes") +
                          ", AMX Mod X's setting " + std::to_string(server_.amxx().block_state(team_info_)) +
                          ", ispec " + (tool_on("ispec") ? "on" : "off") + ")";
                fail(detail);
                return;
            }
        }
    }

    void check_chat_reply() {
        if (!said_.speaker || !said_.command || !human(said_.speaker)) return;
        int replies = 0;
        ++commands_checked_;
        for (const host::ReceivedMessage& m : server_.received(said_.speaker))
            if (host::decode_chat_text(m)) ++replies;
        if (replies != 1) fail("the chat command's reply came " + std::to_string(replies) + " times");
        for (Player p : server_.players()) {
            if (p == said_.speaker || !human(p)) continue;
            for (const host::ChatLine& line : server_.chat_lines(p))
                if (line.sender == said_.speaker.index && line.text == said_.text + "\n")
                    fail("the chat command reached " + who(p));
        }
    }

    // Whether the viewer's player list has the player: a name in the last full update he received
    // for him since the last new map's server info (as Server::player_list reads it), read from
    // the new updates only, since a long game gives a client many thousands.
    bool lists(Player viewer, Player player) {
        host::Client* c = server_.engine().client(viewer.index);
        Listing& listing = listings_[static_cast<std::size_t>(viewer.index)];
        const std::vector<host::ClientUpdate>& updates = c->channel.updates;
        if (listing.connection != connection_[static_cast<std::size_t>(viewer.index)] ||
            updates.size() < listing.read) {
            listing = Listing{connection_[static_cast<std::size_t>(viewer.index)]};
        }
        for (; listing.read < updates.size(); ++listing.read) {
            const host::ClientUpdate& update = updates[listing.read];
            if (update.described == 0) {
                listing.named.fill(false);
                continue;
            }
            if (update.described < 0 || update.described >= kSlots) continue;
            const char* name = host::Engine::info_value(update.info.c_str(), "name");
            listing.named[static_cast<std::size_t>(update.described)] = name != nullptr && name[0] != '\0';
        }
        return listing.named[static_cast<std::size_t>(player.index)];
    }

    // Stays hidden: whoever was hidden from a viewer at the last exact check and still should be
    // is missing from that viewer's list. Every few steps (and after every map start) an exact
    // check sends everybody's information again and compares every list with the rule.
    void check_hiding() {
        for (auto it = verified_.begin(); it != verified_.end();) {
            const Player viewer{it->viewer}, player{it->player};
            const bool same = it->epoch == ispec_epoch_ &&
                              it->viewer_connection == connection_[static_cast<std::size_t>(viewer.index)] &&
                              it->player_connection == connection_[static_cast<std::size_t>(player.index)] &&
                              human(viewer) && in_game(player) && expect_hidden(viewer, player) == true;
            if (!same) {
                it = verified_.erase(it);
                continue;
            }
            if (lists(viewer, player)) {
                fail(who(player) + " hidden from " + who(viewer) + " at the last check appears in his list");
                return;
            }
            ++it;
        }
        if (step_ % 8 != 0 && action_.rfind("map ", 0) != 0) return;
        ++exact_checks_;
        verified_.clear();
        const std::vector<Player> players = server_.players();
        for (Player p : players)
            if (in_game(p)) server_.update_user_info(p);
        for (Player viewer : players) {
            if (!human(viewer)) continue;
            for (Player p : players) {
                if (!in_game(p)) continue;
                const std::optional<bool> hidden = expect_hidden(viewer, p);
                if (!hidden) continue;
                const bool listed = lists(viewer, p);
                if (listed == *hidden) {
                    fail(who(p) + (*hidden ? " should be hidden from " : " should be seen by ") + who(viewer) +
                         " (ispec_access \"" + printable(text("ispec_access")) + "\", hide from admins " +
                         text("ispec_hide_from_admins") + ")");
                    return;
                }
                if (*hidden)
                    verified_.push_back({viewer.index, p.index, ispec_epoch_,
                                         connection_[static_cast<std::size_t>(viewer.index)],
                                         connection_[static_cast<std::size_t>(p.index)]});
            }
        }
    }

    void check_registrations() {
        for (const char* tool : kTools)
            if (tool_on(tool)) return;
        support::Registrations now = support::registrations(server_);
        support::Registrations expected = baseline_;
        expected.blocks = now.blocks;
        for (int i = 0; i < kBlockedTypes; ++i) {
            const int at = block_ids_[i];
            if (now.blocks[static_cast<std::size_t>(at)] != block_now_[i])
                fail(std::string("with every tool off AMX Mod X blocks ") + kBlockable[i] + " with " +
                     std::to_string(now.blocks[static_cast<std::size_t>(at)]) + ", the plug-in set " +
                     std::to_string(block_now_[i]));
        }
        if (now != expected) {
            std::string switches;
            for (const char* tool : kTools) {
                const cvar_t* variable = server_.cvar(std::string(tool) + "_enable");
                switches += std::string(" ") + tool + "_enable \"" + printable(variable->string) + "\" (" +
                            std::to_string(variable->value) + ")";
            }
            fail("with every tool off (" + switches + ") the module is still registered:\n" +
                 support::difference(expected, now));
        }
    }

    // ---- memory ----

    std::size_t record_bytes() {
        std::size_t bytes = support::server_record_bytes(server_);
        for (const host::Client& c : server_.engine().clients()) {
            bytes += support::array_bytes(c.channel.updates);
            for (const host::ClientUpdate& update : c.channel.updates)
                bytes += support::text_bytes(update.info);
            bytes += support::array_bytes(c.received);
            for (const host::ReceivedMessage& m : c.received) {
                bytes += support::text_bytes(m.name) + support::array_bytes(m.args);
                for (const host::MessageArg& arg : m.args)
                    bytes += support::text_bytes(arg.s);
            }
            bytes += support::array_bytes(c.packet.entities);
            bytes += support::array_bytes(c.printed) + support::array_bytes(c.commands);
            for (const std::string& line : c.printed)
                bytes += support::text_bytes(line);
            for (const std::string& line : c.commands)
                bytes += support::text_bytes(line);
        }
        for (int i = 1; i < kSlots; ++i) {
            const host::PlayerView& view = server_.game().view(i);
            bytes += support::array_bytes(view.camera_restrictions) + support::array_bytes(view.team_choices);
        }
        bytes += support::array_bytes(server_.amxx().notices());
        for (const std::string& line : server_.amxx().notices())
            bytes += support::text_bytes(line);
        bytes += support::array_bytes(server_.amxx().menu_choices());
        return bytes;
    }

    // The full updates a client received, down to what his player list is built from (the last
    // one for each player since the last new map's server info), so the record stays small.
    void forget_old_updates() {
        for (host::Client& c : server_.engine().clients()) {
            std::vector<host::ClientUpdate>& updates = c.channel.updates;
            std::size_t from = 0;
            for (std::size_t i = 0; i < updates.size(); ++i)
                if (updates[i].described == 0) from = i;
            std::vector<host::ClientUpdate> kept;
            for (std::size_t i = from; i < updates.size(); ++i) {
                bool later = false;
                for (std::size_t j = i + 1; j < updates.size() && !later && updates[i].described != 0; ++j)
                    later = updates[j].described == updates[i].described;
                if (!later) kept.push_back(updates[i]);
            }
            updates = kept;
        }
        for (Listing& listing : listings_)
            listing = Listing{-1};
    }

    // At a map start the module holds what the new map needs and nothing of the old one. The
    // players' objects differ with the number of players, so the reading is taken with the same
    // players as before: the map's first frame, before anyone acts.
    void check_heap() {
        forget_old_updates();
        if (!support::heap_readable()) return;  // the memory checker running us checks for leaks itself
        const long long level = static_cast<long long>(support::heap_in_use()) - static_cast<long long>(record_bytes());
        const int players = static_cast<int>(server_.players().size());
        auto& reference = heap_reference_[static_cast<std::size_t>(players)];
        // The first maps warm the server's tables up (names, strings, precaches).
        if (maps_ <= kWarmUpMaps || !reference) {
            if (maps_ > kWarmUpMaps) reference = level;
            return;
        }
        const long long excess = level - *reference;
        if (excess > worst_heap_excess_) worst_heap_excess_ = excess;
        if (excess > kHeapSlack)
            fail("at the map start the heap is " + std::to_string(excess) + " bytes above its level with " +
                 std::to_string(players) + " players");
    }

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

TEST(Soak, ASeededGameKeepsEveryPromise) {
    const std::uint64_t seed = env_number("VANTOREL_SOAK_SEED", 20261218);
    const int frames = static_cast<int>(env_number("VANTOREL_SOAK_FRAMES", 20000));
    Soak soak(seed, frames);
    ASSERT_TRUE(soak.loaded());
    soak.run();
}

}  // namespace
