// vantorel-check: the configuration check as the release ships it. It runs the module found in
// the game directory (the one the server will load) on the substitute server built into it, so
// an operator needs nothing but the unpacked archive.
#include <filesystem>
#include <iostream>
#include <string>

#include "check_config.h"
#include "host/loader/game_dir.h"
#include "host/platform/os.h"
#include "sdk/abi.h"

namespace {

// The substitute server's stand-in engine and game libraries, shipped beside the program.
constexpr const char* kShimDir = "vantorel-check-lib";

constexpr const char* kModule =
    sdk::kWindows ? "addons/amxmodx/modules/vantorel_amxx.dll" : "addons/amxmodx/modules/vantorel_amxx_i386.so";

void usage(std::ostream& out) {
    out << "usage: vantorel-check [--module PATH] [GAME_DIRECTORY]\n"
           "  Checks the game directory's (cstrike) addons/amxmodx/configs/vantorel.cfg, language files\n"
           "  and sprites with the module the server will load, and lists what the server would reject.\n"
           "  GAME_DIRECTORY  default: the directory this program is in\n"
           "  --module PATH   another module (default: GAME_DIRECTORY/"
        << kModule
        << ")\n"
           "Exit status: 0 when nothing would fail on the server, 1 when something would, 2 for a bad\n"
           "command line.\n";
}

}  // namespace

int main(int argc, char** argv) {
    host::ServerOptions options;
    std::string game_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        } else if (arg == "--module" && i + 1 < argc) {
            options.module_path = host::os::real_path(argv[++i]);
        } else if (!arg.empty() && arg[0] != '-' && game_dir.empty()) {
            game_dir = arg;
        } else {
            std::cerr << "vantorel-check: unexpected argument \"" << arg << "\"\n";
            usage(std::cerr);
            return 2;
        }
    }
    const std::filesystem::path program(argc > 0 ? argv[0] : "");
    const std::string program_dir = program.has_parent_path() ? program.parent_path().string() : std::string(".");
    if (game_dir.empty()) game_dir = program_dir;
    // Run from a build, the build's shims serve.
    const std::string shims = host::os::real_path(program_dir) + "/" + kShimDir;
    if (std::error_code error; std::filesystem::is_directory(shims, error)) host::GameDir::set_shim_dir(shims);
    if (std::error_code error; !std::filesystem::is_directory(game_dir, error)) {
        std::cerr << "vantorel-check: no game directory " << game_dir << "\n";
        return 2;
    }
    if (options.module_path.empty()) {
        const std::string module = (std::filesystem::path(host::os::real_path(game_dir)) / kModule).string();
        if (!host::os::file_exists(module) && std::filesystem::is_directory(game_dir + "/cstrike")) {
            std::cerr << "vantorel-check: this looks like the server root; pass its cstrike directory\n";
            return 2;
        }
        if (!host::os::file_exists(module)) {
            std::cerr << "vantorel-check: no module " << kModule << " in " << game_dir
                      << "; pass the game directory (cstrike) the release was unpacked into\n";
            return 2;
        }
        options.module_path = module;
    }
    const sim::ConfigCheck check = sim::check_config(game_dir, options);
    sim::print_config_check(check, std::cout);
    return check.problems() == 0 ? 0 : 1;
}
