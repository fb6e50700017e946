// Plays a parsed scenario. Around every step the runner takes a picture of what players have
// received and what the module holds, and writes the difference: that is what the step did.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "host/engine/messages.h"
#include "picture.h"
#include "scenario.h"

namespace sim {

namespace {

// An empty optional means the module's function was never reached, which the transcript must keep
// apart from a call that returned 0: the first gives "not called", the second "0".
std::string result_text(const std::optional<int>& value) {
    return value ? std::to_string(*value) : std::string("not called");
}

// Names who owns a hook function. The module is asked about first; any other address is looked up
// through the operating system and cut to its file name. A path without a slash survives whole,
// because find_last_of then gives npos and npos + 1 wraps to 0.
std::string address_owner(host::Server& server, const void* function) {
    if (server.is_module_function(function)) return "module";
    std::string owner = host::os::owner_of(function);
    return owner.empty() ? "unknown" : owner.substr(owner.find_last_of('/') + 1);
}

// Keeps a text on a single transcript line: line ends at the tail are dropped and those inside
// become bars, so "a\nb\r\n" comes out as "a|b". The tail must go first, or it would leave a bar
// at the end.
std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    for (char& c : text)
        if (c == '\n') c = '|';
    return text;
}

// Writes how the load went from the server's load report. It also works for a module that was
// refused halfway, since result_text marks the calls that never happened.
void report_load(host::Server& server, Transcript& t) {
    const host::LoadReport& r = server.load_report();
    t.section("Entry points");
    // Without an opened library there are no calls to list, so the open error is the whole report.
    if (!r.opened) {
        t.line("the module could not be opened: " + r.open_error);
        return;
    }
    std::string order;
    for (const auto& call : r.calls)
        order += (order.empty() ? "" : ", ") + call;
    t.line("call order: " + order);
    t.line("AMXX_Query      -> " + result_text(r.amxx_query) + " (interface version now " +
           std::to_string(r.amxx_version_out) + ")");
    t.line("AMXX_CheckGame  -> " + result_text(r.amxx_check_game));
    t.line("Meta_Query      -> " + result_text(r.meta_query));
    t.line("Meta_Attach     -> " + result_text(r.meta_attach));
    for (int k = 0; k < host::kTableKinds; ++k) {
        const host::TableResult& table = r.tables[static_cast<std::size_t>(k)];
        // A getter the module was not asked for has no result or versions worth showing, so its
        // row is left out.
        if (!table.called) continue;
        t.line(std::string("getter ") + host::table_kind_name(static_cast<host::TableKind>(k)) + " -> " +
               std::to_string(table.result) + " (version " + std::to_string(table.version_before) + " -> " +
               std::to_string(table.version_after) + ")");
    }
    t.line("AMXX_Attach     -> " + result_text(r.amxx_attach) + " after " + std::to_string(r.requested.size()) +
           " function requests");
    // The module fills in this record itself and may leave fields null. Each is replaced by "?"
    // first, since building a std::string from a null pointer is undefined.
    if (const plugin_info_t* info = server.plugin_info())
        t.line(std::string("plug-in: ") + (info->name ? info->name : "?") + " " +
               (info->version ? info->version : "?") + " by " + (info->author ? info->author : "?") + ", log tag " +
               (info->logtag ? info->logtag : "?"));
    const amxx_module_info_s& m = server.module_info();
    if (m.name)
        t.line(std::string("module: ") + m.name + " " + (m.version ? m.version : "?") + ", library " +
               (m.library ? m.library : "?"));
}

// The module's cvars by name with their current values, in registration order.
std::vector<std::pair<std::string, std::string>> module_cvars(host::Server& server) {
    // The list of names comes from Metamod's record of the plug-in's cvars, the value from the
    // server's live cvar where one is found. Only when the lookup fails is the value in the
    // recorded copy used, and a null string becomes an empty one.
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto& copy : server.metamod().plugin_cvars()) {
        const cvar_t* live = server.cvar(copy.name);
        const char* value = live ? live->string : copy.record.string;
        list.emplace_back(copy.name, value ? value : "");
    }
    return list;
}

void report_registrations(host::Server& server, Transcript& t, const std::string& when) {
    t.section("Metamod table entries of the module " + when);
    bool any = false;
    for (host::TableKind kind : host::kAllTableKinds) {
        const void* table = server.module_table(kind);
        if (!table) {
            // A missing table gets its own line but does not count as an entry, so with no tables
            // at all the "(no entry set)" line still follows.
            t.line(std::string(host::table_kind_name(kind)) + ": not handed over");
            continue;
        }
        for (const host::TableEntry& entry : host::table_entries(kind, table)) {
            t.line(std::string(host::table_kind_name(kind)) + ": " + entry.name);
            any = true;
        }
    }
    if (!any) t.line("(no entry set)");

    t.section("Hook-chain registries " + when);
    // Lists whatever is registered in each chain, not just the module's functions, in the order
    // the registry gives them. The owner in brackets tells them apart.
    for (host::RegistryBase* registry : server.registries()) {
        auto entries = registry->entries();
        if (entries.empty()) continue;
        std::string text = registry->name() + ":";
        for (const auto& e : entries)
            text += " [" + std::to_string(e.priority) + " " + address_owner(server, e.function) + "]";
        t.line(text);
    }

    t.section("Console variables of the module " + when);
    for (const auto& [name, value] : module_cvars(server))
        t.line(name + " = \"" + value + "\"");
}

// Keys of a menu key mask as the player reads them: bits 0 to 8 are keys 1 to 9, bit 9 is key 0.
std::string key_list(int keys) {
    // Mask 513 has bits 0 and 9 set and gives "1 0 (513)"; mask 0 gives "none (0)". Bits above 9
    // have no key and show only in the number in brackets.
    std::string list;
    for (int bit = 0; bit < 10; ++bit)
        if (keys & (1 << bit)) list += (list.empty() ? "" : " ") + std::to_string(bit == 9 ? 0 : bit + 1);
    return (list.empty() ? std::string("none") : list) + " (" + std::to_string(keys) + ")";
}

const char* restriction_text(int restriction) {
    switch (restriction) {
    case CAMERA_MODE_SPEC_ANYONE:
        return "no restriction";
    case CAMERA_MODE_SPEC_ONLY_TEAM:
        return "own team only";
    case CAMERA_MODE_SPEC_ONLY_FIRST_PERSON:
        return "first person only";
    default:
        return "unknown";
    }
}

// The default covers OBS_NONE as well as any number that is not an observer mode.
const char* mode_text(int mode) {
    switch (mode) {
    case OBS_CHASE_LOCKED:
        return "chase-locked";
    case OBS_CHASE_FREE:
        return "chase-free";
    case OBS_ROAMING:
        return "roaming";
    case OBS_IN_EYE:
        return "in-eye";
    case OBS_MAP_FREE:
        return "map-free";
    case OBS_MAP_CHASE:
        return "map-chase";
    default:
        return "none";
    }
}

const char* text_destination(int dest) {
    switch (dest) {
    case HUD_PRINTNOTIFY:
        return "notify text";
    case HUD_PRINTCONSOLE:
        return "console text";
    case HUD_PRINTTALK:
        return "chat text";
    case HUD_PRINTCENTER:
        return "center text";
    default:
        return "text";
    }
}

// The kind of an argument decides which field holds its value: s for strings, f for angles and
// coordinates, i for the rest. Reading another field would print something that was not sent.
std::string args_text(const std::vector<host::MessageArg>& args) {
    std::string text;
    for (const auto& a : args) {
        text += text.empty() ? "" : ", ";
        switch (a.kind) {
        case host::MessageArg::Kind::String:
            text += "\"" + one_line(a.s) + "\"";
            break;
        case host::MessageArg::Kind::Angle:
        case host::MessageArg::Kind::Coord:
            text += std::to_string(a.f);
            break;
        default:
            text += std::to_string(a.i);
        }
    }
    return text;
}

// One received message as the player saw it; empty for the ones other lines already tell
// (team and death notices go to everyone and show up as team changes and deaths).
std::string message_text(const host::ReceivedMessage& m) {
    // Known messages are told in words, the rest fall through to the generic line at the end. Each
    // branch checks the argument count before it indexes, so a message shorter than expected also
    // ends up in the generic line instead of reading past its arguments.
    const auto& a = m.args;
    if (m.name == "TeamInfo" || m.name == "DeathMsg" || m.name == "ScoreInfo" || m.name == "ScoreAttrib") return {};
    // The first argument is the key mask and the fourth the text. The third, the "more follows"
    // mark, is dealt with in report_player, which passes a menu on only once its pieces are
    // joined.
    if (m.name == "ShowMenu" && a.size() >= 4)
        return "menu \"" + one_line(a[3].s) + "\" (text menu), keys " + key_list(a[0].i);
    if (m.name == "VGUIMenu" && a.size() >= 2)
        return "VGUI menu " + std::to_string(a[0].i) + (a[0].i == VGUI_Menu_Team ? " (team select)" : "") + ", keys " +
               key_list(a[1].i);
    if (m.name == "TextMsg" && a.size() >= 2) {
        // The first argument picks the place on the screen, the second is the text or its format,
        // and the ones after it are the values for that format, each added in its own quotes.
        std::string text = std::string(text_destination(a[0].i)) + " \"" + one_line(a[1].s) + "\"";
        for (std::size_t i = 2; i < a.size(); ++i)
            text += " \"" + one_line(a[i].s) + "\"";
        return text;
    }
    if (m.name == "SayText" && a.size() >= 2) {
        // The sender's index, then the line itself or a format ("#Cstrike_Chat_All"), a place and the text.
        std::string text = "chat from #" + std::to_string(a[0].i) + " \"" + one_line(a[1].s) + "\"";
        for (std::size_t i = 2; i < a.size(); ++i)
            text += " \"" + one_line(a[i].s) + "\"";
        return text;
    }
    // Only a message that decodes as a beam enters here. A beam between points has start
    // coordinates; any other type is told by the number of the entity it starts from.
    if (std::optional<host::Beam> beam = host::decode_beam(m)) {
        char text[192];
        if (beam->type == TE_BEAMPOINTS)
            std::snprintf(text, sizeof text, "beam from %.1f %.1f %.1f", beam->start.x, beam->start.y, beam->start.z);
        else
            std::snprintf(text, sizeof text, "beam from entity #%d", beam->start_entity);
        // The first half is copied out because the same buffer is written again for the second
        // half.
        std::string line = text;
        // Beam life is counted in tenths of a second, so a life of 25 reads "for 2.5 s".
        std::snprintf(text, sizeof text, " to %.1f %.1f %.1f, colour %d %d %d, brightness %d, width %d, for %.1f s",
                      beam->end.x, beam->end.y, beam->end.z, beam->r, beam->g, beam->b, beam->brightness, beam->width,
                      beam->life / 10.0);
        return line + text;
    }
    if (std::optional<host::HudText> hud = host::decode_hud_text(m)) {
        // As the player sees it: where on the screen, in which colour, for how long.
        char place[96];
        // Positions are fixed-point with 8192 for 1.0, and the hold time has 256 for one second: x
        // 4096 reads 0.500 and hold 512 reads 2.00 s.
        std::snprintf(place, sizeof place, "HUD text on channel %d at %.3f %.3f, colour %d %d %d, for %.2f s",
                      hud->channel, hud->x / 8192.0, hud->y / 8192.0, hud->r1, hud->g1, hud->b1, hud->hold / 256.0);
        std::string text = std::string(place) + " \"" + one_line(hud->text) + "\"";
        // The share is measured in the process's clock ticks over real time; the simulator plays
        // a second of server time in less than a tick, so there is often nothing to measure.
        if (hud->text.find("CPU: -1.00") != std::string::npos)
            text +=
                " (CPU -1.00: no clock tick passed since the last line, as the simulator runs far faster than "
                "real time; a real server shows its share)";
        return text;
    }
    return "message " + m.name + "(" + args_text(a) + ")";
}

// What is remembered of one player between two moments. The state fields are compared by value.
// The defaults stand for a player nobody has seen yet, which report_changes relies on for someone
// who connected during the step.
struct PlayerPicture {
    bool connected = false;
    bool in_game = false;
    host::Team team = host::Team::Unassigned;
    bool alive = false;
    int observer_mode = 0;
    int observer_target = 0;
    // This count and the two below are lengths of lists the server keeps. The old length is the
    // index of the first item that is new, so the items themselves need no copying.
    std::size_t received = 0;
    std::size_t cameras = 0;
    std::size_t printed = 0;
    int flags = 0;
    std::string player_list;  // whom his client lists, with their teams
};

// The whole state at one moment. Log, console and module output are held as lengths, like the
// player's counts; hooks and cvars are held in full, because they can also vanish or change and
// must be compared item by item.
struct Picture {
    std::map<std::string, PlayerPicture> players;
    std::size_t log = 0;
    std::size_t console = 0;
    std::size_t output = 0;
    std::vector<std::string> hooks;
    std::vector<std::pair<std::string, std::string>> cvars;
};

// Plays one scenario against its own server. The scenario and the transcript are held by reference
// and must outlive the runner. Results, players and drawn beams add up over the run and are not
// reset, so a runner is meant for a single run().
class Runner {
public:
    Runner(const Scenario& scenario, host::ServerOptions options, Transcript& t, const std::string& pictures_dir)
        : scenario_(scenario), server_(std::move(options)), t_(t), pictures_dir_(pictures_dir) {}

    // The order matters: config and language files are put in place before the module loads, so
    // that it can find them while attaching, and the first picture is taken before the load, so
    // that hooks and cvars set up by it count as changes.
    RunResult run(const std::string& config) {
        std::string text = config;
        // Without this line end the last line of the caller's config and the first line of the
        // scenario's own would run together into one command.
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += scenario_.config;
        if (!text.empty()) server_.write_config("vantorel.cfg", text);

        t_.section("Scenario " + scenario_.name);
        if (!text.empty()) {
            t_.line("vantorel.cfg:");
            t_.lines(text);
        }
        // The shipped language files, installed as an operator installs them.
        for (const char* file : {"invisible_spectator.txt", "whdh.txt"}) {
            std::string lang;
            // A language file that cannot be read is passed over without a word and the run goes
            // on.
            if (host::os::read_file(std::string(VANTOREL_DIST_DIR) + "/data/lang/" + file, lang))
                server_.install_language_file(file, lang);
        }
        Picture before = picture();
        // Holds the outcome of this first load only; a later load step writes a note and leaves it
        // as it is.
        result_.started = server_.load_module().attached();
        report_load(server_, t_);
        t_.section("Steps");
        t_.line("[start] load the module: " + std::string(result_.started ? "attached" : "did not attach"));
        report_changes(before);

        for (const Step& step : scenario_.steps) {
            // A note changes nothing on the server, so it needs no pictures and no report.
            if (step.verb == Verb::Note) {
                t_.line("-- " + step.text);
                continue;
            }
            t_.line("[" + std::to_string(step.line) + "] " + step.source);
            // Taken afresh for each step, so a change is told under the step that made it and not
            // again under the next.
            before = picture();
            play(step);
            report_changes(before);
        }
        report_registrations(server_, t_, "at the end");
        return result_;
    }

private:
    void note(const std::string& text) { t_.line("    " + text); }
    // A step that cannot be played does not stop the run. The message goes under the step, the
    // count goes up, and the caller finds the total in the result.
    void error(const Step& step, const std::string& text) {
        t_.line("    ERROR (line " + std::to_string(step.line) + "): " + text);
        ++result_.step_errors;
    }

    // The player a step names, when the game has an object for them; reports why not otherwise.
    std::optional<host::Player> in_game(const Step& step, const std::string& name) {
        // A name is in players_ from a successful connect step until its disconnect step, so a
        // miss here means the name has no client slot at the moment.
        auto found = players_.find(name);
        if (found == players_.end()) {
            error(step, name + " is not connected (the connection did not succeed)");
            return std::nullopt;
        }
        // A client that connected before any map runs has a slot but no player object yet. Steps
        // that act on the player need the object, so they stop here with an error.
        if (!server_.player_object(found->second)) {
            error(step, name + " is not in the game yet (start a map first)");
            return std::nullopt;
        }
        return found->second;
    }

    // One row a step: what playing it does, in the order of Verb.
    struct VerbPlay {
        Verb verb;
        void (Runner::*play)(const Step&);
    };
    // Declared without a length and defined below the class, where the rows set it.
    static const VerbPlay kVerbPlays[];
    static constexpr bool rows_in_verb_order();

    void play(const Step& step);

    void play_map(const Step& step) {
        server_.start_map(step.name);
        note("map " + step.name + " running; game rules " +
             (server_.game().rules() ? std::string("installed") : std::string("missing")));
    }
    void play_connect(const Step& step) {
        host::Player p = server_.connect(step.name, step.connect);
        if (!p) {
            error(step, "no free client slot for " + step.name);
            return;
        }
        // A name that connects again is pointed to its new slot, but keeps its first place in the
        // report order, which is why order_ is searched before adding.
        players_[step.name] = p;
        if (std::find(order_.begin(), order_.end(), step.name) == order_.end()) order_.push_back(step.name);
        std::string kind = step.connect.bot ? "bot" : step.connect.hltv ? "HLTV proxy" : "client";
        note(step.name + " connected as " + kind + " #" + std::to_string(p.index) +
             (server_.map_running() ? "" : " (enters the game at the map start)"));
    }
    void play_disconnect(const Step& step) {
        auto found = players_.find(step.name);
        if (found == players_.end()) return error(step, step.name + " is not connected");
        // The slot is needed for this call, so the entry is erased only afterwards. The name stays
        // in order_; report_changes passes over it because the new picture no longer holds it.
        server_.disconnect(found->second);
        players_.erase(found);
        note(step.name + " left");
    }
    void play_team(const Step& step) {
        if (auto p = in_game(step, step.name)) server_.join_team(*p, step.team);
    }
    void play_spawn(const Step& step) {
        if (auto p = in_game(step, step.name)) server_.spawn(*p);
    }
    void play_kill(const Step& step) {
        auto p = in_game(step, step.name);
        if (!p) return;
        std::optional<host::Player> killer;
        // A step without a second name is a death with no killer. If a killer is named but is not
        // in the game, in_game has already written the error and nobody is killed.
        if (!step.other.empty() && !(killer = in_game(step, step.other))) return;
        server_.kill(*p, killer, step.gib ? GIB_ALWAYS : GIB_NEVER);
    }
    void play_spectate(const Step& step) {
        auto p = in_game(step, step.name);
        // The target is looked up only when the watcher was found, so a step with two bad names
        // reports one error, not two.
        auto target = p ? in_game(step, step.other) : std::nullopt;
        if (!p || !target) return;
        // This line tells the request. Whether it was granted, and in which mode, shows up in the
        // "observing" line that report_changes writes from the player's state afterwards.
        note(step.name + " asks to watch " + step.other + " in " + mode_text(step.number));
        server_.spectate(*p, *target, step.number);
    }
    void play_command(const Step& step) {
        if (auto p = in_game(step, step.name)) server_.client_command(*p, step.text);
    }
    void play_console(const Step& step) { server_.console(step.text); }
    void play_frames(const Step& step) {
        server_.run_frames(step.number);
        note(std::to_string(step.number) + (step.number == 1 ? " frame" : " frames") + " passed");
    }
    void play_round(const Step&) {
        server_.new_round();
        note("a new round started");
    }
    void play_load(const Step& step) {
        // Loading twice counts as a step error, whereas a module that loads but does not attach is
        // an outcome a scenario may want to show, so it is only noted.
        if (server_.module_loaded()) return error(step, "the module is already loaded");
        const bool attached = server_.load_module().attached();
        note(std::string("module loaded: ") + (attached ? "attached" : "did not attach"));
    }
    void play_unload(const Step& step) {
        if (!server_.module_loaded()) return error(step, "the module is not loaded");
        host::UnloadReport r = server_.unload_module();
        std::string calls;
        for (const auto& c : r.calls)
            calls += (calls.empty() ? "" : ", ") + c;
        note("module unloaded (" + calls + ")");
        // Hooks or table entries that outlive the module would leave pointers into code that is
        // gone, so each one still there is written out by name.
        for (const auto& h : r.leftover_hooks)
            note("left registered after unload: " + h);
        for (const auto& e : r.leftover_table_entries)
            note("left in a Metamod table after unload: " + e);
    }
    void play_show(const Step& step) {
        // The report opens sections of its own, so the steps need a new heading after it, or the
        // following ones would appear under the cvars.
        report_registrations(server_, t_, "at line " + std::to_string(step.line));
        t_.section("Steps (continued)");
    }
    // A note is a heading of the transcript, written by the loop, not played.
    void play_note(const Step&) {}
    void play_box(const Step& step) {
        if (!server_.map_running()) return error(step, "a box needs a running map (start a map first)");
        server_.add_box(step.solid, {step.a[0], step.a[1], step.a[2]}, {step.b[0], step.b[1], step.b[2]});
    }
    void play_move(const Step& step) {
        if (auto p = in_game(step, step.name)) server_.move(*p, {step.a[0], step.a[1], step.a[2]});
    }
    void play_look(const Step& step) {
        // Only pitch and yaw come from the step; roll is fixed at 0.
        if (auto p = in_game(step, step.name)) server_.look(*p, {step.a[0], step.a[1], 0});
    }
    void play_press(const Step& step) {
        if (auto p = in_game(step, step.name)) server_.press(*p, step.number);
    }
    void play_picture(const Step& step) {
        if (auto p = in_game(step, step.name)) draw(step, *p);
    }

    // Gives the short team name the picture uses. The empty string is the sign for draw to leave
    // the player out.
    static const char* team_code(host::Team team) {
        switch (team) {
        case host::Team::T:
            return "t";
        case host::Team::CT:
            return "ct";
        default:
            return "";
        }
    }

    // What the viewer sees from above: the map's boxes, the players in the game, the beams he
    // received since his last picture, the entities (no players) his last packet carried.
    void draw(const Step& step, host::Player viewer) {
        // Builds one scene and renders it twice, from above and through the viewer's eyes. A
        // watched index of 0 means he watches no one; it then leaves the title short, marks no
        // player as watched and puts the camera at the viewer's own body.
        PictureScene scene;
        const int watched = server_.observer_target(viewer);
        scene.title = "What " + step.name + " sees" +
                      (watched ? " watching " + name_of(watched) + " in " + mode_text(server_.observer_mode(viewer))
                               : std::string()) +
                      " (line " + std::to_string(step.line) + ")";
        for (const host::WorldBox& box : server_.world().boxes())
            scene.boxes.push_back({box.kind == host::Solid::Glass   ? "glass"
                                   : box.kind == host::Solid::Crate ? "crate"
                                                                    : "wall",
                                   box.mins.x, box.mins.y, box.maxs.x, box.maxs.y, box.mins.z, box.maxs.z});
        // Goes by connect order rather than by the map's alphabetical order, like the step report.
        for (const std::string& name : order_) {
            auto found = players_.find(name);
            if (found == players_.end() || !server_.player_object(found->second)) continue;
            // A slot a dropped bot left may hold another player now.
            edict_t* body = server_.edict(found->second);
            if (!body || !body->v.netname || name != server_.engine().string(body->v.netname)) continue;
            const char* team = team_code(server_.team(found->second));
            if (!*team) continue;  // spectators and the unassigned are nowhere on the map
            const Vector& at = body->v.origin;
            scene.players.push_back(
                {name, team, at.x, at.y, server_.alive(found->second), found->second.index == watched, at.z});
        }
        std::vector<host::Beam> beams = server_.beams(viewer);
        // A reference into the map, so the assignment after the loop is what the viewer's next
        // picture starts from. For a first picture the entry is created as 0 and all his beams so
        // far are taken.
        std::size_t& drawn = beams_drawn_[step.name];
        // With 8 beams drawn before and 12 now, beams 8 to 11 are new. If the list has become
        // shorter than the remembered count, min starts the loop at its end and nothing is drawn.
        for (std::size_t i = std::min(drawn, beams.size()); i < beams.size(); ++i) {
            const host::Beam& b = beams[i];
            Vector start = b.start;
            const bool points = b.type == TE_BEAMPOINTS;
            if (!points) {
                // A beam tied to an entity carries a number instead of a start point. The number
                // must lie between 1 and the last edict before it is used, and the start is where
                // the entity stands now, at the time of drawing.
                edict_t* from = b.start_entity > 0 && b.start_entity < server_.engine().edict_count()
                                    ? server_.engine().edict(b.start_entity)
                                    : nullptr;
                if (!from) continue;
                start = from->v.origin;
            }
            // The width is sent in tenths of a unit, so 20 becomes 2.0.
            PictureScene::Beam drawn_beam{start.x,
                                          start.y,
                                          b.end.x,
                                          b.end.y,
                                          b.r,
                                          b.g,
                                          b.b,
                                          points,
                                          start.z,
                                          b.end.z,
                                          static_cast<float>(b.width) / 10.0f};
            // A beam renewed each update lies on the one before it.
            auto same = [&](const PictureScene::Beam& o) {
                // Only the ends and the colour decide. Of several beams that match in these, the
                // first is kept along with its width.
                return o.x1 == drawn_beam.x1 && o.y1 == drawn_beam.y1 && o.x2 == drawn_beam.x2 &&
                       o.y2 == drawn_beam.y2 && o.z1 == drawn_beam.z1 && o.z2 == drawn_beam.z2 && o.r == drawn_beam.r &&
                       o.g == drawn_beam.g && o.b == drawn_beam.b;
            };
            if (std::none_of(scene.beams.begin(), scene.beams.end(), same)) scene.beams.push_back(drawn_beam);
        }
        drawn = beams.size();
        for (const entity_state_t& state : server_.packet(viewer).entities) {
            // Entity numbers 1 to max_clients belong to players, who are already in the scene from
            // the loop above.
            if (state.number <= server_.engine().max_clients()) continue;
            const edict_t* e = server_.engine().edict(state.number);
            std::string label = e && e->v.classname ? server_.engine().string(e->v.classname) : "entity";
            // Worked out before the label is replaced by the owner's name, since the last field
            // below still depends on it. That field is -1 for ordinary entities, and for a marker
            // 1 when its frame is above 0, otherwise 0.
            const bool marker = label == "whdh";
            if (marker && e->v.owner) label = "marker of " + name_of(server_.engine().index_of(e->v.owner));
            scene.markers.push_back({label, state.origin.x, state.origin.y, state.origin.z, state.scale,
                                     marker ? state.frame > 0 ? 1 : 0 : -1});
        }
        // His camera: the watched player's eyes in first person, else his own.
        const edict_t* camera = server_.edict(watched ? host::Player{watched} : viewer);
        if (camera) {
            const Vector& at = camera->v.origin;
            const Vector& eye = camera->v.view_ofs;
            // The view offset is relative to the body: with an origin height of 36 and an offset
            // of 17 the eye is at 53. The angles are pitch and yaw of the view.
            scene.camera = {at.x + eye.x, at.y + eye.y, at.z + eye.z, camera->v.v_angle.x, camera->v.v_angle.y};
        }
        const std::string base = step.name + "-" + std::to_string(step.line);
        std::string where[2];
        PictureFile files[2] = {{base + ".svg", picture_svg(scene)}, {base + "-view.svg", first_person_svg(scene)}};
        for (int i = 0; i < 2; ++i) {
            where[i] = files[i].name;
            // Without a directory nothing is written to disk; the transcript then names the bare
            // file, and the picture is still handed back in the result.
            if (pictures_dir_.empty()) continue;
            where[i] = pictures_dir_ + "/" + files[i].name;
            // A failed write ends the step here, before the note and before either picture is
            // added to the result.
            if (!host::os::write_file(where[i], files[i].svg))
                return error(step, "cannot write the picture " + where[i]);
        }
        note("picture of what " + step.name + " sees: " + where[0] + " (" + std::to_string(scene.boxes.size()) +
             " boxes, " + std::to_string(scene.players.size()) + " players, " + std::to_string(scene.beams.size()) +
             " beams, " + std::to_string(scene.markers.size()) + " entities sent" + entities_at(scene) +
             "), his own view: " + where[1]);
        // The pictures are moved out last; the note above works from the copied names and the
        // scene, not from these files.
        for (PictureFile& file : files)
            result_.pictures.push_back(std::move(file));
    }

    // The first marker is led in by a colon and the following ones by commas. With no markers the
    // text is empty and the note reads on without a gap.
    static std::string entities_at(const PictureScene& scene) {
        std::string text;
        for (const PictureScene::Marker& m : scene.markers) {
            char at[96];
            std::snprintf(at, sizeof at, " at %.1f %.1f %.1f", m.x, m.y, m.z);
            text += (text.empty() ? ": " : ", ") + m.label + at;
        }
        return text;
    }

    // Bit 0 is "a" and bit 25 is "z", so 5 (bits 0 and 2) gives "ac".
    static std::string flag_letters(int bits) {
        std::string letters;
        for (int i = 0; i < 26; ++i)
            if (bits & (1 << i)) letters += static_cast<char>('a' + i);
        return letters;
    }

    // Gathers the state that report_changes compares. Only names in players_ are visited, so
    // someone who has left is absent from the picture instead of being listed as disconnected.
    Picture picture() {
        Picture p;
        for (const auto& [name, player] : players_) {
            PlayerPicture& seen = p.players[name];
            const host::Client* c = server_.engine().client(player.index);
            seen.connected = c && c->connected;
            CBasePlayer* object = server_.player_object(player);
            seen.in_game = object != nullptr;
            seen.team = server_.team(player);
            seen.alive = server_.alive(player);
            if (edict_t* e = server_.edict(player)) {
                // The engine keeps the observer mode in iuser1 and the index of the watched player
                // in iuser2. Without an edict both stay 0.
                seen.observer_mode = e->v.iuser1;
                seen.observer_target = e->v.iuser2;
            }
            seen.received = c ? c->received.size() : 0;
            seen.printed = c ? c->printed.size() : 0;
            seen.cameras = server_.camera_restrictions(player).size();
            seen.flags = server_.flags(player);
            if (seen.connected) seen.player_list = player_list_text(player);
        }
        p.log = server_.log().size();
        p.console = server_.console_output().size();
        p.output = server_.module_output().size();
        // Each hook is flattened to a line of text with its API, registry and priority, which
        // makes comparing two pictures a plain string search. A hook that moves to another
        // priority therefore shows up as one hooked and one unhooked line.
        auto add_hooks = [&](const char* api, const std::vector<host::RegistryBase*>& registries) {
            for (host::RegistryBase* registry : registries)
                for (const auto& entry : server_.module_hooks(registry->name()))
                    p.hooks.push_back(std::string(api) + " " + registry->name() + " at " +
                                      std::to_string(entry.priority));
        };
        add_hooks("ReHLDS", server_.rehlds().registries());
        add_hooks("ReGameDLL", server_.regamedll().registries());
        for (host::TableKind kind : host::kAllTableKinds)
            for (const host::TableEntry& entry : host::table_entries(kind, server_.module_table(kind)))
                p.hooks.push_back(std::string("Metamod ") + host::table_kind_name(kind) + " " + entry.name);
        p.cvars = module_cvars(server_);
        return p;
    }

    // The client's scoreboard: the players it was told about, in slot order.
    std::string player_list_text(host::Player player) {
        std::string text;
        for (const host::ListedPlayer& line : server_.player_list(player)) {
            text += text.empty() ? "" : ", ";
            text += line.name;
            if (!line.team.empty()) text += " (" + line.team + ")";
        }
        // An empty list is given as "nobody", which differs from the empty default of
        // PlayerPicture, so a new client's list is reported even when it has no one on it.
        return text.empty() ? "nobody" : text;
    }

    // Looks for the name now holding this slot. An index that belongs to no connected name is
    // given as a number, such as "#5".
    std::string name_of(int index) const {
        for (const auto& [name, player] : players_)
            if (player.index == index) return name;
        return "#" + std::to_string(index);
    }

    // Writes what changed for one player between two pictures. The name must still be in players_,
    // as at() throws otherwise; the caller takes its names from the new picture, which was just
    // built from that map.
    void report_player(const std::string& name, const PlayerPicture& was, const PlayerPicture& now) {
        host::Player player = players_.at(name);
        auto say = [&](const std::string& text) { note(name + ": " + text); };
        if (now.flags != was.flags) say("admin flags \"" + flag_letters(now.flags) + "\"");
        if (now.connected && now.player_list != was.player_list) say("player list: " + now.player_list);
        if (now.team != was.team)
            say(std::string("team ") + host::team_name(was.team) + " -> " + host::team_name(now.team));
        // Compared only for a player who was in the game at both moments, so entering it does not
        // read as a spawn.
        if (was.in_game && now.in_game && was.alive != now.alive) say(now.alive ? "spawned" : "died");
        const auto& cameras = server_.camera_restrictions(player);
        // A count below the old one means the list was started anew, so reading begins at 0. With
        // 7 before and 2 now, both entries are told; with 7 before and 9 now, only the last two.
        for (std::size_t i = now.cameras < was.cameras ? 0 : was.cameras; i < cameras.size(); ++i)
            say("camera restriction received: " + std::to_string(cameras[i]) + " (" + restriction_text(cameras[i]) +
                ")");
        // A change of mode or of target is told while the player observes. Going back to OBS_NONE
        // writes no line here.
        if (now.observer_mode != OBS_NONE &&
            (now.observer_mode != was.observer_mode || now.observer_target != was.observer_target))
            say("observing " + (now.observer_target ? name_of(now.observer_target) : std::string("no one")) + " in " +
                mode_text(now.observer_mode));
        if (const host::Client* c = server_.engine().client(player.index)) {
            // A text menu comes in pieces, each but the last saying more follows: the player sees them joined.
            std::string menu_pieces;
            for (std::size_t i = now.received < was.received ? 0 : was.received; i < c->received.size(); ++i) {
                // A copy, because the text of a joined menu is written into it while the client's
                // record of what was received must stay as it is.
                host::ReceivedMessage m = c->received[i];
                if (m.name == "ShowMenu" && m.args.size() >= 4) {
                    menu_pieces += m.args[3].s;
                    // A third argument other than 0 says more pieces follow, so the text is kept
                    // back. Pieces "1. A" marked 1 and "\n2. B" marked 0 give one menu, "1. A|2.
                    // B", told with the keys of the last piece.
                    if (m.args[2].i != 0) continue;
                    m.args[3].s = menu_pieces;
                    menu_pieces.clear();
                }
                std::string text = message_text(m);
                if (!text.empty()) say(text);
            }
            for (std::size_t i = now.printed < was.printed ? 0 : was.printed; i < c->printed.size(); ++i)
                say("console print \"" + one_line(c->printed[i]) + "\"");
        }
    }

    // Takes the second picture itself and writes the differences in a fixed order: players, hooks,
    // cvars, log, server console, module output. Lines from different groups therefore do not show
    // which came first within the step.
    void report_changes(const Picture& was) {
        Picture now = picture();
        for (const std::string& name : order_) {
            auto n = now.players.find(name);
            if (n == now.players.end()) continue;
            auto w = was.players.find(name);
            // Someone not in the old picture is compared with an empty one, so all he has received
            // since connecting is told from the first message.
            report_player(name, w == was.players.end() ? PlayerPicture{} : w->second, n->second);
        }
        // Two searches, one each way: what only the new picture has was hooked, what only the old
        // one has was unhooked.
        for (const auto& hook : now.hooks)
            if (std::find(was.hooks.begin(), was.hooks.end(), hook) == was.hooks.end()) note("module hooked: " + hook);
        for (const auto& hook : was.hooks)
            if (std::find(now.hooks.begin(), now.hooks.end(), hook) == now.hooks.end())
                note("module unhooked: " + hook);
        report_cvars(was.cvars, now.cvars);
        const auto& log = server_.log();
        // If the log has become shorter than it was, min puts the start at its end and nothing is
        // written. This differs from the players' lists above, which are then read from the
        // beginning.
        for (std::size_t i = std::min(was.log, log.size()); i < log.size(); ++i)
            note("log [" + std::to_string(log[i].level) + "]: " + one_line(log[i].text));
        const auto& console = server_.console_output();
        for (std::size_t i = std::min(was.console, console.size()); i < console.size(); ++i)
            note("server console: " + one_line(console[i]));
        const std::string& output = server_.module_output();
        // Module output is one growing string, not a list, so the new part is cut off at the old
        // length and split here. A last piece without a line end is still written.
        if (output.size() > was.output) {
            std::string fresh = output.substr(was.output);
            std::size_t start = 0;
            while (start < fresh.size()) {
                std::size_t end = fresh.find('\n', start);
                // Treating the end of the text as a line end also ends the loop, since start then
                // passes the size.
                if (end == std::string::npos) end = fresh.size();
                note("module output: " + fresh.substr(start, end - start));
                start = end + 1;
            }
        }
    }

    // Cvars are matched by name. Changed values are written out one by one, but new ones are only
    // counted, so that a load does not fill the transcript with a line for each.
    void report_cvars(const std::vector<std::pair<std::string, std::string>>& was,
                      const std::vector<std::pair<std::string, std::string>>& now) {
        std::size_t added = 0;
        for (const auto& [name, value] : now) {
            // clang 14 cannot capture a structured binding.
            const std::string& wanted = name;
            auto old = std::find_if(was.begin(), was.end(), [&](const auto& e) { return e.first == wanted; });
            if (old == was.end())
                ++added;
            else if (old->second != value)
                note(name + ": \"" + old->second + "\" -> \"" + value + "\"");
        }
        if (added) note(std::to_string(added) + " console variables of the module registered");
    }

    const Scenario& scenario_;
    host::Server server_;
    // Shared with the caller, who reads the transcript after the run.
    Transcript& t_;
    RunResult result_;
    // The players connected now, by the name the steps use. Connect adds to it and disconnect
    // erases from it; picture() and name_of read it.
    std::map<std::string, host::Player> players_;
    std::vector<std::string> order_;  // connect order, for the report
    std::string pictures_dir_;
    std::map<std::string, std::size_t> beams_drawn_;  // per viewer, the beams his last picture took
};

// The verb's number is used directly as the index into this table, so a new Verb needs its row at
// the same position as in the enum.
constexpr Runner::VerbPlay Runner::kVerbPlays[] = {
    {Verb::Map, &Runner::play_map},
    {Verb::Connect, &Runner::play_connect},
    {Verb::Disconnect, &Runner::play_disconnect},
    {Verb::Team, &Runner::play_team},
    {Verb::Spawn, &Runner::play_spawn},
    {Verb::Kill, &Runner::play_kill},
    {Verb::Spectate, &Runner::play_spectate},
    {Verb::Command, &Runner::play_command},
    {Verb::Console, &Runner::play_console},
    {Verb::Frames, &Runner::play_frames},
    {Verb::Round, &Runner::play_round},
    {Verb::Load, &Runner::play_load},
    {Verb::Unload, &Runner::play_unload},
    {Verb::Show, &Runner::play_show},
    {Verb::Note, &Runner::play_note},
    {Verb::Box, &Runner::play_box},
    {Verb::Move, &Runner::play_move},
    {Verb::Look, &Runner::play_look},
    {Verb::Press, &Runner::play_press},
    {Verb::Picture, &Runner::play_picture},
};

// Evaluated by the compiler. The loop catches rows that are swapped or out of place, and the count
// catches a missing row at the end, which the loop alone would not notice. Picture is taken as the
// last Verb here, so one added after it needs this line changed too.
constexpr bool Runner::rows_in_verb_order() {
    for (std::size_t i = 0; i < std::size(kVerbPlays); ++i)
        if (kVerbPlays[i].verb != static_cast<Verb>(i)) return false;
    return std::size(kVerbPlays) == static_cast<std::size_t>(Verb::Picture) + 1;
}

// The check sits in this function because both the table and the checking function are defined by
// this point, and because the lookup below depends on it: with rows out of order a step would play
// the wrong method.
void Runner::play(const Step& step) {
    static_assert(rows_in_verb_order(), "one row for every Verb, in its order");
    (this->*kVerbPlays[static_cast<std::size_t>(step.verb)].play)(step);
}

}  // namespace

// Builds a new runner, and with it a new server, for each call, so players and results do not
// carry over from one scenario to the next. The options come by value because one of them is set
// here whatever the caller chose.
RunResult run_scenario(const Scenario& scenario, host::ServerOptions options, const std::string& config,
                       Transcript& transcript, const std::string& pictures_dir) {
    // As the real engine does: the game object exists before the game spawns the entity.
    options.objects_before_spawn = true;
    Runner runner(scenario, std::move(options), transcript, pictures_dir);
    return runner.run(config);
}

}  // namespace sim
