/*
 * Runs an operator's configuration through the module on a substitute server and turns the outcome
 * into a list of findings. A first server, given none of the operator's files, supplies the
 * defaults; a second one gets copies of the configuration and language files before the module
 * loads. Log, console output, variable values and module output are then read in turn, from marks
 * taken before the first map. The language files and the sprite are also read straight from the
 * operator's directory. The helpers append to one ConfigCheck, whose problem flags decide the
 * final count.
 */
#include "check_config.h"

#include <map>
#include <set>
#include <utility>

#include "host/platform/os.h"

namespace sim {
namespace {

using Kind = ConfigFinding::Kind;

constexpr const char* kConfig = "addons/amxmodx/configs/vantorel.cfg";
constexpr const char* kLangDir = "addons/amxmodx/data/lang";
// Each entry is a prefix: joined with "_" it recognises the tool's variables, and with "_enable"
// it names the tool's switch.
constexpr const char* kTools[] = {"afl", "ispec", "sstats", "uct", "whdh"};

// The language files and the keys the tools translate (a missing key shows as ML_NOTFOUND).
struct LanguageFile {
    const char* name;
    // Has to match an entry of kTools: check_config looks up the tool's on/off state by this text,
    // and a name absent there would read as off.
    const char* tool;
    std::vector<std::string> keys;
};

// The list is built on the first call and shared afterwards, so the returned reference stays valid
// for the whole run.
const std::vector<LanguageFile>& language_files() {
    static const std::vector<LanguageFile> files = {
        {"whdh.txt",
         "whdh",
         {"MENU_TITLE", "TURN_OFF", "OPPONENTS", "TEAMMATES", "OPP_TEAM", "BOXES", "LINES", "MARKER", "ON", "OFF",
          "EXIT", "NOT_READY"}},
        {"invisible_spectator.txt", "ispec", {"INVIS_ENABLED", "INVIS_DISABLED", "NOT_SPECTATOR", "BE_QUIET"}},
    };
    return files;
}

// What the module accepts, for the variables whose values it checks.
std::string allowed_values(const std::string& name) {
    if (name.find("_color") != std::string::npos) return "three numbers \"red green blue\", each 0 to 255";
    if (name == "sstats_display") return "letters only, from a b c d";
    if (name == "sstats_hud_pos") return "two numbers \"x y\", each 0 to 1 or -1";
    if (name == "sstats_update_rate") return "a number from 0.1 to 10";
    if (name == "whdh_beam_update_rate") return "a number from 0.1 to 1";
    return "a valid value";
}

// rfind with position 0 matches only at the start of the name. The underscore is part of the
// prefix, so "uct_x" belongs to a tool while "uctx" does not.
bool is_module_name(const std::string& name) {
    if (name.rfind("vantorel_", 0) == 0) return true;
    for (const char* tool : kTools)
        if (name.rfind(std::string(tool) + "_", 0) == 0) return true;
    return false;
}

// Strips whitespace at both ends, including the carriage return left by Windows line endings. For
// "  a b \r" first is 2 and the last kept character is at 4, so 4 + 1 - 2 = 3 characters remain:
// "a b". Text of whitespace alone gives an empty string.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") + 1 - first);
}

// Empty lines are kept, but a newline at the very end adds no extra line: "a\n\nb\n" gives "a", ""
// and "b".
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
    std::map<std::string, std::string> forced;
    std::map<std::string, std::string> stored;
};

// Whatever variable exists after loading but not before is taken as the module's own. Both maps
// are filled in the same pass, so they hold the same names, which the lookup with at() in
// check_config relies on.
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
        // A copy, because the variable's own string is what the next call sets.
        const std::string forced = variable->string;
        server.in_server([&] { server.engine().set_cvar(variable, forced.c_str()); });
        defaults.stored[variable->name] = variable->string;
    }
    return defaults;
}

// The keys of each section as the module's loader reads the file.
std::map<std::string, std::set<std::string>> language_sections(const std::string& text) {
    std::map<std::string, std::set<std::string>> sections;
    // Points into the map. Adding further sections does not move existing entries of a std::map,
    // so the pointer stays usable.
    std::set<std::string>* current = nullptr;
    for (const std::string& raw : split_lines(text)) {
        const std::string line = trimmed(raw);
        // Three characters is the shortest useful entry, such as "k=v"; shorter lines and comment
        // lines are passed over.
        if (line.size() < 3 || line[0] == '#' || line[0] == '/' || line[0] == ';') continue;
        // Only a two-character code counts as a header. "[en]" has size 4 and opens "en"; "[eng]"
        // has size 5, holds no "=" and is skipped, so the keys after it still go to the section
        // before. A repeated header continues its earlier section.
        if (line.size() == 4 && line[0] == '[' && line[3] == ']') {
            current = &sections[line.substr(1, 2)];
            continue;
        }
        const std::size_t equals = line.find('=');
        // Entries ahead of the first header belong to no language and are dropped.
        if (current == nullptr || equals == std::string::npos) continue;
        const std::string key = trimmed(line.substr(0, equals));
        if (!key.empty()) current->insert(key);
    }
    return sections;
}

// Looks at the operator's own file, not the copy given to the server. An unreadable file yields
// one finding and ends the check; a missing [en] section is reported and the sections that do
// exist are still compared with the expected keys.
void check_language_file(const std::string& game_dir, const LanguageFile& file, ConfigCheck& check) {
    const std::string place = std::string(kLangDir) + "/" + file.name;
    std::string text;
    if (!host::os::read_file(game_dir + "/" + place, text)) {
        check.findings.push_back(
            {Kind::LanguageFile, true, place + " is missing: every text of " + file.tool + " would show ML_NOTFOUND"});
        return;
    }
    const auto sections = language_sections(text);
    if (sections.count("en") == 0) {
        check.findings.push_back({Kind::LanguageFile, true,
                                  place + " has no [en] section: a language without its own section falls back to en"});
    }
    for (const auto& [language, keys] : sections) {
        // Collects the absent keys into one finding per section, for example "ON, OFF", rather
        // than one finding for each key.
        std::string missing;
        for (const std::string& key : file.keys)
            if (keys.count(key) == 0) missing += (missing.empty() ? "" : ", ") + key;
        if (!missing.empty()) {
            check.findings.push_back(
                {Kind::LanguageFile, true, place + " [" + language + "] misses " + missing + ": shown as ML_NOTFOUND"});
        }
    }
}

// The used flag becomes the finding's problem flag, so the same fault is a problem with whdh on
// and a note with it off.
void check_sprite(const std::string& game_dir, const std::string& path, bool used, ConfigCheck& check) {
    std::string data;
    if (!host::os::read_file(game_dir + "/" + path, data)) {
        check.findings.push_back(
            {Kind::Sprite, used,
             path + " is missing" +
                 (used ? ": the server stops when whdh precaches it at the next map" : " (needed once whdh is on)")});
        return;
    }
    // A file shorter than four bytes also compares unequal, so an empty file is reported here.
    if (data.compare(0, 4, "IDSP") != 0) {
        check.findings.push_back({Kind::Sprite, used, path + " is not a sprite file (it does not begin with IDSP)"});
    }
}

std::string cvar_value(const host::Server& server, const std::string& name) {
    const cvar_t* variable = server.cvar(name);
    return variable != nullptr && variable->string != nullptr ? variable->string : "";
}

// "name: Attempting to initialize with an invalid value "value"." as the module logs it.
bool parse_rejection(const std::string& line, std::string& name, std::string& value) {
    const std::string marker = ": Attempting to initialize with an invalid value \"";
    const std::size_t at = line.find(marker);
    // Searching from the end keeps a value that itself contains a quote and a dot in one piece.
    const std::size_t end = line.rfind("\".");
    // Without the last test, a line ending in value ". would match its opening quote as the
    // closing one, and the length computed below would wrap around. An empty value passes, since
    // end then equals the start of the value.
    if (at == std::string::npos || end == std::string::npos || end < at + marker.size()) return false;
    name = line.substr(0, at);
    value = line.substr(at + marker.size(), end - at - marker.size());
    return true;
}

}  // namespace

int ConfigCheck::problems() const {
    int count = 0;
    for (const ConfigFinding& finding : findings)
        count += finding.problem ? 1 : 0;
    return count;
}

// Counts notes as well as problems, unlike problems().
bool ConfigCheck::has(Kind kind) const {
    for (const ConfigFinding& finding : findings)
        if (finding.kind == kind) return true;
    return false;
}

ConfigCheck check_config(const std::string& given_dir, host::ServerOptions options) {
    ConfigCheck check;
    // Absolute: the substitute server works in a directory of its own.
    check.game_dir = host::os::real_path(given_dir);
    const std::string& game_dir = check.game_dir;
    // The server used for the defaults is gone when this returns, before the second one is created
    // below.
    const Defaults defaults = module_defaults(options);

    host::Server server(options);
    std::string config;
    if (!host::os::read_file(game_dir + "/" + kConfig, config)) {
        check.findings.push_back(
            {Kind::ConfigMissing, true,
             std::string(kConfig) + " is missing: the module runs with its defaults, every tool off"});
    } else {
        // Has to be in place before load_module. When the file is missing the run goes on with the
        // defaults, so the other checks still report.
        server.write_config("vantorel.cfg", config);
    }
    // Files that cannot be read are skipped silently here; check_language_file reports them at the
    // end.
    for (const LanguageFile& file : language_files()) {
        std::string text;
        if (host::os::read_file(game_dir + "/" + kLangDir + "/" + file.name, text))
            host::os::write_file(server.game_dir().lang_dir() + "/" + file.name, text);
    }

    const host::LoadReport& report = server.load_module();
    if (report.amxx_attach != 0) {
        check.findings.push_back(
            {Kind::ModuleFailed, true,
             "the module did not start: " + (report.opened ? trimmed(server.module_output()) : report.open_error)});
        // Findings made so far are kept, but the checks below need a running module and are left
        // out.
        return check;
    }
    // These marks separate start-up output from what the maps produce. The log and console marks
    // serve the first map; the module output mark also covers the tools switched on later and the
    // second map.
    const std::size_t console_before = server.console_output().size();
    const std::size_t log_before = server.log().size();
    const std::size_t output_before = server.module_output().size();
    server.start_map("de_dust2");

    for (std::size_t i = log_before; i < server.log().size(); ++i) {
        std::string name, value;
        if (!parse_rejection(server.log()[i].text, name, value)) continue;
        check.findings.push_back({Kind::Rejected, true,
                                  name + " \"" + value + "\" was rejected, so it keeps \"" + cvar_value(server, name) +
                                      "\"; allowed: " + allowed_values(name)});
    }
    for (std::size_t i = console_before; i < server.console_output().size(); ++i) {
        const std::string& line = server.console_output()[i];
        const std::string marker = "Unknown command: ";
        if (line.rfind(marker, 0) != 0) continue;
        const std::string name = trimmed(line.substr(marker.size()));
        if (is_module_name(name)) {
            check.findings.push_back({Kind::Unknown, true, name + " is no variable of Vantorel (misspelt?)"});
        } else {
            check.findings.push_back(
                {Kind::Unknown, false, name + " is unknown to the substitute server (fine if the real server has it)"});
        }
    }
    // Compares with the stored spelling, not the forced one: if a default "1.0" is kept as "1", a
    // configuration that sets "1.0" also reads back "1" and gives no note. The text still quotes
    // the forced spelling.
    for (const auto& [name, stored] : defaults.stored) {
        const std::string value = cvar_value(server, name);
        if (value != stored)
            check.findings.push_back(
                {Kind::Changed, false, name + " is \"" + value + "\" (default \"" + defaults.forced.at(name) + "\")"});
    }

    std::map<std::string, bool> on;
    for (const char* tool : kTools) {
        const cvar_t* variable = server.cvar(std::string(tool) + "_enable");
        // A tool counts as on when its value is neither empty nor begins with 0.
        on[tool] = variable != nullptr && variable->string != nullptr && variable->string[0] != '\0' &&
                   variable->string[0] != '0';
    }
    // Read, like the switches above, before the console commands below, so that the sprite check
    // judges the operator's own settings.
    const std::string sprite = cvar_value(server, "whdh_marker_sprite");

    // The tools that talk to players load their language files when switched on.
    for (const LanguageFile& file : language_files())
        if (!on[file.tool]) server.console(std::string(file.tool) + "_enable 1");
    server.change_map("de_aztec");
    // Only lines tagged as warnings or errors become findings, and each of them counts as a
    // problem; the words "localization file" decide which kind it gets.
    for (const std::string& line : split_lines(server.module_output().substr(output_before))) {
        if (line.find("] WARNING! ") == std::string::npos && line.find("] ERROR! ") == std::string::npos) continue;
        const bool language = line.find("localization file") != std::string::npos;
        check.findings.push_back(
            {language ? Kind::LanguageFile : Kind::ModuleMessage, true, "the module says: " + trimmed(line)});
    }
    for (const LanguageFile& file : language_files())
        check_language_file(game_dir, file, check);
    check_sprite(game_dir, sprite, on["whdh"], check);
    return check;
}

void print_config_check(const ConfigCheck& check, std::ostream& out) {
    out << "Vantorel configuration check of " << check.game_dir << "\n";
    for (const ConfigFinding& finding : check.findings)
        out << (finding.problem ? "  problem  " : "  note     ") << finding.text << "\n";
    const int problems = check.problems();
    // Notes are listed above but do not count, so a report with notes alone still ends with "No
    // problems found."
    if (problems == 0) {
        out << "No problems found.\n";
    } else {
        out << problems << (problems == 1 ? " problem" : " problems") << " that would not work on the real server.\n";
    }
}

}  // namespace sim
