// The random steps: one action of the game, chosen by the seed, and the model's account of it.
#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

#include "module_frame_support.h"
#include "soak/soak.h"

namespace soak {

namespace {

// connect() and the rename step append a digit from 0 to 2, so two players can end up with the
// same name and the 31-character entry grows to 32.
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
    // Built once, on the first call, so the reference that Random::pick() returns into it stays
    // valid. The byte strings break UTF-8 in different ways: bytes that cannot occur, a lead byte
    // alone, a three-byte character cut after two, and a good character followed by an encoded
    // surrogate.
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

}  // namespace

// Runs before act(), so that what the players received and what the model expects belong to one
// step only by the time check() compares them.
void Soak::begin_step() {
    for (Player p : server_.players())
        server_.clear_received(p);
    for (auto& list : expected_team_info_)
        list.clear();
    said_ = {};
    // Has to be read before the action: after_switches() compares it with the state afterwards to
    // notice that the tool went from off to on.
    was_ispec_on_ = tool_on("ispec");
}

// Gives no player when nobody fits. The steps dereference the result unchecked, which holds
// because they ask for any player at all and act() has made sure that at least three are there.
std::optional<Player> Soak::any_player(bool humans_only) {
    std::vector<Player> list;
    for (Player p : server_.players())
        if (!humans_only || human(p)) list.push_back(p);
    // Random::pick() on an empty vector would index element 0, since below(0) is 0.
    if (list.empty()) return std::nullopt;
    return random_.pick(list);
}

// One roll from 0 to 99 picks the action, and each bound is the running total of the shares:
// deaths() has 21 to 28, so 8 in 100. The draws come from one seeded sequence, so an extra draw,
// or one moved to another place, changes the rest of the game for a given seed.
void Soak::act() {
    const int roll = random_.below(100);
    const std::vector<Player> players = server_.players();
    // With fewer than three players the roll is ignored and somebody connects, so the other
    // branches can rely on any_player() finding one.
    if (players.size() < 3 || roll < 6) {
        connect();
    } else if (roll < 8) {
        const Player p = *any_player();
        // The note comes before the server call, here as in the other steps: a fatal error inside
        // the call prints action_, and who() needs the client while he still has his name.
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
        // A living player who picks the spectators goes through the team choice instead about half
        // the time. The last draw happens only in that case, because the conditions before it
        // short-circuit.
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
        // This action was itself the passing of 1 to 20 frames, so it skips the few frames that
        // follow the others.
        return;
    }
    // Gives the server 1 to 3 frames to work through the action before run() calls check().
    server_.run_frames(1 + random_.below(3));
}

// Of ten kinds, 0 is a bot, 1 to 4 get "d" or "dl", 5 gets the letters a to u, and 6 to 9 keep the
// default flags, so about half of the newcomers are given access letters.
void Soak::connect() {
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

// Victim and attacker are drawn independently and may be the same player, which also covers a
// player hurting himself. A dead victim is killed again whatever the kind drawn.
void Soak::deaths() {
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
        // Damage runs from 0 to 149, from a hit that does nothing to one above a full 100 health.
        server_.shoot(attacker, victim, static_cast<float>(random_.below(150)));
    } else if (kind == 2) {
        note("grenade at " + who(victim));
        server_.blast(victim, attacker, static_cast<float>(random_.below(150)));
    } else {
        note("kill of " + who(victim) + " by " + who(attacker) + " gibbed");
        server_.kill(victim, attacker, GIB_ALWAYS);
    }
}

// Neither player is filtered: the one asked to spectate may be alive, and may be told to watch
// himself. Half the draws use a mode from 0 to 7, the other half send a malformed or out-of-range
// camera command.
void Soak::spectate() {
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

void Soak::say() {
    // Mostly an admin, often with the command as it stands.
    std::vector<Player> admins;
    for (Player candidate : server_.players())
        if (server_.flags(candidate) != 0) admins.push_back(candidate);
    // The 60 percent draw is made only when there is an admin; otherwise, or when it fails,
    // anybody may speak, admins included.
    const Player p = !admins.empty() && random_.chance(60) ? random_.pick(admins) : *any_player();
    std::vector<std::string> texts = {
        "/is",     "/IS",      text("ispec_command"), "/sstats", text("sstats_command"), "hello", "gg",
        "/is now", "\xe2\x82", std::string(180, 'w')};
    // The current command is said in at least 46 of 100 draws: 40 directly, and a tenth of the
    // remaining 60 through the list. It is read from the variable, so it may be one of the hostile
    // values.
    const std::string said = random_.chance(40) ? text("ispec_command") : random_.pick(texts);
    // Text that is empty or holds a quote is replaced by a bare "say". said_ then keeps the
    // cleared value from begin_step(), so the model counts no command.
    if (said.find('"') != std::string::npos || said.empty()) return say_nothing(p);
    const bool team_only = random_.chance(30);
    note(std::string(team_only ? "say_team" : "say") + " of " + who(p) + ": " + said.substr(0, 40));
    // Filled before the message is sent, so switch, access and command text are those in force
    // when the player speaks. The whole text has to match, ignoring case: with the command "/is",
    // "/IS" counts and "/is now" does not.
    said_ = Said{p, said,
                 tool_on("ispec") && ispec_access(p) && strcasecmp(said.c_str(), text("ispec_command").c_str()) == 0};
    server_.say(p, said, team_only);
    // The command turns the wish of a spectating admin around.
    Wish& wish = wishes_[static_cast<std::size_t>(p.index)];
    // An unknown wish stays unknown, since turning it around tells the model nothing.
    if (said_.command && in_game(p) && spectating(p) && wish != Wish::Unknown)
        wish = wish == Wish::Hide ? Wish::Show : Wish::Hide;
}

void Soak::say_nothing(Player p) {
    note("empty say of " + who(p));
    server_.client_command(p, "say");
}

// Half the draws send a menu choice without looking whether a menu is open, so choices also arrive
// with nothing to choose from. The list mixes plausible slots with a missing, non-numeric, doubled
// or too large number.
void Soak::menus() {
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

void Soak::variable() {
    const auto& variables = frame::module_cvars();
    std::string name = variables[static_cast<std::size_t>(random_.below(static_cast<int>(variables.size())))].first;
    if (random_.chance(5)) name = random_.chance(50) ? "mp_forcecamera" : "amx_language";
    // The value is picked without regard to the variable, so a text meant for a colour can land in
    // a switch.
    const std::string value = random_.chance(40) ? random_.pick(hostile_values()) : random_.pick(kValidValues);
    if (random_.chance(50)) {
        note("set " + name + " to \"" + printable(value) + "\"");
        // Passes the bytes unchanged, while the console branch below tokenises the line, so a
        // value containing quotes can arrive there as something else.
        support::set_cvar(server_, name, value);
    } else {
        note("console: " + name + " \"" + printable(value) + "\"");
        server_.console(name + " \"" + value + "\"");
    }
    // Needed after any variable, as the one drawn may be the tool's switch: by the rule of
    // tool_on(), "nan" turns it on and "0.1" turns it off.
    after_switches();
}

void Soak::switch_tools() {
    const int kind = random_.below(10);
    if (kind == 2) {
        note("the operator puts every setting back to its default, the tools on");
        // The switches are left out of this pass and set last, so the tools come on with the other
        // settings already restored, and after_switches() reads the restored ispec_auto.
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
void Soak::after_switches() {
    // Only a change from off to on counts. While the tool stays on, a new ispec_auto leaves the
    // wishes as they are. The new epoch sets hiding results recorded earlier apart from later
    // ones.
    if (!was_ispec_on_ && tool_on("ispec")) {
        ++ispec_epoch_;
        const Wish wish = set("ispec_auto") ? Wish::Hide : Wish::Show;
        // Covers the whole array, whether or not a slot has a player.
        for (Wish& w : wishes_)
            w = wish;
    }
}

// The map drawn may be the one already running, which then simply starts again.
void Soak::change_map() {
    const char* map = random_.pick(kMaps);
    note(std::string("map ") + map);
    // Cleared before the change, so that a block set during it by plugin_init is not wiped from
    // the model. block_wanted_ is kept, as it carries the plug-in's wish over to the new map.
    for (int i = 0; i < kBlockedTypes; ++i)
        block_now_[i] = BLOCK_NOT;
    server_.change_map(map);
    ++maps_;
    // Has to come before act() runs its extra frames, because the heap is compared at the map's
    // first frame.
    check_heap();
}

void Soak::blocks() {
    const int kind = random_.below(5);
    if (kind == 0) {
        hook_blocks_ = !hook_blocks_;
        note(std::string("a plug-in's TeamInfo hook ") + (hook_blocks_ ? "blocks" : "lets through"));
        return;
    }
    const int which = random_.below(kBlockedTypes);
    static const int kStates[] = {BLOCK_NOT, BLOCK_ONCE, BLOCK_SET};
    const int state = random_.pick(kStates);
    // Recorded even when the block is put off below; block_now_ changes only when the setting is
    // really made.
    block_wanted_[which] = state;
    // While the module withholds a type it holds AMX Mod X's setting at BLOCK_SET itself and
    // cannot tell a plug-in's BLOCK_SET made meanwhile from its own (it gives the plug-ins'
    // earlier setting back); the plug-in then sets it at the next map's plugin_init, where the
    // module steps aside.
    bool withheld = false;
    // One tool being on is enough to put BLOCK_SET off, whichever message was drawn. BLOCK_NOT and
    // BLOCK_ONCE are set at once in either case.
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

// Keeps notes to one readable line: 300 letters become 24 and "...", and a tab becomes \x09. The
// cut counts bytes and may split a character, which does not matter as bytes outside printable
// ASCII are escaped one by one.
std::string Soak::printable(const std::string& value) {
    std::string out;
    for (char raw : value.substr(0, 24)) {
        // Where char is signed, a byte such as 0xff would otherwise be negative and print as
        // ffffffff, too long for the buffer.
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

}  // namespace soak
