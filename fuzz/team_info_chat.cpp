// The TeamInfo and chat handlers of the loaded module (the invisible spectator's TeamInfo handler
// and its chat commands, the server statistics' chat toggle). Random TeamInfo messages of any shape
// from the game, chat lines of any text and spelling from admins and others, team changes,
// spectating, renames and other setinfo keys, admin flags taken and given back, the tools' chat
// commands and switches, frames. After every input: nobody is hidden from a player without access
// unless he holds the access and is not in the game (or the tool, switched off since or his flags
// taken since, re-sent nothing yet), and a chat line of a player without access that is no command
// reaches him as he said it (one who held it during the input may still be locked). After every chat line of a hidden
// admin while the lock is on: nobody read it and the log holds no line of it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "module_scene.h"

namespace {

host::Server* Server = nullptr;
std::vector<host::Player> Players;  // ann and cid hold the access, bob does not, then a bot
host::Player Bob;
// Per player: hidden when the tool was switched off or his flags were taken, and no full update of
// him reached Bob since.
bool Stale[4] = {};
bool Access[4] = {};  // holds the tool's flag now
bool LockOn = true;
// Bob held the flag during this input: he may be hidden, and locked until he is shown again.
bool BobHeldAccess = false;
bool ToolOn = true;
std::size_t SeenUpdates = 0;  // Bob's full updates looked at so far

void Setup() {
    Server = new host::Server();
    fuzz::RemoveRootAtExit(*Server);
    Server->write_config("vantorel.cfg",
                         "ispec_enable 1\nispec_access d\nsstats_enable 1\nsstats_access d\nispec_lock_say 1\n");
    FUZZ_CHECK(Server->load_module().attached());
    Server->install_language_file("invisible_spectator.txt",
                                  "[en]\nINVIS_ENABLED = hidden\nINVIS_DISABLED = shown\nNOT_SPECTATOR = no\n"
                                  "BE_QUIET = quiet\n");
    Server->start_map("de_dust2");
    Players.push_back(Server->connect("ann", {.flags = "d"}));
    Bob = Server->connect("bob");
    Players.push_back(Bob);
    Players.push_back(Server->connect("cid", {.flags = "d"}));
    Players.push_back(Server->connect("bot", {.bot = true}));
}

const char* const kTeams[] = {"TERRORIST", "CT", "SPECTATOR", "UNASSIGNED", "S", "U", ""};
const char* const kWords[] = {"/is", "/IS", "/sstats", "/SStats", "hello", "/is ", " /is"};
// What follows "say " on the console, as a client may type it: the game sends all of it.
const char* const kSpellings[] = {"\"\" secret", "\" \" secret", "\"\"secret",      "\"\" \"\"",
                                  "secret plan", "\"\"",         "   \"secret\"  ", "\"/is\" secret"};

std::string Text(FuzzedDataProvider& input) {
    return input.ConsumeBool() ? kWords[input.ConsumeIntegralInRange<std::size_t>(0, 6)] : fuzz::Word(input, 60);
}

bool Plain(const std::string& text) {
    if (text.empty() || text[0] == '/') return false;
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ')) return false;
    }
    return text.find_first_not_of(' ') != std::string::npos && text.front() != ' ' && text.back() != ' ';
}

void Trace(const std::string& step) {
    if (std::getenv("FUZZ_TRACE") != nullptr) std::fprintf(stderr, "step: %s\n", step.c_str());
}

// Bob's full updates since the last look clear the staleness of the players they describe.
void Refresh() {
    const std::vector<host::ClientUpdate>& updates = Server->engine().client(Bob.index)->channel.updates;
    for (std::size_t i = SeenUpdates; i < updates.size(); ++i) {
        for (std::size_t p = 0; p < Players.size(); ++p) {
            if (updates[i].described == Players[p].index) Stale[p] = false;
        }
    }
    SeenUpdates = updates.size();
}

// Whether Bob's last full update of the player was written empty (the player hidden from him);
// his list reads no name for such a player, nor for one whose name the engine emptied.
bool HiddenFrom(host::Player viewer, host::Player p) {
    const std::vector<host::ClientUpdate>& updates = Server->engine().client(viewer.index)->channel.updates;
    for (std::size_t i = updates.size(); i-- > 0;) {
        if (updates[i].described == 0) return false;
        if (updates[i].described == p.index) return updates[i].info.empty();
    }
    return false;
}

bool HiddenFromBob(host::Player p) {
    return HiddenFrom(Bob, p);
}

void TeamInfo(FuzzedDataProvider& input) {
    const int id = Server->engine().user_message("TeamInfo")->id;
    const int shape = input.ConsumeIntegralInRange(0, 3);
    const int index = input.ConsumeIntegralInRange(-2, 40);
    const std::string team =
        input.ConsumeBool() ? kTeams[input.ConsumeIntegralInRange<std::size_t>(0, 6)] : fuzz::Word(input, 20);
    Trace("TeamInfo shape " + std::to_string(shape) + " " + std::to_string(index) + " " + team);
    Server->in_server([&] {
        enginefuncs_t& e = Server->game().eng();
        e.pfnMessageBegin(MSG_ALL, id, nullptr, nullptr);
        if (shape != 1) e.pfnWriteByte(index);
        if (shape == 2) e.pfnWriteByte(index);
        if (shape != 3) e.pfnWriteString(team.c_str());
        e.pfnMessageEnd();
    });
}

void Check() {
    Refresh();
    for (std::size_t i = 0; i < Players.size(); ++i) {
        const host::Player p = Players[i];
        if (p == Bob || Stale[i]) continue;
        const bool has_access = Access[i];
        const host::Team team = Server->team(p);
        const bool out_of_game = team == host::Team::Spectator || team == host::Team::Unassigned;
        if (HiddenFromBob(p)) {
            FUZZ_CHECK(has_access && out_of_game);
        }
    }
    FUZZ_CHECK(!HiddenFromBob(Bob));
}

// Every input starts alike: the tool on with its defaults, the three players in a team and
// listed (a name set again is a full update to everybody).
void Reset() {
    for (const char* line : {"ispec_auto 1", "ispec_lock_say 1", "ispec_hide_from_admins 1", "ispec_enable 1"}) {
        Server->console(line);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (Server->team(Players[i]) != host::Team::CT) Server->join_team(Players[i], host::Team::CT);
    }
    LockOn = ToolOn = true;
    // Still hidden from ann (admins are kept from him) since an earlier input gave him the flag.
    BobHeldAccess = HiddenFrom(Players[0], Bob);
    for (std::size_t i = 0; i < Players.size(); ++i) {
        Access[i] = Players[i] != Bob && i < 3;
        Server->amxx().player(Players[i].index)->flags[0] = Access[i] ? host::access_bits("d") : 0;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string name = Players[i] == Bob ? "bob" : i == 0 ? "ann" : "cid";
        if (!Server->listed(Bob, Players[i])) Server->set_info(Players[i], "name", name);
        Stale[i] = false;
    }
    for (host::Player p : Players) {
        Server->clear_received(p);
        fuzz::CompactUpdates(*Server, p);
    }
    SeenUpdates = Server->engine().client(Bob.index)->channel.updates.size();
}

std::size_t PlayerNumber(host::Player p) {
    for (std::size_t i = 0; i < Players.size(); ++i)
        if (Players[i] == p) return i;
    return 0;
}

std::size_t SayLogLines() {
    std::size_t count = 0;
    for (const host::LogLine& line : Server->log())
        count += line.text.find(">\" say") != std::string::npos ? 1 : 0;
    return count;
}

// A chat line as the console sends it; a hidden admin's must reach nobody while the lock is on.
void Chat(host::Player who, const std::string& line) {
    Refresh();
    const std::size_t n = PlayerNumber(who);
    const bool hidden = ToolOn && LockOn && !Stale[n] && HiddenFromBob(who);
    for (host::Player p : Players)
        Server->clear_received(p);
    const std::size_t logged = SayLogLines();
    Trace(std::to_string(who.index) + " " + line);
    Server->client_command(who, line);
    if (!hidden) return;
    // The game's chat lines only: the module's notice to him is one too.
    for (host::Player p : Players)
        for (const host::ChatLine& chat : Server->chat_lines(p))
            FUZZ_CHECK(chat.sender != who.index || chat.strings.empty() ||
                       chat.strings[0].rfind("#Cstrike_Chat", 0) != 0);
    FUZZ_CHECK(SayLogLines() == logged);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (Server == nullptr) Setup();
    Reset();
    FuzzedDataProvider input(data, size);
    int steps = 0;
    while (input.remaining_bytes() > 0 && ++steps <= 16) {
        const host::Player who = Players[input.ConsumeIntegralInRange<std::size_t>(0, 2)];
        switch (input.ConsumeIntegralInRange(0, 10)) {
        case 0:
            TeamInfo(input);
            break;
        case 1:
        case 2: {
            const std::string text = Text(input);
            const bool team_only = input.ConsumeBool();
            for (host::Player p : Players)
                Server->clear_received(p);
            Trace(std::to_string(who.index) + (team_only ? " say_team " : " say ") + text);
            Server->say(who, text, team_only);
            if (who == Bob && !BobHeldAccess && !team_only && Plain(text)) {
                bool heard = false;
                for (const host::ChatLine& line : Server->chat_lines(Bob))
                    heard = heard || line.text == text + "\n";
                FUZZ_CHECK(heard);
            }
            break;
        }
        case 3: {
            const host::Team teams[] = {host::Team::T, host::Team::CT, host::Team::Spectator};
            const host::Team team = teams[input.ConsumeIntegralInRange(0, 2)];
            Trace(std::to_string(who.index) + " joins " + host::team_name(team));
            Server->join_team(who, team);
            break;
        }
        case 4:
            Trace(std::to_string(who.index) + " killed");
            Server->kill(who);
            break;
        case 5:
            Server->run_frames(input.ConsumeIntegralInRange(1, 3));
            break;
        case 6: {
            const char* const variables[] = {"ispec_auto", "ispec_lock_say", "ispec_hide_from_admins", "ispec_enable"};
            const std::size_t variable = input.ConsumeIntegralInRange<std::size_t>(0, 3);
            const bool on = input.ConsumeBool();
            Trace(std::string(variables[variable]) + " " + (on ? "1" : "0"));
            Server->console(std::string(variables[variable]) + " " + (on ? "1" : "0"));
            if (variable == 1) LockOn = on;
            if (variable == 3) ToolOn = on;
            // Switched off, the tool re-sends nothing: whoever it hid stays unlisted until his
            // next full update.
            if (variable == 3 && !on) {
                Refresh();
                for (bool& stale : Stale)
                    stale = true;
            }
            break;
        }
        case 7: {
            const std::string command = input.ConsumeBool() ? "say " : "say_team ";
            Chat(who, command + (input.ConsumeBool() ? kSpellings[input.ConsumeIntegralInRange<std::size_t>(0, 7)]
                                                     : fuzz::Word(input, 40)));
            break;
        }
        case 8: {
            const bool name = input.ConsumeBool();
            const std::string key = name ? "name" : fuzz::Word(input, 12);
            const std::string value = fuzz::Word(input, 24);
            if (key.empty() || key.find_first_of("\\\"") != std::string::npos ||
                value.find_first_of("\\\"") != std::string::npos || (name && value.empty()))
                break;
            Trace(std::to_string(who.index) + " setinfo " + key + " " + value);
            Server->set_info(who, key, value);
            break;
        }
        case 9: {
            // A plug-in's set_user_flags / remove_user_flags: AMX Mod X tells nobody.
            const std::size_t n = PlayerNumber(who);
            const bool give = input.ConsumeBool();
            Trace(std::to_string(who.index) + (give ? " given d" : " loses d"));
            Refresh();
            if (!give && Access[n] && HiddenFromBob(who)) Stale[n] = true;
            Access[n] = give;
            BobHeldAccess = BobHeldAccess || (give && who == Bob);
            Server->amxx().player(who.index)->flags[0] = give ? host::access_bits("d") : 0;
            break;
        }
        default:
            Server->client_command(who, "say_team " + fuzz::Word(input, 40));
            break;
        }
    }
    Check();
    fuzz::Forget(*Server);
    return 0;
}
