/*
 * Turns a scenario's text into a list of steps, or into line-numbered problems, without running
 * anything. parse_scenario cuts the text into lines, strips comments, splits what is left into
 * words and hands them to a LineParser, which finds the first word in a table and calls the reader
 * for that step. The set of connected names is shared from line to line, so a step can name a
 * player only if a line above it connected him. A bad line adds a diagnostic and parsing goes on,
 * so one pass reports the problems of the whole text.
 */
#include "scenario.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>

namespace sim {

namespace {

// The offset lets rest_after cut the tail of a line out of the original text, with its inner
// spacing and quotes intact.
struct Word {
    std::string text;
    std::size_t start = 0;  // offset in the line
};

// A '#' at the start or after a blank, outside double quotes, begins a comment.
std::string without_comment(const std::string& line) {
    // There is no escape for a quote. With say "a # b" # note, the first '#' is kept and the
    // second cuts the line. An unclosed quote protects the rest of the line.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') quoted = !quoted;
        // The test i == 0 must come before line[i - 1], which would otherwise index before the
        // text. The cast matters because isspace is undefined for a negative char.
        if (c == '#' && !quoted && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]))))
            return line.substr(0, i);
    }
    return line;
}

// The second loop stops at begin, so a text of nothing but blanks gives an empty string.
std::string trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Quotes do not group here: "a b" in quotes makes two words. For "map  de_dust" with two blanks
// the result is map at 0 and de_dust at 5.
std::vector<Word> words_of(const std::string& line) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        // Blanks at the end of the line lead here; without the break an empty word would be added.
        if (i >= line.size()) break;
        std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        words.push_back({line.substr(start, i - start), start});
    }
    return words;
}

// The whole text must be the number: "12x" fails, although value already holds 12 by then. Empty
// text, a leading '+' and a number too large for int fail and leave value alone.
bool parse_int(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && ptr == end;
}

// Matching is case-sensitive, and team keeps its value when the text is unknown.
bool parse_team(const std::string& text, host::Team& team) {
    if (text == "t" || text == "terrorist")
        team = host::Team::T;
    else if (text == "ct")
        team = host::Team::CT;
    else if (text == "spectator")
        team = host::Team::Spectator;
    else
        return false;
    return true;
}

struct ModeName {
    const char* name;
    int mode;
};
constexpr ModeName kModes[] = {{"chase-locked", OBS_CHASE_LOCKED}, {"chase-free", OBS_CHASE_FREE},
                               {"roaming", OBS_ROAMING},           {"in-eye", OBS_IN_EYE},
                               {"map-free", OBS_MAP_FREE},         {"map-chase", OBS_MAP_CHASE}};

bool parse_mode(const std::string& text, int& mode) {
    for (const auto& m : kModes)
        if (text == m.name) {
            mode = m.mode;
            return true;
        }
    // A number outside the range has already been stored in mode when this returns false, so a
    // caller must not use mode after a failure.
    return parse_int(text, mode) && mode >= OBS_CHASE_LOCKED && mode <= OBS_MAP_CHASE;
}

struct KeyName {
    const char* name;
    int bits;
};
constexpr KeyName kKeys[] = {{"attack", IN_ATTACK}, {"jump", IN_JUMP},       {"duck", IN_DUCK},
                             {"use", IN_USE},       {"attack2", IN_ATTACK2}, {"reload", IN_RELOAD}};

// A coordinate or angle: a finite decimal number within the map's reach.
bool parse_float(const std::string& text, float& value) {
    // Empty text has to be refused here: strtod would consume nothing, end would equal the end of
    // the text, and the check below would accept it as 0.
    if (text.empty() || text.size() > 32) return false;
    char* end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    // The end test refuses trailing characters, as in "12abc". The finite test is needed besides
    // the range test, because a comparison with NaN is false and would let it through. Exactly
    // 131072 is accepted.
    if (end != text.c_str() + text.size() || !std::isfinite(parsed) || std::fabs(parsed) > 131072) return false;
    value = static_cast<float>(parsed);
    return true;
}

// Parses one line's words into a step; returns the problem, empty when the line is good.
class LineParser {
public:
    // The parser keeps references to its arguments, so it must not outlive them. It changes
    // players when a connect or disconnect line is good, which is how one line affects the check
    // of the next.
    LineParser(std::set<std::string>& players, Step& step, const std::string& line, const std::vector<Word>& words)
        : players_(players), step_(step), line_(line), words_(words) {}

    std::string parse();

private:
    // One row a step's word: the step it makes and how the rest of its line is read.
    struct VerbRow {
        const char* name;
        Verb verb;
        // A pointer to a member function, so parse can call it on the parser that holds the
        // current line.
        std::string (LineParser::*read)();
    };
    static const VerbRow kVerbRows[];

    std::string usage(const char* form) { return std::string("expected: ") + form; }
    // count is the number of leading words to skip. In "cmd ann say  hi" the third word starts at
    // offset 8, so rest_after(2) gives "say  hi" with both blanks. With no word left it gives an
    // empty string.
    std::string rest_after(std::size_t count) const {
        return count < words_.size() ? trimmed(line_.substr(words_[count].start)) : std::string();
    }
    // The player named by word i, who must be connected at this point of the scenario.
    std::string player(std::size_t i, std::string& out) {
        // out is set even when the name is unknown. The caller must have checked that word i
        // exists.
        out = words_[i].text;
        if (!players_.count(out)) return "no player \"" + out + "\" is connected at this point (connect them first)";
        return {};
    }

    std::string read_map() {
        if (words_.size() != 2) return usage("map NAME");
        step_.name = words_[1].text;
        return {};
    }
    std::string read_connect() { return read_connection(false); }
    std::string read_bot() { return read_connection(true); }
    std::string read_disconnect() {
        if (words_.size() != 2) return usage("disconnect NAME");
        std::string problem = player(1, step_.name);
        // Erased only after the check succeeds. From here on, lines that name this player are
        // refused until he connects again, and the name is free for a new connect.
        if (problem.empty()) players_.erase(step_.name);
        return problem;
    }
    std::string read_team() {
        if (words_.size() != 3) return usage("team NAME t|ct|spectator");
        // The team is checked before the name, so a line with both wrong reports just the team: a
        // reader returns its first problem.
        if (!parse_team(words_[2].text, step_.team))
            return "unknown team \"" + words_[2].text + "\" (t, ct or spectator)";
        return player(1, step_.name);
    }
    std::string read_spawn() {
        if (words_.size() != 2) return usage("spawn NAME");
        return player(1, step_.name);
    }
    std::string read_spectate() {
        const std::size_t n = words_.size();
        if (n != 3 && n != 4) return usage("spectate NAME TARGET [MODE]");
        // The default for a line without MODE; it must be set before the next test, which
        // overwrites it when a fourth word is given.
        step_.number = OBS_ROAMING;
        if (n == 4 && !parse_mode(words_[3].text, step_.number))
            return "unknown spectator mode \"" + words_[3].text +
                   "\" (chase-locked, chase-free, roaming, in-eye, map-free, map-chase or 1 to 6)";
        if (std::string problem = player(1, step_.name); !problem.empty()) return problem;
        return player(2, step_.other);
    }
    std::string read_cmd() {
        if (words_.size() < 3) return usage("cmd NAME COMMAND...");
        // Taken from the line and not joined from the words, so quoted arguments reach the step as
        // they were typed.
        step_.text = rest_after(2);
        return player(1, step_.name);
    }
    std::string read_chooseteam() {
        if (words_.size() != 2) return usage("chooseteam NAME");
        // A shorthand: the step becomes an ordinary client command with a fixed text, so it needs
        // no verb of its own.
        step_.text = "chooseteam";
        return player(1, step_.name);
    }
    std::string read_menuselect() {
        int slot = 0;
        if (words_.size() != 3) return usage("menuselect NAME N");
        if (!parse_int(words_[2].text, slot) || slot < 0 || slot > 9)
            return "menu slot \"" + words_[2].text + "\" is not a number from 0 to 9";
        // The word goes in as typed: "05" passes the check as 5 and stays "05" in the command.
        step_.text = "menuselect " + words_[2].text;
        return player(1, step_.name);
    }
    std::string read_console() {
        if (words_.size() < 2) return usage("console LINE...");
        step_.text = rest_after(1);
        return {};
    }
    std::string read_note() {
        // No word count is checked, so a bare note is valid and has an empty text.
        step_.text = rest_after(1);
        return {};
    }
    std::string read_frames() {
        if (words_.size() != 2) return usage("frames N");
        if (!parse_int(words_[1].text, step_.number) || step_.number < 1 || step_.number > 100000)
            return "frame count \"" + words_[1].text + "\" is not a number from 1 to 100000";
        return {};
    }
    std::string read_box() {
        // Eight words are the verb, the kind and six coordinates; this count is what makes the
        // indexing in numbers valid for words 2 to 7.
        if (words_.size() != 8) return usage("box wall|crate|glass X1 Y1 Z1 X2 Y2 Z2");
        const std::string& kind = words_[1].text;
        if (kind == "wall")
            step_.solid = host::Solid::Wall;
        else if (kind == "crate")
            step_.solid = host::Solid::Crate;
        else if (kind == "glass")
            step_.solid = host::Solid::Glass;
        else
            return "unknown box kind \"" + kind + "\" (wall, crate or glass)";
        step_.name = kind;
        // Words 2 to 4 fill corner a and words 5 to 7 fill corner b.
        if (std::string problem = numbers(2, 3, step_.a); !problem.empty()) return problem;
        if (std::string problem = numbers(5, 3, step_.b); !problem.empty()) return problem;
        // Equal coordinates are refused too, so an accepted box has volume. "box wall 0 0 0 64 64
        // 0" fails on the third axis, where 0 >= 0.
        for (int i = 0; i < 3; ++i)
            if (step_.a[i] >= step_.b[i]) return "the box's first corner must be below the second on every axis";
        return {};
    }
    std::string read_move() {
        if (words_.size() != 5) return usage("move NAME X Y Z");
        if (std::string problem = numbers(2, 3, step_.a); !problem.empty()) return problem;
        return player(1, step_.name);
    }
    std::string read_look() {
        if (words_.size() != 4) return usage("look NAME PITCH YAW");
        // Fills a[0] with the pitch and a[1] with the yaw; a[2] keeps its 0.
        if (std::string problem = numbers(2, 2, step_.a); !problem.empty()) return problem;
        return player(1, step_.name);
    }
    std::string read_press() {
        if (words_.size() != 3) return usage("press NAME KEY");
        const KeyName* key = nullptr;
        // Names are compared whole, so "attack" does not match "attack2". key points into the
        // constant table and stays valid after the loop.
        for (const auto& k : kKeys)
            if (words_[2].text == k.name) key = &k;
        if (!key) return "unknown key \"" + words_[2].text + "\" (attack, attack2, jump, duck, use or reload)";
        step_.number = key->bits;
        return player(1, step_.name);
    }
    std::string read_picture() {
        if (words_.size() != 2) return usage("picture NAME");
        return player(1, step_.name);
    }
    // round, load, unload, show.
    std::string read_word_alone() {
        // Several verbs share this reader, so the message takes the verb from the line itself.
        if (words_.size() != 1) return std::string("\"") + words_[0].text + "\" takes nothing after it";
        return {};
    }

    // count numbers from word first on into v.
    std::string numbers(std::size_t first, int count, float* v) {
        // Words are indexed without a bounds check, so the caller must test the word count first.
        // Numbers before a bad one are already in v when the problem is returned; the unfinished
        // step is then dropped.
        for (int i = 0; i < count; ++i) {
            const std::string& text = words_[first + static_cast<std::size_t>(i)].text;
            if (!parse_float(text, v[i]))
                return "\"" + text + "\" is not a number (a coordinate or angle from -131072 to 131072)";
        }
        return {};
    }

    // Serves both connect and bot, which differ only in the starting value of the bot option and
    // the usage text. The name joins the connected players last, so a bad option leaves him
    // unconnected: after "connect ann foo", a line "spawn ann" is reported as well.
    std::string read_connection(bool bot) {
        if (words_.size() < 2) return usage(bot ? "bot NAME [flags=LETTERS]" : "connect NAME [OPTIONS...]");
        step_.name = words_[1].text;
        step_.connect.bot = bot;
        for (std::size_t i = 2; i < words_.size(); ++i) {
            const std::string& option = words_[i].text;
            // rfind with position 0 can match only at the start, which makes it a prefix test. The
            // 6 in substr is the length of "flags=", as 5 is that of "lang=" below. When an option
            // is repeated, the later value replaces the earlier one.
            if (option.rfind("flags=", 0) == 0) {
                step_.connect.flags = option.substr(6);
                for (char c : step_.connect.flags)
                    if (!std::isalpha(static_cast<unsigned char>(c)))
                        return "flags=" + step_.connect.flags + ": admin flags are letters a to z";
            } else if (option.rfind("lang=", 0) == 0) {
                step_.connect.lang = option.substr(5);
            } else if (option == "bot") {
                step_.connect.bot = true;
            } else if (option == "hltv") {
                step_.connect.hltv = true;
            } else if (option == "noauth") {
                step_.connect.authorize = false;
            } else if (option == "novgui") {
                step_.connect.vgui_menus = false;
            } else {
                return "unknown connect option \"" + option +
                       "\" (flags=LETTERS, bot, hltv, noauth, novgui, lang=CODE)";
            }
        }
        // insert tests and adds in one call; its second member is false when the name was already
        // present.
        if (!players_.insert(step_.name).second) return "a player \"" + step_.name + "\" is already connected";
        return {};
    }

    // i walks over the optional parts in a fixed order, "by" before "gib". In "kill ann gib by
    // bob", "gib" moves i to 3 and the word there, "by", is reported as unexpected.
    std::string read_kill() {
        std::size_t n = words_.size();
        if (n < 2) return usage("kill NAME [by OTHER] [gib]");
        std::size_t i = 2;
        if (i < n && words_[i].text == "by") {
            // Guards the read of word i + 1 when the line ends with "by".
            if (i + 1 >= n) return usage("kill NAME by OTHER");
            // Skipping both words afterwards means the killer's name is never read as an option,
            // so a player called gib can be the killer.
            if (std::string problem = player(i + 1, step_.other); !problem.empty()) return problem;
            i += 2;
        }
        if (i < n && words_[i].text == "gib") {
            step_.gib = true;
            ++i;
        }
        if (i < n) return "unexpected \"" + words_[i].text + "\" (expected: kill NAME [by OTHER] [gib])";
        return player(1, step_.name);
    }

    std::set<std::string>& players_;
    Step& step_;
    const std::string& line_;
    const std::vector<Word>& words_;
};

// The first matching row wins, so names must be unique. Several words may share a verb: bot makes
// a Connect step, and chooseteam and menuselect make Command steps. cfg has no row because
// parse_scenario handles it before a parser is made.
const LineParser::VerbRow LineParser::kVerbRows[] = {
    {"map", Verb::Map, &LineParser::read_map},
    {"connect", Verb::Connect, &LineParser::read_connect},
    {"bot", Verb::Connect, &LineParser::read_bot},
    {"disconnect", Verb::Disconnect, &LineParser::read_disconnect},
    {"team", Verb::Team, &LineParser::read_team},
    {"spawn", Verb::Spawn, &LineParser::read_spawn},
    {"kill", Verb::Kill, &LineParser::read_kill},
    {"spectate", Verb::Spectate, &LineParser::read_spectate},
    {"cmd", Verb::Command, &LineParser::read_cmd},
    {"chooseteam", Verb::Command, &LineParser::read_chooseteam},
    {"menuselect", Verb::Command, &LineParser::read_menuselect},
    {"console", Verb::Console, &LineParser::read_console},
    {"frames", Verb::Frames, &LineParser::read_frames},
    {"round", Verb::Round, &LineParser::read_word_alone},
    {"load", Verb::Load, &LineParser::read_word_alone},
    {"unload", Verb::Unload, &LineParser::read_word_alone},
    {"show", Verb::Show, &LineParser::read_word_alone},
    {"note", Verb::Note, &LineParser::read_note},
    {"box", Verb::Box, &LineParser::read_box},
    {"move", Verb::Move, &LineParser::read_move},
    {"look", Verb::Look, &LineParser::read_look},
    {"press", Verb::Press, &LineParser::read_press},
    {"picture", Verb::Picture, &LineParser::read_picture},
};

// Needs at least one word, which parse_scenario guarantees by skipping empty lines. It must stay
// below the table, because the loop needs the array's size and the declaration in the class leaves
// it open.
std::string LineParser::parse() {
    const std::string& verb = words_[0].text;
    for (const VerbRow& row : kVerbRows)
        if (verb == row.name) {
            step_.verb = row.verb;
            // The parentheses around this->*row.read are required, since a call binds tighter than
            // ->*.
            return (this->*row.read)();
        }
    return "unknown step \"" + verb + "\" (see vantorel-sim --help for the steps)";
}

// A diagnostic quotes the user's words; keep it one readable line whatever the file holds.
std::string printable(std::string message) {
    // Works byte by byte, so a tab becomes '?' and, in the C locale, a letter stored as two UTF-8
    // bytes becomes two of them.
    for (char& c : message)
        if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
    // Cutting after the replacement cannot split a multi-byte character. The longest result is 203
    // characters, with the dots.
    if (message.size() > 200) message = message.substr(0, 200) + "...";
    return message;
}

}  // namespace

Parsed parse_scenario(const std::string& text, const std::string& name) {
    // Good steps are collected even when other lines fail, so a caller must see that errors is
    // empty before it uses the scenario.
    Parsed parsed;
    parsed.scenario.name = name;
    // Holds the names connected at the current line, as left by the lines above.
    std::set<std::string> players;
    int number = 0;
    std::size_t start = 0;
    // The <= lets the text after the last newline count as a line. "map a\n" has 6 characters: the
    // first line ends at 5, the second is empty at 6, and start becomes 7, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(start, end - start);
        start = end + 1;
        // Counted from 1 and before any continue, so blank, comment and cfg lines keep later
        // numbers in step with the text.
        ++number;
        // Accepts lines that end in a carriage return and a newline.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // Refused before any parsing, since functions that take a C string, such as strtod, would
        // stop at the NUL.
        if (raw.find('\0') != std::string::npos) {
            parsed.errors.push_back({number, "the line holds a NUL byte (is this a text file?)"});
            continue;
        }
        // The comment goes first, so that blanks in front of the '#' are trimmed too. A line that
        // is not empty after this has at least one word, which makes words[0] below valid.
        std::string line = trimmed(without_comment(raw));
        if (line.empty()) continue;
        std::vector<Word> words = words_of(line);
        // cfg lines become the scenario's vantorel.cfg, whatever their place.
        if (words[0].text == "cfg") {
            // A bare cfg has no words[1] to read. Good lines are appended in text order, each with
            // its own newline, and make no step.
            if (words.size() < 2)
                parsed.errors.push_back({number, "expected: cfg LINE..."});
            else
                parsed.scenario.config += trimmed(line.substr(words[1].start)) + "\n";
            continue;
        }
        // A new Step for each line, so fields a reader does not set keep their defaults.
        Step step;
        step.line = number;
        step.source = line;
        // The step is stored only when no problem comes back, so the readers are free to leave it
        // half filled on failure.
        std::string problem = LineParser(players, step, line, words).parse();
        if (!problem.empty())
            parsed.errors.push_back({number, printable(problem)});
        else
            parsed.scenario.steps.push_back(std::move(step));
    }
    return parsed;
}

// The verbs are listed here by hand, apart from the table parse uses, so a new step needs a row
// there and a line here. The joined literals have static storage and the caller must not free the
// result.
const char* scenario_format_help() {
    return "A scenario has one step per line; blank lines and text from a '#' (at the start or after a\n"
           "blank) are ignored. Names are single words. The module is loaded before the first step.\n"
           "\n"
           "  cfg LINE...           a line of the scenario's vantorel.cfg (collected from the whole file,\n"
           "                        written before the module loads; the module runs it at every map start)\n"
           "  map NAME              start a map, or change to it\n"
           "  connect NAME [OPTS]   a client joins; OPTS: flags=LETTERS (admin flags), bot, hltv, noauth,\n"
           "                        novgui (no VGUI menus), lang=CODE\n"
           "  bot NAME [OPTS]       the same as connect NAME bot\n"
           "  disconnect NAME       the client leaves\n"
           "  team NAME TEAM        the player joins t, ct or spectator from the team menu, as a client does\n"
           "  spawn NAME            the player spawns\n"
           "  kill NAME [by OTHER] [gib]\n"
           "                        the player dies\n"
           "  spectate NAME TARGET [MODE]\n"
           "                        an observer watches TARGET; MODE: chase-locked, chase-free, roaming\n"
           "                        (default), in-eye, map-free, map-chase; the game asks which camera\n"
           "                        restriction applies\n"
           "  cmd NAME LINE...      the client sends a console command (e.g. cmd ann say hello)\n"
           "  chooseteam NAME       the same as cmd NAME chooseteam (opens the team menu)\n"
           "  menuselect NAME N     the same as cmd NAME menuselect N (chooses menu item N)\n"
           "  console LINE...       a server console line (e.g. console afl_enable 1)\n"
           "  frames N              N server frames pass (every player thinks)\n"
           "  round                 a new round starts\n"
           "  unload, load          unload the module, load it again\n"
           "  show                  the module's registrations and console variables now\n"
           "  note TEXT...          a heading in the transcript\n"
           "  box KIND X1 Y1 Z1 X2 Y2 Z2\n"
           "                        a solid box of the running map and the next ones, corners low then high;\n"
           "                        KIND: wall, crate or glass\n"
           "  move NAME X Y Z       the player stands at X Y Z\n"
           "  look NAME PITCH YAW   the player looks that way (degrees; a positive pitch looks down)\n"
           "  press NAME KEY        the player presses a key for a frame: attack, attack2, jump, duck, use, reload\n"
           "  picture NAME          two SVG pictures of what NAME sees, top-down and from his camera: the\n"
           "                        boxes, the players, the beams he received since his last picture and\n"
           "                        the entities he was last sent; written as NAME-LINE.svg and\n"
           "                        NAME-LINE-view.svg into the pictures directory\n"
           "\n"
           "Every step is checked before anything runs; a bad line is reported with its number.\n";
}

}  // namespace sim
