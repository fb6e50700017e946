// vantorel-sim: plays a scenario on the substitute server with the built module and prints a
// transcript of what each player saw and what the module changed.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "check_config.h"
#include "host/fatal.h"
#include "host/platform/os.h"
#include "scenario.h"

namespace {

// Help that was asked for goes to standard output with status 0. After an unexpected argument the
// same text goes to standard error with status 2, so the stream is the caller's choice.
void usage(std::ostream& out) {
    out << "usage: vantorel-sim [--module PATH] [--config FILE] [--pictures DIR] [--check] [--version] [SCENARIO]\n"
           "       vantorel-sim [--module PATH] --check-config GAME_DIRECTORY\n"
           "  SCENARIO       a scenario file (default: the built-in one, sim/scenarios/default.scn)\n"
           "  --module PATH  the module to load (default: the one built with the simulator)\n"
           "  --config FILE  a vantorel.cfg written before the module loads; the scenario's cfg\n"
           "                 lines are appended to it\n"
           "  --pictures DIR where the picture steps write their SVG files (default: the current\n"
           "                 directory; created when missing)\n"
           "  --check        check the scenario and stop\n"
           "  --version      print the simulator's version and stop\n"
           "  --check-config GAME_DIRECTORY\n"
           "                 run the operator's addons/amxmodx/configs/vantorel.cfg, language files and\n"
           "                 the ESP's sprites of that game directory (cstrike) through the module and\n"
           "                 report what the real server would reject; exit status 1 when it would\n"
           "\n"
        << sim::scenario_format_help()
        << "\nExit status: 0 when the module started and every step was played, 1 when the module did\n"
           "not start or a step could not be played, 2 for a bad command line or scenario, 3 when the\n"
           "substitute server stopped on a fault the real server would not survive.\n";
}

}  // namespace

// The steps run from cheap to costly: arguments, then the configuration check or the scenario's
// parse, then the pictures directory, and last the run itself. A return of 2 happens before this
// function starts either the check or the run.
int main(int argc, char** argv) {
    host::ServerOptions options;
    std::string config_text;
    std::string scenario_path;
    std::string pictures_dir = ".";
    bool check_only = false;
    std::string check_config_dir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option that takes a value matches only when another argument follows it. A trailing
        // --module or --config therefore falls through to the last branch and is reported as
        // unexpected.
        bool has_value = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        } else if (arg == "--version") {
            std::cout << "vantorel-sim " << VANTOREL_VERSION << "\n";
            return 0;
        } else if (arg == "--module" && has_value) {
            // Resolved here, while a relative path still refers to the directory the program was
            // started in.
            options.module_path = host::os::real_path(argv[++i]);
        } else if (arg == "--config" && has_value) {
            // The increment steps over the value, so argv[i] in the message below is the file's
            // name and the loop does not read it again as a scenario.
            if (!host::os::read_file(argv[++i], config_text)) {
                std::cerr << "vantorel-sim: cannot read the configuration file " << argv[i] << "\n";
                return 2;
            }
        } else if (arg == "--check-config") {
            // A value that is empty or starts with a dash is refused, so that "--check-config
            // --module x" does not take the next option for a directory. A directory whose name
            // does start with a dash can be given as ./-name.
            if (!has_value || argv[i + 1][0] == '\0' || argv[i + 1][0] == '-') {
                std::cerr
                    << "vantorel-sim: --check-config needs the game directory to check, as in --check-config cstrike\n";
                return 2;
            }
            // Only remembered here: the check runs after the loop, so a --module that comes later
            // on the line still counts.
            check_config_dir = argv[++i];
        } else if (arg == "--pictures" && has_value) {
            pictures_dir = argv[++i];
            if (pictures_dir.empty()) {
                std::cerr << "vantorel-sim: --pictures needs a directory\n";
                return 2;
            }
        } else if (arg == "--check") {
            check_only = true;
        } else if (!arg.empty() && arg[0] != '-' && scenario_path.empty()) {
            scenario_path = arg;
        } else {
            std::cerr << "vantorel-sim: unexpected argument \"" << arg << "\"\n";
            usage(std::cerr);
            return 2;
        }
    }
    // This applies to --check as well, although that mode stops before the module is used.
    if (options.module_path.empty()) {
        std::cerr << "vantorel-sim: no module path; pass --module PATH\n";
        return 2;
    }

    // This mode ends the program before a scenario is read, so a scenario path, --check, --config
    // and --pictures have no effect together with --check-config.
    if (!check_config_dir.empty()) {
        // With the error_code argument is_directory returns false on a path it cannot examine
        // instead of throwing, so such a path gets the same message as a missing one.
        if (std::error_code error; !std::filesystem::is_directory(check_config_dir, error)) {
            std::cerr << "vantorel-sim: no game directory " << check_config_dir << "\n";
            return 2;
        }
        const sim::ConfigCheck check = sim::check_config(check_config_dir, options);
        sim::print_config_check(check, std::cout);
        return check.problems() == 0 ? 0 : 1;
    }

    // The text and the name change together below: the name is what the error lines start with, so
    // it must belong to the text that was parsed.
    std::string text = sim::default_scenario_text();
    std::string name = "default (built in)";
    if (!scenario_path.empty()) {
        if (!host::os::read_file(scenario_path, text)) {
            std::cerr << "vantorel-sim: cannot read the scenario " << scenario_path << "\n";
            return 2;
        }
        name = scenario_path;
    }
    sim::Parsed parsed = sim::parse_scenario(text, name);
    for (const auto& e : parsed.errors)
        std::cerr << name << ":" << e.line << ": " << e.message << "\n";
    // The loop above has already printed every bad line, so one run shows all of them; a single
    // error is enough to keep the scenario from being played.
    if (!parsed.errors.empty()) {
        std::cerr << "vantorel-sim: the scenario has " << parsed.errors.size()
                  << (parsed.errors.size() == 1 ? " bad line" : " bad lines") << "; nothing was run\n";
        return 2;
    }
    // Placed after the parse, so --check reports the same errors as a real run, and before the
    // pictures directory is made, so it leaves no directory behind.
    if (check_only) {
        std::cout << name << ": " << parsed.scenario.steps.size() << " steps, no errors\n";
        return 0;
    }
    // The server works in a directory of its own: the pictures go where the operator said.
    if (!host::os::make_dirs(pictures_dir) || (pictures_dir = host::os::real_path(pictures_dir)).empty()) {
        std::cerr << "vantorel-sim: cannot make the pictures directory \"" << pictures_dir << "\"\n";
        return 2;
    }

    std::cout << "Vantorel simulator " << VANTOREL_VERSION << ": module " << options.module_path << "\n\n";
    sim::Transcript transcript;
    // Set before the run, because the fatal handler below ends the process and nothing after
    // run_scenario would get the chance to print the transcript.
    transcript.echo_to(&std::cout);
    // A fault the real server would not survive ends the run; the transcript so far is out already.
    host::set_fatal_handler([](const std::string&) {
        std::cerr << "vantorel-sim: the substitute server stopped during the last step shown\n";
        // _Exit ends the process without running destructors or atexit handlers, so no cleanup
        // runs over the state of the stopped server.
        std::_Exit(3);
    });
    sim::RunResult result = sim::run_scenario(parsed.scenario, options, config_text, transcript, pictures_dir);
    std::cout << "\n" << (result.started ? "The module started." : "The module did not start.");
    if (result.step_errors) std::cout << " " << result.step_errors << " step(s) could not be played.";
    std::cout << "\n";
    // Status 1 covers both a module that did not start and a run with unplayed steps; the line
    // printed above tells them apart.
    return result.started && result.step_errors == 0 ? 0 : 1;
}
