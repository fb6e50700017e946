/*
 * Checks a server operator's Vantorel set-up by running the module on a substitute server with
 * copies of the operator's configuration and language files, then turning what the run shows into
 * findings. A first server is loaded without the configuration to learn the module's variables and
 * their defaults. A second one loads the copied files and starts a map, and its log, console and
 * variables are read for rejected, unknown, oddly written and changed values. The talking tools
 * are then switched on and the map is changed so that their messages appear too. The language
 * files and sprites themselves are read straight from the operator's directory. Everything
 * collects in one ConfigCheck, where a finding is either a problem or a mere note.
 */
#include "check_config.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "host/engine/engine.h"
#include "host/platform/os.h"

namespace sim {
namespace {

using Kind = ConfigFinding::Kind;

// Relative to the game directory. The same text is used to open the file and to name it in
// findings, so operators see the path as they know it.
constexpr const char* kConfig = "addons/amxmodx/configs/vantorel.cfg";
constexpr const char* kLangDir = "addons/amxmodx/data/lang";
// Each name is the prefix of that tool's variables: "_enable" and "_access" are appended to it to
// find the switch and the access text.
constexpr const char* kTools[] = {"afl", "ispec", "sstats", "uct", "whdh"};

// The language files and the keys the tools translate (a missing key shows as ML_NOTFOUND).
struct LanguageFile {
    // The bare file name; kLangDir is put before it when reading, and names_file looks for it in
    // the module's messages.
    const char* name;
    // Must be one of kTools, because check_config looks up the tool's switch under this name and
    // builds "<tool>_enable" from it.
    const char* tool;
    // Every key a section must define. A key listed here but not in single_texts marks the file as
    // one with a menu, which turns on the menu length check.
    std::vector<std::string> keys;
    // The keys sent alone, as a chat line or a centre text; the rest make up the menu.
    std::vector<std::string> single_texts;
};

// The list is built on the first call and shared afterwards, so references to its entries stay
// good for the whole run.
const std::vector<LanguageFile>& language_files() {
    static const std::vector<LanguageFile> files = {
        {"whdh.txt",
         "whdh",
         {"MENU_TITLE", "TURN_OFF", "OPPONENTS", "TEAMMATES", "OPP_TEAM", "BOXES", "LINES", "MARKER", "ON", "OFF",
          "EXIT", "NOT_READY"},
         {"NOT_READY"}},
        {"invisible_spectator.txt",
         "ispec",
         {"INVIS_ENABLED", "INVIS_DISABLED", "NOT_SPECTATOR", "BE_QUIET"},
         {"INVIS_ENABLED", "INVIS_DISABLED", "NOT_SPECTATOR", "BE_QUIET"}},
    };
    return files;
}

// Bytes a chat line or a centre text carries, and a menu (the client's limits).
constexpr std::size_t kSingleTextLimit = 190;
// Compared with menu_length, which counts the longest form the menu can take, so a menu over this
// limit may still fit with other choices selected.
constexpr std::size_t kMenuTextLimit = 507;
// The module reads a language file 511 bytes at a time: a longer line is read as several.
constexpr std::size_t kLanguageLineLimit = 511;

// The switches the module reads by their first character, and those it reads as a number.
constexpr const char* kNumberSwitches[] = {"ispec_auto", "ispec_lock_say", "ispec_hide_from_admins", "whdh_spec_only"};

// What the module accepts, for the variables whose values it checks.
std::string allowed_values(const std::string& name) {
    // Tested first and by substring, so one rule covers all the colour variables; the other rules
    // need the exact name. A name with no rule gets the general wording at the end.
    if (name.find("_color") != std::string::npos) return "three numbers \"red green blue\", each 0 to 255";
    if (name == "sstats_display") return "letters only, from a b c d";
    if (name == "sstats_hud_pos") return "two numbers \"x y\", each 0 to 1 or -1";
    if (name == "sstats_update_rate") return "a number from 0.1 to 10";
    if (name == "whdh_beam_update_rate") return "a number from 0.1 to 1";
    return "a valid value";
}

// The underscore belongs to the prefix: "afl_x" counts as a module name, "aflx" does not. This
// lets a misspelt variable be recognised even when no real one is close to it.
bool is_module_name(const std::string& name) {
    if (name.rfind("vantorel_", 0) == 0) return true;
    for (const char* tool : kTools)
        if (name.rfind(std::string(tool) + "_", 0) == 0) return true;
    return false;
}

// Text of white space alone gives an empty string. For "  a b\r" the first kept byte is at 2 and
// the last at 4, so 4 + 1 - 2 = 3 bytes remain.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") + 1 - first);
}

// A final newline adds no empty line, but blank lines in between are kept so that callers can
// count line numbers: "a\n\nb\n" gives "a", "" and "b". A carriage return stays at the end of its
// line; callers that mind it trim.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The module's variables with the values its start-up forces, and what it stores for each
// default set as a value (a normaliser may respell it).
struct Defaults {
    // The text each variable holds right after the module has loaded, with no configuration file
    // written. Its keys also serve as the list of known variable names.
    std::map<std::string, std::string> forced;
    // Filled together with forced, so both maps have the same keys and a name from one can be
    // looked up in the other with at().
    std::map<std::string, std::string> stored;
};

// Finds the module's variables by difference: whatever exists after loading but not before belongs
// to it. The server here is local, so it is gone before check_config creates its own.
Defaults module_defaults(const host::ServerOptions& options) {
    Defaults defaults;
    host::Server server(options);
    std::set<std::string> before;
    for (const cvar_t* variable : server.engine().cvars())
        before.insert(variable->name);
    server.load_module();
    for (cvar_t* variable : server.engine().cvars()) {
        if (before.count(variable->name) != 0) continue;
        defaults.forced[variable->name] = variable->string;
        // A copy, because the variable's own string is what the next call sets; passing that
        // string to its own setter would tie the new value to storage being replaced.
        const std::string forced = variable->string;
        server.in_server([&] { server.engine().set_cvar(variable, forced.c_str()); });
        defaults.stored[variable->name] = variable->string;
    }
    return defaults;
}

// The texts of each section by key, as the module's loader reads the file: a byte-order mark
// before the first line is skipped, "^1", "^3" and "^4" are one byte each.
using Section = std::map<std::string, std::string>;

// Matters for the length checks, which count bytes as sent: "^4Hi" has four bytes in the file but
// three here, the first with the value 4. Other pairs such as "^2", and a caret at the end of the
// text, are copied unchanged.
std::string with_color_bytes(const std::string& value) {
    std::string bytes;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '^' && i + 1 < value.size() &&
            (value[i + 1] == '1' || value[i + 1] == '3' || value[i + 1] == '4')) {
            bytes += static_cast<char>(value[i + 1] - '0');
            ++i;
        } else {
            bytes += value[i];
        }
    }
    return bytes;
}

std::string without_byte_order_mark(const std::string& text) {
    // compare clamps its range to the text, so a file shorter than three bytes, even an empty one,
    // simply fails to match.
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
}

// A section that appears twice is continued, and a key given twice keeps its last text. Lines
// before the first section header are dropped, as are lines without an equals sign.
std::map<std::string, Section> language_sections(const std::string& file_text) {
    std::map<std::string, Section> sections;
    Section* current = nullptr;
    for (const std::string& raw : split_lines(without_byte_order_mark(file_text))) {
        // The line ends at its first zero byte; without one, find gives npos and substr takes the
        // whole line.
        const std::string line = trimmed(raw.substr(0, raw.find('\0')));
        if (line.size() < 3 || line[0] == '#' || line[0] == '/' || line[0] == ';') continue;
        // Exactly two characters between the brackets make a header. A line such as "[eng]" is
        // none and has no equals sign either, so the lines after it still go to the section before
        // it.
        if (line.size() == 4 && line[0] == '[' && line[3] == ']') {
            // The pointer stays valid while further sections are added, because std::map does not
            // move its elements.
            current = &sections[line.substr(1, 2)];
            continue;
        }
        const std::size_t equals = line.find('=');
        if (current == nullptr || equals == std::string::npos) continue;
        const std::string key = trimmed(line.substr(0, equals));
        // An empty text is stored all the same, so "KEY=" counts as present when missing keys are
        // looked for.
        if (!key.empty()) (*current)[key] = with_color_bytes(trimmed(line.substr(equals + 1)));
    }
    return sections;
}

// The length of the first byte sequence that is not UTF-8, or npos.
std::size_t first_bad_utf8(const std::string& text) {
    // Walks whole sequences: the lead byte gives the length, and each following byte must have the
    // form 10xxxxxx. A Latin-1 "é" (E9) before a final "t" announces three bytes where two are
    // left, so its own position is returned.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        // A length of 0 means a byte that cannot begin a sequence, for instance a stray
        // continuation byte. The second test must come before the loop below, which reads up to i
        // + length - 1.
        if (length == 0 || i + length > text.size()) return i;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return i;
        i += length;
    }
    return std::string::npos;
}

// Absent names count as empty, so a section with missing keys can still be measured; the gaps are
// reported elsewhere. Of equally long texts the first named wins.
std::string longest(const Section& keys, std::initializer_list<const char*> names) {
    std::string found;
    for (const char* name : names) {
        const auto at = keys.find(name);
        if (at != keys.end() && at->second.size() > found.size()) found = at->second;
    }
    return found;
}

// The ESP menu as the module lays it out, with the longest choice of every line.
std::size_t menu_length(const Section& keys) {
    // The on/off word appears on three lines, so its longest form is added three times below. The
    // fixed numbers are key labels, spaces and line breaks and add up to 26, which is therefore
    // the result for an empty section.
    const std::size_t state = longest(keys, {"ON", "OFF"}).size();
    return longest(keys, {"MENU_TITLE"}).size() + 2 + 3 +
           longest(keys, {"TURN_OFF", "OPPONENTS", "TEAMMATES", "OPP_TEAM"}).size() + 1 + 3 +
           longest(keys, {"MARKER"}).size() + 1 + state + 1 + 3 + longest(keys, {"LINES"}).size() + 1 + state + 1 + 3 +
           longest(keys, {"BOXES"}).size() + 1 + state + 1 + 1 + 3 + longest(keys, {"EXIT"}).size() + 1;
}

// Works on the operator's own file, not on the copy given to the server. The raw lines are checked
// first because byte errors need a line number; the parsed sections follow, because length and
// missing keys concern a language as a whole.
void check_language_file(const std::string& game_dir, const LanguageFile& file, ConfigCheck& check) {
    const std::string place = std::string(kLangDir) + "/" + file.name;
    std::string text;
    if (!host::os::read_file(game_dir + "/" + place, text)) {
        check.findings.push_back(
            {Kind::LanguageFile, true, place + " is missing: every text of " + file.tool + " would show ML_NOTFOUND"});
        // Nothing more can be said about a file that cannot be read, and going on would add a
        // second finding about the missing [en] section.
        return;
    }
    const auto sections = language_sections(text);
    std::size_t line_number = 0;
    for (const std::string& line : split_lines(text)) {
        ++line_number;
        const std::string where = place + " line " + std::to_string(line_number);
        // A line gets either this finding or the UTF-8 one, not both. The length check further
        // down is separate and may add its own.
        if (line.find('\0') != std::string::npos) {
            check.findings.push_back(
                {Kind::LanguageText, true,
                 where + " holds a zero byte: the module reads the line only up to it; remove it"});
        } else if (first_bad_utf8(line) != std::string::npos) {
            check.findings.push_back(
                {Kind::LanguageText, true,
                 where + " is not UTF-8 text: clients show the bytes as garbage; save the file as UTF-8"});
        }
        // The size leaves out the newline but includes a carriage return. A line of 511 bytes
        // passes, one of 512 is reported.
        if (line.size() > kLanguageLineLimit) {
            check.findings.push_back({Kind::LanguageText, true,
                                      where + " is " + std::to_string(line.size()) +
                                          " bytes long: the module reads only " + std::to_string(kLanguageLineLimit) +
                                          " bytes of a line and takes the rest as a line of its own; shorten it"});
        }
    }
    for (const auto& [language, keys] : sections) {
        for (const std::string& key : file.single_texts) {
            const auto at = keys.find(key);
            // An absent key is passed over here, because the last loop lists it among the missing
            // ones.
            if (at == keys.end() || at->second.size() <= kSingleTextLimit) continue;
            check.findings.push_back({Kind::LanguageText, true,
                                      place + " [" + language + "] " + key + " is " +
                                          std::to_string(at->second.size()) + " bytes: its message carries " +
                                          std::to_string(kSingleTextLimit) +
                                          ", so the module cuts the rest off; shorten it"});
        }
        // Fewer single texts than keys means that some keys make up a menu: whdh.txt has 1 of 12
        // and is measured, invisible_spectator.txt has 4 of 4 and is not.
        if (file.single_texts.size() < file.keys.size() && menu_length(keys) > kMenuTextLimit) {
            check.findings.push_back({Kind::LanguageText, true,
                                      place + " [" + language + "] makes a menu of up to " +
                                          std::to_string(menu_length(keys)) + " bytes: a menu carries " +
                                          std::to_string(kMenuTextLimit) +
                                          ", so its end is cut off; shorten the texts"});
        }
    }
    if (sections.count("en") == 0) {
        check.findings.push_back({Kind::LanguageFile, true,
                                  place + " has no [en] section: a language without its own section falls back to en"});
    }
    for (const auto& [language, keys] : sections) {
        // One finding per language names all its missing keys in the order of file.keys, joined by
        // commas, instead of one finding for each key.
        std::string missing;
        for (const std::string& key : file.keys)
            if (keys.count(key) == 0) missing += (missing.empty() ? "" : ", ") + key;
        if (!missing.empty()) {
            check.findings.push_back(
                {Kind::LanguageFile, true, place + " [" + language + "] misses " + missing + ": shown as ML_NOTFOUND"});
        }
    }
}

// The engine finds a model in the game directory, else in the base game's (valve).
void check_sprite(const std::string& game_dir, const std::string& variable, const std::string& path, bool used,
                  ConfigCheck& check) {
    // The used flag says whether whdh is on. It decides between problem and note for both
    // findings, since a bad sprite does no harm while the tool is off.
    std::string data;
    if (!host::os::read_file(game_dir + "/" + path, data) &&
        !host::os::read_file(game_dir + "/../valve/" + path, data)) {
        check.findings.push_back({Kind::Sprite, used,
                                  variable + " \"" + path + "\" is missing" +
                                      (used ? ": the module refuses it and whdh draws nothing; put the sprite there or "
                                              "name one that exists"
                                            : " (needed once whdh is on)")});
        return;
    }
    // A file shorter than four bytes cannot match and is reported as well.
    if (data.compare(0, 4, "IDSP") != 0) {
        check.findings.push_back(
            {Kind::Sprite, used,
             variable + " \"" + path + "\" is not a sprite file (it does not begin with IDSP): the module refuses it"});
    }
}

// An unknown variable and an empty one both give an empty text, so callers cannot tell them apart.
// The switch checks report either as "not a number" and read as off.
std::string cvar_value(const host::Server& server, const std::string& name) {
    const cvar_t* variable = server.cvar(name);
    return variable != nullptr && variable->string != nullptr ? variable->string : "";
}

// "name: Attempting to initialize with an invalid value "value"." as the module logs it.
bool parse_rejection(const std::string& line, std::string& name, std::string& value) {
    // The opening marker is searched from the front and the closing quote and full stop from the
    // back, so a value that itself contains quotes is kept whole.
    const std::string marker = ": Attempting to initialize with an invalid value \"";
    const std::size_t at = line.find(marker);
    const std::size_t end = line.rfind("\".");
    // The last condition refuses a line whose last quote and full stop lie before the value
    // begins; without it the length computed below would wrap around.
    if (at == std::string::npos || end == std::string::npos || end < at + marker.size()) return false;
    name = line.substr(0, at);
    value = line.substr(at + marker.size(), end - at - marker.size());
    return true;
}

// One command of the configuration file as the server runs it.
struct ConfigCommand {
    int line;
    std::string name;
    // The first argument only, without its quotes; empty when the command had none.
    std::string value;
};

// Splits one command as follows: name "0 255 0" // green gives the two tokens name and 0 255 0.
// Two slashes start a comment only where a token would begin, so a//b remains one token.
std::vector<std::string> words(const std::string& command) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < command.size()) {
        while (i < command.size() && (command[i] == ' ' || command[i] == '\t'))
            ++i;
        if (i >= command.size() || command.compare(i, 2, "//") == 0) break;
        std::string token;
        if (command[i] == '"') {
            // Without a closing quote the token runs to the end of the command, and the index is
            // set to the end so that the loop stops.
            const std::size_t end = command.find('"', i + 1);
            token = command.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? command.size() : end + 1;
        } else {
            while (i < command.size() && command[i] != ' ' && command[i] != '\t')
                token += command[i++];
        }
        tokens.push_back(token);
    }
    return tokens;
}

// Every command of the file with its line; a comment line the server cuts at a semicolon is a
// finding, and what follows the semicolon runs as a command.
std::vector<ConfigCommand> config_commands(const std::string& text, ConfigCheck& check) {
    std::vector<ConfigCommand> commands;
    int number = 0;
    for (const std::string& line : split_lines(text)) {
        ++number;
        const std::vector<std::string> pieces = host::split_commands(line);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::vector<std::string> tokens = words(pieces[i]);
            // Looking only at the second piece gives one finding per comment line, however many
            // semicolons it has. When that piece holds no command there is nothing to run and
            // nothing to report here.
            if (i == 1 && trimmed(pieces[0]).rfind("//", 0) == 0 && !tokens.empty()) {
                check.findings.push_back({Kind::CommentCut, true,
                                          "vantorel.cfg line " + std::to_string(number) +
                                              ": the server cuts this comment at \";\" and runs \"" +
                                              trimmed(pieces[i]) + "\" as a command; remove the semicolon"});
            }
            if (!tokens.empty()) commands.push_back({number, tokens[0], tokens.size() > 1 ? tokens[1] : ""});
        }
    }
    return commands;
}

// Counts the insertions, deletions and replacements that turn one name into the other. "ispec_aut"
// is 1 away from "ispec_auto"; two swapped neighbours cost 2.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    // One row is enough: while row i is being filled, the cells to the right of j still hold row i
    // - 1, and diagonal keeps the one cell of it that was just overwritten.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Must be saved before the cell is replaced, since it is the diagonal neighbour of the
            // next column.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The module's variable a misspelt name is closest to, when it is close enough to be meant.
std::string closest_variable(const std::string& name, const Defaults& defaults) {
    std::string best;
    // With a strict comparison below, only distances up to 2 are accepted. At equal distance the
    // alphabetically first name stays, because the map is walked in order. An empty result means
    // that nothing was close.
    std::size_t best_distance = 3;
    for (const auto& [variable, value] : defaults.forced) {
        const std::size_t distance = edit_distance(name, variable);
        if (distance < best_distance) {
            best = variable;
            best_distance = distance;
        }
    }
    return best;
}

// The whole trimmed text must be consumed: "1" and "0.5" pass, "1x", "on" and an empty text do
// not. Whatever strtod understands counts, so "1e3" is a number too.
bool is_number(const std::string& text) {
    const std::string value = trimmed(text);
    if (value.empty()) return false;
    char* end = nullptr;
    std::strtod(value.c_str(), &end);
    return end != nullptr && *end == '\0';
}

void check_switches(const host::Server& server, ConfigCheck& check) {
    for (const char* tool : kTools) {
        const std::string name = std::string(tool) + "_enable";
        const std::string value = trimmed(cvar_value(server, name));
        if (is_number(value)) continue;
        // Follows the module's first-character rule, which can surprise: "off" does not begin with
        // 0 and is therefore reported as on.
        const bool on = !value.empty() && value[0] != '0';
        check.findings.push_back({Kind::Switch, true,
                                  name + " \"" + value + "\" is not a number: the module reads it as " +
                                      (on ? "1 (on: any value not beginning with \"0\" is on)" : "0 (off)") +
                                      "; write 1 or 0"});
    }
    for (const char* name : kNumberSwitches) {
        const std::string value = cvar_value(server, name);
        if (is_number(value)) continue;
        // These switches go by the leading number instead, so "yes" gives 0 and is off, while "1x"
        // gives 1 and is on.
        const bool on = std::atof(value.c_str()) != 0.0;
        check.findings.push_back({Kind::Switch, true,
                                  std::string(name) + " \"" + value + "\" is not a number: the module reads it as " +
                                      (on ? "1 (on)" : "0 (off)") + "; write 1 or 0"});
    }
}

// The module takes every byte of an access text as a flag letter, upper case as lower case.
void check_access(const host::Server& server, ConfigCheck& check) {
    for (const char* tool : kTools) {
        const std::string name = std::string(tool) + "_access";
        const std::string value = trimmed(cvar_value(server, name));
        // Stays true for an empty access text, which therefore passes without a finding.
        bool letters_only = true;
        std::uint32_t mask = 0;
        for (const char c : value) {
            letters_only = letters_only && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
            // Keeping five bits folds the cases together: "d" is 100 - 97 = 3, and "D" is 68 - 97
            // = -29, which is also 3 modulo 32. Other bytes land somewhere as well: "1" gives 16,
            // the bit of "q", and a space gives 31.
            mask |= 1u << ((static_cast<unsigned>(static_cast<unsigned char>(c)) - 'a') & 31u);
        }
        if (letters_only) continue;
        std::string flags;
        for (unsigned bit = 0; bit < 26; ++bit)
            if ((mask & (1u << bit)) != 0) flags += static_cast<char>('a' + bit);
        // Bits 26 to 31 have no letter, so a text such as "b c" asks for a flag that cannot be
        // granted: its space sets bit 31.
        const bool impossible = (mask >> 26) != 0;
        check.findings.push_back(
            {Kind::Access, true,
             name + " \"" + value + "\" holds more than flag letters: the module requires the flags \"" + flags + "\"" +
                 (impossible ? std::string(" and one no admin can hold, so no one can use ") + tool : std::string()) +
                 "; write the flag letters only, as users.ini does (for example \"d\" for ADMIN_BAN)"});
    }
}

// A colour number outside 0..255 is held to the range; the note says what the value becomes.
void check_clamped(const std::vector<ConfigCommand>& commands, const host::Server& server, ConfigCheck& check) {
    // Keeps the last assignment to each colour variable, since a later command overrides an
    // earlier one. The pointers lead into commands, which must not change while they are in use.
    std::map<std::string, const ConfigCommand*> last;
    for (const ConfigCommand& command : commands)
        if (command.name.find("_color") != std::string::npos && server.cvar(command.name) != nullptr)
            last[command.name] = &command;
    for (const auto& [name, command] : last) {
        const char* at = command->value.c_str();
        bool outside = false;
        for (int i = 0; i < 3; ++i) {
            char* end = nullptr;
            // Base 0 also accepts hexadecimal and octal spellings. Each pass continues where the
            // previous number ended, and the loop stops early when no further number follows.
            const long number = std::strtol(at, &end, 0);
            if (end == at) break;
            outside = outside || number < 0 || number > 255;
            at = end;
        }
        const std::string value = cvar_value(server, name);
        // Both conditions are needed: a number was out of range, and the variable now holds
        // something other than what was written.
        if (outside && value != command->value) {
            check.findings.push_back(
                {Kind::Clamped, false,
                 name + " \"" + command->value + "\" becomes \"" + value + "\": each number is held to 0 to 255"});
        }
    }
}

// Whether a module message names the file, in a path with either kind of separator.
bool names_file(const std::string& line, const std::string& name) {
    // The closing quote and the separator before the name pin down the whole file name, so
    // "whdh.txt" is not found inside "my_whdh.txt".
    const std::size_t at = line.find(name + "\"");
    return at != std::string::npos && at > 0 && (line[at - 1] == '/' || line[at - 1] == '\\');
}

// Given the server's root instead of its game directory.
bool looks_like_server_root(const std::string& dir) {
    std::string ignored;
    // A directory with the configuration in its own right is accepted at once. Otherwise any one
    // of three signs of a cstrike directory below it is enough; with none of them the check goes
    // on and reports the configuration as missing.
    return !host::os::read_file(dir + "/" + kConfig, ignored) &&
           (host::os::read_file(dir + "/cstrike/" + kConfig, ignored) ||
            host::os::read_file(dir + "/cstrike/liblist.gam", ignored) ||
            std::filesystem::is_directory(dir + "/cstrike/addons"));
}

}  // namespace

// Notes are left out, so a result of 0 does not mean that findings is empty.
int ConfigCheck::problems() const {
    int count = 0;
    for (const ConfigFinding& finding : findings)
        count += finding.problem ? 1 : 0;
    return count;
}

// Unlike problems, this counts notes as well.
bool ConfigCheck::has(Kind kind) const {
    for (const ConfigFinding& finding : findings)
        if (finding.kind == kind) return true;
    return false;
}

// The order of the steps matters: files are copied before the module loads, output positions are
// noted before the map starts, and the operator's values are judged before any tool is forced on.
// A wrong directory or a module that does not start ends the check early with the findings so far.
ConfigCheck check_config(const std::string& given_dir, host::ServerOptions options) {
    ConfigCheck check;
    // Absolute: the substitute server works in a directory of its own.
    check.game_dir = host::os::real_path(given_dir);
    const std::string& game_dir = check.game_dir;
    if (looks_like_server_root(game_dir)) {
        check.findings.push_back(
            {Kind::NotGameDir, true, "this looks like the server root; pass its cstrike directory"});
        return check;
    }
    // Taken on its own server before the real run, so the operator's configuration cannot colour
    // the defaults.
    const Defaults defaults = module_defaults(options);

    host::Server server(options);
    std::string config;
    const bool config_found = host::os::read_file(game_dir + "/" + kConfig, config);
    if (!config_found) {
        // Not the end of the check: language files and sprites are still examined, with the module
        // at its defaults.
        check.findings.push_back(
            {Kind::ConfigMissing, true,
             std::string(kConfig) + " is missing: the module runs with its defaults, every tool off"});
    } else {
        server.write_config("vantorel.cfg", config);
    }
    const std::vector<ConfigCommand> commands = config_commands(config, check);
    // Remembered so that the module's own complaint about such a file can be dropped later, when
    // check_language_file reports it.
    std::set<std::string> missing_language_files;
    for (const LanguageFile& file : language_files()) {
        std::string text;
        if (host::os::read_file(game_dir + "/" + kLangDir + "/" + file.name, text))
            host::os::write_file(server.game_dir().lang_dir() + "/" + file.name, text);
        else
            missing_language_files.insert(file.name);
    }

    const host::LoadReport& report = server.load_module();
    if (report.amxx_attach != 0) {
        // An opened module explains itself in its output; one that could not be opened has none,
        // so the loader's error is shown instead.
        check.findings.push_back(
            {Kind::ModuleFailed, true,
             "the module did not start: " + (report.opened ? trimmed(server.module_output()) : report.open_error)});
        return check;
    }
    // The positions in the three outputs before the map starts. Later loops begin there and so
    // skip whatever loading the module produced.
    const std::size_t console_before = server.console_output().size();
    const std::size_t log_before = server.log().size();
    const std::size_t output_before = server.module_output().size();
    server.start_map("de_dust2");

    std::set<std::string> rejected;
    for (std::size_t i = log_before; i < server.log().size(); ++i) {
        std::string name, value;
        if (!parse_rejection(server.log()[i].text, name, value)) continue;
        // Kept so that a rejected variable, which still shows its old value, is not listed as
        // changed as well.
        rejected.insert(name);
        check.findings.push_back({Kind::Rejected, true,
                                  name + " \"" + value + "\" was rejected, so it keeps \"" + cvar_value(server, name) +
                                      "\"; allowed: " + allowed_values(name)});
    }
    for (std::size_t i = console_before; i < server.console_output().size(); ++i) {
        const std::string& line = server.console_output()[i];
        const std::string marker = "Unknown command: ";
        if (line.rfind(marker, 0) != 0) continue;
        const std::string name = trimmed(line.substr(marker.size()));
        // Either sign makes it a problem: a module prefix or a close known name. "ispec_aut" has
        // both and leads to the question whether ispec_auto was meant. Without either, the command
        // may belong to something else on the real server.
        const std::string meant = closest_variable(name, defaults);
        if (is_module_name(name) || !meant.empty()) {
            check.findings.push_back(
                {Kind::Unknown, true,
                 name + " is no variable of Vantorel" +
                     (meant.empty() ? std::string(" (misspelt?)") : "; did you mean " + meant + "?")});
        } else {
            check.findings.push_back(
                {Kind::Unknown, false, name + " is unknown to the substitute server (fine if the real server has it)"});
        }
    }
    // These three must run before the loop below, which looks through their findings, and before
    // the tools are forced on, which would replace the operator's switches.
    check_switches(server, check);
    check_access(server, check);
    check_clamped(commands, server, check);
    // A default left as it is, or put back after a rejection, is no change.
    for (const auto& [name, stored] : defaults.stored) {
        const std::string value = cvar_value(server, name);
        // Whether an earlier finding already shows this variable's value. The space and quote
        // after the name keep a short name from matching a longer one that begins with it.
        const bool told = std::any_of(check.findings.begin(), check.findings.end(), [&](const ConfigFinding& finding) {
            return finding.text.rfind(name + " \"", 0) == 0;
        });
        // The value is compared with both forms of the default, because a default written out in
        // the configuration may have been respelt by the module.
        if (value != stored && value != defaults.forced.at(name) && rejected.count(name) == 0 && !told)
            check.findings.push_back(
                {Kind::Changed, false, name + " is \"" + value + "\" (default \"" + defaults.forced.at(name) + "\")"});
    }

    // The switches as the operator left them, noted before the loop below turns tools on. They
    // decide which tools need forcing and how serious a missing sprite is.
    std::map<std::string, bool> on;
    for (const char* tool : kTools) {
        const cvar_t* variable = server.cvar(std::string(tool) + "_enable");
        on[tool] = variable != nullptr && variable->string != nullptr && variable->string[0] != '\0' &&
                   variable->string[0] != '0';
    }
    const std::string beam_sprite = cvar_value(server, "whdh_beam_sprite");
    const std::string marker_sprite = cvar_value(server, "whdh_marker_sprite");

    // The tools that talk to players load their language files when switched on.
    for (const LanguageFile& file : language_files())
        if (!on[file.tool]) server.console(std::string(file.tool) + "_enable 1");
    server.change_map("de_aztec");
    // The position dates from before the first map, so this covers that start as well as the
    // change of map just made.
    for (const std::string& line : split_lines(server.module_output().substr(output_before))) {
        if (line.find("] WARNING! ") == std::string::npos && line.find("] ERROR! ") == std::string::npos) continue;
        // Only chooses the kind of finding and allows the missing-file test below; other warnings
        // and errors are passed on as general module messages.
        const bool language = line.find("localization file") != std::string::npos;
        // A missing file is reported once, below, with what it means.
        bool missing = false;
        for (const std::string& name : missing_language_files)
            missing = missing || (language && names_file(line, name));
        // The sprites are checked below, with the switch the operator set.
        if (missing || line.find("sprite") != std::string::npos) continue;
        check.findings.push_back(
            {language ? Kind::LanguageFile : Kind::ModuleMessage, true, "the module says: " + trimmed(line)});
    }
    for (const LanguageFile& file : language_files())
        check_language_file(game_dir, file, check);
    // Uses the sprite names and the switch noted before whdh was forced on, so a server with whdh
    // off gets a note instead of a problem.
    check_sprite(game_dir, "whdh_beam_sprite", beam_sprite, on["whdh"], check);
    check_sprite(game_dir, "whdh_marker_sprite", marker_sprite, on["whdh"], check);
    return check;
}

// Prints findings in the order they were made. The closing line counts problems only, so it can
// say that none were found below a list of notes.
void print_config_check(const ConfigCheck& check, std::ostream& out) {
    out << "Vantorel configuration check of " << check.game_dir << "\n";
    for (const ConfigFinding& finding : check.findings)
        out << (finding.problem ? "  problem  " : "  note     ") << finding.text << "\n";
    const int problems = check.problems();
    if (problems == 0) {
        out << "No problems found.\n";
    } else {
        out << problems << (problems == 1 ? " problem" : " problems") << " that would not work on the real server.\n";
    }
}

}  // namespace sim
